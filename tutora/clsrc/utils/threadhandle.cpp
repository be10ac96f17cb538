/*
 * Keeps a pool of three threads, created lazily, with a socket count for each. getThread hands out
 * the least-loaded thread and raises its count, while removeThread and clear only adjust counts.
 * The threads run until the destructor stops them in creation order.
 */
#include "utils/threadhandle.h"

#include <QDebug>
#include <QThread>

#include "utils/logentry.h"

ThreadHandle &ThreadHandle::getInstance()
{
    static ThreadHandle instance;
    return instance;
}

ThreadHandle::ThreadHandle()
{
    LOG_ENTRY(Debug);
}

ThreadHandle::~ThreadHandle()
{
    for (QThread *thread : qAsConst(m_order)) {
        thread->exit(0);
        if (thread->wait(3000)) {
            delete thread;
        } else {
            // Deleting a running thread aborts the process; at exit a leak is harmless.
            qWarning() << "the tablet thread did not stop in time";
        }
    }
}

QThread *ThreadHandle::getThread()
{
    // The first request starts all three threads.
    if (!m_initialised) {
        m_size = 3;
        initThreadSize();
        m_initialised = true;
    }
    return findMinLoadThread();
}

void ThreadHandle::initThreadSize()
{
    for (unsigned i = 0; i < m_size; ++i) {
        QThread *thread = new QThread;
        qDebug() << "new QThread";
        m_threads.insert(thread, 0);
        m_order.append(thread);
        thread->start(QThread::InheritPriority);
    }
}

QThread *ThreadHandle::findMinLoadThread()
{
    QThread *best = nullptr;
    unsigned bestCount = 0;
    for (QThread *thread : qAsConst(m_order)) {
        const unsigned count = m_threads.value(thread);
        // Strict less-than keeps the earlier thread on a tie, so counts of 1, 0, 0 pick the second
        // thread.
        if (!best || count < bestCount) {
            best = thread;
            bestCount = count;
        }
    }
    if (best)
        m_threads[best] = bestCount + 1;
    return best;
}

void ThreadHandle::removeThread(QThread *thread)
{
    auto it = m_threads.find(thread);
    // An unknown thread, or a count already at 0, is left unchanged.
    if (it != m_threads.end() && it.value() > 0)
        --it.value();
}

void ThreadHandle::clear()
{
    for (auto it = m_threads.begin(); it != m_threads.end(); ++it)
        it.value() = 0;
}
