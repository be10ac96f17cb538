/*
 * Maps file ids to upload and download job objects in two hashes, each guarded by its own
 * read-write lock: lookups take the read lock, changes the write lock. The same templates serve
 * both hashes. Removing an id schedules its job with deleteLater rather than deleting it, so the
 * object is destroyed by the event loop of its own thread, and the destructor does the same for
 * every job left.
 */
#include "transferfile/transferfilehash.h"

#include "transferfile/algetfile.h"
#include "transferfile/alpostfile.h"

#include <QDebug>

namespace {

template <typename Job>
void insertJob(QHash<QString, Job *> *hash, QReadWriteLock *lock, const QString &fileId, Job *job)
{
    QWriteLocker locker(lock);
    // A duplicate id keeps the job already stored; the new object is not kept and stays with the
    // caller.
    if (hash->contains(fileId)) {
        qWarning() << "fi exist!" << fileId;
        return;
    }
    hash->insert(fileId, job);
}

template <typename Job>
bool deleteJob(QHash<QString, Job *> *hash, QReadWriteLock *lock, const QString &fileId)
{
    QWriteLocker locker(lock);
    // A stored null is removed from the hash without any deletion.
    Job *job = hash->value(fileId, nullptr);
    if (!hash->contains(fileId)) {
        qWarning() << "fi not exist, fi:" << fileId;
        return false;
    }
    if (job)
        job->deleteLater();
    hash->remove(fileId);
    return true;
}

template <typename Job>
bool selectJob(QHash<QString, Job *> *hash, QReadWriteLock *lock, const QString &fileId, Job **job)
{
    QReadLocker locker(lock);
    if (!hash->contains(fileId)) {
        qWarning() << "fi not exist, fi:" << fileId;
        return false;
    }
    *job = hash->value(fileId);
    return true;
}

template <typename Job>
void releaseAll(QHash<QString, Job *> *hash, QReadWriteLock *lock)
{
    QWriteLocker locker(lock);
    for (Job *job : qAsConst(*hash)) {
        if (job)
            job->deleteLater();
    }
    hash->clear();
}

} // namespace

TransferFileHash::TransferFileHash()
    : m_postHash(new QHash<QString, ALPostFile *>()),
      m_getHash(new QHash<QString, ALGetFile *>()),
      m_postLock(new QReadWriteLock()),
      m_getLock(new QReadWriteLock())
{
}

TransferFileHash::~TransferFileHash()
{
    releaseAll(m_postHash, m_postLock);
    releaseAll(m_getHash, m_getLock);
    delete m_postHash;
    delete m_getHash;
    delete m_postLock;
    delete m_getLock;
}

void TransferFileHash::insertPostFileNetworkHash(const QString &fileId, ALPostFile *job)
{
    insertJob(m_postHash, m_postLock, fileId, job);
}

bool TransferFileHash::deletePostFileNetworkHash(const QString &fileId)
{
    return deleteJob(m_postHash, m_postLock, fileId);
}

bool TransferFileHash::selectPostFileNetworkHash(const QString &fileId, ALPostFile **job)
{
    return selectJob(m_postHash, m_postLock, fileId, job);
}

bool TransferFileHash::containsPostFileNetworkHash(const QString &fileId)
{
    QReadLocker locker(m_postLock);
    return m_postHash->contains(fileId);
}

QList<ALPostFile *> TransferFileHash::selectPostFileNetworkList()
{
    QReadLocker locker(m_postLock);
    // Returns a snapshot of the jobs at call time; later inserts and removals do not change it.
    return m_postHash->values();
}

void TransferFileHash::insertGetFileNetworkHash(const QString &fileId, ALGetFile *job)
{
    insertJob(m_getHash, m_getLock, fileId, job);
}

bool TransferFileHash::deleteGetFileNetworkHash(const QString &fileId)
{
    return deleteJob(m_getHash, m_getLock, fileId);
}

bool TransferFileHash::selectGetFileNetworkHash(const QString &fileId, ALGetFile **job)
{
    return selectJob(m_getHash, m_getLock, fileId, job);
}

bool TransferFileHash::containsGetFileNetworkHash(const QString &fileId)
{
    QReadLocker locker(m_getLock);
    return m_getHash->contains(fileId);
}
