#pragma once

#include "message/videocoursemessage.h"
#include "utils/globalenum.h"

#include <QObject>
#include <QString>

class FileGraphSetHash;
class QStackedLayout;
class VlcPlayer;
class VlcVideoWidget;

// Plays a video or audio course file on libVLC in the video course view and keeps the class in
// step: the lecturer's opening, pausing, resuming and seeking reach the other clients, a late
// joiner receives the current state, and each file's last position and pause state are kept so
// that a file opened again continues where the class is.
class VideoCourseManager : public QObject
{
    Q_OBJECT
public:
    VideoCourseManager(QStackedLayout *layout, QObject *parent = nullptr);
    ~VideoCourseManager() override;

    bool openVideoFile(const QString &fileIdAll, GlobalEnum::PPMFromType origin);
    bool setVideoPause(bool pause, GlobalEnum::PPMFromType origin);
    bool setVideoTime(int ms, GlobalEnum::PPMFromType origin);
    bool setVideoPlay(bool play);
    bool closeVideoFile();
    bool clearVideoState();
    int getVideoTime();
    int getVideoLength();
    void applyStoredState();

    bool isStarted() const { return started; }
    bool isPaused() const { return isPause; }
    QString currentFile() const { return *fileIdAll; }
    VlcVideoWidget *outputWidget() const { return videoWidget; }
    // The first file of the course file's folder; empty when there is none.
    static QString findMediaFile(const QString &fileIdAll);

signals:
    void signalMediaPlayerTimeChanged();
    void signalMediaPlayerPlaying();
    void signalMediaPlayerPaused();
    void signalMediaPlayerEndReached();
    void signalMediaPlayerLengthChanged();

public slots:
    void slotSendVideoLate(QString uid);
    void slotSetVideoState(QString fileIdAll, int videoTime, bool isPause);

private:
    Q_DISABLE_COPY(VideoCourseManager)

    void libvlcInitial();
    void libvlcRelease();
    void libvlcAttachEvents();
    VideoCourseMessage record(VideoCourseMessage::VideoCourseType type, qint64 lengthMs) const;
    void storeTime(qint64 ms);

    VlcVideoWidget *videoWidget = nullptr;
    QStackedLayout *stack;
    VlcPlayer *player = nullptr;
    qint64 time = 0;
    qint64 length = 0;
    bool isPause = false;
    bool started = false;
    QString *fileIdAll;
    FileGraphSetHash *fileRegistry;
};
