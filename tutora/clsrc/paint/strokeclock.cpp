/*
 * Returns the milliseconds since the first call plus one, from a single timer shared by the whole
 * process and guarded by a mutex, so concurrent first calls start it only once.
 */
#include "paint/strokeclock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

quint32 StrokeClock::now()
{
    static QMutex mutex;
    static QElapsedTimer timer;
    QMutexLocker locker(&mutex);
    if (!timer.isValid())
        timer.start();
    const qint64 elapsed = timer.elapsed() + 1;
    return elapsed >= qint64(0xffffffffu) ? 0xffffffffu : quint32(elapsed);
}
