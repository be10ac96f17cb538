#pragma once

#include <QHash>

class QThread;

// The fixed pool of threads that carries every tablet socket. One instance per process,
// shared by every tablet server; its threads run until the process ends.
class ThreadHandle
{
public:
    static ThreadHandle &getInstance();

    // A pool thread with the fewest sockets; its count goes up by one.
    QThread *getThread();
    // One socket fewer on that thread (never below 0); the thread keeps running.
    void removeThread(QThread *thread);
    // Every count back to 0; the threads keep running.
    void clear();

    virtual ~ThreadHandle();

    ThreadHandle(const ThreadHandle &) = delete;
    ThreadHandle &operator=(const ThreadHandle &) = delete;

private:
    ThreadHandle();
    void initThreadSize();
    QThread *findMinLoadThread();

    unsigned m_size = 0;
    QHash<QThread *, unsigned> m_threads;
    // Keeps the order of creation, so that ties go to the earliest thread.
    QList<QThread *> m_order;
    bool m_initialised = false;
};
