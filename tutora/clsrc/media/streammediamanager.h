#pragma once

#include "media/pullstreamengine.h"
#include "media/pushstreamengine.h"
#include "media/pushstreaminterface.h"
#include "message/streammediamessage.h"
#include "utils/globalenum.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class LatestFrameRelay;
class PullEngineFactory;

// The stream manager of the RTMP classes (types 6 and 7), always acting for the lecturer: it
// pushes the class stream over RTMP (PushStreamEngine) and puts one student at a time on stage,
// pulling that student's stream (PullEngineFactory). Lives and works on the GUI thread; the push
// engine runs on its own threads and is spoken to by queued signals only.
//
// The class's jobs are split over three files: this one's .cpp (construction, push and pull,
// engine results), streammediamanagermessages.cpp (incoming messages, late joiners) and
// streammediamanagerstage.cpp (stage requests).
class StreamMediaManager final : public QObject, public PushStreamInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StreamMediaManager)

public:
    // The outcome of a click on a student's camera button.
    enum UserListCtrlType {
        StageAsked = 0,
        StageLeft = 1,
        StageBusy = 2,
        ClassNotStarted = 3,
        ClickTooFrequent = 4
    };
    Q_ENUM(UserListCtrlType)

    static constexpr int clickGuardMs = 1000;

    StreamMediaManager(const QString &userId, GlobalEnum::GroupType classType, QObject *parent);
    ~StreamMediaManager() override;

    // Own push (each returns true when it acted).
    bool startPushStreamLect();
    bool stopPushStreamLect();
    bool stopPushStreamListener();

    // Pulls.
    static QString getPullStreamUrl(const QString &sid);
    bool startPullStream(const QString &uid, const QString &sid);
    void stopPullStuStream(const QString &msg);
    void stopAllPullStream();
    void stopPullStream(const QString &uid);

    // Stage (streammediamanagerstage.cpp).
    UserListCtrlType sendStudentRequest(const QString &sid, QString &tip);
    bool requestPushSubStream(const QString &uid);
    bool requestStopSubStream(const QString &uid);

    // Late joiners (streammediamanagermessages.cpp).
    void sendLateState(const QString &uid) const;

    // State, for the panel and tests.
    bool isPushing() const { return pushingStreamSucc; }
    bool isStopping() const { return stopingPushStream; }
    bool isPushRequested() const { return pushStreamCmdLect; }
    bool isStudentAsked() const { return pullStreamCmdFlag; }
    bool isStudentPulled() const { return pullListStreamStart; }
    QString getCurrentPullUserId() const { return currentPullUserId; }
    QString getCurrentPullStreamId() const { return currentPullStreamId; }
    QSize getPushVideoSize() const { return pushVideoSize; }
    PullEngineFactory *getPullEngineFactory() const { return pullEngineFactory; }

    // PushStreamInterface
    void setAudioDeviceName(const QString &name) override;
    void setVideoDeviceName(const QString &name) override;
    void setPushVideoSize(GlobalEnum::VideoQualityType quality) override;
    void setPushVideoSize(const QSize &size) override;
    const QString &getPushStreamId() override { return pushStreamId; }
    bool isPushStreamBusy() override { return pushStreamCmdLect || pushingStreamSucc || stopingPushStream; }

public slots:
    void readSocketMessageIn(const StreamMediaMessage &smm);
    void showVideoImageIn(const QString &uid, const QImage &image);
    void pushStreamResultIn(bool result, const QString &msg);
    void pushStreamExitIn();
    void pushStreamBrokenIn(const QString &msg);
    void pullStreamResultIn(bool result, const QString &uid, const QString &msg);

signals:
    void showMainVideoImageOut(QImage image);
    void showSubVideoImageOut(QImage image);
    void pushStreamResultOut(bool isFinish, bool result, QString msg);
    void pullStreamResultOut(bool isLectFlag, bool result, QString uid, QString msg);

    void startPushStreamOut(PushStreamEngine::PushStreamType type, QString audioDeviceName,
                            QString videoDeviceName, QSize pushVideoSize);
    void stopPushStreamOut();
    void startPullStreamOut(QString uid, PullStreamEngine::PullStreamType type, QString url, bool playAudio);
    void stopPullStreamOut(QString uid);

private:
    void initial();
    void deviceNameInitial();
    void ffmpegInitial();

    // Messages (streammediamanagermessages.cpp).
    void responsePushStreamFailHandle(const StreamMediaMessage &smm);
    void startPullSubStreamHandle(const StreamMediaMessage &smm);
    void stopPullSubStreamHandle(const StreamMediaMessage &smm);
    void warnStageMismatch(const StreamMediaMessage &smm) const;

    void sendMainStreamMessage(int kind, const QString &streamId) const;

    QString currentUserId;
    GlobalEnum::GroupType classType;
    QElapsedTimer clickTime;
    QString audioDeviceName;
    QString videoDeviceName;
    QSize pushVideoSize{320, 240};
    QString pushStreamId;
    bool pushingStreamSucc = false;
    bool stopingPushStream = false;
    // Why the running push ended by itself, for the exit that follows.
    QString pushBrokenMsg;
    PushStreamEngine *pushStreamEngine = nullptr;
    // The own camera's preview: only the newest picture waits for this thread.
    std::shared_ptr<LatestFrameRelay> previewPictures;
    PullEngineFactory *pullEngineFactory = nullptr;
    bool pushStreamCmdLect = false;
    bool pullStreamCmdFlag = false;
    bool pullListStreamStart = false;
    QString currentPullUserId;
    QString currentPullStreamId;
};
