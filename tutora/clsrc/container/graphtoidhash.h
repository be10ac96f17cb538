#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

class GraphSet;
class PageGraphSetList;

// For one course manager: every graph set it made, by graph-set id, with the file, page and
// page count the set belongs to. Owns the graph sets.
class GraphToIdHash
{
public:
    GraphToIdHash();
    virtual ~GraphToIdHash();

    void insertGraphSet(const unsigned int k, GraphSet *set);
    void insertFileIdAll(const unsigned int k, const QString &fia);
    void insertPageId(const unsigned int k, const unsigned int page);
    void insertPPtFileCount(const unsigned int k, const unsigned int count);

    GraphSet *selectGraphSet(const unsigned int k) const;
    const QString &selectUIntToFileIdAll(const unsigned int k) const;
    unsigned int selectPageId(const unsigned int k) const;
    unsigned int selectPPtFileCount(const unsigned int k) const;

    // Releases every graph set: a board that showed one of them drops it (GraphSet::findLive).
    int clearAll();
    const QHash<unsigned int, GraphSet *> &getGraphSetHash() const { return graphSets; }

    // The graph set of a page of a file that is not on screen, made and registered (and its
    // id written to the page list) when the page has none yet. A page the list cannot hold
    // gets nothing: a stroke for it is refused rather than kept where no page shows it.
    GraphSet *graphSetForPage(PageGraphSetList &pages, const unsigned int page,
                              const unsigned int pageCount);

private:
    Q_DISABLE_COPY(GraphToIdHash)

    QHash<unsigned int, GraphSet *> graphSets;
    mutable QMutex graphSetsMutex;
    QHash<unsigned int, QString *> fileIdAlls;
    mutable QMutex fileIdAllsMutex;
    QHash<unsigned int, unsigned int> pageIds;
    mutable QMutex pageIdsMutex;
    QHash<unsigned int, unsigned int> pptFileCounts;
    mutable QMutex pptFileCountsMutex;
};
