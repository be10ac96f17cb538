#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <cstdint>

struct libvlc_media_player_t;

// The sound output of a libVLC player on a machine with no sound output. It throws the sound
// away, but takes each block no sooner than it would start to play and, at the end of the
// media, waits until what it took has played: libVLC's clock and its end event follow the
// sound as they do with a device. libVLC's own silent output throws each block away at once,
// so the decoding ran a second ahead and the end came when the file's input ended, that much
// before the sound's end.
//
// libVLC calls it on its decoder thread, one call at a time. Only abandon() and allowWaits() come
// from elsewhere: they let the player stop without waiting for the sound.
class VlcSilentOutput
{
public:
    VlcSilentOutput() = default;

    // The player's sound comes here from now on; call before it plays.
    void attach(libvlc_media_player_t *player);
    // Ends a wait in progress at once and lets none start: the player is about to stop.
    void abandon();
    // Waits as the sound plays again: the player is about to play.
    void allowWaits();

private:
    Q_DISABLE_COPY(VlcSilentOutput)

    static int setupCallback(void **opaque, char *format, unsigned *rate, unsigned *channels);
    static void playCallback(void *opaque, const void *samples, unsigned count, int64_t pts);
    static void pauseCallback(void *opaque, int64_t pts);
    static void resumeCallback(void *opaque, int64_t pts);
    static void flushCallback(void *opaque, int64_t pts);
    static void drainCallback(void *opaque);

    // Waits until libVLC's clock reaches the date (microseconds) or the wait is abandoned.
    void waitUntil(int64_t date);

    QMutex mutex;
    QWaitCondition abandoned;
    bool abandoning = false;
    unsigned sampleRate = 0;
    int64_t playedUntil = 0; // libVLC's clock when what was taken has played; 0: nothing
    int64_t pausedAt = 0;    // libVLC's clock when the sound paused; 0: not paused
};
