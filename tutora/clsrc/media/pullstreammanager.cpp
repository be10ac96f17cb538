/*
 * Keeps one pull record per remote participant in a table shared with the rotation and manual
 * engines, and turns panel requests and engine decisions into commands for the engine factory.
 * Stops go to whichever engine owns a record, judged by its pull-from type: 1 for the rotation, 2
 * for the manual main picture, 3 for the manual sub picture. The engines answer through
 * startPullStreamIn, which builds the address and marks the record requested. Factory results and
 * frames come back through pullStreamResultIn and showVideoImageIn, and sound is switched per
 * participant as chosen at construction.
 */
#include "media/pullstreammanager.h"

#include "container/pulluserinfohash.h"
#include "media/autopullengine.h"
#include "media/manualpullengine.h"
#include "media/pullenginefactory.h"
#include "media/pullstreamurl.h"
#include "model/pulluserinfo.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

// isLect is read once here, so sendLateState keeps the value it had at construction; initial()
// must run before any slot, since every slot dereferences table.
PullStreamManager::PullStreamManager(const PullManagerType pmt, const PlayAudioType pat, const unsigned int psmc,
                                     QObject *parent)
    : QObject(parent), pullManagerType(pmt), isLect(GlobalFunc::isCurrentUserLect()), playAudioType(pat),
      psmc(psmc)
{
    LOG_ENTRY(Info) << "parent:" << parent << "pmt:" << pmt << "psmc:" << psmc;
    initial();
}

PullStreamManager::~PullStreamManager()
{
    LOG_ENTRY(Debug);
    // The engines hold the table by reference: they are gone before it is.
    delete autoEngine;
    delete manualEngine;
    factory->deleteLater();
    delete table;
}

void PullStreamManager::initial()
{
    factory = new PullEngineFactory(nullptr);
    connect(factory, &PullEngineFactory::pullStreamResultOut, this, &PullStreamManager::pullStreamResultIn);
    connect(factory, &PullEngineFactory::showVideoImageOut, this, &PullStreamManager::showVideoImageIn);
    connect(this, &PullStreamManager::startPullStreamOut, factory, &PullEngineFactory::startPullStreamIn);
    connect(this, &PullStreamManager::startPlayAudioOut, factory, &PullEngineFactory::startPlayAudioIn);
    connect(this, &PullStreamManager::stopPullStreamOut, factory, &PullEngineFactory::stopPullStreamIn);

    table = new PullUserInfoHash();

    // Both engines get the same table by reference, so a record made by recordOf is seen by both.
    // Their start requests come back through startPullStreamIn, where the address is built, while
    // their stop requests go straight to the factory.
    autoEngine = new AutoPullEngine(*table, 3, nullptr);
    connect(autoEngine, &AutoPullEngine::startPullStreamOut, this, &PullStreamManager::startPullStreamIn);
    connect(autoEngine, &AutoPullEngine::stopPullStreamOut, this, &PullStreamManager::stopPullStreamOut);
    connect(autoEngine, &AutoPullEngine::pullStreamChangeOut, this, &PullStreamManager::pullStreamChangeOut);
    connect(this, &PullStreamManager::startAutoPullOut, autoEngine, &AutoPullEngine::startAutoPullIn);
    connect(this, &PullStreamManager::stopAutoPullOut, autoEngine, &AutoPullEngine::stopAutoPullIn);
    connect(this, &PullStreamManager::stopAutoPullStreamOut, autoEngine, &AutoPullEngine::stopAutoPullStreamIn);
    // insertShowQueueOut reaches both engines, so each new participant is offered to the rotation
    // and to the manual engine alike.
    connect(this, &PullStreamManager::insertShowQueueOut, autoEngine, &AutoPullEngine::insertShowQueueIn);

    manualEngine = new ManualPullEngine(*table, 1, nullptr);
    connect(manualEngine, &ManualPullEngine::startPullStreamOut, this, &PullStreamManager::startPullStreamIn);
    connect(manualEngine, &ManualPullEngine::stopPullStreamOut, this, &PullStreamManager::stopPullStreamOut);
    connect(manualEngine, &ManualPullEngine::pullStreamChangeOut, this, &PullStreamManager::pullStreamChangeOut);
    connect(manualEngine, &ManualPullEngine::autoToManualOut, this, &PullStreamManager::autoToManualOut);
    // When the manual engine reports it has nothing left to pull, manualPullStreamNoneIn restarts
    // the rotation.
    connect(manualEngine, &ManualPullEngine::pullStreamNoneOut, this, &PullStreamManager::manualPullStreamNoneIn);
    connect(manualEngine, &ManualPullEngine::playAudioChangeOut, this, &PullStreamManager::startPlayAudioOut);
    connect(this, &PullStreamManager::startManualPullStreamOut, manualEngine, &ManualPullEngine::startPullStreamIn);
    connect(this, &PullStreamManager::stopManualPullStreamOut, manualEngine, &ManualPullEngine::stopPullStreamIn);
    connect(this, &PullStreamManager::stopManualPullOut, manualEngine, &ManualPullEngine::stopManualPullIn);
    connect(this, &PullStreamManager::insertShowQueueOut, manualEngine, &ManualPullEngine::insertShowQueueIn);

    playAudioUserId.clear();
}

// Finds or creates the record for uid. Example: the first call for a participant inserts a record
// and emits insertShowQueueOut; a second call returns that record without emitting.
PullUserInfo *PullStreamManager::recordOf(const QString &uid)
{
    PullUserInfo *info = nullptr;
    if (table->selectObject(uid, &info, false))
        return info;
    info = new PullUserInfo(uid);
    table->insertObject(info);
    emit insertShowQueueOut(uid);
    return info;
}

// Type 1 goes to the rotation and types 2 and 3 go to the manual engine; any other type means no
// engine holds the record, and nothing is sent.
void PullStreamManager::stopByOwner(const PullUserInfo *info)
{
    switch (info->getPullFromType()) {
    case 1:
        emit stopAutoPullStreamOut(info->getUid());
        break;
    case 2:
    case 3:
        emit stopManualPullStreamOut(info->getUid());
        break;
    default:
        break;
    }
}

void PullStreamManager::addPushStreamIdIn(const QString &uid, const QString &psid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "psid:" << psid;
    // The local user's own push is never recorded, so it can't be pulled back.
    if (uid == g_userId)
        return;
    recordOf(uid)->setPushStreamId(psid);
}

void PullStreamManager::delPushStreamIdIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    PullUserInfo *info = nullptr;
    // An unknown participant still gets a record, with no push id, so it is queued for showing; a
    // known one loses its id and is stopped by its owner.
    if (!table->selectObject(uid, &info, false)) {
        recordOf(uid);
        return;
    }
    info->setPushStreamId(QString());
    stopByOwner(info);
}

void PullStreamManager::startPullStreamInByPushId(const QString &uid, const QString &psid, const bool isMain)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "psid:" << psid << "isMain:" << isMain;
    PullUserInfo *info = recordOf(uid);
    info->setPushStreamId(psid);
    // Only a record reporting idle with a non-empty id goes to the manual engine; type 2 marks the
    // main picture and 3 the sub picture.
    if (info->isIdle() && !psid.isEmpty()) {
        info->setPullFromType(isMain ? 2 : 3);
        emit startManualPullStreamOut(uid, isMain);
        return;
    }
    // A participant the rotation holds keeps its owner: marking it manual here would leave a
    // record the rotation no longer stops.
    if (info->isIdle())
        info->setPullFromType(isMain ? 2 : 3);
    qWarning() << "pullStreamState:" << info->getPullStreamState() << "pullShowState:" << info->getPullShowState()
               << "pushStreamId:" << info->getPushStreamId();
}

void PullStreamManager::startPullStreamInByUserId(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    PullUserInfo *info = nullptr;
    // Only a known participant with a push id is started, and always as the sub picture (isMain
    // false).
    if (!table->selectObject(uid, &info, true))
        return;
    if (!info->getPushStreamId().isEmpty())
        emit startManualPullStreamOut(uid, false);
}

void PullStreamManager::stopPullStreamIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    PullUserInfo *info = nullptr;
    if (table->selectObject(uid, &info, false))
        stopByOwner(info);
}

void PullStreamManager::startAutoPullStreamIn()
{
    LOG_ENTRY(Debug);
    // In ManualOnly mode the rotation is never started or stopped from here; the request is only
    // logged.
    if (pullManagerType == AutoAndManual)
        emit startAutoPullOut();
    else
        qWarning() << "pullManagerType:" << pullManagerType;
}

void PullStreamManager::stopAutoPullStreamIn()
{
    LOG_ENTRY(Debug);
    if (pullManagerType == AutoAndManual)
        emit stopAutoPullOut();
    else
        qWarning() << "pullManagerType:" << pullManagerType;
}

void PullStreamManager::stopAllPullStreamIn()
{
    LOG_ENTRY(Debug);
    // Main and sub pictures are stopped by two separate requests; the rotation is stopped first
    // when it takes part.
    if (pullManagerType == AutoAndManual)
        emit stopAutoPullOut();
    emit stopManualPullOut(true);
    emit stopManualPullOut(false);
}

void PullStreamManager::stopAllSubPullStreamIn()
{
    LOG_ENTRY(Debug);
    emit stopManualPullOut(false);
}

bool PullStreamManager::getPullUserState(const QString &uid) const
{
    PullUserInfo *info = nullptr;
    if (!table->selectObject(uid, &info, true))
        return false;
    // True only for a manually pulled participant (type 2 or 3) that is not idle; rotation pulls
    // report false.
    return (info->getPullFromType() == 2 || info->getPullFromType() == 3) && !info->isIdle();
}

bool PullStreamManager::verifyUserStreamId(const QString &uid) const
{
    PullUserInfo *info = nullptr;
    if (!table->selectObject(uid, &info, true))
        return false;
    return !info->getPushStreamId().isEmpty();
}

void PullStreamManager::sendLateState(const QString &uid) const
{
    // Forwarded only when isLect was set at construction; otherwise it is just logged.
    if (isLect)
        manualEngine->sendLateState(uid);
    else
        qWarning() << "uid:" << uid << "isLect:" << isLect;
}

void PullStreamManager::startPullStreamIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    PullUserInfo *info = nullptr;
    if (!table->selectObject(uid, &info, true))
        return;
    // Rotation pulls (type 1) start without sound; manual pulls (types 2 and 3) start with sound.
    switch (info->getPullFromType()) {
    case 1:
        startPullStream(info, false);
        break;
    case 2:
    case 3:
        startPullStream(info, true);
        break;
    default:
        qWarning() << "PullStreamManager::startPullStreamIn pullFromType:" << info->getPullFromType();
        break;
    }
}

void PullStreamManager::startPullStream(PullUserInfo *info, bool playAudio)
{
    // State 1 marks the pull as requested, and pullStreamResultIn raises it to 2 only on success.
    // A push id that PullStreamUrl rejects yields an empty address here.
    info->setPullStreamState(1);
    info->setPlayAudio(playAudio);
    emit startPullStreamOut(info->getUid(), PullStreamEngine::PullAudioVideoNeedAudio,
                            PullStreamUrl::build(info->getPushStreamId()), playAudio);
}

void PullStreamManager::stopPullStream(PullUserInfo *info)
{
    info->resetPull();
    emit stopPullStreamOut(info->getUid());
}

void PullStreamManager::showVideoImageIn(const QString &uid, const QImage &image)
{
    PullUserInfo *info = nullptr;
    if (!table->selectObject(uid, &info, true))
        return;
    if (!info->getSwapFromUserId().isEmpty()) {
        // The taker's first frame: the hand-over completes now, so the old picture stayed on
        // screen until this one was ready.
        const QString old = info->getSwapFromUserId();
        info->setSwapFromUserId(QString());
        PullUserInfo *oldInfo = nullptr;
        if (table->selectObject(old, &oldInfo, true)) {
            // isAuto is true here; isMain follows the old record's type, where 2 means the main
            // picture. The old pull stops only after the change is announced.
            emit pullStreamChangeOut(old, uid, true, oldInfo->getPullFromType() == 2);
            stopPullStream(oldInfo);
        }
    }
    // A pulled participant whose show state is 0 has its frames dropped here.
    if (info->getPullShowState() != 0)
        emit showVideoImageOut(uid, image);
}

void PullStreamManager::pullStreamResultIn(bool result, const QString &uid, const QString &msg)
{
    LOG_ENTRY(Debug) << "result:" << result << "uid:" << uid << "msg:" << msg;
    PullUserInfo *info = nullptr;
    if (!table->selectObject(uid, &info, true))
        return;
    // Results reach the panel only for manual pulls, with isMain telling main (2) from sub (3);
    // rotation results are not passed on.
    if (info->getPullFromType() == 2)
        emit pullStreamResultOut(true, result, uid, msg);
    else if (info->getPullFromType() == 3)
        emit pullStreamResultOut(false, result, uid, msg);
    // A success that arrives after the pull was stopped must not make an idle record look
    // busy: it would never be picked or chosen again.
    if (result && info->getPullStreamState() == 1)
        info->setPullStreamState(2);
}

void PullStreamManager::manualPullStreamNoneIn()
{
    LOG_ENTRY(Debug);
    // The rotation is restarted before the panel hears that no manual pull is left.
    emit startAutoPullOut();
    emit manualPullStreamNoneOut();
}

void PullStreamManager::startPlayAudioIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    PullUserInfo *info = nullptr;
    switch (playAudioType) {
    // Only one participant is heard at a time. Example: with A audible, a request for B mutes A,
    // stores B and unmutes B. A repeated request for A mutes and then unmutes A. The stored id
    // changes even when uid is idle and startPlayAudio does nothing.
    case PlayAudioOne: {
        if (!table->selectObject(uid, &info, true))
            return;
        PullUserInfo *previous = nullptr;
        if (!playAudioUserId.isEmpty() && table->selectObject(playAudioUserId, &previous, true))
            stopPlayAudio(previous);
        playAudioUserId = uid;
        startPlayAudio(info);
        break;
    }
    case PlayAudioEach:
        if (table->selectObject(uid, &info, true))
            startPlayAudio(info);
        break;
    default:
        qWarning() << "playAudioType:" << playAudioType;
        break;
    }
}

void PullStreamManager::stopPlayAudioIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    PullUserInfo *info = nullptr;
    switch (playAudioType) {
    case PlayAudioOne:
        if (uid == playAudioUserId && table->selectObject(uid, &info, true))
            stopPlayAudio(info);
        break;
    case PlayAudioEach:
        if (table->selectObject(uid, &info, true))
            stopPlayAudio(info);
        break;
    default:
        qWarning() << "playAudioType:" << playAudioType;
        break;
    }
}

void PullStreamManager::startPlayAudio(PullUserInfo *info)
{
    qDebug() << "uid:" << info->getUid() << "playAudio:" << info->getPlayAudio();
    // Idle records and those already playing are skipped, so repeated requests emit nothing. The
    // panel hears the change before the record's flag is set and the factory is told.
    if (info->isIdle() || info->getPlayAudio())
        return;
    emit playAudioChangeOut(info->getUid(), true);
    info->setPlayAudio(true);
    emit startPlayAudioOut(info->getUid(), true);
}

void PullStreamManager::stopPlayAudio(PullUserInfo *info)
{
    qDebug() << "uid:" << info->getUid() << "playAudio:" << info->getPlayAudio();
    if (info->isIdle() || !info->getPlayAudio())
        return;
    emit playAudioChangeOut(info->getUid(), false);
    info->setPlayAudio(false);
    emit startPlayAudioOut(info->getUid(), false);
}
