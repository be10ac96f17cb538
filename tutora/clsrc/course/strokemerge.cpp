/*
 * Limits how often stroke messages pass in each direction, using one clock per direction that
 * starts at construction and restarts whenever a message is let through. Steps are folded into
 * pendingOut or pendingIn with DrawSignal::copy, and once a merged signal is let through, its
 * points are cleared from the pending one.
 */
#include "course/strokemerge.h"

#include <QtDebug>

StrokeMerge::StrokeMerge()
{
    outClock.start();
    inClock.start();
}

bool StrokeMerge::isHeldShape(DrawSignal::ShapeType shape)
{
    return shape >= DrawSignal::Irreg && shape <= DrawSignal::Laser;
}

void StrokeMerge::merge(DrawSignal &pending, const DrawSignal &signal)
{
    pending.copy(signal);
}

bool StrokeMerge::takeOutgoing(const DrawSignal &signal, DrawSignal &out)
{
    if (signal.getTemp() != 0 && outClock.elapsed() <= windowMs) {
        if (signal.getShapeType() == DrawSignal::Irreg)
            merge(pendingOut, signal);
        return false;
    }
    merge(pendingOut, signal);
    // An unfinished freehand step that carries no points is not sent, even after the window has
    // passed, and the clock keeps running.
    if (pendingOut.getTemp() != 0 && pendingOut.getShapeType() == DrawSignal::Irreg
        && pendingOut.isPointsEmpty())
        return false;
    out = pendingOut;
    pendingOut.clearPoints();
    outClock.restart();
    return true;
}

QList<DrawSignal> StrokeMerge::takeIncoming(const DrawSignal &signal)
{
    QList<DrawSignal> due;
    // A new stroke id ends the pending one: what it still holds goes out first.
    if (pendingInLive && pendingIn.getId() != signal.getId()) {
        due.append(pendingIn);
        pendingIn.clearPoints();
        pendingInLive = false;
    }
    // The test is strict here: at exactly 100 ms an incoming step is let through, while
    // takeOutgoing, which tests with <=, still holds an outgoing one back.
    const bool held = signal.getTemp() != 0 && isHeldShape(signal.getShapeType())
                      && inClock.elapsed() < windowMs;
    merge(pendingIn, signal);
    if (held) {
        pendingInLive = true;
        if (!due.isEmpty())
            inClock.restart();
        return due;
    }
    due.append(pendingIn);
    pendingIn.clearPoints();
    pendingInLive = false;
    inClock.restart();
    return due;
}
