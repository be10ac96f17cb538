#pragma once

#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

class PageGraphSetList;

// For one course manager, per course file: its page list and where the file was left (page,
// animation step, playing position, pause flag). Owns the page lists.
class FileGraphSetHash
{
public:
    FileGraphSetHash();
    virtual ~FileGraphSetHash();

    // The file's page list; made for size pages (with the file's positions zeroed where
    // none is stored yet) the first time, returned unchanged afterwards.
    PageGraphSetList *getPageGraphSetList(const unsigned int &size, const QString &fia);

    void insertPageId(const QString &fia, unsigned int page);
    void insertStepId(const QString &fia, unsigned int step);
    void insertTimeId(const QString &fia, unsigned int time);
    void insertIsPause(const QString &fia, bool pause);

    bool containsPageId(const QString &fia) const;
    bool containsStepId(const QString &fia) const;
    bool containsTimeId(const QString &fia) const;
    bool containsIsPause(const QString &fia) const;

    unsigned int selectPageId(const QString &fia) const;
    unsigned int selectStepId(const QString &fia) const;
    unsigned int selectTimeId(const QString &fia) const;
    bool selectIsPause(const QString &fia) const;

    int clearAll();

private:
    Q_DISABLE_COPY(FileGraphSetHash)

    QHash<QString, PageGraphSetList *> pageLists;
    mutable QMutex pageListsMutex;
    QHash<QString, unsigned int> pageIds;
    QHash<QString, unsigned int> stepIds;
    QHash<QString, unsigned int> timeIds;
    QHash<QString, bool> isPauses;
    mutable QReadWriteLock pageIdsLock;
    mutable QReadWriteLock stepIdsLock;
    mutable QReadWriteLock timeIdsLock;
    mutable QReadWriteLock isPausesLock;
};
