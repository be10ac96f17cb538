/*
 * Keeps, per course file id, a heap-owned page list and four position values in separate hashes,
 * each behind its own lock, through small template helpers. getPageGraphSetList builds a file's
 * list and seeds its positions. The insert, contains and select methods then read and write single
 * positions, and clearAll and the destructor free the lists and empty everything. An unknown id
 * reads as a logged default rather than failing.
 */
#include "container/filegraphsethash.h"

#include "container/pagegraphsetlist.h"
#include "utils/logentry.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

namespace {
template<typename T>
void insertLocked(QHash<QString, T> &hash, QReadWriteLock &lock, const QString &fia, T value)
{
    QWriteLocker locker(&lock);
    hash.insert(fia, value);
}

template<typename T>
bool containsLocked(const QHash<QString, T> &hash, QReadWriteLock &lock, const QString &fia)
{
    QReadLocker locker(&lock);
    return hash.contains(fia);
}

// Stores the starting value for a file that has none yet.
template<typename T>
void seedLocked(QHash<QString, T> &hash, QReadWriteLock &lock, const QString &fia, T value)
{
    // The check and the insert take the lock separately; a value already stored, say page 4
    // inserted before the list was made, is kept rather than reset to 0.
    if (containsLocked(hash, lock, fia))
        return;
    insertLocked(hash, lock, fia, value);
}

template<typename T>
T selectLocked(const QHash<QString, T> &hash, QReadWriteLock &lock, const QString &fia,
               T missing, const char *message)
{
    // A missing id logs message followed by the id at critical level and returns missing.
    QReadLocker locker(&lock);
    auto it = hash.constFind(fia);
    if (it == hash.constEnd()) {
        qCritical().noquote() << message << fia;
        return missing;
    }
    return it.value();
}
} // namespace

FileGraphSetHash::FileGraphSetHash()
{
    LOG_ENTRY(Info);
}

FileGraphSetHash::~FileGraphSetHash()
{
    LOG_ENTRY(Info);
    {
        QMutexLocker locker(&pageListsMutex);
        qDeleteAll(pageLists);
        pageLists.clear();
    }
    // Each locker stays held until the destructor ends, so the position locks are taken in the
    // same order as in clearAll.
    QWriteLocker pages(&pageIdsLock);
    pageIds.clear();
    QWriteLocker steps(&stepIdsLock);
    stepIds.clear();
    QWriteLocker times(&timeIdsLock);
    timeIds.clear();
    QWriteLocker pauses(&isPausesLock);
    isPauses.clear();
}

PageGraphSetList *FileGraphSetHash::getPageGraphSetList(const unsigned int &size, const QString &fia)
{
    QMutexLocker locker(&pageListsMutex);
    // An existing list is returned as it is and size is ignored: a list first made for 10 pages
    // keeps its 11 positions when asked again for 20.
    if (PageGraphSetList *list = pageLists.value(fia, nullptr))
        return list;
    auto *list = new PageGraphSetList(size, fia);
    pageLists.insert(fia, list);
    // Seeding runs while pageListsMutex is still held.
    seedLocked(pageIds, pageIdsLock, fia, 0u);
    seedLocked(stepIds, stepIdsLock, fia, 0u);
    seedLocked(timeIds, timeIdsLock, fia, 0u);
    seedLocked(isPauses, isPausesLock, fia, false);
    return list;
}

void FileGraphSetHash::insertPageId(const QString &fia, unsigned int page)
{
    insertLocked(pageIds, pageIdsLock, fia, page);
}

void FileGraphSetHash::insertStepId(const QString &fia, unsigned int step)
{
    insertLocked(stepIds, stepIdsLock, fia, step);
}

void FileGraphSetHash::insertTimeId(const QString &fia, unsigned int time)
{
    insertLocked(timeIds, timeIdsLock, fia, time);
}

void FileGraphSetHash::insertIsPause(const QString &fia, bool pause)
{
    insertLocked(isPauses, isPausesLock, fia, pause);
}

bool FileGraphSetHash::containsPageId(const QString &fia) const
{
    return containsLocked(pageIds, pageIdsLock, fia);
}

bool FileGraphSetHash::containsStepId(const QString &fia) const
{
    return containsLocked(stepIds, stepIdsLock, fia);
}

bool FileGraphSetHash::containsTimeId(const QString &fia) const
{
    return containsLocked(timeIds, timeIdsLock, fia);
}

bool FileGraphSetHash::containsIsPause(const QString &fia) const
{
    return containsLocked(isPauses, isPausesLock, fia);
}

unsigned int FileGraphSetHash::selectPageId(const QString &fia) const
{
    return selectLocked(pageIds, pageIdsLock, fia, 0u, "the pageIdHash don't exist fia:");
}

unsigned int FileGraphSetHash::selectStepId(const QString &fia) const
{
    return selectLocked(stepIds, stepIdsLock, fia, 0u, "the stepIdHash don't exist fia:");
}

unsigned int FileGraphSetHash::selectTimeId(const QString &fia) const
{
    return selectLocked(timeIds, timeIdsLock, fia, 0u, "fia:");
}

bool FileGraphSetHash::selectIsPause(const QString &fia) const
{
    // An unknown file reads as paused, while its page, step and time read as 0.
    return selectLocked(isPauses, isPausesLock, fia, true, "fia:");
}

int FileGraphSetHash::clearAll()
{
    LOG_ENTRY(Info);
    // The mutex and all four write locks are held together, in the destructor's order, so a reader
    // waits until lists and positions are all gone.
    QMutexLocker locker(&pageListsMutex);
    QWriteLocker pages(&pageIdsLock);
    QWriteLocker steps(&stepIdsLock);
    QWriteLocker times(&timeIdsLock);
    QWriteLocker pauses(&isPausesLock);
    qDeleteAll(pageLists);
    pageLists.clear();
    pageIds.clear();
    stepIds.clear();
    timeIds.clear();
    isPauses.clear();
    return 0;
}
