#pragma once

#include "media/mediamanagerinfo.h"
#include "media/pullstreamengine.h"
#include "media/pushstreaminterface.h"
#include "media/webrtcstreamengine.h"
#include "message/streammediamessage.h"
#include "utils/globalenum.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

class PullEngineFactory;

// The stream manager of the WebRTC classes, always acting for the lecturer: the own camera and
// microphone go out through the WebRTC SDK (WebRtcStreamEngine), other streams come in over
// RTMP (PullEngineFactory). It starts and ends the class, follows the stream-control messages
// and puts up to three students on stage. Lives and works on the GUI thread.
//
// The class's own jobs are split over three files: this one's .cpp (construction, push and
// pull, class start and end, pictures), lstreammediamanagermessages.cpp (the message
// dispatcher) and lstreammediamanagerstage.cpp (stage requests).
class LStreamMediaManager final : public QObject, public PushStreamInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LStreamMediaManager)

public:
    enum PushStreamState { PushIdle = 0, PushStarting = 1, PushRunning = 2, PushStopping = 3 };
    enum PullStreamState { PullIdle = 0, PullStarting = 1, PullRunning = 2, PullStopping = 3 };
    enum PushStreamMode { PushModeNone = 0, PushModeClass = 1, PushModeMonitor = 2 };
    enum PullStreamMode { PullModeNone = 0, PullModeClass = 1, PullModeMonitor = 2 };

    // The outcome of a stage request, reported with the student's id.
    enum InteractResult {
        InteractRequestSent = 0,
        InteractPushSucceeded = 1,
        InteractPushFailed = 2,
        InteractClassNotStarted = 3,
        InteractTooFrequent = 4,
        InteractSeatsFull = 5,
        InteractDeviceBusy = 6,
        InteractTakenOff = 7
    };
    Q_ENUM(InteractResult)

    static constexpr int maxStageSeats = 3;
    static constexpr int clickGuardMs = 1000;

    struct StreamUser
    {
        virtual ~StreamUser() = default;
        bool online = false;
        QString userId;
        QString userName;
        QString serverId;
        QString streamId;
    };

    LStreamMediaManager(const QString &userId, const GlobalEnum::GroupType groupType, QObject *parent);
    ~LStreamMediaManager() override;

    // Called by the panel.
    void startClass();
    void stopClass();
    void sendLateState(const QString &uid) const;
    void requestInteract(const QString &uid);

    // The push and pull machinery (each returns false when refused).
    bool startPushMode(const QString &roomId, int mode);
    bool stopPushMode(int mode);
    bool startPullMode(const QString &uid, const QString &streamId, int mode);
    bool stopPullMode(int mode);
    void stopAllStream();

    int getPushStreamState() const { return pushStreamState; }
    int getPushStreamMode() const { return pushStreamMode; }
    int getPullStreamState() const { return pullStreamState; }
    int getPullStreamMode() const { return pullStreamMode; }
    QString getPullUserId() const { return pullUserId; }
    QSet<QString> getInteractUserIdSet() const { return interactUserIdSet; }
    QSize getPushVideoSize() const { return pushVideoSize; }
    PullEngineFactory *getPullEngineFactory() const { return pullEngineFactory; }

    // PushStreamInterface
    void setAudioDeviceName(const QString &name) override;
    void setVideoDeviceName(const QString &name) override;
    void setPushVideoSize(GlobalEnum::VideoQualityType quality) override;
    void setPushVideoSize(const QSize &size) override;
    const QString &getPushStreamId() override { return my.streamId; }
    bool isPushStreamBusy() override { return pushStreamState != PushIdle; }

public slots:
    void readSocketMessageIn(const StreamMediaMessage &smm);
    void showVideoImageIn(const QString &uid, const QImage &image);
    void slotUserOnline(const QString &uid);
    void slotUserOffline(const QString &uid);
    void slotRelativeOnline(const QString &uid);
    void slotRelativeOffline(const QString &uid);
    void slotClientClose();
    void slotClientOffline();
    void slotUserAVClose(const QString &uid);
    void slotSendRemoteStream(const QImage &image);
    void slotPullStreamResult(bool ok, const QString &uid, const QString &msg);
    void slotPushWebrtcStreamResult(bool ok, const QString &msg);
    void slotPushWebrtcStreamExit(bool ok, const QString &msg);
    // The class was joined (again, after a lost link): an end of class the link missed is told now.
    void slotClassJoinedIn(bool joined);

signals:
    void startPullStreamOut(QString uid, PullStreamEngine::PullStreamType type, QString url, bool playAudio);
    void stopPullStreamOut(QString uid);
    void startPushWebrtcStreamOut(WebRtcStreamEngine::PullStreamType type, QString videoDeviceName,
                                  QString audioDeviceName, QSize size, QString roomId, bool teacher,
                                  QString userName);
    void stopPushWebrtcStreamOut();
    void sendRemoteStream(QImage image);
    void signalMediaManagerInfo(MediaManagerInfo info);
    void signalInteractRequestResult(QString uid, LStreamMediaManager::InteractResult result);

private:
    void deviceNameInitial();
    void ffmpegInitial();
    void userRoleInit();
    void setPushStreamState(int state);
    void setPushStreamMode(int mode);
    void setPullStreamState(int state);
    void setPullStreamMode(int mode);

    bool startPushWebrtcStream(const QString &roomId);
    bool stopPushWebrtcStream();
    bool startPullStream(const QString &uid, const QString &streamId);
    bool stopPullStream();
    bool isClassRunning() const;
    void announceClassStart();
    void announceClassEnd();
    void reportInfo(int type);
    void sendToClass(const StreamMediaMessage &smm) const;
    void sendToUser(const QString &uid, const StreamMediaMessage &smm) const;

    // Messages (lstreammediamanagermessages.cpp).
    void startPullMainStreamHandle(const StreamMediaMessage &smm);
    void stopPullMainStreamHandle(const StreamMediaMessage &smm);
    void responsePushWebRtcStreamFailHandle(const StreamMediaMessage &smm);
    void responsePushWebRtcStreamSuccHandle(const StreamMediaMessage &smm);
    void responseMonitorFailHandle(const StreamMediaMessage &smm);
    void ignoreAtLecturer(const StreamMediaMessage &smm, const char *label);

    // Stage (lstreammediamanagerstage.cpp).
    void requestStartInteraction(const QString &uid);
    void requestStopInteraction(const QString &uid);
    void resetInteractUserIdSet();
    void sendInteractResult(const QString &uid, InteractResult result);

    bool isLect = false;
    QString userId;
    GlobalEnum::GroupType groupType;
    QElapsedTimer clickTimer;
    QString audioDeviceName;
    QString videoDeviceName;
    QSize pushVideoSize{320, 240};
    PullEngineFactory *pullEngineFactory = nullptr;
    WebRtcStreamEngine *webRtcStreamEngine = nullptr;
    QString pullUserId;
    bool ensureStopPushWebrtcStream = false;
    bool ensureStopPullStream = false;
    int pushStreamState = PushIdle;
    int pullStreamState = PullIdle;
    int pushStreamMode = PushModeNone;
    int pullStreamMode = PullModeNone;
    StreamUser my;
    // The sender of the last main-stream start (kind 0) that was followed.
    StreamUser teacher;
    QSet<QString> interactUserIdSet;
    MediaManagerInfo info;
    // The client is closing: late results and pictures reach the panel no more.
    bool clientClosed = false;
    // The class ended while the link was down: the class and the server still have to hear it.
    bool classEndOwed = false;
};
