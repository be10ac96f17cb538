/*
 * Runs the lecturer's push and pull state machines and turns their outcomes into class start and
 * end announcements. Push requests go out as signals to a WebRtcStreamEngine, and pull requests go
 * to a PullEngineFactory; both are built in ffmpegInitial. Their answers come back through
 * slotPushWebrtcStreamResult, slotPushWebrtcStreamExit and slotPullStreamResult, which move the
 * states on. Each side keeps a state (Idle, Starting, Running, Stopping) and a mode, and refuses a
 * start unless it is Idle. A stop asked for mid-transition is kept in an ensureStop flag and
 * carried out when the answer arrives. Outcomes reach the panel through reportInfo, which goes
 * quiet once clientClosed is set.
 */
#include "media/lstreammediamanager.h"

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

// Both state machines begin Idle with no mode, so the first startPushMode or startPullMode is
// accepted; the stream id every later push uses is fixed here by userRoleInit.
LStreamMediaManager::LStreamMediaManager(const QString &userId, const GlobalEnum::GroupType groupType,
                                         QObject *parent)
    : QObject(parent), isLect(GlobalFunc::isCurrentUserLect()), userId(userId), groupType(groupType)
{
    LOG_ENTRY(Info) << "isLect:" << isLect << "userId:" << userId << "groupType:" << groupType
                    << "parent:" << parent;
    // Registering the types by name lets them travel through queued signal connections.
    qRegisterMetaType<MediaManagerInfo>("MediaManagerInfo");
    qRegisterMetaType<LStreamMediaManager::InteractResult>("LStreamMediaManager::InteractResult");
    // The stage guard starts with the manager: a request in its first second is refused.
    clickTimer.start();
    deviceNameInitial();
    ffmpegInitial();
    userRoleInit();
    setPushStreamMode(PushModeNone);
    setPushStreamState(PushIdle);
    setPullStreamMode(PullModeNone);
    setPullStreamState(PullIdle);
    // Without this connection an end of class owed from a lost link would never be announced,
    // because slotClassJoinedIn is what sends it.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalEnterClass, this,
                &LStreamMediaManager::slotClassJoinedIn);
}

// Both engines have no Qt parent, so they are released here. The WebRTC engine is disconnected
// both ways before it is told to stop, so its stop answer cannot reach a manager being destroyed.
LStreamMediaManager::~LStreamMediaManager()
{
    LOG_ENTRY(Debug);
    if (pullEngineFactory)
        pullEngineFactory->deleteLater();
    if (webRtcStreamEngine) {
        disconnect(this, nullptr, webRtcStreamEngine, nullptr);
        webRtcStreamEngine->disconnect(this);
        webRtcStreamEngine->onStopPushStream();
        webRtcStreamEngine->deleteLater();
    }
}

void LStreamMediaManager::deviceNameInitial()
{
    // The lecturer's push size; this manager only ever acts for the lecturer.
    pushVideoSize = QSize(320, 240);
}

// Besides the FFmpeg setup, this builds both engines and wires them up; the signal connections are
// the only way the manager drives them and hears from them.
void LStreamMediaManager::ffmpegInitial()
{
    // FFmpeg registers its formats itself; SDL's audio is opened by the one audio player when
    // a pull first plays sound.
    avformat_network_init();
    // FFmpeg logs only warnings and worse.
    av_log_set_level(AV_LOG_WARNING);

    webRtcStreamEngine = new WebRtcStreamEngine(nullptr);
    webRtcStreamEngine->onSetUserId(userId);
    connect(this, &LStreamMediaManager::startPushWebrtcStreamOut, webRtcStreamEngine,
            &WebRtcStreamEngine::onStartPushStream);
    connect(this, &LStreamMediaManager::stopPushWebrtcStreamOut, webRtcStreamEngine,
            &WebRtcStreamEngine::onStopPushStream);
    connect(webRtcStreamEngine, &WebRtcStreamEngine::sendRemoteStream, this,
            &LStreamMediaManager::slotSendRemoteStream);
    connect(webRtcStreamEngine, &WebRtcStreamEngine::sendStartPushStreamResult, this,
            &LStreamMediaManager::slotPushWebrtcStreamResult);
    connect(webRtcStreamEngine, &WebRtcStreamEngine::sendStopPushStreamResult, this,
            &LStreamMediaManager::slotPushWebrtcStreamExit);

    pullEngineFactory = new PullEngineFactory(nullptr);
    connect(pullEngineFactory, &PullEngineFactory::pullStreamResultOut, this,
            &LStreamMediaManager::slotPullStreamResult);
    connect(pullEngineFactory, &PullEngineFactory::showVideoImageOut, this,
            &LStreamMediaManager::showVideoImageIn);
    connect(this, &LStreamMediaManager::startPullStreamOut, pullEngineFactory,
            &PullEngineFactory::startPullStreamIn);
    connect(this, &LStreamMediaManager::stopPullStreamOut, pullEngineFactory,
            &PullEngineFactory::stopPullStreamIn);
}

void LStreamMediaManager::userRoleInit()
{
    my.online = true;
    my.userId = g_userId;
    my.userName = g_userName;
    my.serverId = g_accountId;
    // The stream id is the user id followed by the local time as yyyyMMddhhmmss, so managers built
    // in different seconds get different ids. It is also published as g_pushStreamId.
    my.streamId = my.userId + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    g_pushStreamId = my.streamId;
    qDebug() << "my.userId:" << my.userId;
    qDebug() << "my.serverId:" << my.serverId;
    qDebug() << "my.streamId:" << my.streamId;
}

// The four setters only log and store. Every state and mode change goes through them, so each
// transition shows in the debug log.
void LStreamMediaManager::setPushStreamState(int state)
{
    qDebug() << "state:" << state;
    pushStreamState = state;
}

void LStreamMediaManager::setPushStreamMode(int mode)
{
    qDebug() << "mode:" << mode;
    pushStreamMode = mode;
}

void LStreamMediaManager::setPullStreamState(int state)
{
    qDebug() << "state:" << state;
    pullStreamState = state;
}

void LStreamMediaManager::setPullStreamMode(int mode)
{
    qDebug() << "mode:" << mode;
    pullStreamMode = mode;
}

// --- PushStreamInterface

void LStreamMediaManager::setAudioDeviceName(const QString &name)
{
    LOG_ENTRY(Debug) << "name:" << name;
    audioDeviceName = name;
}

void LStreamMediaManager::setVideoDeviceName(const QString &name)
{
    LOG_ENTRY(Debug) << "name:" << name;
    videoDeviceName = name;
}

void LStreamMediaManager::setPushVideoSize(GlobalEnum::VideoQualityType quality)
{
    LOG_ENTRY(Debug) << "vqt:" << quality;
    StreamSettings::pushVideoSize(quality, pushVideoSize);
}

// The next push start sends pushVideoSize as it stands then; a change here does not touch a push
// already running.
void LStreamMediaManager::setPushVideoSize(const QSize &size)
{
    LOG_ENTRY(Debug) << "size:" << size;
    pushVideoSize = size;
}

// --- Push

bool LStreamMediaManager::startPushMode(const QString &roomId, int mode)
{
    LOG_ENTRY(Debug) << "roomId:" << roomId << "mode:" << mode << "pushStreamState:" << pushStreamState;
    // The mode is set only after the Idle check, so a refused start leaves the running push's mode
    // untouched.
    if (pushStreamState != PushIdle)
        return false;
    setPushStreamMode(mode);
    return startPushWebrtcStream(roomId);
}

bool LStreamMediaManager::startPushWebrtcStream(const QString &roomId)
{
    LOG_ENTRY(Debug) << "roomId:" << roomId << "pushStreamState:" << pushStreamState;
    if (pushStreamState != PushIdle)
        return false;
    // Starting is set before the emit because slotPushWebrtcStreamResult ignores any answer unless
    // the state is Starting.
    setPushStreamState(PushStarting);
    // The chosen device names are resolved against the devices present at each start, not when
    // they are set.
    const QString microphone = StreamSettings::resolveMicrophone(audioDeviceName, CaptureSource::microphoneNames());
    const QString camera = StreamSettings::resolveCamera(videoDeviceName, CaptureSource::defaultCameraDescription(),
                                                         StreamSettings::EmptyMeansNoCamera);
    // The push always asks for audio and video and marks the sender as teacher. startClass passes
    // my.streamId as the room id.
    emit startPushWebrtcStreamOut(WebRtcStreamEngine::PullAudioVideoBoth, camera, microphone, pushVideoSize, roomId,
                                  true, my.userName);
    return true;
}

bool LStreamMediaManager::stopPushMode(int mode)
{
    LOG_ENTRY(Debug) << "mode:" << mode << "pushStreamMode:" << pushStreamMode;
    // A stop for another mode is refused, so a monitor stop cannot end a class push, nor a class
    // stop end a monitor push.
    if (mode != pushStreamMode)
        return false;
    return stopPushWebrtcStream();
}

bool LStreamMediaManager::stopPushWebrtcStream()
{
    LOG_ENTRY(Debug) << "pushStreamState:" << pushStreamState;
    // Idle refuses the stop. During Starting the stop cannot be sent yet, and during Stopping it
    // is already on its way, so both only raise the flag that the push answers read.
    switch (pushStreamState) {
    case PushRunning:
        setPushStreamState(PushStopping);
        emit stopPushWebrtcStreamOut();
        return true;
    case PushStarting:
    case PushStopping:
        // Carried out once the library has answered the start (or ended the push).
        ensureStopPushWebrtcStream = true;
        return true;
    default:
        return false;
    }
}

void LStreamMediaManager::slotPushWebrtcStreamResult(bool ok, const QString &msg)
{
    LOG_ENTRY(Debug) << "ok:" << ok << "msg:" << msg << "pushStreamState:" << pushStreamState
                     << "ensureStopPushWebrtcStream:" << ensureStopPushWebrtcStream;
    if (pushStreamState != PushStarting) {
        // A start answer nobody waits for (the library answered twice, or too late).
        qWarning() << "the push result is not expected error! pushStreamState:" << pushStreamState;
        return;
    }
    // The mode is read before the failure branch resets it, so a failed class start still reports
    // below.
    const int mode = pushStreamMode;
    if (ok) {
        setPushStreamState(PushRunning);
    } else {
        setPushStreamState(PushIdle);
        setPushStreamMode(PushModeNone);
        // A failed start leaves nothing to stop, so a pending stop is dropped.
        ensureStopPushWebrtcStream = false;
    }
    // A stop asked for while starting is sent now that the push runs. The class is then never
    // announced, because its push is already being ended.
    if (ensureStopPushWebrtcStream) {
        stopPushWebrtcStream();
        return;
    }
    // Only the class's own push starts a class; a monitor push never announces one.
    if (mode != PushModeClass)
        return;
    // For a class push, reportInfo type 0 follows a successful start and type 1 a failed one.
    if (ok) {
        announceClassStart();
        reportInfo(0);
    } else {
        reportInfo(1);
    }
}

void LStreamMediaManager::slotPushWebrtcStreamExit(bool ok, const QString &msg)
{
    LOG_ENTRY(Debug) << "ok:" << ok << "msg:" << msg << "pushStreamState:" << pushStreamState;
    // An end that arrives with nothing pushed is dropped.
    if (pushStreamState == PushIdle) {
        qWarning() << "the push end is not expected error! pushStreamState:" << pushStreamState;
        return;
    }
    // State and mode are read before being reset to Idle and None, because the reports below
    // depend on what was ended.
    const int was = pushStreamState;
    const int mode = pushStreamMode;
    // Any pending stop is satisfied by the end itself.
    ensureStopPushWebrtcStream = false;
    setPushStreamState(PushIdle);
    setPushStreamMode(PushModeNone);
    if (mode != PushModeClass)
        return;
    // Worked cases for a class push end: from Running, announce the end and report 1; from
    // Starting, report 1; from Stopping with classEndOwed set (slotClientClose with the link
    // down), report 1; from Stopping after stopClass, report 2.
    if (was == PushRunning) {
        // The library ended a running class push by itself: the class is over, and the class,
        // the server and the students on stage learn it as from a stop; the lecturer is told
        // it failed.
        announceClassEnd();
        resetInteractUserIdSet();
        reportInfo(1);
        return;
    }
    // A push the library ends while it is still starting never started the class; one ended
    // by a lost link broke the class off.
    reportInfo(was == PushStarting || classEndOwed ? 1 : 2);
}

// --- Pull

bool LStreamMediaManager::startPullMode(const QString &uid, const QString &streamId, int mode)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "streamId:" << streamId << "mode:" << mode
                     << "pullStreamState:" << pullStreamState;
    // The mode is set before the attempt and reset to None when startPullStream refuses (for
    // example on an empty URL), so a refused start leaves no mode behind.
    if (pullStreamState != PullIdle)
        return false;
    setPullStreamMode(mode);
    if (startPullStream(uid, streamId))
        return true;
    setPullStreamMode(PullModeNone);
    return false;
}

bool LStreamMediaManager::startPullStream(const QString &uid, const QString &streamId)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "streamId:" << streamId << "pullStreamState:" << pullStreamState;
    if (pullStreamState != PullIdle)
        return false;
    // An empty address refuses the pull before any state changes.
    const QString url = PullStreamUrl::build(streamId);
    if (url.isEmpty())
        return false;
    // pullUserId is the key that pull results and the stop are matched by; it stays set after the
    // pull ends.
    pullUserId = uid;
    setPullStreamState(PullStarting);
    emit startPullStreamOut(uid, PullStreamEngine::PullAudioVideoNeedAudio, url, true);
    return true;
}

bool LStreamMediaManager::stopPullMode(int mode)
{
    LOG_ENTRY(Debug) << "mode:" << mode << "pullStreamMode:" << pullStreamMode;
    if (mode != pullStreamMode)
        return false;
    return stopPullStream();
}

bool LStreamMediaManager::stopPullStream()
{
    LOG_ENTRY(Debug) << "pullStreamState:" << pullStreamState;
    // Unlike the push, a pull in Starting is stopped at once. A second stop during Stopping only
    // raises ensureStopPullStream.
    switch (pullStreamState) {
    case PullStarting:
    case PullRunning:
        // A pull that is still trying to open is stopped as well: it may never open.
        setPullStreamState(PullStopping);
        emit stopPullStreamOut(pullUserId);
        return true;
    case PullStopping:
        ensureStopPullStream = true;
        return true;
    default:
        return false;
    }
}

void LStreamMediaManager::slotPullStreamResult(bool ok, const QString &uid, const QString &msg)
{
    LOG_ENTRY(Debug) << "ok:" << ok << "uid:" << uid << "msg:" << msg << "pullStreamState:" << pullStreamState;
    // Results for any user but the current pull are dropped, including late ones from an earlier
    // pull of another user.
    if (uid != pullUserId) {
        qWarning() << "the uid unknown error! uid:" << uid;
        return;
    }
    if (pullStreamState == PullStarting) {
        if (ok) {
            setPullStreamState(PullRunning);
        } else {
            setPullStreamState(PullIdle);
            setPullStreamMode(PullModeNone);
            ensureStopPullStream = false;
        }
        // After a failed start the flag is already false and the state Idle, so nothing is sent.
        // After a successful one the stop moves the pull to Stopping.
        if (ensureStopPullStream) {
            ensureStopPullStream = false;
            stopPullStream();
        }
    } else if (pullStreamState == PullStopping) {
        if (ok)
            return; // a success of the pull being stopped; its end follows
        // A failure while stopping is taken as the end of the pull.
        setPullStreamState(PullIdle);
        setPullStreamMode(PullModeNone);
        ensureStopPullStream = false;
    }
}

// The two stops are independent; each refuses quietly when its side has nothing to stop.
void LStreamMediaManager::stopAllStream()
{
    LOG_ENTRY(Debug);
    stopPushWebrtcStream();
    stopPullStream();
}

// --- Class

bool LStreamMediaManager::isClassRunning() const
{
    // Only the class push counts: a Starting or Stopping push, or a monitor push, is not a running
    // class.
    return pushStreamState == PushRunning && pushStreamMode == PushModeClass;
}

void LStreamMediaManager::startClass()
{
    LOG_ENTRY(Debug) << "pushStreamState:" << pushStreamState;
    // Clearing clientClosed lets reports reach the panel again after an earlier client close.
    clientClosed = false;
    // A start refused because the push is not Idle is reported at once as failed with code 0. An
    // accepted start reports later from slotPushWebrtcStreamResult.
    if (!startPushMode(my.streamId, PushModeClass)) {
        info.code = 0;
        reportInfo(1);
    }
}

void LStreamMediaManager::stopClass()
{
    LOG_ENTRY(Debug) << "pushStreamState:" << pushStreamState;
    // The end is announced and the stage emptied while the class still counts as running. The push
    // then moves to Stopping, so slotPushWebrtcStreamExit does not announce the end a second time.
    if (isClassRunning()) {
        announceClassEnd();
        resetInteractUserIdSet();
    }
    stopPushMode(PushModeClass);
}

void LStreamMediaManager::slotClientClose()
{
    // linkUp decides how the end is told: announced now over a live link, or owed until
    // slotClassJoinedIn when the link is down.
    const bool linkUp = g_socketClientManager && g_socketClientManager->isConnected();
    LOG_ENTRY(Debug) << "pushStreamState:" << pushStreamState << "linkUp:" << linkUp;
    if (isClassRunning()) {
        if (linkUp) {
            announceClassEnd();
        } else {
            // The class is over with the link: the stage empties now, the class and the server
            // hear it once the class is joined again.
            classEndOwed = true;
            resetInteractUserIdSet();
        }
    }
    // The stops go out before clientClosed is set. Afterwards the push end reaches the panel only
    // when the link was down, because clientClosed then stays false.
    stopAllStream();
    // The board stops the streams as well when the link is lost and stays up: the panel then
    // still hears the push end and shows the class as over.
    clientClosed = linkUp;
}

void LStreamMediaManager::slotClassJoinedIn(bool joined)
{
    LOG_ENTRY(Debug) << "joined:" << joined << "classEndOwed:" << classEndOwed;
    // A join with nothing owed does nothing. The flag is cleared before announcing, so a repeated
    // join announces only once.
    if (!joined || !classEndOwed)
        return;
    classEndOwed = false;
    announceClassEnd();
}

void LStreamMediaManager::slotClientOffline()
{
    LOG_ENTRY(Debug);
    stopAllStream();
}

// Tells the class to pull the lecturer's stream, then tells the server: Group3 sends the stream id
// through sendClassRtmp, and other groups use sendStartClass with the group as a number.
void LStreamMediaManager::announceClassStart()
{
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::StartPullMainStream);
    smm.setFromUserId(my.userId);
    smm.setStreamId(my.streamId);
    sendToClass(smm);
    if (!g_socketClientManager)
        return;
    if (groupType == GlobalEnum::Group3)
        g_socketClientManager->sendClassRtmp(my.streamId);
    else
        g_socketClientManager->sendStartClass(my.streamId, QString::number(static_cast<int>(groupType)));
}

// The end message carries no stream id; other clients match it by its sender.
void LStreamMediaManager::announceClassEnd()
{
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::StopPullMainStream);
    smm.setFromUserId(my.userId);
    sendToClass(smm);
    if (g_socketClientManager)
        g_socketClientManager->sendEndClass(my.streamId);
}

void LStreamMediaManager::sendLateState(const QString &uid) const
{
    LOG_ENTRY(Debug) << "uid:" << uid << "pushStreamState:" << pushStreamState;
    // A client joining late gets the same start message the class had, sent to it alone and only
    // while the class push runs.
    if (!isClassRunning())
        return;
    StreamMediaMessage smm;
    smm.setSmmType(StreamMediaMessage::StartPullMainStream);
    smm.setFromUserId(my.userId);
    smm.setStreamId(my.streamId);
    sendToUser(uid, smm);
}

// info keeps code and reason from earlier calls, and only type changes here. With clientClosed set
// the report is logged but not emitted.
void LStreamMediaManager::reportInfo(int type)
{
    info.type = type;
    qDebug() << "type:" << info.type << "code:" << info.code << "reason:" << info.reason;
    if (clientClosed)
        return;
    emit signalMediaManagerInfo(info);
}

void LStreamMediaManager::sendToClass(const StreamMediaMessage &smm) const
{
    StreamControlSender::sendToClass(smm);
}

void LStreamMediaManager::sendToUser(const QString &uid, const StreamMediaMessage &smm) const
{
    StreamControlSender::sendToUser(uid, smm);
}

// --- Pictures and presence

void LStreamMediaManager::slotSendRemoteStream(const QImage &image)
{
    // The room's pictures belong to the class push only, and only while it runs.
    if (clientClosed || pushStreamMode != PushModeClass || pushStreamState != PushRunning)
        return;
    emit sendRemoteStream(image);
}

// Pulled pictures go out on the same signal as the room's pictures, whichever user they come from.
void LStreamMediaManager::showVideoImageIn(const QString &uid, const QImage &image)
{
    Q_UNUSED(uid)
    if (clientClosed)
        return;
    emit sendRemoteStream(image);
}

// These presence changes are only logged; the stage reacts to slotUserOffline instead.
void LStreamMediaManager::slotUserOnline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
}

void LStreamMediaManager::slotRelativeOnline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
}

void LStreamMediaManager::slotRelativeOffline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
}
