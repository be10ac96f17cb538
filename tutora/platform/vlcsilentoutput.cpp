#include "platform/vlcsilentoutput.h"

#include <QMutexLocker>

#include <vlc/vlc.h>

#include <algorithm>
#include <cstring>

namespace {

// A block dated further ahead than this is taken at this distance: a date libVLC got wrong
// never holds its decoder (and a stop) for longer.
constexpr int64_t kLongestWaitUs = 3000000;

} // namespace

void VlcSilentOutput::attach(libvlc_media_player_t *player)
{
    libvlc_audio_set_callbacks(player, &VlcSilentOutput::playCallback,
                               &VlcSilentOutput::pauseCallback, &VlcSilentOutput::resumeCallback,
                               &VlcSilentOutput::flushCallback, &VlcSilentOutput::drainCallback,
                               this);
    libvlc_audio_set_format_callbacks(player, &VlcSilentOutput::setupCallback, nullptr);
}

void VlcSilentOutput::abandon()
{
    QMutexLocker locker(&mutex);
    abandoning = true;
    abandoned.wakeAll();
}

void VlcSilentOutput::allowWaits()
{
    QMutexLocker locker(&mutex);
    abandoning = false;
}

int VlcSilentOutput::setupCallback(void **opaque, char *format, unsigned *rate, unsigned *channels)
{
    auto *p = static_cast<VlcSilentOutput *>(*opaque);
    if (*rate == 0 || *channels == 0)
        return -1;
    // The file's own rate and channels: nothing is converted for sound nobody hears.
    memcpy(format, "S16N", 4);
    QMutexLocker locker(&p->mutex);
    p->sampleRate = *rate;
    p->playedUntil = 0;
    p->pausedAt = 0;
    return 0;
}

void VlcSilentOutput::playCallback(void *opaque, const void *, unsigned count, int64_t pts)
{
    auto *p = static_cast<VlcSilentOutput *>(opaque);
    int64_t start = 0;
    {
        QMutexLocker locker(&p->mutex);
        if (p->sampleRate == 0)
            return;
        // Each block plays at its date on libVLC's clock, or at once when that has passed: a
        // block taken late does not move the ones after it.
        const int64_t now = libvlc_clock();
        start = std::min(std::max(now, pts), now + kLongestWaitUs);
        p->playedUntil =
            std::max(p->playedUntil, start + int64_t(count) * 1000000 / p->sampleRate);
    }
    p->waitUntil(start);
}

void VlcSilentOutput::pauseCallback(void *opaque, int64_t)
{
    auto *p = static_cast<VlcSilentOutput *>(opaque);
    QMutexLocker locker(&p->mutex);
    p->pausedAt = libvlc_clock();
}

void VlcSilentOutput::resumeCallback(void *opaque, int64_t)
{
    auto *p = static_cast<VlcSilentOutput *>(opaque);
    QMutexLocker locker(&p->mutex);
    // What was still to play when the sound paused plays after the pause.
    if (p->pausedAt != 0 && p->playedUntil > p->pausedAt)
        p->playedUntil += libvlc_clock() - p->pausedAt;
    p->pausedAt = 0;
}

void VlcSilentOutput::flushCallback(void *opaque, int64_t)
{
    auto *p = static_cast<VlcSilentOutput *>(opaque);
    QMutexLocker locker(&p->mutex);
    p->playedUntil = 0;
}

void VlcSilentOutput::drainCallback(void *opaque)
{
    auto *p = static_cast<VlcSilentOutput *>(opaque);
    int64_t until = 0;
    {
        QMutexLocker locker(&p->mutex);
        until = std::min(p->playedUntil, libvlc_clock() + kLongestWaitUs);
    }
    p->waitUntil(until);
}

void VlcSilentOutput::waitUntil(int64_t date)
{
    QMutexLocker locker(&mutex);
    for (;;) {
        const int64_t left = date - libvlc_clock();
        if (abandoning || left <= 0)
            return;
        abandoned.wait(&mutex, qMax<unsigned long>(1, (unsigned long)((left + 999) / 1000)));
    }
}
