#pragma once

#include "media/pushstreamengine.h"
#include "media/pushstreaminterface.h"
#include "message/streammediamessage.h"
#include "utils/globalenum.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class LatestFrameRelay;

// Pushes a meeting participant's camera and microphone and announces the push. The lecturer
// (the host) starts and ends the meeting from the panel; a successful push opens the class on
// the class server and tells every participant to pull the host. A listener pushes as soon as
// the panel is set up and announces its stream id. Lives on the GUI thread; its engine runs on
// the engine's own "Push Stream" thread and is reached only by queued signals.
class PushStreamManager final : public QObject, public PushStreamInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushStreamManager)

public:
    PushStreamManager(const QString &userId, const GlobalEnum::GroupType groupType, QObject *parent);
    ~PushStreamManager() override;

    void initialLater();

    bool startPushStream();
    bool stopPushStream();
    bool stopPushStreamLect();
    bool stopPushStreamListener();
    void receiveRequestPushStreamId(const StreamMediaMessage &msg);
    void sendLateState(const QString &uid) const;
    void setRequestPushStream(const bool flag);
    void setShowPushVideo(const bool flag);

    bool isLecturer() const { return isLect; }
    bool isStarting() const { return pushStreamCmdFlag && !pushingStreamSucc && !stopingPushStream; }
    bool isPushing() const { return pushStreamCmdFlag && pushingStreamSucc && !stopingPushStream; }
    bool hasPushFailed() const { return pushStreamFailed; }
    QSize getPushVideoSize() const { return pushVideoSize; }

    // PushStreamInterface
    void setAudioDeviceName(const QString &adn) override;
    void setVideoDeviceName(const QString &vdn) override;
    void setPushVideoSize(const GlobalEnum::VideoQualityType vqt) override;
    void setPushVideoSize(const QSize &s) override;
    const QString &getPushStreamId() override { return pushStreamId; }
    bool isPushStreamBusy() override { return pushStreamCmdFlag || pushingStreamSucc || stopingPushStream; }

public slots:
    void pushStreamResultIn(bool result, const QString &msg);
    void pushStreamExitIn();
    void pushStreamBrokenIn(const QString &msg);
    void showVideoImageIn(const QImage &image);

signals:
    void showVideoImageOut(QString uid, QImage image);
    void pushStreamResultOut(bool isFinish, bool result, QString msg);
    void startPushStreamOut(PushStreamEngine::PushStreamType type, QString audioDeviceName, QString videoDeviceName,
                            QSize pushVideoSize);
    void stopPushStreamOut();
    void videoQualityChangedOut(GlobalEnum::VideoQualityType quality, bool flag);

private:
    void initial();
    void ffmpegInitial();
    void pushInitial();
    void openClassOnServer();
    void sendStartPushSucc(const QString &uid) const;
    void sendStopPushSucc() const;
    StreamMediaMessage message(int kind) const;

    bool isLect;
    QString userId;
    GlobalEnum::GroupType groupType;
    QString audioDeviceName;
    QString videoDeviceName;
    QSize pushVideoSize;
    QString pushStreamId;
    bool pushStreamCmdFlag = false;
    bool pushingStreamSucc = false;
    bool stopingPushStream = false;
    // Why the running push ended by itself, for the exit that follows.
    QString pushBrokenMsg;
    bool showPushVideo = false;
    PushStreamEngine *engine = nullptr;
    // The own camera's preview: only the newest picture waits for this thread.
    std::shared_ptr<LatestFrameRelay> previewPictures;
    bool requestPushStream = false;
    bool pushStreamFailed = false;
    // The class was opened on the class server by this push (lecturer): only then is it ended.
    bool classOpened = false;
};
