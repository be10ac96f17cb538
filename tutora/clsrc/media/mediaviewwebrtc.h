#pragma once

#include "media/lstreammediamanager.h"
#include "media/mediamanagerinfo.h"
#include "media/mediaviewinterface.h"
#include "platform/winsoundcontrol.h"
#include "userinfo/userinfo.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace Ui {
class MediaViewWebrtc;
}

class QHBoxLayout;
class QPushButton;
class QSlider;
class TitleView;
class VideoShowWebrtc;
class VideoViewFull;

// The video panel of the school-class board for the WebRTC classes, always acting for the
// lecturer: the lesson's start and stop button (the class starts once the recording has
// started), the one remote picture of the room, a full-screen view, the stage results as tips
// and camera-button states, and a small volume tool for the microphone and the speaker.
class MediaViewWebrtc : public QWidget, public MediaViewInterface
{
    Q_OBJECT
    Q_INTERFACES(MediaViewInterface)
    Q_DISABLE_COPY_MOVE(MediaViewWebrtc)

public:
    enum UserState {
        TeacherClassIdle = 0,
        TeacherClassStarting = 1,
        TeacherClassRunning = 2,
        TeacherClassStopping = 3
    };
    Q_ENUM(UserState)

    // Tip durations in seconds: results, confirmations, and warnings that stand until the next
    // tip (the tip area's millisecond product of this wraps to about 47 hours).
    static constexpr uint tipResultSeconds = 5;
    static constexpr uint tipConfirmSeconds = 1;
    static constexpr uint tipWarningSeconds = 1065320319;
    // The level both devices are set to when the panel starts and the tool shows when a class
    // starts.
    static constexpr int startLevel = 60;
    // Below this tool level the warning about a quiet device is shown.
    static constexpr int quietLevel = 20;

    MediaViewWebrtc(const unsigned int h, QWidget *parent);
    ~MediaViewWebrtc() override;

    // MediaViewInterface
    void initialLater() override;
    int getPushStreamState() override;
    void stopAllPullStream() override;
    void stopPullStream(const QString &uid) override;
    PushStreamInterface *getPushStreamInterface() override;
    void sendLateState(const QString &uid) override;
    void stopPushStreamLect() override;
    void stopPushStreamListener() override;
    void lectOnline(const QString &uid) override;

    UserState userState() const { return state; }
    LStreamMediaManager *streamManager() const { return manager; }
    VideoShowWebrtc *panelPicture() const { return panelShow; }
    VideoShowWebrtc *currentPicture() const { return currentShow; }
    TitleView *fullScreenWindow() const { return fullWindow; }
    VideoViewFull *fullScreenHolder() const { return fullHolder; }
    QWidget *volumeTool() const { return toolWidget; }
    QSlider *toolSlider() const { return setSlider; }
    QPushButton *toolButton() const { return setBtn; }
    QPushButton *startButton() const;
    QPushButton *microphoneButton() const;
    QPushButton *speakerButton() const;
    QPushButton *fullScreenButton() const;
    QWidget *bar() const;
    bool isVideoShown() const { return videoShown; }
    bool isMicrophoneMuted() const { return micMuted; }
    bool isSpeakerMuted() const { return spkMuted; }

public slots:
    void onStream(const QImage &image);
    void onStartPullStream(const QString &uid);
    void userOnline(const QString &uid);
    void userOffline(const QString &uid);
    void on_micBtn_clicked();
    void on_setBtn_clicked();
    void on_spkBtn_clicked();
    void on_fullScreen_clicked();
    void on_micSlider_sliderMoved(int position);
    void on_spkSlider_sliderMoved(int position);
    void on_setSlider_sliderMoved(int position);
    void onFullVideoHide();
    void onSlotStudentStartClass();
    void onSlotStudentEndClass();
    void slotRelativeInfoOnline(const UserInfo &info);
    void slotRelativeInfoOffline(const UserInfo &info);
    void slotRecordSuccess();
    void slotRecordFail(int errorType);
    void onSlotRecordEnd();
    void slotHideWidget();
    void slotMediaManagerInfo(const MediaManagerInfo &info);
    void slotStartOpenClicked();
    void slotInteractRequestResult(const QString &uid, LStreamMediaManager::InteractResult result);

signals:
    void sendMessageBoxTipOut(QString text, uint seconds);
    void sendUserListCamState(QString uid, bool on);
    void sendResetAllCamState();
    void signalUserOnline(QString uid);
    void signalUserOffline(QString uid);
    void signalRelativeOnline(QString uid);
    void signalRelativeOffline(QString uid);
    void signalClassBeginOrEnd(bool begin);
    void signalUserStateChange(MediaViewWebrtc::UserState state);
    void signalRecordRequest(bool start);
    void signalUserAVClose(QString uid);
    void signalShareRtmp();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Set-up steps, in the order the constructor runs them.
    void soundInitial();
    void soundDevicesInitial();
    void managerInitial();
    void fullInitial(unsigned int h);
    void toolInitial();

    void setUserState(UserState newState);
    void setStartOpenStyle(const QString &key, bool enabled, bool showVideo);
    void teacherStartOpenClicked();
    // The class's push has ended (stopped or broken off): stop the recording, then go idle.
    void endClassHere();
    void showTip(const QString &text, uint seconds);

    // Volume tool helpers.
    bool microphoneOff();
    bool speakerOff();
    void setDevice(bool microphone, int value);
    void setMuteMark(bool microphone, bool muted);
    void showToolTarget(const char *suffix);
    void showBarPicture(QPushButton *button, const QString &picture);
    void showToolPicture(const QString &picture);
    void sliderTip(int position);
    void barSliderMoved(bool microphone, int position);

    WinSoundControl soundControl;
    Ui::MediaViewWebrtc *form = nullptr;
    LStreamMediaManager *manager = nullptr;
    int pushStreamState = 0;
    TitleView *fullWindow = nullptr;
    VideoViewFull *fullHolder = nullptr;
    VideoShowWebrtc *panelShow = nullptr;
    VideoShowWebrtc *currentShow = nullptr;
    bool videoShown = true;
    bool isLect = false;
    UserState state = TeacherClassIdle;
    QHBoxLayout *toolLayout = nullptr;
    QWidget *toolWidget = nullptr;
    QSlider *setSlider = nullptr;
    QPushButton *setBtn = nullptr;
    // True: the tool acts on the microphone; false: on the speaker.
    bool toolTarget = false;
    bool micMuted = false;
    bool spkMuted = false;
};
