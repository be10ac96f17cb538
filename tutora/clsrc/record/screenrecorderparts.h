#pragma once

// What the screen recorder's files share: the sizes and paces of its timeline and its clock.
#include "record/screenrecorder.h"

#include <cstdint>

namespace ScreenRecorderParts {

constexpr int pictureBytes = ScreenRecorder::videoWidth * ScreenRecorder::videoHeight * 3 / 2;
// How long the capture threads drop what their device buffered before the recording began.
constexpr int catchUpLimitMs = 500;
// One picture per slot of the declared rate (the encoder's time base).
constexpr int64_t frameIntervalUs = 1000000 / ScreenRecorder::frameRate;
// Slots a late picture may fill with the one before it; a longer stall leaves a gap.
constexpr int64_t maxCatchUpSlots = 5 * ScreenRecorder::frameRate;
// How often what the muxer wrote is pushed to the disk: a crash loses at most about this.
constexpr int64_t flushIntervalUs = 500000;

// The monotonic clock every part of the recording is timed on, in microseconds.
int64_t nowUs();

} // namespace ScreenRecorderParts
