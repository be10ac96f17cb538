#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// Waits until `thread` has handled every event queued to it before the call; with more passes,
// also what those events queued to it in turn (a delete's deferred delete, say). A test calls it
// before its function ends, so that what a thread of the product logs while it works off what
// the function left it belongs to that function: a message from another thread while the test
// library moves between functions can crash the library's logger.
inline bool settleThread(QThread *thread, int passes = 1)
{
    for (int pass = 0; pass < passes; ++pass) {
        // A thread's loop is made on the thread itself, just after it starts.
        if (!QTest::qWaitFor([thread] { return thread->eventDispatcher() != nullptr; }, 30000))
            return false;
        auto reached = std::make_shared<std::atomic_bool>(false);
        QMetaObject::invokeMethod(thread->eventDispatcher(), [reached] { *reached = true; },
                                  Qt::QueuedConnection);
        if (!QTest::qWaitFor([reached] { return reached->load(); }, 30000))
            return false;
    }
    return true;
}
