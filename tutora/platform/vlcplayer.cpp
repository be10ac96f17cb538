/*
 * Wraps one libVLC instance and one media player. The constructor builds the argument vector from
 * the base and extra arguments and forces the dummy sound output when silentSound() holds. In that
 * case it also attaches a VlcSilentOutput to pace the decoding. Player events pass through the
 * static eventCallback and come out as signals. A picture in memory flows through the format,
 * lock, unlock and display callbacks into frameImage, which frameMutex guards, and frame() copies
 * it out. Each public call first checks player, so an object whose construction failed returns
 * false or -1.
 */
#include "platform/vlcplayer.h"

#include "platform/alsaoutputdevices.h"
#include "platform/vlcsilentoutput.h"

#include <QDir>
#include <QMutexLocker>
#include <QVector>
#include <QtDebug>

#include <vlc/vlc.h>

namespace {

// A function-local static shared by all players. It is read only when a player is constructed, so
// changes reach only players made afterwards.
QStringList &extraArgs()
{
    static QStringList args;
    return args;
}

// The events the player passes on; libVLC numbers them so.
const libvlc_event_e kEvents[] = {
    libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerNothingSpecial, libvlc_MediaPlayerOpening,
    libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying, libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped, libvlc_MediaPlayerForward, libvlc_MediaPlayerBackward,
    libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError,
    libvlc_MediaPlayerLengthChanged};

// Larger pictures are not rendered into memory: the buffer is the picture's full size.
constexpr unsigned kMostSide = 8192;

} // namespace

QStringList VlcPlayer::baseArguments()
{
    return {QStringLiteral("--no-xlib"), QStringLiteral("--no-video-title-show")};
}

bool VlcPlayer::silentSound()
{
    // With nothing to play on, libVLC tries to open a sound output for every block of sound
    // (some thirty a second while a video course file plays).
    return extraArgs().contains(QStringLiteral("--aout=dummy")) || !AlsaOutputDevices::anyOutput();
}

void VlcPlayer::setExtraArguments(const QStringList &arguments)
{
    extraArgs() = arguments;
}

QStringList VlcPlayer::extraArguments()
{
    return extraArgs();
}

VlcPlayer::VlcPlayer(QObject *parent) : QObject(parent)
{
    // Decided once here, so a later change to the extra arguments or to the sound devices does not
    // affect this player.
    const bool silent = silentSound();
    QStringList args = baseArguments() + extraArgs();
    // Until it first plays, the player holds a sound output made from the arguments: where the
    // sound goes to the silent output, that one must not look for a device either.
    if (silent && !args.contains(QStringLiteral("--aout=dummy")))
        args << QStringLiteral("--aout=dummy");
    // bytes owns the UTF-8 strings that argv points into. It stays alive until libvlc_new has
    // returned.
    QVector<QByteArray> bytes;
    QVector<const char *> argv;
    for (const QString &arg : args)
        bytes.append(arg.toUtf8());
    for (const QByteArray &arg : bytes)
        argv.append(arg.constData());
    instance = libvlc_new(argv.size(), argv.data());
    if (!instance) {
        qCritical().noquote() << "libvlc_new failed! args:" << args;
        return;
    }
    player = libvlc_media_player_new(instance);
    if (!player) {
        qCritical().noquote() << "libvlc_media_player_new failed!";
        // Releasing and nulling the instance here keeps the destructor from releasing it again and
        // makes isValid() false.
        libvlc_release(instance);
        instance = nullptr;
        return;
    }
    // The silent output is attached before any play, as VlcSilentOutput::attach requires.
    if (silent) {
        silence = std::make_unique<VlcSilentOutput>();
        silence->attach(player);
    }
    attachEvents();
}

VlcPlayer::~VlcPlayer()
{
    // Events are detached first so that no signal is emitted during teardown. stop() abandons any
    // silent wait, then the player is released before the instance that made it.
    if (player) {
        detachEvents();
        stop();
        libvlc_media_player_release(player);
        player = nullptr;
    }
    if (instance) {
        libvlc_release(instance);
        instance = nullptr;
    }
}

void VlcPlayer::attachEvents()
{
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
    // detachEvents walks the same list, so every attachment has a matching detach.
    for (libvlc_event_e type : kEvents)
        libvlc_event_attach(events, type, &VlcPlayer::eventCallback, this);
}

void VlcPlayer::detachEvents()
{
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
    for (libvlc_event_e type : kEvents)
        libvlc_event_detach(events, type, &VlcPlayer::eventCallback, this);
}

// Runs on a libVLC thread. Events in kEvents that are not forwarded are ignored quietly, and any
// other type is only logged.
void VlcPlayer::eventCallback(const libvlc_event_t *event, void *self)
{
    auto *p = static_cast<VlcPlayer *>(self);
    switch (event->type) {
    case libvlc_MediaPlayerPlaying:
        emit p->signalPlaying();
        break;
    case libvlc_MediaPlayerPaused:
        emit p->signalPaused();
        break;
    case libvlc_MediaPlayerEndReached:
        emit p->signalEndReached();
        break;
    case libvlc_MediaPlayerTimeChanged:
        emit p->signalTimeChanged();
        break;
    case libvlc_MediaPlayerLengthChanged:
        emit p->signalLengthChanged();
        break;
    case libvlc_MediaPlayerNothingSpecial:
    case libvlc_MediaPlayerOpening:
    case libvlc_MediaPlayerBuffering:
    case libvlc_MediaPlayerStopped:
    case libvlc_MediaPlayerForward:
    case libvlc_MediaPlayerBackward:
    case libvlc_MediaPlayerEncounteredError:
        break;
    default:
        qWarning().noquote() << "unknow mediaPlayersState libvlc_event_e:" << event->type;
        break;
    }
}

bool VlcPlayer::setMediaPath(const QString &path)
{
    if (!player)
        return false;
    // The temporary UTF-8 array lives until the end of this statement, which covers the call.
    libvlc_media_t *media =
        libvlc_media_new_path(instance, QDir::toNativeSeparators(path).toUtf8().constData());
    if (!media) {
        qWarning().noquote() << "libvlc_media_new_path failed! path:" << path;
        return false;
    }
    libvlc_media_player_set_media(player, media);
    // libVLC's player keeps its own reference to the media, so this one is dropped at once.
    libvlc_media_release(media);
    return true;
}

bool VlcPlayer::setOutputWindow(quintptr window)
{
    if (!player)
        return false;
    // Clears the memory callbacks, the reverse of setOutputToMemory, so only one output is active.
    libvlc_video_set_callbacks(player, nullptr, nullptr, nullptr, nullptr);
    libvlc_media_player_set_xwindow(player, uint32_t(window));
    return true;
}

bool VlcPlayer::setOutputToMemory()
{
    if (!player)
        return false;
    libvlc_media_player_set_xwindow(player, 0);
    libvlc_video_set_callbacks(player, &VlcPlayer::lockCallback, &VlcPlayer::unlockCallback,
                               &VlcPlayer::displayCallback, this);
    libvlc_video_set_format_callbacks(player, &VlcPlayer::formatCallback,
                                      &VlcPlayer::cleanupCallback);
    return true;
}

unsigned VlcPlayer::formatCallback(void **opaque, char *chroma, unsigned *width,
                                   unsigned *height, unsigned *pitches, unsigned *lines)
{
    auto *p = static_cast<VlcPlayer *>(*opaque);
    // Returning 0 refuses a picture buffer. 7680×4320 is accepted, while 8193 pixels on either
    // side, or a zero side, is refused.
    if (*width == 0 || *height == 0 || *width > kMostSide || *height > kMostSide)
        return 0;
    // The chroma field is four bytes with no terminator, hence the fixed-size copy.
    memcpy(chroma, "RV32", 4); // 32-bit BGRx in memory: Qt's RGB32 on this byte order
    QMutexLocker locker(&p->frameMutex);
    p->frameImage = QImage(int(*width), int(*height), QImage::Format_RGB32);
    if (p->frameImage.isNull())
        return 0;
    p->frameImage.fill(Qt::black);
    // frame() returns null until the first picture is drawn into the new buffer.
    p->framePainted = false;
    // Four bytes per pixel: a width of 1920 gives a pitch of 7680 bytes.
    pitches[0] = unsigned(p->frameImage.bytesPerLine());
    lines[0] = *height;
    return 1;
}

void VlcPlayer::cleanupCallback(void *opaque)
{
    auto *p = static_cast<VlcPlayer *>(opaque);
    QMutexLocker locker(&p->frameMutex);
    p->frameImage = QImage();
    p->framePainted = false;
}

void *VlcPlayer::lockCallback(void *opaque, void **planes)
{
    auto *p = static_cast<VlcPlayer *>(opaque);
    // The mutex stays held until unlockCallback, so frame() waits while libVLC writes the picture.
    p->frameMutex.lock();
    planes[0] = p->frameImage.bits();
    // No picture identifier is used; the unlock and display callbacks ignore it.
    return nullptr;
}

void VlcPlayer::unlockCallback(void *opaque, void *, void *const *)
{
    auto *p = static_cast<VlcPlayer *>(opaque);
    // Set before unlocking, so frame() never sees the flag without the finished picture.
    p->framePainted = true;
    p->frameMutex.unlock();
}

void VlcPlayer::displayCallback(void *opaque, void *)
{
    // Emitted on libVLC's thread, so the receiver must connect queued.
    emit static_cast<VlcPlayer *>(opaque)->signalFrameReady();
}

QImage VlcPlayer::frame() const
{
    QMutexLocker locker(&frameMutex);
    // The copy detaches the caller's image from the buffer that libVLC overwrites with the next
    // picture.
    return framePainted ? frameImage.copy() : QImage();
}

bool VlcPlayer::play()
{
    if (!player)
        return false;
    // Undoes the abandon() of an earlier stop(), so the silent output paces the sound again.
    if (silence)
        silence->allowWaits();
    return libvlc_media_player_play(player) == 0;
}

bool VlcPlayer::stop()
{
    if (!player)
        return false;
    // The stop waits for the decoder, which may be waiting for its sound to play.
    if (silence)
        silence->abandon();
    libvlc_media_player_stop(player);
    return true;
}

bool VlcPlayer::setPause(bool pause)
{
    if (!player)
        return false;
    libvlc_media_player_set_pause(player, pause ? 1 : 0);
    return true;
}

bool VlcPlayer::setTime(qint64 ms)
{
    if (!player)
        return false;
    // Milliseconds, the unit libVLC's time uses.
    libvlc_media_player_set_time(player, libvlc_time_t(ms));
    return true;
}

bool VlcPlayer::hasEnded() const
{
    return player && libvlc_media_player_get_state(player) == libvlc_Ended;
}

qint64 VlcPlayer::time() const
{
    return player ? qint64(libvlc_media_player_get_time(player)) : -1;
}

qint64 VlcPlayer::length() const
{
    return player ? qint64(libvlc_media_player_get_length(player)) : -1;
}
