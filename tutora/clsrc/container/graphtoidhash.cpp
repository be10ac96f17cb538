/*
 * Keeps four hashes keyed by graph-set id, each behind its own mutex: the heap-owned set, a
 * heap-held copy of its file id, its page and its file's page count. graphSetForPage finds a
 * page's set through the page list or makes one and fills all four tables, while clearAll and the
 * destructor free the sets and strings.
 */
#include "container/graphtoidhash.h"

#include "container/pagegraphsetlist.h"
#include "paint/graphset.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QMutexLocker>

GraphToIdHash::GraphToIdHash()
{
    LOG_ENTRY(Info);
}

GraphToIdHash::~GraphToIdHash()
{
    LOG_ENTRY(Info);
    {
        QMutexLocker locker(&graphSetsMutex);
        // Sets and file-id strings are heap objects and are deleted; page ids and counts are plain
        // values.
        qDeleteAll(graphSets);
        graphSets.clear();
    }
    {
        QMutexLocker locker(&fileIdAllsMutex);
        qDeleteAll(fileIdAlls);
        fileIdAlls.clear();
    }
    {
        QMutexLocker locker(&pageIdsMutex);
        pageIds.clear();
    }
    QMutexLocker locker(&pptFileCountsMutex);
    pptFileCounts.clear();
}

void GraphToIdHash::insertGraphSet(const unsigned int k, GraphSet *set)
{
    QMutexLocker locker(&graphSetsMutex);
    GraphSet *old = graphSets.value(k, nullptr);
    graphSets.insert(k, set);
    // A replaced set is ours to release; the same set stored again stays.
    if (old && old != set)
        delete old;
}

void GraphToIdHash::insertFileIdAll(const unsigned int k, const QString &fia)
{
    QMutexLocker locker(&fileIdAllsMutex);
    // The string stored earlier for k is freed before its replacement goes in; for a new k the
    // lookup yields null and the delete does nothing.
    delete fileIdAlls.value(k, nullptr);
    fileIdAlls.insert(k, new QString(fia));
}

void GraphToIdHash::insertPageId(const unsigned int k, const unsigned int page)
{
    QMutexLocker locker(&pageIdsMutex);
    pageIds.insert(k, page);
}

void GraphToIdHash::insertPPtFileCount(const unsigned int k, const unsigned int count)
{
    QMutexLocker locker(&pptFileCountsMutex);
    pptFileCounts.insert(k, count);
}

GraphSet *GraphToIdHash::selectGraphSet(const unsigned int k) const
{
    QMutexLocker locker(&graphSetsMutex);
    GraphSet *set = graphSets.value(k, nullptr);
    // A missing set is logged only at info level and returned as null.
    if (!set)
        qInfo().noquote() << "the k does not exist! k:" << k;
    return set;
}

const QString &GraphToIdHash::selectUIntToFileIdAll(const unsigned int k) const
{
    // An unknown k gets a reference to this static copy, so the result never dangles; a known k's
    // reference points into the stored string and lasts until that k is stored again or cleared.
    static const QString noFile = g_defaultFileId;
    QMutexLocker locker(&fileIdAllsMutex);
    const QString *fia = fileIdAlls.value(k, nullptr);
    if (!fia) {
        qCritical().noquote() << "the k does not exist! k:" << k;
        return noFile;
    }
    return *fia;
}

unsigned int GraphToIdHash::selectPageId(const unsigned int k) const
{
    QMutexLocker locker(&pageIdsMutex);
    auto it = pageIds.constFind(k);
    if (it == pageIds.constEnd()) {
        qCritical().noquote() << "the k does not exist! k:" << k;
        return 0;
    }
    return it.value();
}

unsigned int GraphToIdHash::selectPPtFileCount(const unsigned int k) const
{
    QMutexLocker locker(&pptFileCountsMutex);
    auto it = pptFileCounts.constFind(k);
    if (it == pptFileCounts.constEnd()) {
        qCritical().noquote() << "the k does not exist! k:" << k;
        return 0;
    }
    return it.value();
}

int GraphToIdHash::clearAll()
{
    LOG_ENTRY(Info);
    // Locks are taken in the destructor's order and released in reverse.
    graphSetsMutex.lock();
    fileIdAllsMutex.lock();
    pageIdsMutex.lock();
    pptFileCountsMutex.lock();
    qDeleteAll(graphSets);
    graphSets.clear();
    qDeleteAll(fileIdAlls);
    fileIdAlls.clear();
    pageIds.clear();
    pptFileCounts.clear();
    pptFileCountsMutex.unlock();
    pageIdsMutex.unlock();
    fileIdAllsMutex.unlock();
    graphSetsMutex.unlock();
    return 0;
}

GraphSet *GraphToIdHash::graphSetForPage(PageGraphSetList &pages, const unsigned int page,
                                         const unsigned int pageCount)
{
    if (!pages.containsPos(page)) {
        qWarning().noquote() << "the page beyond the page list error! page:" << page
                             << "fia:" << pages.getFileIdAll();
        return nullptr;
    }
    const unsigned int known = pages.selectGraphSetId(page);
    // 0 means the page has no set yet; a stored id whose set is no longer in this table falls
    // through and gets a new one.
    if (known != 0) {
        // The mutex is held only for this lookup and is released before insertGraphSet, which
        // locks the same non-recursive mutex.
        QMutexLocker locker(&graphSetsMutex);
        if (GraphSet *set = graphSets.value(known, nullptr))
            return set;
    }
    auto *set = new GraphSet;
    const unsigned int k = set->getId();
    insertGraphSet(k, set);
    insertFileIdAll(k, pages.getFileIdAll());
    insertPageId(k, page);
    insertPPtFileCount(k, pageCount);
    // Writing the id back lets later calls reach the set at once: page 3 with no set gets a new id
    // k, and later calls read k from position 3.
    pages.insertGraphSetId(page, k);
    return set;
}
