/*
 * SingleFlight's state works as follows. inFlight marks an outstanding request, and stale marks
 * that its reply must be dropped. waiting holds at most one deferred sender, replaced by each
 * newer request.
 */
#include "class/singleflight.h"

void SingleFlight::request(Send send)
{
    if (!inFlight) {
        inFlight = true;
        stale = false;
        send();
        return;
    }
    stale = true;
    waiting = std::move(send);
}

bool SingleFlight::acceptReply()
{
    if (!inFlight)
        return false;
    if (!stale) {
        inFlight = false;
        return true;
    }
    stale = false;
    if (waiting) {
        // Moved out and cleared before the call, so next() may call request() again without its
        // new sender being wiped afterwards; inFlight stays true for it.
        const Send next = std::move(waiting);
        waiting = nullptr;
        next();
    } else {
        inFlight = false;
    }
    return false;
}

void SingleFlight::cancel()
{
    if (inFlight)
        stale = true;
    waiting = nullptr;
}
