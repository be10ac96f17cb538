/*
 * Sets or clears all the lock bits together and keeps every other bit of the frame's flag word as
 * it was.
 */
#include "profession/boardframelock.h"

#include "window/titleview.h"

void BoardFrameLock::apply(TitleView *frame, bool recording, bool screenLocked)
{
    if (!frame)
        return;
    unsigned int flags = frame->flags();
    if (recording || screenLocked)
        flags |= lockBits;
    else
        flags &= ~lockBits;
    frame->setFlags(flags);
}
