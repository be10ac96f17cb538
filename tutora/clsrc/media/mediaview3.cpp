/*
 * Implements the meeting panel (type 5) for both the lecturer and listeners. A PushStreamManager
 * handles the user's own camera and a PullStreamManager pulls everyone else. videoView4 is the
 * rotation strip at the top; videoView3 holds the chosen pictures at the bottom and swaps places
 * with defaultView. The lecturer opens and closes the meeting through setPushStreamState, which
 * reports button text with classesBeginOrEndOut. Listeners start pushing in initialLater and
 * follow the lecturer's main- and sub-stream messages from the socket. Stream-id messages feed the
 * pull manager's table and the board's camera buttons.
 */
#include "media/mediaview3.h"
#include "ui_mediaview3.h"

#include "media/defaultview.h"
#include "media/pullstreammanager.h"
#include "media/pushstreammanager.h"
#include "media/videoview3.h"
#include "media/videoview4.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QGuiApplication>
#include <QScreen>

// isLect and userId are read once here. The init steps run in this order because uiInitial
// connects videoView4 to the pull manager and sizeInitial sizes views that uiInitial creates.
MediaView3::MediaView3(QWidget *parent)
    : QWidget(parent), MediaViewInterface(), isLect(GlobalFunc::isCurrentUserLect()), userId(g_userId)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    form = new Ui::MediaView3;
    form->setupUi(this);
    initial();
    strInitial();
    pushInitial();
    pullInitial();
    uiInitial();
    msgInitial();
    sizeInitial();
}

MediaView3::~MediaView3()
{
    LOG_ENTRY(Debug);
    // The managers talk back to this panel: they are cut off before it goes.
    pushStreamManager->disconnect(this);
    pullStreamManager->disconnect(this);
    // Releases the views that were created without a parent, and the managers, after the panel has
    // been cut off from them.
    defaultView->deleteLater();
    videoView3->deleteLater();
    videoView4->deleteLater();
    pushStreamManager->deleteLater();
    pullStreamManager->deleteLater();
    delete form;
}

void MediaView3::initial()
{
    LOG_ENTRY(Debug);
    defaultView = new DefaultView(QStringLiteral(":/clsrc/image/mediaview2/defaultmedia.png"));
    form->bottomLayout->addWidget(defaultView);
    defaultView->show();
    classState = 1;
    pushShow = false;
    // The click timer starts at construction, so a camera click within clickGuardMs of building
    // the panel is refused too.
    clickTimer.start();
}

void MediaView3::strInitial()
{
    LOG_ENTRY(Debug);
    // Indexed by push state: idle, starting, pushing, stopping. Pushing and stopping share one
    // text.
    stateTexts[0] = QStringLiteral("开始会议");
    stateTexts[1] = QStringLiteral("正在启动");
    stateTexts[2] = QStringLiteral("结束会议");
    stateTexts[3] = QStringLiteral("结束会议");
}

void MediaView3::pushInitial()
{
    LOG_ENTRY(Debug);
    pushStreamManager = new PushStreamManager(userId, GlobalEnum::GroupType(g_classType), this);
    // Only listeners' managers get setRequestPushStream(true); the listener's push itself starts
    // in initialLater.
    if (!isLect)
        pushStreamManager->setRequestPushStream(true);
    // The push stream id is published globally for the rest of the client.
    g_pushStreamId = pushStreamManager->getPushStreamId();
    connect(pushStreamManager, &PushStreamManager::showVideoImageOut, this, &MediaView3::showVideoImageIn);
    connect(pushStreamManager, &PushStreamManager::videoQualityChangedOut, this, &MediaView3::videoQualityChangedOut);
    connect(pushStreamManager, &PushStreamManager::pushStreamResultOut, this, &MediaView3::pushStreamResultIn);
}

void MediaView3::pullInitial()
{
    LOG_ENTRY(Debug);
    pullStreamManager = new PullStreamManager(PullStreamManager::AutoAndManual, PullStreamManager::PlayAudioOne, 3, this);
    connect(pullStreamManager, &PullStreamManager::showVideoImageOut, this, &MediaView3::showVideoImageIn);
    connect(pullStreamManager, &PullStreamManager::pullStreamResultOut, this, &MediaView3::pullStreamResultIn);
    connect(pullStreamManager, &PullStreamManager::pullStreamChangeOut, this, &MediaView3::pullStreamChangeIn);
    connect(pullStreamManager, &PullStreamManager::autoToManualOut, this, &MediaView3::autoToManualIn);
    connect(pullStreamManager, &PullStreamManager::playAudioChangeOut, this, &MediaView3::playAudioChangeIn);
}

void MediaView3::uiInitial()
{
    LOG_ENTRY(Debug);
    // The views start without a parent. videoView4 is placed now, while videoView3 waits for
    // setStartClass.
    videoView3 = new VideoView3(nullptr);
    videoView3->setDefaultImage();
    videoView3->hide();
    videoView4 = new VideoView4(nullptr);
    // The strip's sound buttons drive audio playback in the pull manager directly.
    connect(videoView4, &VideoView4::startPlayAudioOut, pullStreamManager, &PullStreamManager::startPlayAudioIn);
    connect(videoView4, &VideoView4::stopPlayAudioOut, pullStreamManager, &PullStreamManager::stopPlayAudioIn);
    form->topLayout->addWidget(videoView4);
    qDebug() << "pss:" << 0;
    pushStreamState = GlobalEnum::PushIdle;
    if (isLect)
        emit classesBeginOrEndOut(true, true, stateTexts[0]);
}

void MediaView3::msgInitial()
{
    LOG_ENTRY(Debug);
    // Without a socket client manager no stream messages or stream ids arrive; this is only
    // logged.
    if (!g_socketClientManager) {
        qWarning() << "g_socketClientManager:" << g_socketClientManager;
        return;
    }
    connect(g_socketClientManager, &SocketClientManager::readStreamMediaMessage, this, &MediaView3::readSocketMessageIn);
    connect(g_socketClientManager, &SocketClientManager::readAddStreamId, this, &MediaView3::readAddStreamIdIn);
    connect(g_socketClientManager, &SocketClientManager::readDelStreamId, this, &MediaView3::readDelStreamIdIn);
    connect(g_socketClientManager, &SocketClientManager::readAllStreamId, this, &MediaView3::readAllStreamIdIn);
    // The stream ids are requested only after the slots are connected, so the reply reaches
    // readAllStreamIdIn.
    g_socketClientManager->sendRequestStreamIdToServer();
}

void MediaView3::sizeInitial()
{
    // Before the panel is shown screen() may be null, so the primary screen is used; with no
    // screen at all the sizes stay as they are.
    QScreen *shown = screen();
    if (!shown)
        shown = QGuiApplication::primaryScreen();
    if (!shown)
        return;
    const int h = shown->availableGeometry().height();
    // Sizes follow the screen's available height, not the panel's. Example: h 1080 gives a = 900 /
    // 4 = 225, a 1125×225 strip and 1125×675 chosen and default views.
    const int a = (h * 5 / 6) / 4;
    videoView4->setFixedSize(5 * a, a);
    videoView3->setFixedSize(5 * a, 3 * a);
    defaultView->setFixedSize(5 * a, 3 * a);
}

void MediaView3::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sizeInitial();
}

// --- MediaViewInterface

void MediaView3::initialLater()
{
    LOG_ENTRY(Debug);
    // The lecturer's push starts from the start button. A listener is set to starting, which only
    // stores the state, and its push then starts.
    if (isLect)
        return;
    setPushStreamState(GlobalEnum::PushStarting);
    pushStreamManager->initialLater();
}

void MediaView3::stopAllPullStream()
{
    LOG_ENTRY(Debug);
    pullStreamManager->stopAllPullStreamIn();
    setDefaultImage(true);
}

void MediaView3::stopPullStream(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    pullStreamManager->stopPullStreamIn(uid);
}

PushStreamInterface *MediaView3::getPushStreamInterface()
{
    return pushStreamManager;
}

void MediaView3::sendLateState(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // Only during a running meeting and only on the lecturer's side: the push manager reports the
    // main stream and the pull manager the sub pictures.
    if (classState != 0 || !isLect)
        return;
    pushStreamManager->sendLateState(uid);
    pullStreamManager->sendLateState(uid);
}

void MediaView3::stopPushStreamLect()
{
    LOG_ENTRY(Debug) << "classState:" << classState << "isLect:" << isLect;
    // Only a running meeting on the lecturer's side is closed.
    if (classState == 0 && isLect)
        setPushStreamState(GlobalEnum::PushStopping);
}

void MediaView3::endWithoutEventLoop()
{
    LOG_ENTRY(Info) << "classState:" << classState << "isLect:" << isLect << "pss:" << pushStreamState;
    // What the managers say from here on (a tile changed, a pull ended) would redraw the panel.
    pushStreamManager->disconnect(this);
    pullStreamManager->disconnect(this);
    if (classState != 0 || !isLect)
        return;
    // As setPushStreamState(PushStopping), without its widgets: the stop and its lines first,
    // then the pulls.
    pushStreamState = GlobalEnum::PushStopping;
    pushStreamManager->setShowPushVideo(false);
    pushStreamManager->stopPushStreamLect();
    pullStreamManager->stopAllPullStreamIn();
    // Like setDefaultImage(true) in state only: the rotation is not stopped here and no view is
    // touched.
    classState = 1;
    pushShow = false;
}

void MediaView3::stopPushStreamListener()
{
    LOG_ENTRY(Debug) << "classState:" << classState << "isLect:" << isLect;
    if (isLect)
        return;
    // Only the state is stored on the listener side; the manager then stops the listener's push.
    setPushStreamState(GlobalEnum::PushStopping);
    pushStreamManager->stopPushStreamListener();
}

void MediaView3::lectOnline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // Only logs; a lecturer receiving this is logged as a warning.
    if (isLect)
        qWarning() << "isLect:" << isLect;
}

// --- Meeting state

void MediaView3::setPushStreamState(const GlobalEnum::PushStreamState pss)
{
    LOG_ENTRY(Debug) << "pss:" << pss;
    // The state is stored for everyone, but widgets and manager actions run only for the lecturer.
    pushStreamState = pss;
    if (!isLect)
        return;
    switch (pss) {
    case GlobalEnum::PushIdle:
        emit classesBeginOrEndOut(true, true, stateTexts[0]);
        break;
    case GlobalEnum::PushStarting:
        emit classesBeginOrEndOut(false, false, stateTexts[1]);
        // Starting shows the pictures and starts the rotation. The user's own uid goes into the
        // main chosen picture, the push is requested and its preview is shown.
        setStartClass(true);
        videoView3->showVideoChangeIn(QString(), userId, true);
        pushStreamManager->startPushStream();
        pushStreamManager->setShowPushVideo(true);
        break;
    case GlobalEnum::Pushing:
        emit classesBeginOrEndOut(false, true, stateTexts[2]);
        break;
    case GlobalEnum::PushStopping:
        emit classesBeginOrEndOut(true, false, stateTexts[3]);
        // Stopping hides the preview, stops the push and all pulls, removes the user from the main
        // picture and resets the views. The state returns to idle only when pushStreamResultIn
        // sees the finish.
        pushStreamManager->setShowPushVideo(false);
        pushStreamManager->stopPushStreamLect();
        pullStreamManager->stopAllPullStreamIn();
        videoView3->showVideoChangeIn(userId, QString(), true);
        setDefaultImage(true);
        break;
    default:
        qWarning() << "the pss type unknown error! pss:" << pss;
        break;
    }
}

void MediaView3::startOpenIn()
{
    LOG_ENTRY(Debug);
    // Listeners, and clicks while starting or stopping, are only logged.
    if (pushStreamState == GlobalEnum::PushIdle && isLect) {
        setPushStreamState(GlobalEnum::PushStarting);
    } else if (pushStreamState == GlobalEnum::Pushing && isLect) {
        setPushStreamState(GlobalEnum::PushStopping);
    } else {
        qWarning() << "pushStreamState:" << pushStreamState << "isLect:" << isLect;
    }
}

void MediaView3::pushStreamResultIn(bool isFinish, bool result, const QString &msg)
{
    LOG_ENTRY(Debug) << "isFinish:" << isFinish << "result:" << result << "msg:" << msg;
    if (isFinish) {
        // A finished push returns the meeting to idle, and the reason is shown as a 5-second tip.
        setPushStreamState(GlobalEnum::PushIdle);
        // A push that ended by itself says why.
        if (!msg.isEmpty())
            emit messageBoxTipOut(msg, 5);
        return;
    }
    if (result) {
        // A success that arrives after the meeting was closed does not reopen it.
        if (pushStreamState != GlobalEnum::PushStarting) {
            qWarning() << "pushStreamState:" << pushStreamState;
            return;
        }
        qDebug() << "pss:" << 2;
        // The state is set directly, not through setPushStreamState, since pushing needs only the
        // button text.
        pushStreamState = GlobalEnum::Pushing;
        if (isLect)
            emit classesBeginOrEndOut(false, true, stateTexts[2]);
        return;
    }
    // A failure while closing is the close itself (a stop during the start): the meeting is
    // already on its way down and there is nothing to tell.
    if (pushStreamState == GlobalEnum::PushStopping)
        return;
    // A failed start closes the meeting, then shows why.
    setPushStreamState(GlobalEnum::PushStopping);
    if (!msg.isEmpty())
        emit messageBoxTipOut(msg, 5);
}

void MediaView3::setStartClass(const bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag;
    // flag true marks the meeting as running and starts the rotation. The layout swap runs either
    // way.
    if (flag) {
        classState = 0;
        videoView4->setDefaultStart();
        pullStreamManager->startAutoPullStreamIn();
    }
    form->bottomLayout->removeWidget(defaultView);
    form->bottomLayout->addWidget(videoView3);
    defaultView->hide();
    videoView3->show();
}

void MediaView3::setDefaultImage(const bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag;
    // flag true ends the meeting picture: classState 1, no own sub picture, rotation stopped and
    // both views reset.
    if (flag) {
        classState = 1;
        pushShow = false;
        pullStreamManager->stopAutoPullStreamIn();
        videoView4->setDefaultImage();
        videoView3->setDefaultImage();
    }
    form->bottomLayout->removeWidget(videoView3);
    form->bottomLayout->addWidget(defaultView);
    videoView3->hide();
    defaultView->show();
}

// --- Messages and stream ids

void MediaView3::readSocketMessageIn(const StreamMediaMessage &msg)
{
    LOG_ENTRY(Debug) << "smmType:" << msg.getSmmType() << "fromUserId:" << msg.getFromUserId()
                     << "toUserId:" << msg.getToUserId() << "tripartiteUserId:" << msg.getTripartiteUserId()
                     << "streamId:" << msg.getStreamId();
    const QString from = msg.getFromUserId();
    switch (msg.getSmmType()) {
    case StreamMediaMessage::StartPullMainStream:
        // Listener only: the host's main stream carries a push id. The pictures go up, the host is
        // pulled into the main picture and the rotation starts.
        if (!isLect && !from.isEmpty() && !msg.getStreamId().isEmpty()) {
            setStartClass(true);
            pullStreamManager->startPullStreamInByPushId(from, msg.getStreamId(), true);
            pullStreamManager->startAutoPullStreamIn();
        } else {
            qWarning() << "StartPullMainStream ";
        }
        break;
    case StreamMediaMessage::StopPullMainStream:
        // For a listener the meeting is over: the own preview and all pulls stop, the default
        // picture returns and a tip is shown.
        if (!isLect && !from.isEmpty()) {
            pushStreamManager->setShowPushVideo(false);
            pullStreamManager->stopAllPullStreamIn();
            setDefaultImage(true);
            emit messageBoxTipOut(QStringLiteral("会议结束"), 5);
        } else {
            qWarning() << "StopPullMainStream ";
        }
        break;
    case StreamMediaMessage::RequestPushStreamId:
        // Requests from other users are answered by the push manager; the user's own request is
        // ignored.
        if (from != userId)
            pushStreamManager->receiveRequestPushStreamId(msg);
        break;
    case StreamMediaMessage::ResponsePushStreamFail:
        // Another user's push failed, so their stream id is dropped from the pull table.
        if (from != userId)
            pullStreamManager->delPushStreamIdIn(from);
        else
            qWarning() << "ResponsePushStreamFail ";
        break;
    case StreamMediaMessage::StartPullSubStream:
        // Sub-picture changes are handled only by listeners and only when the sender, the chosen
        // user and, for a start, the stream id are all present.
        if (!isLect && !from.isEmpty() && !msg.getStreamId().isEmpty() && !msg.getTripartiteUserId().isEmpty())
            startPullSubStream(msg);
        else
            qWarning() << "StartPullSubStream ";
        break;
    case StreamMediaMessage::StopPullSubStream:
        if (!isLect && !from.isEmpty() && !msg.getTripartiteUserId().isEmpty())
            stopPullSubStream(msg);
        else
            qWarning() << "StopPullSubStream ";
        break;
    case StreamMediaMessage::ResponsePushStreamId:
        // A valid reply adds the sender's stream id and enables their camera button.
        if (from != userId && !msg.getStreamId().isEmpty()) {
            pullStreamManager->addPushStreamIdIn(from, msg.getStreamId());
            emit setCameraBtnStateOut(from, true);
        } else {
            qWarning() << "ResponsePushStreamId ";
        }
        break;
    default:
        qWarning() << "the smmType unknown error! smmType:" << msg.getSmmType();
        break;
    }
}

void MediaView3::showOwnSubPicture()
{
    // The user's own camera fills the sub picture from the push preview rather than from a pull.
    pushShow = true;
    videoView3->showVideoChangeIn(QString(), userId, false);
    pushStreamManager->setShowPushVideo(true);
}

void MediaView3::hideOwnSubPicture()
{
    pushShow = false;
    pushStreamManager->setShowPushVideo(false);
    videoView3->showVideoChangeIn(userId, QString(), false);
}

void MediaView3::startPullSubStream(const StreamMediaMessage &msg)
{
    const QString who = msg.getTripartiteUserId();
    // When this listener is the chosen one, other sub pulls stop and the own preview is shown,
    // unless it already is.
    if (who == userId) {
        pullStreamManager->stopAllSubPullStreamIn();
        if (!pushShow)
            showOwnSubPicture();
        else
            qWarning() << "StartPullSubStream isPushShow:" << pushShow;
        return;
    }
    // Someone else is chosen: any own preview leaves the sub picture before that user is pulled.
    if (pushShow)
        hideOwnSubPicture();
    pullStreamManager->startPullStreamInByUserId(who);
}

void MediaView3::stopPullSubStream(const StreamMediaMessage &msg)
{
    const QString who = msg.getTripartiteUserId();
    // When this listener is the one leaving, only the own preview is hidden; no pull is involved.
    if (who == userId) {
        if (pushShow)
            hideOwnSubPicture();
        return;
    }
    pullStreamManager->stopPullStreamIn(who);
}

void MediaView3::readAddStreamIdIn(const QString &uid, const QString &sid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "sid:" << sid;
    pullStreamManager->addPushStreamIdIn(uid, sid);
    emit setCameraBtnStateOut(uid, true);
}

void MediaView3::readDelStreamIdIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    pullStreamManager->delPushStreamIdIn(uid);
}

void MediaView3::readAllStreamIdIn(const QHash<QString, QString> &table)
{
    LOG_ENTRY(Debug) << "size:" << table.size();
    // Each id of the reply is added and its camera button enabled, as for single additions.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        pullStreamManager->addPushStreamIdIn(it.key(), it.value());
        emit setCameraBtnStateOut(it.key(), true);
    }
}

void MediaView3::userOnline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // A user who comes online starts with the camera button off; readAddStreamIdIn turns it on
    // once their stream id arrives.
    if (uid != userId)
        emit setCameraBtnStateOut(uid, false);
}

void MediaView3::userOffline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // Going offline drops the user's stream id from the pull table.
    pullStreamManager->delPushStreamIdIn(uid);
}

// --- Pictures

void MediaView3::pullStreamChangeIn(const QString &fromUserId, const QString &toUserId, bool isAuto, bool isMain)
{
    LOG_ENTRY(Debug) << "fromUserId:" << fromUserId << "toUserId:" << toUserId << "isAuto:" << isAuto
                     << "isMain:" << isMain;
    // Rotation changes touch only the strip. Manual changes update the lecturer's camera buttons,
    // then the chosen pictures.
    if (isAuto) {
        videoView4->showVideoChangeIn(fromUserId, toUserId);
        return;
    }
    if (isLect) {
        if (!fromUserId.isEmpty())
            emit onCameraBtnChangedOut(fromUserId, false);
        if (!toUserId.isEmpty())
            emit onCameraBtnChangedOut(toUserId, true);
    }
    videoView3->showVideoChangeIn(fromUserId, toUserId, isMain);
}

void MediaView3::autoToManualIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // The tile moves from the strip into the sub picture.
    videoView4->showVideoChangeIn(uid, QString());
    videoView3->showVideoChangeIn(QString(), uid, false);
}

void MediaView3::playAudioChangeIn(const QString &uid, bool on)
{
    // Sound changes need no panel update here.
    Q_UNUSED(uid)
    Q_UNUSED(on)
}

void MediaView3::pullStreamResultIn(bool isMain, bool result, const QString &uid, const QString &msg)
{
    // On the lecturer side every result updates the camera button, with a tip on success or when a
    // reason is given.
    if (isLect) {
        if (result) {
            emit messageBoxTipOut(QStringLiteral("教师成功参会"), 5);
            emit onCameraBtnChangedOut(uid, true);
        } else {
            emit onCameraBtnChangedOut(uid, false);
            if (!msg.isEmpty())
                emit messageBoxTipOut(msg, 5);
        }
        return;
    }
    // A listener is told when the main picture joins; any other outcome shows only its reason.
    if (isMain && result) {
        emit messageBoxTipOut(QStringLiteral("参会成功"), 5);
        return;
    }
    if (!msg.isEmpty())
        emit messageBoxTipOut(msg, 5);
}

void MediaView3::showVideoImageIn(const QString &uid, const QImage &image)
{
    // Each frame goes to whichever view holds the uid; frames for uids in neither view are logged
    // and dropped.
    if (videoView3->containsUserId(uid))
        videoView3->showVideoImageIn(uid, image);
    else if (videoView4->containsUserId(uid))
        videoView4->showVideoImageIn(uid, image);
    else
        qWarning() << "uid:" << uid;
}

// --- Participants

void MediaView3::startPullStreamIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // Only the lecturer may choose, and not himself.
    if (uid == userId || !isLect) {
        qWarning() << "uid:" << uid << "isLect:" << isLect;
        return;
    }
    // The timer restarts only after all checks pass, so refused clicks do not extend the wait.
    if (clickTimer.elapsed() < clickGuardMs) {
        emit messageBoxTipOut(QStringLiteral("点击频繁,请稍后"), 5);
        return;
    }
    if (classState == 1) {
        emit messageBoxTipOut(QStringLiteral("请先开始会议"), 5);
        return;
    }
    clickTimer.restart();
    // Toggles the participant: a running pull is stopped and a known stream id is started. The
    // camera button is set before the call; an unknown stream id is only logged.
    if (pullStreamManager->getPullUserState(uid)) {
        emit onCameraBtnChangedOut(uid, false);
        pullStreamManager->stopPullStreamIn(uid);
    } else if (pullStreamManager->verifyUserStreamId(uid)) {
        emit onCameraBtnChangedOut(uid, true);
        pullStreamManager->startPullStreamInByUserId(uid);
    } else {
        qWarning() << "the user streamId not exist! uid:" << uid;
    }
}
