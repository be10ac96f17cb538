/*
 * Keeps pending transfer jobs as heap records in a list, appended by push and taken from the front
 * by pop, so jobs leave in the order they came. Every call locks the one mutex, and the queue owns
 * each record until pop copies it out and deletes it.
 */
#include "transferfile/filetransferqueue.h"

#include <QDebug>
#include <QMutexLocker>

FileTransferQueue::FileTransferQueue() : m_jobs(new QList<Job *>()), m_mutex(new QMutex()) {}

FileTransferQueue::~FileTransferQueue()
{
    // Jobs never popped are deleted with the queue.
    qDeleteAll(*m_jobs);
    delete m_jobs;
    delete m_mutex;
}

void FileTransferQueue::push(const QString &fileId, const QString &name, const QString &pathOrUrl,
                             unsigned int type)
{
    QMutexLocker locker(m_mutex);
    m_jobs->append(new Job{fileId, name, pathOrUrl, type});
}

bool FileTransferQueue::pop(QString &fileId, QString &name, QString &pathOrUrl,
                            unsigned int &type)
{
    QMutexLocker locker(m_mutex);
    if (m_jobs->isEmpty()) {
        qWarning() << "the fgQueue is empty error! ";
        return false;
    }
    // takeFirst removes the record from the list, so it is deleted here once its fields are
    // copied.
    Job *job = m_jobs->takeFirst();
    if (!job) {
        qWarning() << "the fi == NULL error! ";
        return false;
    }
    fileId = job->fileId;
    name = job->name;
    pathOrUrl = job->pathOrUrl;
    type = job->type;
    delete job;
    return true;
}

bool FileTransferQueue::isEmpty()
{
    QMutexLocker locker(m_mutex);
    return m_jobs->isEmpty();
}
