#pragma once

#include "course/videocourseviewinterface.h"
#include "utils/globalenum.h"

#include <QString>
#include <QWidget>

namespace Ui {
class VideoCourseView;
}
class QStackedLayout;
class VideoCourseManager;

// The course area's page for video and audio courseware: title, the picture, a time line and
// the back, pause and forward controls. The user's controls become manager calls from the own
// user interface; the player's time and state come back from the manager. The course area's
// routing reaches its signals through the interface entries.
class VideoCourseView : public QWidget, public VideoCourseViewInterface
{
    Q_OBJECT
public:
    explicit VideoCourseView(QWidget *parent = nullptr);
    ~VideoCourseView() override;

    // Milliseconds as "hh:mm:ss"; a negative time shows as "00:00:00".
    static QString timeText(qint64 ms);

    QWidget *videoWidget() override { return this; }
    bool openVideoFile(const QString &fileIdAll, const QString &fileName,
                       GlobalEnum::PPMFromType origin) override;
    bool closeVideoFile() override;
    bool clearVideoState() override;
    // The own user pausing or resuming; false when the manager refuses it.
    bool pausePlayer(bool pause);
    void pauseVideo(bool pause) override { pausePlayer(pause); }
    void setVideoEnable(bool flag) override;

    void videoPause(bool isPause, GlobalEnum::PPMFromType origin) override;
    void videoRealTime(int videoTime, GlobalEnum::PPMFromType origin) override;
    void setVideoState(const QString &fileIdAll, int videoTime, bool isPause) override;
    void sendVideoLate(const QString &uid) override;

    VideoCourseManager *manager() const { return courseManager; }

signals:
    void signalMaximizeButtonToggled(bool checked);
    void signalVideoPause(bool pause, GlobalEnum::PPMFromType origin);
    void signalVideoRealTime(int ms, GlobalEnum::PPMFromType origin);
    void signalSendVideoLate(QString uid);
    void signalSetVideoState(QString fileIdAll, int videoTime, bool isPause);

public slots:
    void onMediaPlayerTimeChanged();
    void onMediaPlayerPlaying();
    void onMediaPlayerPaused();
    void onMediaPlayerEndReached();
    void onMediaPlayerLengthChanged();
    void onVideoTimeHorizontalSliderPressed();
    void onVideoTimeHorizontalSliderMoved(int value);
    void onVideoTimeHorizontalSliderReleased();
    void onVideoControlBackButtonClicked();
    void onVideoControlForwardButtonClicked();
    void onVideoControlPauseButtonClicked();

private:
    Q_DISABLE_COPY(VideoCourseView)

    // How far back and forward step.
    static constexpr int stepMs = 15000;

    void showPauseState(bool nowPaused);
    // The length label and the time line's range from the player's length as it is now.
    void showLength();
    void showPosition(int ms);
    // After the end has been shown, the restart's first report moves the time line back to the
    // beginning before anything else changes it.
    void leaveEnd();

    Ui::VideoCourseView *ui;
    VideoCourseManager *courseManager;
    QStackedLayout *stack;
    bool controlsEnabled = true;
    bool paused = false;
    bool dragging = false;
    bool showingEnd = false; // the time line shows the end the media reached; it restarts
};
