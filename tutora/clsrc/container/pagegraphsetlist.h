#pragma once

#include <QString>
#include <QVector>

// For one course file: the graph-set id of each page (0 = none yet). One spare position
// follows the last page.
class PageGraphSetList
{
public:
    PageGraphSetList(const unsigned int size, const QString &fia);
    virtual ~PageGraphSetList();

    // Refuses (and logs) a position beyond the list.
    bool insertGraphSetId(const unsigned int pos, const unsigned int id);
    unsigned int selectGraphSetId(const unsigned int pos) const;
    bool containsPos(const unsigned int pos) const { return pos < unsigned(graphSetIds.size()); }
    int length() const { return graphSetIds.size(); }
    const QString &getFileIdAll() const { return fileIdAll; }

private:
    Q_DISABLE_COPY(PageGraphSetList)

    QVector<unsigned int> graphSetIds;
    QString fileIdAll;
};
