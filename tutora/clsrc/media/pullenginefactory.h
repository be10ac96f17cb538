#pragma once

#include "media/latestframerelay.h"
#include "media/pullstreamengine.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One pooled engine.
struct PullEngineInfo
{
    virtual ~PullEngineInfo() = default;
    QString pullObjId;
    PullStreamEngine *pullStreamEngine = nullptr;
    // The engine ended its last pull and may be handed out again.
    bool idleFlag = false;
    // The engine serves userId, the user is in the user table, and its end is not reported yet.
    bool activeFlag = false;
    QString userId;
};

// One queued pull request.
struct PullStreamInfo
{
    virtual ~PullStreamInfo() = default;
    QString userId;
    PullStreamEngine::PullStreamType pullStreamType = PullStreamEngine::PullAudioVideoNeedAudio;
    QString pullStreamUrl;
    bool playAudio = true;
};

// The pull side a stream manager talks to, by user id: pulls, stops and sound switches go in;
// results and decoded pictures come back tagged with the user. Engines that finished are kept
// and handed to later pulls. Lives on its creator's thread. Pictures cross from the engines'
// threads through a relay that keeps only the newest one per engine and user, so a busy thread
// here is handed one picture per user when it gets back, never the backlog.
class PullEngineFactory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullEngineFactory)

public:
    // Teardown waits at most this long, once, for every pull thread together.
    static constexpr int teardownWaitMs = 3000;

    explicit PullEngineFactory(QObject *parent = nullptr);
    ~PullEngineFactory() override;

    int engineCount() const { return pullIdInfo.size(); }
    // Teardown of one engine whose loops were told to end and whose threads were told to quit:
    // it is freed, and its threads released, once all its threads have ended (at once when
    // they have), never while one of them still runs.
    static void freeWhenThreadsEnd(PullStreamEngine *engine, const QString &pullObjId);
    bool isPulling(const QString &userId) const { return userIdInfo.contains(userId); }

public slots:
    void startPullStreamIn(const QString &userId, const PullStreamEngine::PullStreamType type,
                           const QString &pullStreamUrl, const bool playAudio);
    void stopPullStreamIn(const QString &userId);
    void startPlayAudioIn(const QString &userId, const bool flag);
    void pullStreamResultIn(const QString &pullObjId, const bool result, const QString &msg);
    void pullStreamExitIn(const QString &pullObjId);
    // The newest picture of an engine for a user (relayTarget tells both), passed on only while
    // that engine still serves the user: one taken before a stop reached the engine does not
    // show a participant who is gone.
    void showVideoImageIn(const QString &relayTarget, const QImage &image);

signals:
    void pullStreamResultOut(bool result, QString userId, QString msg);
    void showVideoImageOut(QString userId, QImage image);
    void startPullStreamOut(QString userId, PullStreamEngine::PullStreamType type, QString pullStreamUrl,
                            bool playAudio);
    void stopPullStreamOut();

private:
    PullStreamEngine *selectPullEngine(const QString &userId);
    PullStreamEngine *selectPeiInIdle(PullEngineInfo **info);
    QString calcuPullObjId() const;
    bool verifyPullObjId(const QString &pullObjId) const;
    void startPullStream();
    bool selectUserIdInfo(const QString &userId, PullEngineInfo **info) const;
    bool verifyUserIdInfo(const QString &userId) const;
    bool deleteUserIdInfo(const QString &userId, const QString &msg);
    bool selectPullIdInfo(const QString &pullObjId, PullEngineInfo **info) const;
    bool removePullIdInfo(const QString &pullObjId);
    void clearPullIdInfo();

    // Shared with the engines' connections, which post from the engines' threads: it outlives
    // a factory torn down while an engine thread is still ending.
    std::shared_ptr<LatestFrameRelay> pictures;
    QList<PullStreamInfo *> pullStreamInfoList;
    QHash<QString, PullEngineInfo *> userIdInfo;
    QHash<QString, PullEngineInfo *> pullIdInfo;
};
