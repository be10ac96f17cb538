#pragma once

#include <cstdint>
#include <vector>

// Where a microphone's sound begins on a timeline it shares with the pictures, both timed on
// the monotonic clock. A device hands its samples over some time after it captured them, never
// before: once sound lasting d has arrived by time t, its first sample was captured at t - d at
// the latest, and the earliest of these bounds is that sample's capture time as soon as one read
// came straight from the device (a backlog arrives faster than real time and only gives later
// bounds). So the sound is held for settleMs at the start; then what was captured before the
// timeline's origin (the backlog) is dropped, and the first sample kept is placed at its own
// capture time: skipping the backlog never moves the sound against the picture, whatever the
// device's packet size.
class SoundStart final
{
public:
    static constexpr int settleMs = 300;

    // A capture whose timeline begins at originUs; its samples are counted at `rate` once converted.
    void begin(int64_t originUs, int rate, int64_t nowUs);
    // A read that returned at arrivalUs brought sound lasting durationUs, `converted` samples once
    // converted.
    void arrived(int64_t durationUs, int64_t converted, int64_t arrivalUs);
    bool isPlaced() const { return placed; }
    // pending holds the converted samples not taken yet, the newest at its end. False while the
    // start is not known yet (keep holding them). Then true, once: what was captured before the
    // origin is gone from pending, and `position` is where pending's first sample lies on the
    // timeline, in samples from the origin.
    bool place(std::vector<int16_t> &pending, int64_t nowUs, int64_t &position);

private:
    int64_t originUs = 0;
    int64_t beganUs = 0;
    int rate = 1;
    int64_t deliveredUs = 0;
    int64_t convertedTotal = 0;
    int64_t firstCapturedUs = INT64_MAX;
    bool placed = false;
};
