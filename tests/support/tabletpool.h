#pragma once

#include <QList>
#include <QThread>

#include "threadsettle.h"
#include "utils/threadhandle.h"

// Lets every tablet socket on the pool's threads finish what its server's end queued for it:
// a close and a delete, and the deferred delete that the delete posts behind them, each of
// which logs. A test calls this from cleanup(). Call it with no tablet server alive: the pool's
// threads are read by resetting its counts.
inline bool settleTabletPool()
{
    ThreadHandle &pool = ThreadHandle::getInstance();
    pool.clear();
    QList<QThread *> threads;
    for (int i = 0; i < 3; ++i)
        threads.append(pool.getThread());
    pool.clear();
    // The first pass runs behind the queued close and delete, the second behind the deferred
    // delete; after it no socket of the server is left.
    for (QThread *thread : qAsConst(threads)) {
        if (!settleThread(thread, 2))
            return false;
    }
    return true;
}
