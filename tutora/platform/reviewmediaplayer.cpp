/*
 * Plays one address at a time through libVLC and hands its pictures and state to the owner's
 * thread. Each open creates a Session, which is the opaque pointer of every libVLC callback.
 * Events go through onEvent and pictures through onDisplay; both queue a call to eventIn or
 * frameIn carrying the session's generation. Those calls act only when that number still equals
 * the current generation. release() bumps the generation, detaches, stops and frees the player,
 * then deletes the session. Pictures are decoded into the session's back image and copied to
 * frontFrame under frameLock, where currentFrame reads them.
 */
#include "platform/reviewmediaplayer.h"

#include "platform/alsaoutputdevices.h"

#include <QDebug>
#include <QMutexLocker>

#include <vlc/vlc.h>

#include <cstring>

// What libVLC's threads reach: the owner, the open address's generation and the picture being
// drawn. One per opened address, freed after its media player was released.
struct ReviewMediaPlayer::Session
{
    // The object that every queued call from libVLC's threads is sent to.
    ReviewMediaPlayer *self = nullptr;
    // A copy of the owner's generation at the time of the open. eventIn and frameIn compare it
    // with the current one to drop reports from an earlier open.
    int generation = 0;
    // Guards back across onFormat, the onLock to onUnlock span and onDisplay, which libVLC may run
    // on different threads.
    QMutex lock;
    QImage back;
};

namespace {

// play attaches exactly this list and release detaches exactly this list, so both loops cover the
// same events.
const libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerOpening,        libvlc_MediaPlayerBuffering,     libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,         libvlc_MediaPlayerStopped,       libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerLengthChanged,
    libvlc_MediaPlayerSeekableChanged,
};

// Pictures larger than this are not drawn (a broken or hostile stream could ask for anything).
constexpr unsigned kMaxSide = 8192;

} // namespace

ReviewMediaPlayer::ReviewMediaPlayer(QObject *parent) : QObject(parent)
{
    // Lets MediaStatus values travel through queued signal connections.
    qRegisterMetaType<ReviewMediaPlayer::MediaStatus>("ReviewMediaPlayer::MediaStatus");
}

// libVLC loads its modules when first needed, not when the class manager is built.
bool ReviewMediaPlayer::ensureInstance()
{
    // The instance, once made, lasts until the destructor.
    if (instance)
        return true;
    // Its silent sound output where sound cannot play: else a sound output is tried for every
    // block of sound.
    const char *const args[] = {"--no-xlib", "--quiet", "--no-video-title-show", "--no-stats", "--no-osd",
                                "--no-snapshot-preview", "--aout=dummy"};
    // args has 7 entries. When AlsaOutputDevices::anyOutput() is true, count is 6, so the last
    // entry ("--aout=dummy") is left out and libVLC picks its usual output. Otherwise all 7 are
    // passed.
    const int count = int(sizeof(args) / sizeof(args[0])) - (AlsaOutputDevices::anyOutput() ? 1 : 0);
    instance = libvlc_new(count, args);
    if (!instance)
        qWarning() << "libvlc_new failed";
    return instance != nullptr;
}

ReviewMediaPlayer::~ReviewMediaPlayer()
{
    // The player and session go first, so the instance is released only after nothing uses it.
    release();
    if (instance)
        libvlc_release(instance);
}

void ReviewMediaPlayer::release()
{
    // Raised before teardown: calls already queued by the old session carry the old number, and
    // eventIn and frameIn ignore them.
    ++generation;
    if (player) {
        libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
        for (const libvlc_event_type_t type : kEvents)
            libvlc_event_detach(events, type, &ReviewMediaPlayer::onEvent, session);
        // Synchronous: no libVLC thread touches the session after this.
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        player = nullptr;
    }
    delete session;
    session = nullptr;
}

void ReviewMediaPlayer::markStopped()
{
    // stopped() is emitted only on a change from playing to not playing, so stopping an idle
    // player, or a Stopped event followed by EndReached, emits it at most once.
    const bool wasPlaying = playing;
    playing = false;
    pausedNow = false;
    // -1 means that no seek is waiting for its TimeChanged event.
    pendingSeek = -1;
    if (wasPlaying)
        emit stopped();
}

void ReviewMediaPlayer::play(const QString &url)
{
    qInfo() << "open" << url;
    // Releases any previous player and bumps the generation, so the new session starts with a new
    // number.
    stop();
    currentUrl = url;
    positionMs = 0;
    durationMs = 0;
    seekable = false;
    if (!ensureInstance()) {
        setStatus(InvalidMedia);
        emit error(QStringLiteral("no media engine"));
        return;
    }
    libvlc_media_t *media = libvlc_media_new_location(instance, url.toUtf8().constData());
    if (!media) {
        setStatus(InvalidMedia);
        emit error(QStringLiteral("bad address"));
        return;
    }
    // A lesson's recording is MPEG-TS served over HTTP. libVLC's own TS reader learns no
    // length from it there and seeks it by bytes only, ignoring a time; libavformat's reader
    // reads the length from the time stamps at the stream's end (over byte ranges) and seeks
    // to a time. Anything it cannot read falls to libVLC's other readers.
    libvlc_media_add_option(media, ":demux=avformat,any");
    // The new player keeps its own reference to the media, so the local reference is dropped right
    // away.
    player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    if (!player) {
        setStatus(InvalidMedia);
        emit error(QStringLiteral("no player"));
        return;
    }
    // Created only once a player exists. Earlier failures leave both player and session null,
    // which makes pause, seek and the volume calls do nothing.
    session = new Session;
    session->self = this;
    session->generation = generation;
    libvlc_video_set_callbacks(player, &ReviewMediaPlayer::onLock, &ReviewMediaPlayer::onUnlock,
                               &ReviewMediaPlayer::onDisplay, session);
    libvlc_video_set_format_callbacks(player, &ReviewMediaPlayer::onFormat, nullptr);
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
    for (const libvlc_event_type_t type : kEvents)
        libvlc_event_attach(events, type, &ReviewMediaPlayer::onEvent, session);
    // started() comes later, when the Playing event arrives. If play fails, the player and session
    // stay until the next stop, play or the destructor.
    setStatus(LoadingMedia);
    if (libvlc_media_player_play(player) != 0) {
        setStatus(InvalidMedia);
        emit error(QStringLiteral("play failed"));
    }
}

void ReviewMediaPlayer::pause(bool on)
{
    // Ignored until the first Playing event has set playing.
    if (!player || !playing)
        return;
    libvlc_media_player_set_pause(player, on ? 1 : 0);
}

void ReviewMediaPlayer::stop()
{
    release();
    markStopped();
}

void ReviewMediaPlayer::seek(qint64 ms)
{
    if (!player || !playing)
        return;
    // With durationMs 60000, 75000 becomes 60000 and -5 becomes 0. With durationMs 0 (length not
    // yet known), the upper bound is ms itself, so only negatives are clamped.
    const qint64 target = qBound<qint64>(0, ms, durationMs > 0 ? durationMs : ms);
    // The next TimeChanged event consumes this value and emits seekFinished(target).
    pendingSeek = target;
    libvlc_media_player_set_time(player, libvlc_time_t(target));
}

void ReviewMediaPlayer::seekForward()
{
    // For example, a position of 25000 asks for 35000, which seek clamps to the length.
    seek(positionMs + seekStep);
}

void ReviewMediaPlayer::seekBackward()
{
    // For example, a position of 4000 gives max(0, -6000) = 0.
    seek(qMax<qint64>(0, positionMs - seekStep));
}

int ReviewMediaPlayer::volume() const
{
    // -1 without a player. Otherwise this is whatever libVLC reports.
    return player ? libvlc_audio_get_volume(player) : -1;
}

bool ReviewMediaPlayer::setVolume(int percent)
{
    if (!player)
        return false;
    // For example, 250 becomes 200 and -10 becomes 0; libVLC answers 0 on success.
    return libvlc_audio_set_volume(player, qBound(0, percent, maxVolume)) == 0;
}

QImage ReviewMediaPlayer::currentFrame() const
{
    // onDisplay writes frontFrame from a libVLC thread under the same lock.
    QMutexLocker locker(&frameLock);
    return frontFrame;
}

void ReviewMediaPlayer::setStatus(MediaStatus value)
{
    // Emits only on a real change, so repeated events do not repeat the signal.
    if (status == value)
        return;
    status = value;
    emit mediaStatusChanged(value);
}

void ReviewMediaPlayer::eventIn(int eventGeneration, int type, qint64 value, double number)
{
    if (eventGeneration != generation)
        return; // a report of an address no longer open
    switch (type) {
    case libvlc_MediaPlayerOpening:
        setStatus(LoadingMedia);
        break;
    case libvlc_MediaPlayerBuffering:
        // Buffering carries the cache fill in per cent: 42.5 gives BufferingMedia and 100 gives
        // BufferedMedia.
        setStatus(number < 100.0 ? BufferingMedia : BufferedMedia);
        break;
    case libvlc_MediaPlayerPlaying:
        // The first Playing after an open emits started(). A Playing event after a pause emits
        // paused(false). Any other Playing event emits nothing.
        if (!playing) {
            playing = true;
            pausedNow = false;
            setStatus(LoadedMedia);
            emit started();
        } else if (pausedNow) {
            pausedNow = false;
            emit paused(false);
        }
        break;
    case libvlc_MediaPlayerPaused:
        if (playing && !pausedNow) {
            pausedNow = true;
            emit paused(true);
        }
        break;
    case libvlc_MediaPlayerStopped:
        markStopped();
        break;
    case libvlc_MediaPlayerEndReached:
        // EndOfMedia is set before markStopped, so the status is already final when stopped() is
        // emitted.
        setStatus(EndOfMedia);
        markStopped();
        break;
    case libvlc_MediaPlayerEncounteredError:
        setStatus(InvalidMedia);
        markStopped();
        emit error(QStringLiteral("media error"));
        break;
    case libvlc_MediaPlayerTimeChanged:
        positionMs = value;
        emit positionChanged(value);
        // Any time report after a seek counts as that seek being done.
        if (pendingSeek >= 0) {
            const qint64 target = pendingSeek;
            pendingSeek = -1;
            emit seekFinished(target);
        }
        break;
    case libvlc_MediaPlayerLengthChanged:
        durationMs = value;
        emit durationChanged(value);
        break;
    case libvlc_MediaPlayerSeekableChanged:
        seekable = value != 0;
        emit seekableChanged(seekable);
        break;
    default:
        break;
    }
}

void ReviewMediaPlayer::frameIn(int frameGeneration)
{
    // Only signals; the picture is already in frontFrame.
    if (frameGeneration == generation)
        emit frameReady();
}

void ReviewMediaPlayer::onEvent(const libvlc_event_t *event, void *opaque)
{
    // Runs on a libVLC thread and copies the payload into plain values, so the queued call carries
    // no pointer into libVLC's event.
    auto *session = static_cast<Session *>(opaque);
    qint64 value = 0;
    double number = 0;
    switch (event->type) {
    case libvlc_MediaPlayerBuffering:
        number = double(event->u.media_player_buffering.new_cache);
        break;
    case libvlc_MediaPlayerTimeChanged:
        value = event->u.media_player_time_changed.new_time;
        break;
    case libvlc_MediaPlayerLengthChanged:
        value = event->u.media_player_length_changed.new_length;
        break;
    case libvlc_MediaPlayerSeekableChanged:
        value = event->u.media_player_seekable_changed.new_seekable;
        break;
    default:
        break;
    }
    // Calls by name, which works because eventIn is Q_INVOKABLE. The generation travels with the
    // call for the check in eventIn.
    QMetaObject::invokeMethod(session->self, "eventIn", Qt::QueuedConnection, Q_ARG(int, session->generation),
                              Q_ARG(int, int(event->type)), Q_ARG(qint64, value), Q_ARG(double, number));
}

unsigned ReviewMediaPlayer::onFormat(void **opaque, char *chroma, unsigned *width, unsigned *height,
                                     unsigned *pitches, unsigned *lines)
{
    auto *session = static_cast<Session *>(*opaque);
    // Returning 0 refuses the format. For example, 1920×1080 is accepted, while 10000×100 or a
    // zero side is refused.
    if (*width == 0 || *height == 0 || *width > kMaxSide || *height > kMaxSide)
        return 0;
    // RV32 is 32 bits per pixel, matching Format_RGB32; the pitch is taken from the image itself.
    std::memcpy(chroma, "RV32", 4);
    QMutexLocker locker(&session->lock);
    // The image is reallocated under the lock, so no onLock or onDisplay sees it half replaced.
    session->back = QImage(int(*width), int(*height), QImage::Format_RGB32);
    session->back.fill(Qt::black);
    pitches[0] = unsigned(session->back.bytesPerLine());
    lines[0] = *height;
    return 1;
}

void *ReviewMediaPlayer::onLock(void *opaque, void **planes)
{
    auto *session = static_cast<Session *>(opaque);
    session->lock.lock();
    // The lock stays held until onUnlock, while libVLC writes the decoded picture into back's
    // bits. The returned picture id is unused.
    planes[0] = session->back.bits();
    return nullptr;
}

void ReviewMediaPlayer::onUnlock(void *opaque, void *, void *const *)
{
    static_cast<Session *>(opaque)->lock.unlock();
}

void ReviewMediaPlayer::onDisplay(void *opaque, void *)
{
    auto *session = static_cast<Session *>(opaque);
    {
        // The order is the session lock first, then frameLock. currentFrame takes only frameLock.
        QMutexLocker picture(&session->lock);
        QMutexLocker front(&session->self->frameLock);
        // A deep copy, so frontFrame shares no buffer with back, which libVLC overwrites next.
        session->self->frontFrame = session->back.copy();
    }
    QMetaObject::invokeMethod(session->self, "frameIn", Qt::QueuedConnection, Q_ARG(int, session->generation));
}
