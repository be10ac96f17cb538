/*
 * Hands out worker threads by numeric id under one mutex, keeping three maps in step: thread to
 * load, thread to id and id to thread. bindThread picks or creates a thread and raises its load,
 * getThread turns the id back into the QThread, and unbindThread or unbindThreadId lowers the load
 * again. In on-demand mode, a thread whose load falls to zero is removed from all three maps and
 * then stopped outside the lock, while a fixed pool keeps its threads. Only the first
 * initialisation counts, and bindThread performs one itself if none came before.
 */
#include "utils/threadfactory.h"

#include "utils/logentry.h"

#include <QMutexLocker>
#include <QThread>

namespace {

constexpr unsigned long kStopWaitMs = 3000;

} // namespace

ThreadFactory &ThreadFactory::getInstance()
{
    static ThreadFactory factory;
    return factory;
}

ThreadFactory::ThreadFactory(QObject *parent)
    : QObject(parent)
    , threadLoad(new QHash<QThread *, unsigned int>)
    , threadIds(new QHash<QThread *, unsigned int>)
    , idThreads(new QHash<unsigned int, QThread *>)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // With an automatic connection, a signal emitted from another thread runs this slot queued on
    // the factory's thread.
    connect(this, &ThreadFactory::signalUnbindThread, this, &ThreadFactory::slotUnbindThread);
}

ThreadFactory::~ThreadFactory()
{
    // Threads still running at exit are left to the end of the process: deleting a running
    // QThread would abort.
    delete threadLoad;
    delete threadIds;
    delete idThreads;
}

void ThreadFactory::initThreadType(const ThreadType type, const unsigned int size)
{
    QMutexLocker locker(&lock);
    initThreadTypeLocked(type, size);
}

// The caller holds lock. A size of 0 picks defaults: an on-demand cap of 1000 objects per thread
// with one thread started, or a fixed pool of 10 threads.
void ThreadFactory::initThreadTypeLocked(const ThreadType type, const unsigned int size)
{
    if (initialised)
        return;
    threadType = type;
    threadSize = size;
    if (size == 0) {
        if (threadType != FixedPool) {
            threadSize = 1000;
        } else {
            threadSize = 10;
            initThreadSize();
            initialised = true;
            return;
        }
    }
    // In on-demand mode threadSize is the number of objects one thread may carry, not a thread
    // count.
    if (threadType != FixedPool) {
        qDebug() << "new QThread ";
        newThread(0);
    } else {
        initThreadSize();
    }
    initialised = true;
}

QThread *ThreadFactory::newThread(unsigned int load)
{
    auto *thread = new QThread();
    threadLoad->insert(thread, load);
    threadIds->insert(thread, nextId);
    idThreads->insert(nextId, thread);
    nextThreadId();
    thread->start(QThread::InheritPriority);
    return thread;
}

void ThreadFactory::initThreadSize()
{
    for (unsigned int i = 0; i < threadSize; ++i) {
        qDebug() << "new QThread";
        newThread(0);
    }
}

unsigned int ThreadFactory::findHandleSize()
{
    // The first thread in hash order that is below the cap wins. With a cap of 1, every bind after
    // the first gets a fresh thread that already counts as loaded.
    for (auto it = threadLoad->begin(); it != threadLoad->end(); ++it) {
        if (it.value() < threadSize) {
            ++it.value();
            return threadIds->value(it.key());
        }
    }
    qDebug() << "new QThread";
    QThread *thread = newThread(1);
    return threadIds->value(thread);
}

unsigned int ThreadFactory::findMinLoadThread()
{
    auto best = threadLoad->end();
    // Ties fall to whichever thread the hash yields first; an empty pool answers invalidId.
    for (auto it = threadLoad->begin(); it != threadLoad->end(); ++it) {
        if (best == threadLoad->end() || it.value() < best.value())
            best = it;
    }
    if (best == threadLoad->end())
        return invalidId;
    ++best.value();
    return threadIds->value(best.key());
}

void ThreadFactory::nextThreadId()
{
    // Every id in use would loop forever; 5001 threads is far beyond what the client makes.
    for (unsigned int tries = 0; tries < invalidId; ++tries) {
        // Example: after 5001 the next candidate is 1; ids still mapped to a thread are skipped.
        nextId = nextId < invalidId ? nextId + 1 : 1;
        if (!idThreads->contains(nextId))
            return;
    }
}

unsigned int ThreadFactory::bindThread()
{
    QMutexLocker locker(&lock);
    // Without initThreadType, the factory becomes on-demand with one object per thread.
    if (!initialised)
        initThreadTypeLocked(OnDemand, 1);
    return threadType != FixedPool ? findHandleSize() : findMinLoadThread();
}

QThread *ThreadFactory::getThread(unsigned int id)
{
    QMutexLocker locker(&lock);
    QThread *thread = idThreads->value(id, nullptr);
    qDebug() << "i:" << id << "thread:" << thread;
    if (!thread)
        qCritical() << "the thread does not exist! i:" << id;
    return thread;
}

unsigned int ThreadFactory::getThreadId(QThread *thread) const
{
    QMutexLocker locker(&lock);
    const auto it = threadIds->constFind(thread);
    if (it == threadIds->constEnd()) {
        qCritical() << "the th does not exist! th" << thread;
        return invalidId;
    }
    return it.value();
}

void ThreadFactory::unbindThread(QObject *obj, const unsigned int id)
{
    LOG_ENTRY(Info);
    emit signalUnbindThread(obj, id);
}

void ThreadFactory::slotUnbindThread(QObject *obj, const unsigned int id)
{
    LOG_ENTRY(Debug);
    if (obj)
        obj->deleteLater();
    unbindThreadId(id);
}

bool ThreadFactory::unbindThreadId(unsigned int id)
{
    QThread *thread = nullptr;
    {
        QMutexLocker locker(&lock);
        thread = idThreads->value(id, nullptr);
        if (!thread || !threadLoad->contains(thread))
            return false;
        unsigned int &load = (*threadLoad)[thread];
        if (load > 0)
            --load;
        // The answer is false whenever the thread stays: a fixed pool, or objects still bound to
        // it.
        if (threadType == FixedPool || load != 0)
            return false;
        threadLoad->remove(thread);
        threadIds->remove(thread);
        idThreads->remove(id);
    }
    // The maps were changed under the lock, but the thread is stopped only after the lock is
    // released, since releaseThread may wait up to three seconds.
    releaseThread(thread);
    return true;
}

void ThreadFactory::releaseThread(QThread *thread)
{
    thread->quit();
    // A thread cannot wait for itself, so a self-release goes straight to deferred deletion.
    if (QThread::currentThread() != thread && thread->wait(kStopWaitMs)) {
        delete thread;
        return;
    }
    // A worker still blocks the thread (or the thread releases itself): deleting a running
    // QThread aborts the process, so it is kept and deleted once it has ended.
    qWarning() << "the thread is still running, kept until it ends! thread:" << thread
               << thread->objectName();
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A thread that ended before the connection was made will not emit finished again.
    if (thread->isFinished())
        thread->deleteLater();
}
