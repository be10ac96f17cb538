#pragma once

#include <QtGlobal>

// The high half of every stroke id: milliseconds on a per-process clock that never goes
// backwards. A wall-clock correction or the 32-bit wrap of the wall clock can therefore
// neither reorder a page nor let a clear miss strokes made before it.
class StrokeClock
{
public:
    // Starts at 1 on first use; saturates instead of wrapping after about 49.7 days.
    static quint32 now();
};
