#pragma once

#include "media/pullstreamengine.h"

#include <QImage>
#include <QObject>
#include <QString>

class AutoPullEngine;
class ManualPullEngine;
class PullEngineFactory;
class PullUserInfo;
class PullUserInfoHash;

// Decides which other participants the meeting panel pulls and where they appear. It keeps
// one pull record per participant, learns their stream ids, hands the scheduling to the
// rotation (three tiles) and the manual engine (main and sub picture), turns their decisions
// into pulls of one engine pool, passes frames on only for participants who are shown and
// completes a tile hand-over at the taker's first frame. GUI thread only.
class PullStreamManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullStreamManager)

public:
    // 0: the rotation takes part; any other value: only manual pulls.
    enum PullManagerType { AutoAndManual = 0, ManualOnly = 1 };
    // 0: one participant's sound at a time; 1: each participant's sound by itself.
    enum PlayAudioType { PlayAudioOne = 0, PlayAudioEach = 1 };

    PullStreamManager(const PullStreamManager::PullManagerType pmt, const PullStreamManager::PlayAudioType pat,
                      const unsigned int psmc, QObject *parent);
    ~PullStreamManager() override;

    bool getPullUserState(const QString &uid) const;
    bool verifyUserStreamId(const QString &uid) const;
    void sendLateState(const QString &uid) const;

    // For tests and the panel's own checks.
    const PullUserInfoHash &getTable() const { return *table; }
    AutoPullEngine *getAutoEngine() const { return autoEngine; }
    ManualPullEngine *getManualEngine() const { return manualEngine; }
    PullEngineFactory *getFactory() const { return factory; }

public slots:
    void addPushStreamIdIn(const QString &uid, const QString &psid);
    void delPushStreamIdIn(const QString &uid);
    void startPullStreamInByPushId(const QString &uid, const QString &psid, const bool isMain);
    void startPullStreamInByUserId(const QString &uid);
    void stopPullStreamIn(const QString &uid);
    void startAutoPullStreamIn();
    void stopAutoPullStreamIn();
    void stopAllPullStreamIn();
    void stopAllSubPullStreamIn();
    void startPlayAudioIn(const QString &uid);
    void stopPlayAudioIn(const QString &uid);

    void pullStreamResultIn(bool result, const QString &uid, const QString &msg);
    void showVideoImageIn(const QString &uid, const QImage &image);
    void startPullStreamIn(const QString &uid);
    void manualPullStreamNoneIn();

signals:
    void showVideoImageOut(QString uid, QImage image);
    void pullStreamChangeOut(QString fromUserId, QString toUserId, bool isAuto, bool isMain);
    void pullStreamResultOut(bool isMain, bool result, QString uid, QString msg);
    void autoToManualOut(QString uid);
    void playAudioChangeOut(QString uid, bool on);
    void manualPullStreamNoneOut();

    void startPullStreamOut(QString uid, PullStreamEngine::PullStreamType type, QString url, bool playAudio);
    void startPlayAudioOut(QString uid, bool on);
    void stopPullStreamOut(QString uid);

    void startAutoPullOut();
    void stopAutoPullOut();
    void stopAutoPullStreamOut(QString uid);
    void insertShowQueueOut(QString uid);
    void startManualPullStreamOut(QString uid, bool isMain);
    void stopManualPullStreamOut(QString uid);
    void stopManualPullOut(bool isMain);

private:
    void initial();
    PullUserInfo *recordOf(const QString &uid);
    void stopByOwner(const PullUserInfo *info);
    void startPullStream(PullUserInfo *info, bool playAudio);
    void stopPullStream(PullUserInfo *info);
    void startPlayAudio(PullUserInfo *info);
    void stopPlayAudio(PullUserInfo *info);

    PullManagerType pullManagerType;
    bool isLect;
    PlayAudioType playAudioType;
    QString playAudioUserId;
    unsigned int psmc;
    PullEngineFactory *factory = nullptr;
    PullUserInfoHash *table = nullptr;
    AutoPullEngine *autoEngine = nullptr;
    ManualPullEngine *manualEngine = nullptr;
};
