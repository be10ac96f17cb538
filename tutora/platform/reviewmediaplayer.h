#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>

struct libvlc_instance_t;
struct libvlc_media_player_t;

// The playback engine of the lesson-review player, on libVLC: opens one address at a time,
// renders its pictures into memory and plays its sound on the default output. libVLC reports
// from its own threads; every report reaches this object's thread through a queued call, and
// reports of an address no longer open are dropped there.
class ReviewMediaPlayer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewMediaPlayer)

public:
    enum MediaStatus {
        UnknownMediaStatus,
        NoMedia,
        LoadingMedia,
        LoadedMedia,
        StalledMedia,
        BufferingMedia,
        BufferedMedia,
        EndOfMedia,
        InvalidMedia
    };
    Q_ENUM(MediaStatus)

    // libVLC's highest software volume, in per cent.
    static constexpr int maxVolume = 200;
    // The step of seekForward and seekBackward.
    static constexpr qint64 seekStep = 10000;

    explicit ReviewMediaPlayer(QObject *parent = nullptr);
    ~ReviewMediaPlayer() override;

    // Stops what plays, then opens and plays the address.
    void play(const QString &url);
    void pause(bool on);
    void stop();
    void seek(qint64 ms);
    void seekForward();
    void seekBackward();

    bool isPlaying() const { return playing; }
    bool isPaused() const { return pausedNow; }
    bool isSeekable() const { return seekable; }
    qint64 position() const { return positionMs; }
    qint64 mediaStartPosition() const { return 0; }
    qint64 mediaStopPosition() const { return durationMs; }
    MediaStatus mediaStatus() const { return status; }
    QString file() const { return currentUrl; }
    // Software volume in per cent of nominal, or -1 while there is no audio output.
    int volume() const;
    bool hasAudioOutput() const { return volume() >= 0; }
    // Clamped to 0 .. maxVolume; false when libVLC refused it.
    bool setVolume(int percent);
    // The latest picture (a copy), null before the first one.
    QImage currentFrame() const;

signals:
    void started();
    void stopped();
    void paused(bool paused);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void seekableChanged(bool seekable);
    void seekFinished(qint64 ms);
    void mediaStatusChanged(ReviewMediaPlayer::MediaStatus status);
    void error(const QString &text);
    void frameReady();

private:
    struct Session;
    Q_INVOKABLE void eventIn(int generation, int type, qint64 value, double number);
    Q_INVOKABLE void frameIn(int generation);
    bool ensureInstance();
    void setStatus(MediaStatus value);
    void release();
    void markStopped();

    static void onEvent(const struct libvlc_event_t *event, void *opaque);
    static unsigned onFormat(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                             unsigned *lines);
    static void *onLock(void *opaque, void **planes);
    static void onUnlock(void *opaque, void *picture, void *const *planes);
    static void onDisplay(void *opaque, void *picture);

    libvlc_instance_t *instance = nullptr;
    libvlc_media_player_t *player = nullptr;
    Session *session = nullptr;
    int generation = 0;
    QString currentUrl;
    bool playing = false;
    bool pausedNow = false;
    bool seekable = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    qint64 pendingSeek = -1;
    MediaStatus status = NoMedia;
    mutable QMutex frameLock;
    QImage frontFrame;
};

Q_DECLARE_METATYPE(ReviewMediaPlayer::MediaStatus)
