#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>

class QThread;

// The process-wide pool of named worker threads. A caller binds a thread (bindThread), takes it
// by id (getThread), names it, moves its worker there, and releases it when the worker is done
// (unbindThread or unbindThreadId). In on-demand mode a thread is stopped and deleted when its
// last object is released.
class ThreadFactory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThreadFactory)

public:
    // 0: fixed pool; any other value: threads on demand (the only kind the client uses).
    enum ThreadType { FixedPool = 0, OnDemand = 1 };
    Q_ENUM(ThreadType)

    // Answered for an unknown thread; also the highest id.
    static constexpr unsigned int invalidId = 5001;

    static ThreadFactory &getInstance();

    unsigned int bindThread();
    QThread *getThread(unsigned int id);
    unsigned int getThreadId(QThread *thread) const;
    // May be called from any thread: schedules obj for deletion and releases its thread on the
    // factory's own thread.
    void unbindThread(QObject *obj, const unsigned int id);
    bool unbindThreadId(unsigned int id);

    void initThreadType(const ThreadType type, const unsigned int size);

signals:
    void signalUnbindThread(QObject *obj, uint id);

private slots:
    void slotUnbindThread(QObject *obj, const unsigned int id);

private:
    explicit ThreadFactory(QObject *parent = nullptr);
    ~ThreadFactory() override;

    void initThreadTypeLocked(const ThreadType type, const unsigned int size);
    void initThreadSize();
    unsigned int findHandleSize();
    unsigned int findMinLoadThread();
    void nextThreadId();
    QThread *newThread(unsigned int load);
    // Stops a released thread; deletes it now when it ends in time, else once it ends.
    static void releaseThread(QThread *thread);

    ThreadType threadType = OnDemand;
    unsigned int threadSize = 1;
    QHash<QThread *, unsigned int> *threadLoad;
    unsigned int nextId = 1;
    QHash<QThread *, unsigned int> *threadIds;
    QHash<unsigned int, QThread *> *idThreads;
    bool initialised = false;
    mutable QMutex lock;
};
