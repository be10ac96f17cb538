/*
 * Runs the lecturer's push and the one-student stage as flags plus signals. The constructor resets
 * the flags and wires a PushStreamEngine, its preview relay and a PullEngineFactory to this
 * object. The public start and stop methods check and set flags, tell the class, and emit signals
 * to the engines. The engines' result slots then move the flags on. Push state runs through
 * pushStreamCmdLect (requested), pushingStreamSucc (running) and stopingPushStream (stopping).
 * Stage state runs through pullStreamCmdFlag (student asked) and pullListStreamStart (student's
 * stream pulled), both keyed by currentPullUserId.
 */
#include "media/streammediamanager.h"

#include "media/latestframerelay.h"
#include "media/pullenginefactory.h"
#include "media/pullstreamurl.h"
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

StreamMediaManager::StreamMediaManager(const QString &userId, GlobalEnum::GroupType classType, QObject *parent)
    : QObject(parent), currentUserId(userId), classType(classType)
{
    LOG_ENTRY(Info) << "isLect:" << GlobalFunc::isCurrentUserLect() << "ct:" << classType << "parent:" << parent;
    // Registered under this name so the message can travel through queued signal connections.
    qRegisterMetaType<StreamMediaMessage>("StreamMediaMessage");
    // The stage guard starts with the manager: a request in its first second is refused.
    clickTime.start();
    initial();
}

StreamMediaManager::~StreamMediaManager()
{
    LOG_ENTRY(Debug) << "pushStreamCmdLect:" << pushStreamCmdLect << "pushingStreamSucc:" << pushingStreamSucc;
    if (pushStreamEngine) {
        // Nothing the engine reports any more reaches this manager; a push still starting or
        // running is stopped, and the engine lets go of itself on its own thread once it ended.
        pushStreamEngine->disconnect(this);
        disconnect(this, nullptr, pushStreamEngine, nullptr);
        // Invoked by name through the meta-object and queued, so the stop runs on the engine's own
        // thread and not on this one.
        QMetaObject::invokeMethod(pushStreamEngine, "stopPushStreamIn", Qt::QueuedConnection);
        pushStreamEngine->releaseEngine();
        // Cleared so nothing later in this object reaches the engine.
        pushStreamEngine = nullptr;
    }
    // The factory was made without a parent, so it is removed here; deleteLater defers the
    // deletion to its thread's event loop.
    if (pullEngineFactory)
        pullEngineFactory->deleteLater();
}

// Called only from the constructor here; it clears state before ffmpegInitial creates the engines.
void StreamMediaManager::initial()
{
    pushingStreamSucc = false;
    stopingPushStream = false;
    pushStreamCmdLect = false;
    pullStreamCmdFlag = false;
    pullListStreamStart = false;
    currentPullUserId.clear();
    currentPullStreamId.clear();
    audioDeviceName.clear();
    videoDeviceName.clear();
    deviceNameInitial();
    ffmpegInitial();
}

void StreamMediaManager::deviceNameInitial()
{
    // Default push size; setPushVideoSize replaces it before a push starts.
    pushVideoSize = QSize(320, 240);
}

void StreamMediaManager::ffmpegInitial()
{
    // FFmpeg registers its formats itself and capture devices are registered by the capture
    // opener; SDL's audio is opened by the one audio player when a pull first plays sound.
    avformat_network_init();
    // Process-wide: FFmpeg logs only warnings and worse from now on.
    av_log_set_level(AV_LOG_WARNING);

    // The user id followed by local time down to the second. Two managers made by one user within
    // the same second would get the same id.
    pushStreamId = currentUserId + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    g_pushStreamId = pushStreamId;
    // Made without a parent; the destructor hands it back through releaseEngine instead of
    // deleting it.
    pushStreamEngine = new PushStreamEngine(PushStreamEngine::pushUrl(pushStreamId), nullptr);
    connect(pushStreamEngine, &PushStreamEngine::pushStreamResultOut, this, &StreamMediaManager::pushStreamResultIn);
    connect(pushStreamEngine, &PushStreamEngine::pushStreamExitOut, this, &StreamMediaManager::pushStreamExitIn);
    connect(pushStreamEngine, &PushStreamEngine::pushStreamBrokenOut, this, &StreamMediaManager::pushStreamBrokenIn);
    // The relay's frames carry an id that is dropped here; only the image reaches the main view.
    previewPictures = PushStreamEngine::previewRelay(pushStreamEngine);
    connect(previewPictures.get(), &LatestFrameRelay::frameOut, this,
            [this](const QString &, const QImage &image) { emit showMainVideoImageOut(image); });
    connect(this, &StreamMediaManager::startPushStreamOut, pushStreamEngine, &PushStreamEngine::startPushStreamIn);
    connect(this, &StreamMediaManager::stopPushStreamOut, pushStreamEngine, &PushStreamEngine::stopPushStreamIn);
    // The stop also reaches the engine at once: its thread may be held by a connect.
    connect(this, &StreamMediaManager::stopPushStreamOut, pushStreamEngine, [e = pushStreamEngine] { e->cutShort(); }, Qt::DirectConnection);

    // Pull engines are started and stopped only through these two signals; their results come back
    // as pullStreamResultIn and showVideoImageIn.
    pullEngineFactory = new PullEngineFactory(nullptr);
    connect(pullEngineFactory, &PullEngineFactory::pullStreamResultOut, this, &StreamMediaManager::pullStreamResultIn);
    connect(pullEngineFactory, &PullEngineFactory::showVideoImageOut, this, &StreamMediaManager::showVideoImageIn);
    connect(this, &StreamMediaManager::startPullStreamOut, pullEngineFactory, &PullEngineFactory::startPullStreamIn);
    connect(this, &StreamMediaManager::stopPullStreamOut, pullEngineFactory, &PullEngineFactory::stopPullStreamIn);
}

// --- PushStreamInterface

void StreamMediaManager::setAudioDeviceName(const QString &name)
{
    LOG_ENTRY(Debug) << "name:" << name;
    audioDeviceName = name;
}

void StreamMediaManager::setVideoDeviceName(const QString &name)
{
    LOG_ENTRY(Debug) << "name:" << name;
    videoDeviceName = name;
}

void StreamMediaManager::setPushVideoSize(GlobalEnum::VideoQualityType quality)
{
    LOG_ENTRY(Debug) << "vqt:" << quality;
    // StreamSettings writes the size for this quality into pushVideoSize through its reference
    // argument.
    StreamSettings::pushVideoSize(quality, pushVideoSize);
}

void StreamMediaManager::setPushVideoSize(const QSize &size)
{
    LOG_ENTRY(Debug) << "size:" << size;
    pushVideoSize = size;
}

// --- Own push

bool StreamMediaManager::startPushStreamLect()
{
    LOG_ENTRY(Debug) << "pushStreamCmdLect:" << pushStreamCmdLect << "pushingStreamSucc:" << pushingStreamSucc
                     << "stopingPushStream:" << stopingPushStream;
    // The same condition as isPushStreamBusy: a push that is requested, running or stopping blocks
    // a new start.
    if (pushStreamCmdLect || pushingStreamSucc || stopingPushStream)
        return false;
    // Set before the emit so a second click returns false until the engine reports.
    pushStreamCmdLect = true;
    const QString microphone = StreamSettings::resolveMicrophone(audioDeviceName, CaptureSource::microphoneNames());
    // Device names are resolved at each start; with EmptyMeansNoCamera an unset camera name is
    // allowed to mean no camera.
    const QString camera = StreamSettings::resolveCamera(videoDeviceName, CaptureSource::defaultCameraDescription(),
                                                         StreamSettings::EmptyMeansNoCamera);
    // This only asks the engine; pushingStreamSucc becomes true in pushStreamResultIn.
    emit startPushStreamOut(PushStreamEngine::PushAudioVideoNeedAudio, microphone, camera, pushVideoSize);
    return true;
}

bool StreamMediaManager::stopPushStreamLect()
{
    LOG_ENTRY(Debug) << "pushStreamCmdLect:" << pushStreamCmdLect << "pushingStreamSucc:" << pushingStreamSucc;
    // A push that is still starting (requested but not yet running) cannot be stopped here and
    // returns false.
    if (!pushStreamCmdLect || !pushingStreamSucc)
        return false;
    pushingStreamSucc = false;
    // The flags change before the signal, so the engine's later failure or exit report is read as
    // an asked-for stop.
    stopingPushStream = true;
    pushStreamCmdLect = false;
    // Unlike the stop sent on failure or exit, this one carries an empty stream id.
    sendMainStreamMessage(StreamMediaMessage::StopPullMainStream, QString());
    if (g_socketClientManager)
        g_socketClientManager->sendEndClass(pushStreamId);
    if (pullStreamCmdFlag)
        requestStopSubStream(currentPullUserId);
    emit stopPushStreamOut();
    return true;
}

// A stop not started by the lecturer: pushStreamCmdLect and the class are left alone, and the exit
// report resets the rest.
bool StreamMediaManager::stopPushStreamListener()
{
    LOG_ENTRY(Debug) << "pushingStreamSucc:" << pushingStreamSucc;
    if (!pushingStreamSucc)
        return false;
    pushingStreamSucc = false;
    stopingPushStream = true;
    emit stopPushStreamOut();
    return true;
}

void StreamMediaManager::pushStreamResultIn(bool result, const QString &msg)
{
    LOG_ENTRY(Debug) << "result:" << result << "msg:" << msg << "stopingPushStream:" << stopingPushStream;
    // Only on success are the class told to pull the main stream and the server told that the
    // class started, with its type sent as a number.
    if (result) {
        pushingStreamSucc = true;
        sendMainStreamMessage(StreamMediaMessage::StartPullMainStream, pushStreamId);
        if (g_socketClientManager)
            g_socketClientManager->sendStartClass(pushStreamId, QString::number(static_cast<int>(classType)));
        GlobalFunc::setPushing(true);
    } else if (!stopingPushStream) {
        pushingStreamSucc = false;
        stopingPushStream = true;
        sendMainStreamMessage(StreamMediaMessage::StopPullMainStream, pushStreamId);
    }
    // isFinish false: this is a start result, not the end of the push.
    emit pushStreamResultOut(false, result, msg);
}

void StreamMediaManager::pushStreamExitIn()
{
    LOG_ENTRY(Debug) << "stopingPushStream:" << stopingPushStream << "pullStreamCmdFlag:" << pullStreamCmdFlag;
    // stopingPushStream is false only when nobody asked for this end.
    if (!stopingPushStream) {
        sendMainStreamMessage(StreamMediaMessage::StopPullMainStream, pushStreamId);
        // The push ended by itself (the server went away): the class no longer runs, so the
        // student on stage is asked to leave and the panel learns that the seat is free.
        if (pullStreamCmdFlag) {
            // Copied before the stage request so the report names the user who was on stage.
            const QString uid = currentPullUserId;
            requestStopSubStream(uid);
            emit pullStreamResultOut(false, false, uid, QString());
        }
    }
    // All three push flags end cleared, so startPushStreamLect can run again.
    GlobalFunc::setPushing(false);
    pushStreamCmdLect = false;
    pushingStreamSucc = false;
    stopingPushStream = false;
    // The teacher learns why a push ended that nobody stopped.
    const QString msg = pushBrokenMsg;
    // Used once: an exit with no broken report before it reports an empty message.
    pushBrokenMsg.clear();
    emit pushStreamResultOut(true, false, msg);
}

void StreamMediaManager::pushStreamBrokenIn(const QString &msg)
{
    LOG_ENTRY(Debug) << "msg:" << msg;
    // Each report overwrites the last; only the newest reaches the next exit.
    pushBrokenMsg = msg;
}

void StreamMediaManager::sendMainStreamMessage(int kind, const QString &streamId) const
{
    StreamMediaMessage smm;
    smm.setSmmType(kind);
    smm.setFromUserId(currentUserId);
    smm.setStreamId(streamId);
    // The send result is not checked, so a failed send leaves the flags as they are.
    StreamControlSender::sendToClass(smm);
}

// --- Pulls

QString StreamMediaManager::getPullStreamUrl(const QString &sid)
{
    return PullStreamUrl::build(sid);
}

bool StreamMediaManager::startPullStream(const QString &uid, const QString &sid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "sid:" << sid;
    const QString url = getPullStreamUrl(sid);
    // An empty address means the stream id yielded no pull; nothing is emitted.
    if (url.isEmpty())
        return false;
    // The last argument asks the pull engine to play the student's sound.
    emit startPullStreamOut(uid, PullStreamEngine::PullAudioVideoNeedAudio, url, true);
    return true;
}

void StreamMediaManager::stopPullStuStream(const QString &msg)
{
    LOG_ENTRY(Debug) << "msg:" << msg << "pullStreamCmdFlag:" << pullStreamCmdFlag
                     << "pullListStreamStart:" << pullListStreamStart;
    // Returns at once when no student was asked, so repeated calls are harmless.
    if (!pullStreamCmdFlag)
        return;
    pullStreamCmdFlag = false;
    // A stop goes to the factory only if a pull was started; a student who was only asked is
    // simply forgotten.
    if (pullListStreamStart)
        emit stopPullStreamOut(currentPullUserId);
    pullListStreamStart = false;
    const QString uid = currentPullUserId;
    currentPullUserId.clear();
    currentPullStreamId.clear();
    // isLectFlag false and result false tell the panel that the seat is free, with msg as the
    // reason.
    emit pullStreamResultOut(false, false, uid, msg);
}

void StreamMediaManager::stopAllPullStream()
{
    LOG_ENTRY(Debug);
    stopPullStuStream(QString());
}

void StreamMediaManager::stopPullStream(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // Only the current student can be stopped by id; any other id is only logged.
    if (!uid.isEmpty() && uid == currentPullUserId)
        stopPullStuStream(QString());
    else
        qWarning() << "currentUserId:" << currentUserId;
}

void StreamMediaManager::pullStreamResultIn(bool result, const QString &uid, const QString &msg)
{
    LOG_ENTRY(Debug) << "result:" << result << "uid:" << uid << "msg:" << msg;
    // Reports about users no longer on stage are dropped.
    if (uid.isEmpty() || uid != currentPullUserId) {
        qWarning() << "the uid unknown error! uid:" << uid;
        return;
    }
    if (result) {
        emit pullStreamResultOut(false, true, uid, msg);
        return;
    }
    // Cleared first so stopPullStuStream does not emit a second stop for a pull that has already
    // ended.
    pullListStreamStart = false;
    stopPullStuStream(msg);
}

void StreamMediaManager::showVideoImageIn(const QString &uid, const QImage &image)
{
    // Only one student is on stage, so the sender's id is not needed to pick a view.
    Q_UNUSED(uid)
    emit showSubVideoImageOut(image);
}
