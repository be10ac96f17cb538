/*
 * Handles the lecturer's stage requests. requestInteract puts a student on or off the stage,
 * guarded by a one-second click timer, a running class and a three-seat limit held in
 * interactUserIdSet. Each change is sent to the student as a stream-control message and reported
 * to the panel through sendInteractResult, which goes quiet once clientClosed is set. Students who
 * go offline or close their media are dropped from the set.
 */
#include "media/lstreammediamanager.h"

#include "utils/logentry.h"

#include <QStringList>

// The stage: the lecturer puts up to three students into the class's WebRTC room.

void LStreamMediaManager::requestInteract(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "size:" << interactUserIdSet.size();
    // clickTimer starts in the constructor, so a click at 600 ms after it gets
    // InteractTooFrequent. Only clicks that pass this guard restart the timer.
    if (clickTimer.elapsed() < clickGuardMs) {
        sendInteractResult(uid, InteractTooFrequent);
        return;
    }
    clickTimer.restart();
    if (!isClassRunning()) {
        sendInteractResult(uid, InteractClassNotStarted);
        return;
    }
    // A click on a student already on stage takes them off; with three seated, a fourth student
    // gets InteractSeatsFull.
    if (interactUserIdSet.contains(uid))
        requestStopInteraction(uid);
    else if (interactUserIdSet.size() >= maxStageSeats)
        sendInteractResult(uid, InteractSeatsFull);
    else
        requestStartInteraction(uid);
}

void LStreamMediaManager::requestStartInteraction(const QString &uid)
{
    // The seat is taken when the request is sent, before the student answers; a failure answer
    // frees it again.
    sendInteractResult(uid, InteractRequestSent);
    interactUserIdSet.insert(uid);
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::RequestPushWebRtcStream);
    smm.setFromUserId(my.userId);
    smm.setStreamId(my.streamId);
    smm.setToUserId(uid);
    sendToUser(uid, smm);
}

void LStreamMediaManager::requestStopInteraction(const QString &uid)
{
    sendInteractResult(uid, InteractTakenOff);
    interactUserIdSet.remove(uid);
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::RequestStopPushWebrtcStream);
    smm.setFromUserId(my.userId);
    smm.setToUserId(uid);
    sendToUser(uid, smm);
}

void LStreamMediaManager::resetInteractUserIdSet()
{
    LOG_ENTRY(Debug) << "size:" << interactUserIdSet.size();
    // The ids are sorted so the results go out in a fixed order rather than in the set's hash
    // order.
    QStringList users = interactUserIdSet.values();
    users.sort();
    for (const QString &uid : qAsConst(users))
        sendInteractResult(uid, InteractTakenOff);
    interactUserIdSet.clear();
}

void LStreamMediaManager::sendInteractResult(const QString &uid, InteractResult result)
{
    qDebug() << "uid:" << uid;
    qDebug() << "result:" << result;
    if (clientClosed)
        return;
    emit signalInteractRequestResult(uid, result);
}

void LStreamMediaManager::slotUserOffline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // Users not on stage are ignored, so an offline notice for them kicks no one.
    if (!interactUserIdSet.contains(uid))
        return;
    // A student who left without leaving the stage is put out of the room.
    if (webRtcStreamEngine)
        webRtcStreamEngine->toKickOneByUserId(uid);
    interactUserIdSet.remove(uid);
}

void LStreamMediaManager::slotUserAVClose(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    if (!interactUserIdSet.contains(uid))
        return;
    qDebug() << "uid: " << uid;
    interactUserIdSet.remove(uid);
}
