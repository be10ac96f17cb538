#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

struct libvlc_event_t;
struct libvlc_instance_t;
struct libvlc_media_player_t;
class VlcSilentOutput;

// One libVLC instance with one media player. The picture goes either into a native window
// (X11) or, where there are no native windows, into memory, from where frame() hands out a
// copy. Player events arrive as this object's signals, emitted on libVLC's own threads:
// connect them queued (the default for a receiver on another thread) and never call back into
// the player from a direct connection. The destructor detaches the events and stops the
// player before anything it draws into goes away.
class VlcPlayer : public QObject
{
    Q_OBJECT
public:
    // Arguments every instance starts with: Qt owns the X connection, so libVLC must not
    // open its own Xlib one.
    static QStringList baseArguments();
    // Added to every instance made from now on (a test adds "--intf=dummy", "--aout=dummy").
    static void setExtraArguments(const QStringList &arguments);
    static QStringList extraArguments();
    // Whether a player made now sends its sound to the silent output that keeps time
    // (VlcSilentOutput): sound cannot play anywhere, or the arguments ask for silence.
    static bool silentSound();

    explicit VlcPlayer(QObject *parent = nullptr);
    ~VlcPlayer() override;

    // Whether libVLC made the instance and the player; every other call does nothing (and
    // returns false or -1) when not.
    bool isValid() const { return player != nullptr; }

    // The media to play next: a local file, handed to libVLC as a UTF-8 path.
    bool setMediaPath(const QString &path);
    // The picture into this X11 window (0: none).
    bool setOutputWindow(quintptr window);
    // The picture into memory; frameReady is emitted for every new picture.
    bool setOutputToMemory();

    bool play();
    bool stop();
    bool setPause(bool pause);
    bool setTime(qint64 ms);
    // Whether the media has played to its end and the player has not been stopped since.
    bool hasEnded() const;
    // Milliseconds; -1 when there is no media.
    qint64 time() const;
    qint64 length() const;

    // A copy of the last picture rendered into memory; null when there is none.
    QImage frame() const;

signals:
    void signalTimeChanged();
    void signalPlaying();
    void signalPaused();
    void signalEndReached();
    void signalLengthChanged();
    void signalFrameReady();

private:
    Q_DISABLE_COPY(VlcPlayer)

    static void eventCallback(const libvlc_event_t *event, void *self);
    static unsigned formatCallback(void **opaque, char *chroma, unsigned *width, unsigned *height,
                                   unsigned *pitches, unsigned *lines);
    static void cleanupCallback(void *opaque);
    static void *lockCallback(void *opaque, void **planes);
    static void unlockCallback(void *opaque, void *picture, void *const *planes);
    static void displayCallback(void *opaque, void *picture);

    void attachEvents();
    void detachEvents();

    libvlc_instance_t *instance = nullptr;
    libvlc_media_player_t *player = nullptr;
    std::unique_ptr<VlcSilentOutput> silence; // null where the sound plays on a device
    mutable QMutex frameMutex;
    QImage frameImage; // the memory libVLC renders into, guarded by frameMutex
    bool framePainted = false;
};
