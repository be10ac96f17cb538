#pragma once

#include <QAbstractEventDispatcher>
#include <QList>
#include <QMetaObject>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include "utils/threadhandle.h"

// Lets every tablet socket on the pool's threads finish what its server's end queued for it.
// A server going away queues a close and a delete to each of its sockets, and the delete posts
// a deferred delete behind them; each of these steps logs. A message from another thread while
// the test library moves to the next function can crash the library's logger, so a test calls
// this from cleanup(), where messages still belong to the function that made the sockets.
// Call it with no tablet server alive: the pool's threads are read by resetting its counts.
inline bool settleTabletPool()
{
    ThreadHandle &pool = ThreadHandle::getInstance();
    pool.clear();
    QList<QThread *> threads;
    for (int i = 0; i < 3; ++i)
        threads.append(pool.getThread());
    pool.clear();

    // The first pass runs behind the queued close and delete, the second behind the deferred
    // delete that the first pass let the thread post; after it no socket of the server is left.
    for (int pass = 0; pass < 2; ++pass) {
        for (QThread *thread : qAsConst(threads)) {
            // A thread's loop is made on the thread itself, just after it starts.
            if (!QTest::qWaitFor([thread] { return thread->eventDispatcher() != nullptr; }, 30000))
                return false;
            auto reached = std::make_shared<std::atomic_bool>(false);
            QMetaObject::invokeMethod(thread->eventDispatcher(), [reached] { *reached = true; },
                                      Qt::QueuedConnection);
            if (!QTest::qWaitFor([reached] { return reached->load(); }, 30000))
                return false;
        }
    }
    return true;
}
