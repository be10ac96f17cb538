/*
 * Drives one participant's push of camera and microphone through an engine that runs on its own
 * thread, and tells the class when the push starts and ends. Construction resets the state flags,
 * sets up FFmpeg networking, builds a stream id from the user id and the current time, and
 * connects the engine's signals in both directions. startPushStream and stopPushStream only change
 * flags and emit signals to the engine. The engine's answers come back through pushStreamResultIn,
 * pushStreamExitIn and pushStreamBrokenIn, which send the start or stop messages. Three flags
 * (command given, push succeeded, stop under way) together make up the state that isStarting,
 * isPushing and isPushStreamBusy read.
 */
#include "media/pushstreammanager.h"

#include "media/latestframerelay.h"
#include "media/streamcontrolsender.h"
#include "media/streamsettings.h"
#include "platform/capturesource.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDateTime>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

PushStreamManager::PushStreamManager(const QString &userId, const GlobalEnum::GroupType groupType,
                                     QObject *parent)
    : QObject(parent), isLect(GlobalFunc::isCurrentUserLect())
{
    LOG_ENTRY(Info) << "isLect:" << isLect << "parent:" << parent;
    this->userId = userId;
    this->groupType = groupType;
    // The order matters: initial reads isLect to pick the default size, and pushInitial needs
    // userId already set to build the stream id.
    initial();
    ffmpegInitial();
    pushInitial();
}

PushStreamManager::~PushStreamManager()
{
    LOG_ENTRY(Debug);
    // The engine lives on its own thread and may be mid-start: it is told to stop (queued, so
    // it arrives in order) and then released; it frees itself and its threads once no push
    // runs. Nothing here waits for or deletes a running thread.
    disconnect(engine, nullptr, this, nullptr);
    // This is emitted while the manager-to-engine connections still exist, so the queued stop and
    // the direct cutShort both reach the engine. Results from the engine were already cut off
    // above, so none arrive in a manager that is being destroyed.
    emit stopPushStreamOut();
    disconnect(this, nullptr, engine, nullptr);
    engine->releaseEngine();
    engine = nullptr;
    // setPushing(true) is only reached once a start was commanded, so the global flag is cleared
    // only when a start was under way or a push had succeeded.
    if (pushStreamCmdFlag || pushingStreamSucc)
        GlobalFunc::setPushing(false);
}

void PushStreamManager::initial()
{
    pushStreamCmdFlag = false;
    pushingStreamSucc = false;
    stopingPushStream = false;
    showPushVideo = false;
    requestPushStream = false;
    pushStreamFailed = false;
    // The lecturer defaults to 320x240 and a listener to 160x120. setPushVideoSize may replace
    // this before a start, and the size is read when the start is emitted.
    pushVideoSize = isLect ? QSize(320, 240) : QSize(160, 120);
}

void PushStreamManager::ffmpegInitial()
{
    // FFmpeg registers its formats itself; SDL's audio belongs to the one audio player.
    avformat_network_init();
    av_log_set_level(AV_LOG_WARNING);
}

void PushStreamManager::pushInitial()
{
    // For example, user "u1" gives "u1" followed by 14 digits of the current time. The id is also
    // published in g_pushStreamId.
    pushStreamId = userId + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    g_pushStreamId = pushStreamId;
    const QString url = PushStreamEngine::pushUrl(pushStreamId);
    qDebug() << "pushStreamId:" << pushStreamId << "url:" << url;
    // The engine takes its own "Push Stream" thread and moves itself there.
    engine = new PushStreamEngine(url, nullptr);
    connect(engine, &PushStreamEngine::pushStreamResultOut, this, &PushStreamManager::pushStreamResultIn);
    connect(engine, &PushStreamEngine::pushStreamExitOut, this, &PushStreamManager::pushStreamExitIn);
    connect(engine, &PushStreamEngine::pushStreamBrokenOut, this, &PushStreamManager::pushStreamBrokenIn);
    // The relay keeps only the newest picture. The lambda drops the id argument, and
    // showVideoImageIn passes the image on only while showPushVideo is set.
    previewPictures = PushStreamEngine::previewRelay(engine);
    connect(previewPictures.get(), &LatestFrameRelay::frameOut, this,
            [this](const QString &, const QImage &image) { showVideoImageIn(image); });
    connect(this, &PushStreamManager::startPushStreamOut, engine, &PushStreamEngine::startPushStreamIn);
    connect(this, &PushStreamManager::stopPushStreamOut, engine, &PushStreamEngine::stopPushStreamIn);
    // The stop also reaches the engine at once: its thread may be held by a connect.
    connect(this, &PushStreamManager::stopPushStreamOut, engine, [e = engine] { e->cutShort(); }, Qt::DirectConnection);
}

void PushStreamManager::initialLater()
{
    LOG_ENTRY(Debug);
    // Only a listener starts pushing on its own. A lecturer's push is started from the panel.
    if (isLect) {
        qWarning() << "isLect:" << isLect;
        return;
    }
    startPushStream();
}

bool PushStreamManager::startPushStream()
{
    qDebug() << "pushStreamCmdFlag:" << pushStreamCmdFlag << "pushingStreamSucc:" << pushingStreamSucc
             << "stopingPushStream:" << stopingPushStream;
    // The start is refused while a start is pending, a push runs, or a stop has not yet been
    // confirmed by the engine's exit. The false return tells the caller that nothing was emitted.
    if (pushStreamCmdFlag || pushingStreamSucc || stopingPushStream)
        return false;
    pushStreamCmdFlag = true;
    // An empty camera name resolves to the default camera. The microphone name is resolved against
    // the list of microphones that are present.
    const QString camera = StreamSettings::resolveCamera(videoDeviceName, CaptureSource::defaultCameraDescription(),
                                                         StreamSettings::EmptyMeansDefaultCamera);
    const QString microphone = StreamSettings::resolveMicrophone(audioDeviceName, CaptureSource::microphoneNames());
    // Audio and video are always requested together. A size changed after this point only applies
    // to the next start.
    emit startPushStreamOut(PushStreamEngine::PushAudioVideoNeedAudio, microphone, camera, pushVideoSize);
    return true;
}

bool PushStreamManager::stopPushStream()
{
    // A start still under way is stopped too: the engine honours a stop while it starts, and
    // a meeting closed during the start must not come up afterwards.
    if (!pushStreamCmdFlag || stopingPushStream)
        return false;
    // stopingPushStream stays true until pushStreamExitIn clears it, so startPushStream refuses a
    // new start until the engine has really exited.
    pushingStreamSucc = false;
    stopingPushStream = true;
    pushStreamCmdFlag = false;
    emit stopPushStreamOut();
    return true;
}

bool PushStreamManager::stopPushStreamLect()
{
    LOG_ENTRY(Debug);
    if (!stopPushStream())
        return false;
    // The lecturer tells the class to stop pulling. The end-class message goes out only if this
    // push opened the class, and classOpened is cleared first so it is sent once.
    sendStopPushSucc();
    if (classOpened && g_socketClientManager) {
        classOpened = false;
        g_socketClientManager->sendEndClass(pushStreamId);
    }
    return true;
}

bool PushStreamManager::stopPushStreamListener()
{
    LOG_ENTRY(Debug);
    return stopPushStream();
}

void PushStreamManager::setRequestPushStream(const bool flag)
{
    qDebug() << "flag: " << flag;
    requestPushStream = flag;
}

void PushStreamManager::setShowPushVideo(const bool flag)
{
    qDebug() << "flag:" << flag;
    showPushVideo = flag;
}

void PushStreamManager::setAudioDeviceName(const QString &adn)
{
    qDebug() << "adn:" << adn;
    audioDeviceName = adn;
}

void PushStreamManager::setVideoDeviceName(const QString &vdn)
{
    qDebug() << "vdn:" << vdn;
    videoDeviceName = vdn;
}

void PushStreamManager::setPushVideoSize(const GlobalEnum::VideoQualityType vqt)
{
    StreamSettings::pushVideoSize(int(vqt), pushVideoSize);
}

void PushStreamManager::setPushVideoSize(const QSize &s)
{
    qDebug() << "s:" << s;
    pushVideoSize = s;
}

void PushStreamManager::pushStreamResultIn(bool result, const QString &msg)
{
    qDebug() << "result:" << result << "msg:" << msg << "groupType:" << groupType;
    if (result) {
        pushingStreamSucc = true;
        // pushStreamCmdFlag is still set only if no stop came after the start. A lecturer opens
        // the class on the server before announcing the stream.
        if (pushStreamCmdFlag) {
            if (isLect)
                openClassOnServer();
            GlobalFunc::setPushing(true);
            sendStartPushSucc(QString());
        } else {
            // The start was stopped before it succeeded: the stop is on its way to the engine.
            stopPushStream();
            qWarning() << "pushingStreamSucc:" << pushingStreamSucc << "stopingPushStream:" << stopingPushStream;
        }
    } else {
        // A failure caused by our own stop during the start is no failed push.
        const bool ownStop = stopingPushStream && !pushStreamCmdFlag;
        if (!isLect && !ownStop)
            pushStreamFailed = true;
        // Marking the stop here keeps pushStreamExitIn from sending the stop message a second
        // time.
        if (!stopingPushStream) {
            stopingPushStream = true;
            sendStopPushSucc();
        }
    }
    // isFinish is false because this answers a start, not the end of a push.
    emit pushStreamResultOut(false, result, msg);
}

void PushStreamManager::openClassOnServer()
{
    if (!g_socketClientManager)
        return;
    const int type = int(groupType);
    // Group type 3 uses sendClassRtmp; types 0 to 8 use sendStartClass with the number as text.
    // Any other type only logs and leaves classOpened unchanged. classOpened keeps the server's
    // answer, so only a confirmed open is ended later.
    if (type == 3) {
        classOpened = g_socketClientManager->sendClassRtmp(pushStreamId);
    } else if (type >= 0 && type <= 8) {
        classOpened = g_socketClientManager->sendStartClass(pushStreamId, QString::number(type));
    } else {
        qWarning() << "the groupType unknown error! groupType:" << type;
    }
}

void PushStreamManager::pushStreamExitIn()
{
    qDebug() << "pushStreamCmdFlag:" << pushStreamCmdFlag << "pushingStreamSucc:" << pushingStreamSucc
             << "stopingPushStream:" << stopingPushStream;
    // The stop message goes out only when nothing has already marked a stop; a stop call or a
    // failed result sets stopingPushStream.
    if (!stopingPushStream)
        sendStopPushSucc();
    GlobalFunc::setPushing(false);
    // All three flags are cleared only here, so a new start can pass startPushStream only after
    // the engine has exited.
    pushStreamCmdFlag = false;
    pushingStreamSucc = false;
    stopingPushStream = false;
    // The teacher learns why a push ended that nobody stopped.
    const QString msg = pushBrokenMsg;
    pushBrokenMsg.clear();
    // msg is empty when the push was stopped rather than broken.
    emit pushStreamResultOut(true, false, msg);
}

void PushStreamManager::pushStreamBrokenIn(const QString &msg)
{
    LOG_ENTRY(Debug) << "msg:" << msg;
    // Only stored here; pushStreamExitIn reports it once and clears it.
    pushBrokenMsg = msg;
}

void PushStreamManager::showVideoImageIn(const QImage &image)
{
    if (showPushVideo)
        emit showVideoImageOut(userId, image);
}

// Every control message carries this user and this stream id. Callers add the receiver as each
// type needs.
StreamMediaMessage PushStreamManager::message(int kind) const
{
    StreamMediaMessage smm;
    smm.setSmmType(kind);
    smm.setFromUserId(userId);
    smm.setStreamId(pushStreamId);
    return smm;
}

void PushStreamManager::sendStartPushSucc(const QString &uid) const
{
    if (isLect) {
        const StreamMediaMessage smm = message(StreamMediaMessage::StartPullMainStream);
        // An empty uid broadcasts to the class. A uid comes from sendLateState, for a single user
        // who joins later.
        if (uid.isEmpty())
            StreamControlSender::sendToClass(smm);
        else
            StreamControlSender::sendToUser(uid, smm);
        return;
    }
    // A listener announces its stream only after the lecturer has asked for it.
    if (!requestPushStream)
        return;
    // With class type 5 the stream id goes to the class server instead of a message to the
    // lecturer.
    if (g_classType == 5) {
        if (g_socketClientManager)
            g_socketClientManager->sendAddPushStreamIdToServer(pushStreamId);
        return;
    }
    StreamMediaMessage smm = message(StreamMediaMessage::ResponsePushStreamId);
    smm.setToUserId(g_lectId);
    StreamControlSender::sendToUser(g_lectId, smm);
}

void PushStreamManager::sendStopPushSucc() const
{
    if (isLect) {
        StreamControlSender::sendToClass(message(StreamMediaMessage::StopPullMainStream));
        return;
    }
    if (!requestPushStream)
        return;
    StreamMediaMessage smm = message(StreamMediaMessage::ResponsePushStreamFail);
    smm.setToUserId(g_lectId);
    StreamControlSender::sendToUser(g_lectId, smm);
}

void PushStreamManager::receiveRequestPushStreamId(const StreamMediaMessage &msg)
{
    // The request is ignored for a lecturer, for a message without a sender, or for a message
    // addressed to another user.
    if (isLect || msg.getFromUserId().isEmpty() || msg.getToUserId() != userId) {
        qWarning() << "RequestPushStreamId ";
        return;
    }
    const QString requester = msg.getFromUserId();
    // A running push answers the requester directly. A failed push answers with an empty stream
    // id. Otherwise the push starts, and pushStreamResultIn later sends the answer to g_lectId,
    // not to the requester.
    if (pushingStreamSucc) {
        if (g_classType == 5)
            return;
        StreamMediaMessage smm = message(StreamMediaMessage::ResponsePushStreamId);
        smm.setToUserId(requester);
        StreamControlSender::sendToUser(requester, smm);
    } else if (pushStreamFailed) {
        StreamMediaMessage smm = message(StreamMediaMessage::ResponsePushStreamFail);
        smm.setStreamId(QString());
        smm.setToUserId(requester);
        StreamControlSender::sendToUser(requester, smm);
    } else {
        requestPushStream = true;
        startPushStream();
    }
}

void PushStreamManager::sendLateState(const QString &uid) const
{
    // For a late joiner, the lecturer re-sends the start-pull message to that user alone while
    // pushing. A listener only logs.
    if (isLect) {
        if (pushingStreamSucc)
            sendStartPushSucc(uid);
        return;
    }
    if (pushingStreamSucc)
        qWarning() << "uid:" << uid << "isLect:" << isLect << "pushingStreamSucc:" << pushingStreamSucc;
}
