#pragma once

#include "media/mediaviewinterface.h"
#include "platform/winsoundcontrol.h"
#include "utils/globalenum.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace Ui {
class MediaView;
}

class DefaultView;
class QPushButton;
class QSlider;
class StreamMediaManager;
class TitleView;
class VideoView;
class VideoViewFull;

// The video panel of the RTMP classes (types 6 and 7) on the school-class board, always for the
// lecturer: the own camera as the main picture, the student on stage as the sub picture, the
// class start and end button, microphone and speaker controls and a full-screen window. Its
// stream back end is a StreamMediaManager it owns.
class MediaView : public QWidget, public MediaViewInterface
{
    Q_OBJECT

public:
    // Tip durations in seconds for the board's tip area: results, confirmations, warnings (the
    // tip area keeps a warning up until the next tip replaces it).
    static constexpr uint resultTipSeconds = 5;
    static constexpr uint confirmTipSeconds = 1;
    static constexpr uint warningTipSeconds = 1065320319;

    MediaView(const unsigned int h, QWidget *parent);
    ~MediaView() override;

    // MediaViewInterface
    void initialLater() override;
    int getPushStreamState() override { return pushStreamState; }
    void stopAllPullStream() override;
    void stopPullStream(const QString &uid) override;
    PushStreamInterface *getPushStreamInterface() override;
    void sendLateState(const QString &uid) override;
    void stopPushStreamLect() override;
    void stopPushStreamListener() override;
    void lectOnline(const QString &uid) override;

    // For the board and tests.
    StreamMediaManager *getStreamMediaManager() const { return streamMediaManager; }
    VideoView *getVideoView() const { return videoView; }
    DefaultView *getDefaultView() const { return defaultView; }
    DefaultView *getFullDefaultView() const { return fullDefaultView; }
    VideoViewFull *getVideoViewFull() const { return videoViewFull; }
    TitleView *getFullTitleView() const { return fullTitleView; }
    int getClassState() const { return classState; }
    bool isFullScreenOpen() const { return isFullScreen; }
    bool isMicOpen() const { return micOpen; }
    bool isSpkOpen() const { return spkOpen; }

public slots:
    void startPullStreamIn(QString uid);
    void showMainVideoImage(const QImage &image);
    void showSubVideoImage(const QImage &image);
    void pushStreamResultIn(bool isFinish, bool result, const QString &msg);
    void pullStreamResultIn(bool isLectFlag, bool result, const QString &uid, const QString &msg);
    void startOpenIn();
    void micValueChangedIn(int value);
    void spkValueChangedIn(int value);
    void openMicrophoneIn();
    void openSpeakerIn();
    void showFullVideoIn();
    void hideFullVideoIn();

signals:
    void messageBoxTipOut(QString text, uint seconds);
    void onCameraBtnChangedOut(QString uid, bool on);
    void signalIsClassStart(bool start);
    void signalClassBeginOrEnd(bool begun);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();
    void strInitial();
    void audioInitial();
    void fullInitial(unsigned int h);
    void uiInitial();
    void setPushStreamState(int pss);
    void setDefaultImage(bool flag);
    void setStartClass(bool flag);
    void putInPanel(QWidget *widget);
    void takeFromPanel(QWidget *widget);
    QString studentName(const QString &uid) const;

    // The microphone and the speaker are handled alike (mediaviewsound.cpp).
    struct SoundDevice
    {
        QPushButton *button;
        QSlider *slider;
        bool *open;
        int *volume;
        unsigned int (WinSoundControl::*getVolume)(bool &ok);
        bool (WinSoundControl::*getMute)(bool &ok);
        bool (WinSoundControl::*set)(int volume);
        const char *deviceError;
    };
    SoundDevice microphone();
    SoundDevice speaker();
    void soundDeviceInitial(const SoundDevice &device);
    void soundValueChanged(const SoundDevice &device, int value);
    void openSoundDevice(const SoundDevice &device);
    void muteSoundDevice(const SoundDevice &device);

    Ui::MediaView *form;
    DefaultView *defaultView = nullptr;
    DefaultView *fullDefaultView = nullptr;
    VideoView *videoView = nullptr;
    TitleView *fullTitleView = nullptr;
    VideoViewFull *videoViewFull = nullptr;
    QString userId;
    StreamMediaManager *streamMediaManager = nullptr;
    WinSoundControl winSoundControl;
    bool micOpen = false;
    bool spkOpen = false;
    int micVolume = 0;
    int spkVolume = 0;
    int pushStreamState = GlobalEnum::PushIdle;
    int classState = 1;
    bool isFullScreen = false;
    QString startClassText;
    QString startingText;
    QString stopClassText;
    QString stoppingText;
};
