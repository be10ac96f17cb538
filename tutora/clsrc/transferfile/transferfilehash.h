#pragma once

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>

class ALGetFile;
class ALPostFile;

// The jobs of one transfer manager by file id, one map per direction, each under its own lock.
// A job is entered when queued and released (deferred) when its result is handled.
class TransferFileHash
{
public:
    TransferFileHash();
    TransferFileHash(const TransferFileHash &) = delete;
    TransferFileHash &operator=(const TransferFileHash &) = delete;
    virtual ~TransferFileHash();

    void insertPostFileNetworkHash(const QString &fileId, ALPostFile *job);
    bool deletePostFileNetworkHash(const QString &fileId);
    bool selectPostFileNetworkHash(const QString &fileId, ALPostFile **job);
    bool containsPostFileNetworkHash(const QString &fileId);
    QList<ALPostFile *> selectPostFileNetworkList();

    void insertGetFileNetworkHash(const QString &fileId, ALGetFile *job);
    bool deleteGetFileNetworkHash(const QString &fileId);
    bool selectGetFileNetworkHash(const QString &fileId, ALGetFile **job);
    bool containsGetFileNetworkHash(const QString &fileId);

private:
    QHash<QString, ALPostFile *> *m_postHash;
    QHash<QString, ALGetFile *> *m_getHash;
    QReadWriteLock *m_postLock;
    QReadWriteLock *m_getLock;
};
