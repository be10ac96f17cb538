/*
 * Incoming stream-control messages are dispatched by type. Only the replies of the student on
 * stage change state: a push failure, the sub-stream start and the sub-stream stop. Each is
 * checked against currentPullUserId and the two stage flags before it acts. sendLateState replays
 * the running push, and any pulled student, to one user through StreamControlSender.
 */
#include "media/streammediamanager.h"

#include "media/pullstreamurl.h"
#include "media/streamcontrolsender.h"
#include "utils/logentry.h"

// The stream-control messages as the lecturer's client of an RTMP class meets them, and what a
// late joiner is told. Messages meant for the listeners' clients are only logged here.

void StreamMediaManager::readSocketMessageIn(const StreamMediaMessage &smm)
{
    LOG_ENTRY(Debug) << "smmType:" << smm.getSmmType() << "fromUserId:" << smm.getFromUserId()
                     << "toUserId:" << smm.getToUserId() << "tripartiteUserId:" << smm.getTripartiteUserId()
                     << "firstReplyId:" << smm.getFirstReplyId() << "streamId:" << smm.getStreamId()
                     << "pushingStreamSucc:" << pushingStreamSucc;
    // Types addressed to listeners or to the WebRTC stage only produce log lines here.
    switch (smm.getSmmType()) {
    case StreamMediaMessage::StartPullMainStream:
        qWarning() << "StartPullMainStream " << "fromUserId:" << smm.getFromUserId();
        break;
    case StreamMediaMessage::StopPullMainStream:
        qWarning() << "StopPullMainStream " << "fromUserId:" << smm.getFromUserId();
        break;
    case StreamMediaMessage::RequestPushStreamId:
    // Both request kinds fall through to one shared log line.
    case StreamMediaMessage::RequestPushWebRtcStream:
        qWarning() << "RequestPushStreamId " << "fromUserId:" << smm.getFromUserId();
        break;
    case StreamMediaMessage::RequestStopPushStream:
        qWarning() << "RequestStopPushStream " << "fromUserId:" << smm.getFromUserId();
        break;
    case StreamMediaMessage::RequestStopPushWebrtcStream:
        qWarning() << "RequestStopPushWebrtcStream " << "fromUserId:" << smm.getFromUserId();
        break;
    case StreamMediaMessage::ResponsePushStreamFail:
        responsePushStreamFailHandle(smm);
        break;
    case StreamMediaMessage::StartPullSubStream:
        startPullSubStreamHandle(smm);
        break;
    case StreamMediaMessage::StopPullSubStream:
        stopPullSubStreamHandle(smm);
        break;
    case StreamMediaMessage::ResponsePushWebRtcStreamFail:
        if (smm.getFromUserId().isEmpty())
            qWarning() << "smm.getFromUserId is empty ";
        else
            qWarning() << "the fromUserId is invalid error! fromUserId:" << smm.getFromUserId();
        break;
    case StreamMediaMessage::ResponsePushWebRtcStreamSucc:
        // This manager has no WebRTC stage.
        if (smm.getFromUserId().isEmpty() || smm.getStreamId().isEmpty())
            qWarning() << "StartPullSubStream ";
        else
            warnStageMismatch(smm);
        break;
    default:
        qWarning() << "the smmType unknown error! smmType:" << smm.getSmmType();
        break;
    }
}

void StreamMediaManager::warnStageMismatch(const StreamMediaMessage &smm) const
{
    qWarning() << "fromUserId:" << smm.getFromUserId() << "currentPullUserId:" << currentPullUserId
               << "pullStreamCmdFlag:" << pullStreamCmdFlag << "pullListStreamStart:" << pullListStreamStart;
}

void StreamMediaManager::responsePushStreamFailHandle(const StreamMediaMessage &smm)
{
    if (smm.getFromUserId().isEmpty()) {
        qWarning() << "ResponsePushStreamFail ";
        return;
    }
    // A failure from anyone but the current student leaves the stage as it is.
    if (smm.getFromUserId() != currentPullUserId) {
        qWarning() << "the fromUserId != currentPullUserId error! fromUserId:" << smm.getFromUserId()
                   << "currentPullUserId:" << currentPullUserId;
        return;
    }
    // Error types 0 and 1 each end the stage with their own tip for the panel; any other type only
    // logs, and the stage stays asked.
    switch (smm.getErrorType()) {
    case 0:
        stopPullStuStream(QStringLiteral("上讲台失败"));
        break;
    case 1:
        stopPullStuStream(QStringLiteral("设备繁忙"));
        break;
    default:
        qWarning() << "the errorType unknown error! errorType:" << smm.getErrorType();
        break;
    }
}

void StreamMediaManager::startPullSubStreamHandle(const StreamMediaMessage &smm)
{
    if (smm.getFromUserId().isEmpty() || smm.getStreamId().isEmpty()) {
        qWarning() << "StartPullSubStream ";
        return;
    }
    // The stream id becomes part of a pull address: only a plain token is taken.
    if (!PullStreamUrl::isValidStreamId(smm.getStreamId())) {
        qWarning() << "StartPullSubStream " << "the streamId is not a token! fromUserId:" << smm.getFromUserId();
        return;
    }
    // Accepted only from the asked student, while the student is asked and before the pull starts;
    // a repeated start after the pull began is ignored.
    if (smm.getFromUserId() != currentPullUserId || !pullStreamCmdFlag || pullListStreamStart) {
        warnStageMismatch(smm);
        return;
    }
    // Kept before the pull starts so sendLateState can pass the same stream id to newcomers.
    currentPullStreamId = smm.getStreamId();
    pullListStreamStart = true;
    startPullStream(smm.getFromUserId(), smm.getStreamId());
}

void StreamMediaManager::stopPullSubStreamHandle(const StreamMediaMessage &smm)
{
    if (smm.getFromUserId().isEmpty()) {
        qWarning() << "StopPullSubStream ";
        return;
    }
    if (smm.getFromUserId() != currentPullUserId) {
        qWarning() << "fromUserId:" << smm.getFromUserId() << "currentPullUserId:" << currentPullUserId;
        return;
    }
    // The pull's end report then frees the seat.
    if (pullListStreamStart)
        emit stopPullStreamOut(smm.getFromUserId());
}

void StreamMediaManager::sendLateState(const QString &uid) const
{
    LOG_ENTRY(Debug) << "uid:" << uid << "pushingStreamSucc:" << pushingStreamSucc
                     << "pullListStreamStart:" << pullListStreamStart;
    // Nothing is sent unless the push is running; a newcomer who joins before that gets the
    // class-wide start message when it comes.
    if (!pushingStreamSucc || uid.isEmpty())
        return;
    StreamMediaMessage mainStream;
    mainStream.setSmmType(StreamMediaMessage::StartPullMainStream);
    mainStream.setFromUserId(currentUserId);
    mainStream.setStreamId(pushStreamId);
    StreamControlSender::sendToUser(uid, mainStream);
    // Without a pulled student, the newcomer only hears about the main stream.
    if (!pullListStreamStart)
        return;
    // The ask goes out first, then the sub-stream start, so the newcomer learns who is on stage
    // before learning the stream.
    StreamMediaMessage asked;
    asked.setSmmType(StreamMediaMessage::RequestPushStreamId);
    asked.setFromUserId(currentUserId);
    asked.setToUserId(currentPullUserId);
    StreamControlSender::sendToUser(uid, asked);
    StreamMediaMessage subStream;
    subStream.setSmmType(StreamMediaMessage::StartPullSubStream);
    // Sent with the student as its sender, as the student's own start message would be, so the
    // newcomer pulls the student's stream.
    subStream.setFromUserId(currentPullUserId);
    subStream.setStreamId(currentPullStreamId);
    StreamControlSender::sendToUser(uid, subStream);
}
