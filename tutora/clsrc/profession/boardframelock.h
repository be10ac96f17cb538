#pragma once

class TitleView;

// While a recording runs or the students' screens are locked the board's frame can be neither
// minimised, maximised, resized nor moved, so the recorded window stays where it is.
class BoardFrameLock final
{
public:
    BoardFrameLock() = delete;

    // No minimise, no maximise, not resizable, not movable.
    static constexpr unsigned int lockBits = 0xc6;

    // Sets or clears the lock bits of the frame's flag word; nothing without a frame.
    static void apply(TitleView *frame, bool recording, bool screenLocked);
};
