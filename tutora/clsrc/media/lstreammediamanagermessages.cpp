#include "media/lstreammediamanager.h"

#include "utils/logentry.h"

// The stream-control messages as the lecturer's client meets them. The requests that address a
// student's or a child's client never steer the lecturer's own push or pulls.

void LStreamMediaManager::readSocketMessageIn(const StreamMediaMessage &smm)
{
    LOG_ENTRY(Debug) << "smmType:" << smm.getSmmType() << "fromUserId:" << smm.getFromUserId()
                     << "toUserId" << smm.getToUserId() << "tripartiteUserId:" << smm.getTripartiteUserId()
                     << "streamId:" << smm.getStreamId();
    switch (smm.getSmmType()) {
    case StreamMediaMessage::StartPullMainStream:
        startPullMainStreamHandle(smm);
        break;
    case StreamMediaMessage::StopPullMainStream:
        stopPullMainStreamHandle(smm);
        break;
    case StreamMediaMessage::RequestPushWebRtcStream:
        ignoreAtLecturer(smm, "RequestPushWebRtcStream ");
        break;
    case StreamMediaMessage::ResponsePushWebRtcStreamFail:
        responsePushWebRtcStreamFailHandle(smm);
        break;
    case StreamMediaMessage::RequestStopPushWebrtcStream:
        ignoreAtLecturer(smm, "RequestStopPushWebrtcStream ");
        break;
    case StreamMediaMessage::ResponsePushWebRtcStreamSucc:
        responsePushWebRtcStreamSuccHandle(smm);
        break;
    case StreamMediaMessage::RequestStartMonitor:
        ignoreAtLecturer(smm, "RequestStartMonitor ");
        break;
    case StreamMediaMessage::RequestStopMonitor:
        ignoreAtLecturer(smm, "RequestStopMonitor ");
        break;
    case StreamMediaMessage::ResponseMonitorSuccess:
        ignoreAtLecturer(smm, "ResponseMonitorSuccess ");
        break;
    case StreamMediaMessage::ResponseMonitorFail:
        responseMonitorFailHandle(smm);
        break;
    default:
        break;
    }
}

void LStreamMediaManager::ignoreAtLecturer(const StreamMediaMessage &smm, const char *label)
{
    qWarning() << label << "the lecturer's client is not addressed, ignored! fromUserId:" << smm.getFromUserId();
}

void LStreamMediaManager::startPullMainStreamHandle(const StreamMediaMessage &smm)
{
    if (smm.getFromUserId().isEmpty() || smm.getStreamId().isEmpty()) {
        qWarning() << "StartPullMainStream " << "the ids are empty error!";
        return;
    }
    // The server echoing our own start: pulling it would show the lecturer to the lecturer.
    if (smm.getFromUserId() == my.userId) {
        qWarning() << "StartPullMainStream " << "the own stream is not pulled! fromUserId:" << smm.getFromUserId();
        return;
    }
    // Only a sender whose stream is actually pulled is followed: a start refused because
    // another main stream is pulled must not take over whose end ends the pull.
    if (!startPullMode(smm.getFromUserId(), smm.getStreamId(), PullModeClass)) {
        qWarning() << "StartPullMainStream " << "a main stream is pulled already, refused! fromUserId:"
                   << smm.getFromUserId() << "teacher.userId:" << teacher.userId;
        return;
    }
    teacher.online = true;
    teacher.userId = smm.getFromUserId();
    teacher.streamId = smm.getStreamId();
}

void LStreamMediaManager::stopPullMainStreamHandle(const StreamMediaMessage &smm)
{
    // Only the sender of the main stream being followed can end it, and only its pull ends:
    // the lecturer's own push is never stopped by another client's message.
    if (!teacher.online || smm.getFromUserId().isEmpty() || smm.getFromUserId() != teacher.userId) {
        qWarning() << "StopPullMainStream " << "the sender is not followed, ignored! fromUserId:"
                   << smm.getFromUserId() << "teacher.userId:" << teacher.userId;
        return;
    }
    teacher.online = false;
    stopPullMode(PullModeClass);
}

void LStreamMediaManager::responsePushWebRtcStreamFailHandle(const StreamMediaMessage &smm)
{
    const QString uid = smm.getFromUserId();
    if (!interactUserIdSet.contains(uid)) {
        qWarning() << "ResponsePushWebRtcStreamFail " << "the user is not on stage! fromUserId:" << uid;
        return;
    }
    interactUserIdSet.remove(uid);
    sendInteractResult(uid, smm.getErrorType() == 1 ? InteractDeviceBusy : InteractPushFailed);
}

void LStreamMediaManager::responsePushWebRtcStreamSuccHandle(const StreamMediaMessage &smm)
{
    const QString uid = smm.getFromUserId();
    if (!interactUserIdSet.contains(uid)) {
        qWarning() << "ResponsePushWebRtcStreamSucc " << "the user is not on stage! fromUserId:" << uid;
        return;
    }
    sendInteractResult(uid, InteractPushSucceeded);
}

void LStreamMediaManager::responseMonitorFailHandle(const StreamMediaMessage &smm)
{
    if (smm.getErrorType() == 4)
        stopPullMode(PullModeMonitor);
    switch (smm.getErrorType()) {
    case 2:
        info.reason = 5;
        break;
    case 3:
        info.reason = 3;
        break;
    case 4:
        info.reason = 4;
        break;
    case 5:
        info.reason = 6;
        break;
    default:
        info.reason = 0;
        break;
    }
    reportInfo(4);
}
