#include "media/streammediamanager.h"

#include "media/streamcontrolsender.h"
#include "utils/logentry.h"

// The stage of an RTMP class: one seat. The lecturer asks a student to push (kind 2), the
// student announces its stream (kind 5) and is pulled as the sub picture, and is asked to stop
// (kind 3) when the lecturer clicks it again or ends the class.

StreamMediaManager::UserListCtrlType StreamMediaManager::sendStudentRequest(const QString &sid, QString &tip)
{
    LOG_ENTRY(Debug) << "sid:" << sid;
    if (clickTime.elapsed() < clickGuardMs) {
        tip = QStringLiteral("点击频繁,请稍后");
        return ClickTooFrequent;
    }
    clickTime.restart();
    if (pullStreamCmdFlag) {
        if (sid == currentPullUserId) {
            requestStopSubStream(sid);
            return StageLeft;
        }
        tip = QStringLiteral("不能多人同时上讲台");
        return StageBusy;
    }
    if (requestPushSubStream(sid)) {
        tip = QStringLiteral("正在上讲台");
        return StageAsked;
    }
    tip = QStringLiteral("请先点击上课");
    return ClassNotStarted;
}

bool StreamMediaManager::requestPushSubStream(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "pullStreamCmdFlag:" << pullStreamCmdFlag
                     << "pushingStreamSucc:" << pushingStreamSucc;
    if (pullStreamCmdFlag || !pushingStreamSucc || uid.isEmpty())
        return false;
    pullStreamCmdFlag = true;
    currentPullUserId = uid;
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::RequestPushStreamId);
    smm.setFromUserId(currentUserId);
    smm.setToUserId(uid);
    StreamControlSender::sendToClass(smm);
    return true;
}

bool StreamMediaManager::requestStopSubStream(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "currentPullUserId:" << currentPullUserId;
    if (!pullStreamCmdFlag || uid != currentPullUserId) {
        qWarning() << "the pullStreamCmdFlag == false or uid != currentPullUserId error! ";
        return false;
    }
    pullStreamCmdFlag = false;
    if (pullListStreamStart)
        emit stopPullStreamOut(currentPullUserId);
    pullListStreamStart = false;
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::RequestStopPushStream);
    smm.setFromUserId(currentUserId);
    smm.setToUserId(uid);
    StreamControlSender::sendToClass(smm);
    currentPullUserId.clear();
    currentPullStreamId.clear();
    return true;
}
