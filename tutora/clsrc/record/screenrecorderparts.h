#pragma once

// What the screen recorder's files share: the sizes and paces of its timeline and its clock.
#include "record/screenrecorder.h"

#include <QRect>

#include <cstdint>

namespace ScreenRecorderParts {

constexpr int pictureBytes = ScreenRecorder::videoWidth * ScreenRecorder::videoHeight * 3 / 2;
// How long the window capture drops what it buffered before the recording began.
constexpr int catchUpLimitMs = 500;
// One picture per slot of the declared rate (the encoder's time base).
constexpr int64_t frameIntervalUs = 1000000 / ScreenRecorder::frameRate;
// Slots a late picture may fill with the one before it; a longer stall leaves a gap.
constexpr int64_t maxCatchUpSlots = 5 * ScreenRecorder::frameRate;
// How long a slot of the timeline waits for a picture grabbed after its time before it keeps
// the one before (pictures reach the loop some time after they are grabbed).
constexpr int64_t pictureWaitUs = 200000;
// A slot shows the newest picture grabbed by this long after its time: a picture is shown at
// most a slot less this late and never more than this early, within what the ear and eye take
// as one instant.
constexpr int64_t pictureLeadUs = 40000;
// Pictures a second the window grab takes. A slot shows the newest picture grabbed by
// pictureLeadUs after its time, so a grab every 50 ms puts a picture taken at most 10 ms before
// the slot's time there (at most 40 ms after it): within what the eye takes as one instant of
// the sound, and a grab may fall up to 50 ms late before a slot shows a picture older than a
// slot less the lead. Faster grabs would only be decoded and scaled to be dropped.
constexpr int grabRate = 2 * ScreenRecorder::frameRate;
// How often what the muxer wrote is pushed to the disk: a crash loses at most about this.
constexpr int64_t flushIntervalUs = 500000;

// Where a window of this size is drawn in the recording's picture: as large as fits, its
// proportions kept, centred on even lines; the bars beside it stay black.
QRect pictureArea(int width, int height);

// The monotonic clock every part of the recording is timed on, in microseconds.
int64_t nowUs();

} // namespace ScreenRecorderParts
