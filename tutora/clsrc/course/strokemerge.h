#pragma once

#include "message/drawsignal.h"

#include <QElapsedTimer>
#include <QList>

// The two 100 ms merge windows of a course manager. While a stroke is being drawn at most one
// message per window leaves; freehand points that arrive inside a window ride with the next
// message, unfinished states of the other shapes inside a window are dropped, and final states
// are never held back.
class StrokeMerge
{
public:
    static constexpr qint64 windowMs = 100;

    StrokeMerge();

    // A stroke step of the own board (not text). True when a message is due now; out is then
    // the merged signal carrying every point since the previous message.
    bool takeOutgoing(const DrawSignal &signal, DrawSignal &out);

    // A stroke step received from the class or the tablet. Returns the signals to pass on and
    // draw now, in order (none while the step is held). A pending stroke of another id is
    // passed on first, so that two strokes never share one message.
    QList<DrawSignal> takeIncoming(const DrawSignal &signal);

private:
    static bool isHeldShape(DrawSignal::ShapeType shape);
    static void merge(DrawSignal &pending, const DrawSignal &signal);

    DrawSignal pendingOut;
    DrawSignal pendingIn;
    bool pendingInLive = false; // pendingIn holds points or a state not yet passed on
    QElapsedTimer outClock;
    QElapsedTimer inClock;
};
