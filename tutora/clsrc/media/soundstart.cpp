/*
 * Keeps the running tallies that place needs: begin clears them for a new capture, arrived adds
 * each read's duration and converted sample count and tightens the earliest capture bound, and
 * place, once the settle time has passed, trims the backlog from pending and returns where the
 * first kept sample lies.
 */
#include "media/soundstart.h"

#include <QDebug>

#include <algorithm>

void SoundStart::begin(int64_t originUs, int rate, int64_t nowUs)
{
    this->originUs = originUs;
    this->rate = rate;
    beganUs = nowUs;
    deliveredUs = 0;
    convertedTotal = 0;
    firstCapturedUs = INT64_MAX;
    placed = false;
}

void SoundStart::arrived(int64_t durationUs, int64_t converted, int64_t arrivalUs)
{
    deliveredUs += durationUs;
    convertedTotal += converted;
    // The sum already includes this read, so this is a bound for the very first sample. Example:
    // 20 ms reads arriving at 1050 ms and 1065 ms give 1030 ms, then 1025 ms; the smaller one is
    // kept.
    firstCapturedUs = std::min(firstCapturedUs, arrivalUs - deliveredUs);
}

bool SoundStart::place(std::vector<int16_t> &pending, int64_t nowUs, int64_t &position)
{
    if (placed)
        return true;
    // Hold while settling, before any read has arrived, or while nothing waits.
    if (nowUs - beganUs < int64_t(settleMs) * 1000 || firstCapturedUs == INT64_MAX || pending.empty())
        return false;
    // The capture time of pending's first sample, and the samples of it captured before the origin.
    const int64_t first = convertedTotal - int64_t(pending.size());
    // pending[0] is sample number `first` of everything converted. Example: 14400 converted, 4800
    // pending, 48000 Hz: first 9600, 200 ms after the first capture.
    const int64_t firstUs = firstCapturedUs + first * 1000000 / rate;
    // Rounds up so no kept sample precedes the origin: 10010 µs early at 48000 Hz is 480.48, which
    // becomes 481.
    const int64_t early = std::max<int64_t>(0, ((originUs - firstUs) * rate + 999999) / 1000000);
    // Everything pending predates the origin; placed stays false, so a later call tries again with
    // newer samples.
    if (early >= int64_t(pending.size())) {
        pending.clear();
        return false;
    }
    pending.erase(pending.begin(), pending.begin() + early);
    position = std::max<int64_t>(0, (firstUs + early * 1000000 / rate - originUs) * rate / 1000000);
    placed = true;
    qInfo() << "the sound begins" << position * 1000 / rate << "ms into the timeline;" << early * 1000 / rate
            << "ms captured before it dropped; its first sample was captured"
            << (nowUs - firstUs) / 1000 << "ms ago";
    return true;
}
