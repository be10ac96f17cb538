#pragma once

#include "media/mediaviewinterface.h"
#include "message/streammediamessage.h"
#include "platform/winsoundcontrol.h"
#include "utils/globalenum.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

class DefaultView;
class PullStreamManager;
class PushStreamManager;
class VideoView3;
class VideoView4;

namespace Ui {
class MediaView3;
}

// The meeting's video panel: the own push and the pulls of the other participants, a main and
// a sub picture, a strip of three rotating tiles and a placeholder while no meeting runs. It
// dispatches the class server's stream-control messages and stream-id lines to its two
// managers, runs the lecturer's start and end of the meeting and reports it to the board's
// menu, and reports tips and camera-button states. GUI thread only.
class MediaView3 : public QWidget, public MediaViewInterface
{
    Q_OBJECT

public:
    // Clicks on participants closer together than this are refused.
    static constexpr int clickGuardMs = 1000;

    explicit MediaView3(QWidget *parent = nullptr);
    ~MediaView3() override;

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
    // The meeting's end when the display is gone (no event loop runs again): the lecturer's
    // push stops and tells the class server as stopPushStreamLect does, and the pulls stop, but
    // no picture, placeholder or menu button is touched; the managers no longer report to the
    // panel.
    void endWithoutEventLoop();

    int getClassState() const { return classState; }
    bool isPushShow() const { return pushShow; }
    bool isLecturer() const { return isLect; }
    PushStreamManager *pushManager() const { return pushStreamManager; }
    PullStreamManager *pullManager() const { return pullStreamManager; }
    VideoView3 *mainView() const { return videoView3; }
    VideoView4 *tileStrip() const { return videoView4; }
    DefaultView *placeholder() const { return defaultView; }

signals:
    void classesBeginOrEndOut(bool idle, bool enabled, QString text);
    void onCameraBtnChangedOut(QString uid, bool on);
    void setCameraBtnStateOut(QString uid, bool enabled);
    void messageBoxTipOut(QString text, uint seconds);
    void videoQualityChangedOut(GlobalEnum::VideoQualityType quality, bool flag);

public slots:
    void readSocketMessageIn(const StreamMediaMessage &msg);
    void readAddStreamIdIn(const QString &uid, const QString &sid);
    void readDelStreamIdIn(const QString &uid);
    void readAllStreamIdIn(const QHash<QString, QString> &table);
    void startPullStreamIn(const QString &uid);
    void userOnline(const QString &uid);
    void userOffline(const QString &uid);
    void startOpenIn();
    void showVideoImageIn(const QString &uid, const QImage &image);
    void pushStreamResultIn(bool isFinish, bool result, const QString &msg);
    void pullStreamResultIn(bool isMain, bool result, const QString &uid, const QString &msg);
    void pullStreamChangeIn(const QString &fromUserId, const QString &toUserId, bool isAuto, bool isMain);
    void autoToManualIn(const QString &uid);
    void playAudioChangeIn(const QString &uid, bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();
    void strInitial();
    void pushInitial();
    void pullInitial();
    void uiInitial();
    void msgInitial();
    void sizeInitial();
    void setPushStreamState(const GlobalEnum::PushStreamState pss);
    void setStartClass(const bool flag);
    void setDefaultImage(const bool flag);
    void showOwnSubPicture();
    void hideOwnSubPicture();
    void startPullSubStream(const StreamMediaMessage &msg);
    void stopPullSubStream(const StreamMediaMessage &msg);

    Ui::MediaView3 *form;
    DefaultView *defaultView = nullptr;
    VideoView3 *videoView3 = nullptr;
    VideoView4 *videoView4 = nullptr;
    QElapsedTimer clickTimer;
    bool isLect;
    QString userId;
    PushStreamManager *pushStreamManager = nullptr;
    PullStreamManager *pullStreamManager = nullptr;
    WinSoundControl soundControl;
    int pushStreamState = GlobalEnum::PushIdle;
    int classState = 1;
    bool pushShow = false;
    QString stateTexts[4];
};
