/*
 * Implements the lecturer's RTMP class panel. The constructor builds the views, loads the style
 * sheet, and creates a StreamMediaManager whose picture and result signals, and the socket's
 * stream messages, are wired in. The start button drives setPushStreamState through idle,
 * starting, pushing, stopping and stopped, and the manager's push results move it along.
 * classState (0 while the class picture is up, 1 otherwise) and isFullScreen decide placement. The
 * panel layout holds either defaultView or videoView, and the full-screen window shows videoView
 * or fullDefaultView. Stage requests go through the manager's sendStudentRequest, and their
 * results update the sub picture and the board's camera buttons.
 */
#include "media/mediaview.h"
#include "ui_mediaview.h"

#include "container/userinfohash.h"
#include "media/defaultview.h"
#include "media/streammediamanager.h"
#include "media/videoview.h"
#include "media/videoviewfull.h"
#include "socketclientmanager.h"
#include "userinfo/userinfo.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/titleview.h"

#include <QFile>
#include <QResizeEvent>

// Kept outside the anonymous namespace because Q_INIT_RESOURCE may not be used inside a namespace.
// The function-local static runs the registration once per process, however many panels are built.
static void mediaViewResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(mediaview);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {
const char *const kDefaultPicture = ":/clsrc/image/mediaview/defaultmedia.png";
const char *const kStyleSheet = ":/clsrc/qss/mediaview.qss";
// Title view flags of the full-screen window: no minimise, no maximise, fixed size.
constexpr unsigned int kFullWindowFlags = 70;
} // namespace

MediaView::MediaView(const unsigned int h, QWidget *parent)
    : QWidget(parent), form(new Ui::MediaView), userId(g_userId)
{
    LOG_ENTRY(Info) << "h:" << h << "parent:" << parent;
    // Resources are registered before setupUi and the style sheet load, so their ":/" paths
    // resolve.
    mediaViewResourcesInitial();
    form->setupUi(this);
    QFile style(QString::fromLatin1(kStyleSheet));
    // A missing style sheet is only logged; the panel is still built unstyled.
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    else
        qWarning() << "the style sheet is missing error! path:" << kStyleSheet;
    initial();
    strInitial();
    audioInitial();

    // The manager is created before fullInitial and uiInitial, and its push stream id is published
    // globally for the rest of the client.
    streamMediaManager = new StreamMediaManager(g_userId, GlobalEnum::GroupType(g_classType), this);
    g_pushStreamId = streamMediaManager->getPushStreamId();
    connect(streamMediaManager, &StreamMediaManager::showMainVideoImageOut, this, &MediaView::showMainVideoImage);
    connect(streamMediaManager, &StreamMediaManager::showSubVideoImageOut, this, &MediaView::showSubVideoImage);
    connect(streamMediaManager, &StreamMediaManager::pushStreamResultOut, this, &MediaView::pushStreamResultIn);
    connect(streamMediaManager, &StreamMediaManager::pullStreamResultOut, this, &MediaView::pullStreamResultIn);
    // Without a socket client manager, stream messages never reach the manager; this is only
    // logged.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::readStreamMediaMessage, streamMediaManager,
                &StreamMediaManager::readSocketMessageIn);
    else
        qWarning() << "the socket client manager is missing error!";

    fullInitial(h);
    uiInitial();
}

MediaView::~MediaView()
{
    LOG_ENTRY(Debug) << "pushStreamState:" << pushStreamState;
    // Releases the views that were created without this panel as their parent.
    defaultView->deleteLater();
    fullDefaultView->deleteLater();
    videoView->deleteLater();
    videoViewFull->deleteLater();
    fullTitleView->deleteLater();
    // The manager is this panel's child: it is destroyed with the panel, and its destructor
    // stops a push that is still starting or running.
    delete form;
}

void MediaView::initial()
{
    // The default view is created without a parent; adding it to the layout places it in the
    // panel. fullDefaultView stays out of any layout until the full-screen window takes it.
    defaultView = new DefaultView(QString::fromLatin1(kDefaultPicture));
    form->topLayout->addWidget(defaultView);
    defaultView->show();
    fullDefaultView = new DefaultView(QString::fromLatin1(kDefaultPicture));
    fullDefaultView->hide();
    micOpen = false;
    spkOpen = false;
    micVolume = 0;
    spkVolume = 0;
    // classState 1 means no class picture is up; setStartClass sets 0 and setDefaultImage(true)
    // sets 1 again.
    classState = 1;
    isFullScreen = false;
}

void MediaView::strInitial()
{
    // Button texts for idle or stopped, starting, pushing and stopping.
    startClassText = QStringLiteral("点击上课");
    startingText = QStringLiteral("正在启动");
    stopClassText = QStringLiteral("点击下课");
    stoppingText = QStringLiteral("正在关闭");
}

void MediaView::fullInitial(unsigned int h)
{
    // The full-screen window is a separate top-level widget sized from h.
    videoViewFull = new VideoViewFull(int(h), nullptr);
    fullTitleView = new TitleView(videoViewFull, QStringLiteral("视频"), kFullWindowFlags);
    connect(form->fullScreen, &QPushButton::clicked, this, &MediaView::showFullVideoIn);
    // Closing the title view both hides the full window and brings the picture back into the
    // panel.
    connect(fullTitleView, &TitleView::signalClose, videoViewFull, &VideoViewFull::setHide);
    connect(fullTitleView, &TitleView::signalClose, this, &MediaView::hideFullVideoIn);
    // When the full window shows itself, its title view is shown with it.
    connect(videoViewFull, &VideoViewFull::signalShowOut, fullTitleView, [this] { fullTitleView->show(); });
}

void MediaView::uiInitial()
{
    connect(form->startOpen, &QPushButton::clicked, this, &MediaView::startOpenIn);
    // The video view is a child of the panel and stays hidden until setStartClass puts it in the
    // layout.
    videoView = new VideoView(this);
    videoView->setDefaultImage();
    videoView->hide();
    // Idle only sets the text and enables the button; no manager call is made from this state.
    setPushStreamState(GlobalEnum::PushIdle);
}

// --- MediaViewInterface

void MediaView::initialLater()
{
    LOG_ENTRY(Debug);
}

void MediaView::lectOnline(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
}

void MediaView::stopAllPullStream()
{
    LOG_ENTRY(Debug);
    streamMediaManager->stopAllPullStream();
    setDefaultImage(true);
}

void MediaView::stopPullStream(const QString &uid)
{
    streamMediaManager->stopPullStream(uid);
}

PushStreamInterface *MediaView::getPushStreamInterface()
{
    return streamMediaManager;
}

void MediaView::sendLateState(const QString &uid)
{
    streamMediaManager->sendLateState(uid);
}

void MediaView::stopPushStreamLect()
{
    streamMediaManager->stopPushStreamLect();
}

void MediaView::stopPushStreamListener()
{
    streamMediaManager->stopPushStreamListener();
}

// --- Class start and end

void MediaView::setPushStreamState(int pss)
{
    LOG_ENTRY(Debug) << "pss:" << pss << "isLect:" << GlobalFunc::isCurrentUserLect();
    // Each state stores pss, sets the button text and whether it can be clicked, then does that
    // state's work. Starting, pushing and stopping call the manager or emit class signals.
    switch (pss) {
    case GlobalEnum::PushIdle:
        pushStreamState = pss;
        form->startOpen->setText(startClassText);
        form->startOpen->setEnabled(true);
        break;
    case GlobalEnum::PushStarting:
        pushStreamState = pss;
        form->startOpen->setText(startingText);
        form->startOpen->setEnabled(false);
        // The class picture is shown before the push is requested, and the push result later
        // arrives in pushStreamResultIn.
        setStartClass(true);
        streamMediaManager->startPushStreamLect();
        break;
    case GlobalEnum::Pushing:
        pushStreamState = pss;
        form->startOpen->setText(stopClassText);
        form->startOpen->setEnabled(true);
        emit signalClassBeginOrEnd(true);
        emit signalIsClassStart(true);
        break;
    case GlobalEnum::PushStopping: {
        pushStreamState = pss;
        form->startOpen->setText(stoppingText);
        form->startOpen->setEnabled(false);
        // The default picture goes up at once, before the manager confirms the stop.
        setDefaultImage(true);
        // The student on stage is asked to leave with the class; the board's list is told.
        const QString onStage = streamMediaManager->isStudentAsked() ? streamMediaManager->getCurrentPullUserId()
                                                                     : QString();
        // The board's camera button is turned off only when the stop call returns true and a
        // student had been asked on stage.
        if (streamMediaManager->stopPushStreamLect() && !onStage.isEmpty())
            emit onCameraBtnChangedOut(onStage, false);
        break;
    }
    case GlobalEnum::PushStopped:
        pushStreamState = pss;
        form->startOpen->setText(startClassText);
        form->startOpen->setEnabled(true);
        // A push that ended by itself leaves no stale class picture behind.
        if (classState == 0)
            setDefaultImage(true);
        emit signalClassBeginOrEnd(false);
        emit signalIsClassStart(false);
        break;
    default:
        qWarning() << "MediaView::setState the pss type unkonwn error! pss:" << pss;
        break;
    }
}

void MediaView::startOpenIn()
{
    // Idle or stopped starts the class, and pushing ends it. Clicks while starting or stopping are
    // only logged; the button is also disabled then.
    switch (pushStreamState) {
    case GlobalEnum::PushIdle:
    case GlobalEnum::PushStopped:
        setPushStreamState(GlobalEnum::PushStarting);
        break;
    case GlobalEnum::Pushing:
        setPushStreamState(GlobalEnum::PushStopping);
        break;
    default:
        qWarning() << "MediaView::startOpenIn pushStreamState:" << pushStreamState
                   << "isLect:" << GlobalFunc::isCurrentUserLect();
        break;
    }
}

void MediaView::pushStreamResultIn(bool isFinish, bool result, const QString &msg)
{
    LOG_ENTRY(Debug) << "isFinish:" << isFinish << "result:" << result << "msg:" << msg;
    // A finished push always lands in PushStopped, whatever result says.
    if (isFinish) {
        setPushStreamState(GlobalEnum::PushStopped);
        // A push that ended by itself says why.
        if (!msg.isEmpty())
            emit messageBoxTipOut(msg, resultTipSeconds);
        return;
    }
    if (result) {
        setPushStreamState(GlobalEnum::Pushing);
        return;
    }
    // A failed start goes through PushStopping, which resets the picture and asks the manager to
    // stop, before the reason is shown.
    setPushStreamState(GlobalEnum::PushStopping);
    if (!msg.isEmpty())
        emit messageBoxTipOut(msg, resultTipSeconds);
}

// --- Stage

QString MediaView::studentName(const QString &uid) const
{
    UserInfo info;
    // An unknown uid gives an empty name.
    return g_userInfoHash.selectUserInfo(uid, info) ? info.getUserName() : QString();
}

void MediaView::pullStreamResultIn(bool isLectFlag, bool result, const QString &uid, const QString &msg)
{
    LOG_ENTRY(Debug) << "isLectFlag:" << isLectFlag << "result:" << result << "uid:" << uid << "msg:" << msg;
    // isLectFlag is not used. Success shows the student's name on the sub picture and turns the
    // camera button on; failure clears the sub picture and turns it off.
    if (result) {
        emit messageBoxTipOut(QStringLiteral("学生成功上讲台"), resultTipSeconds);
        videoView->setSubImageStart(studentName(uid));
        emit onCameraBtnChangedOut(uid, true);
        return;
    }
    videoView->setSubImageEnd();
    emit onCameraBtnChangedOut(uid, false);
    if (!msg.isEmpty())
        emit messageBoxTipOut(msg, resultTipSeconds);
}

void MediaView::startPullStreamIn(QString uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // The lecturer cannot put himself on stage.
    if (uid == userId) {
        qWarning() << "uid:" << uid << "isLect:" << GlobalFunc::isCurrentUserLect();
        return;
    }
    QString tip;
    // The manager decides the outcome and fills tip with the text to show.
    const StreamMediaManager::UserListCtrlType ulct = streamMediaManager->sendStudentRequest(uid, tip);
    switch (ulct) {
    // Asked: tip, camera button on and sub picture started. Left: button off and sub picture
    // ended. Busy or class not started: tip and button off. Too frequent: tip only.
    case StreamMediaManager::StageAsked:
        emit messageBoxTipOut(tip, resultTipSeconds);
        emit onCameraBtnChangedOut(uid, true);
        videoView->setSubImageStart(studentName(uid));
        break;
    case StreamMediaManager::StageLeft:
        emit onCameraBtnChangedOut(uid, false);
        videoView->setSubImageEnd();
        break;
    case StreamMediaManager::StageBusy:
    case StreamMediaManager::ClassNotStarted:
        emit messageBoxTipOut(tip, resultTipSeconds);
        emit onCameraBtnChangedOut(uid, false);
        break;
    case StreamMediaManager::ClickTooFrequent:
        emit messageBoxTipOut(tip, resultTipSeconds);
        break;
    default:
        qWarning() << "the ulct unknown error! ulct:" << ulct;
        break;
    }
}

// --- Pictures

void MediaView::showMainVideoImage(const QImage &image)
{
    // true selects the main picture, the lecturer's own camera; false selects the sub picture.
    videoView->showVideoImage(true, image);
}

void MediaView::showSubVideoImage(const QImage &image)
{
    videoView->showVideoImage(false, image);
}

void MediaView::putInPanel(QWidget *widget)
{
    // Adds the widget only if the layout does not hold it yet, so repeated calls never add it
    // twice.
    if (form->topLayout->indexOf(widget) < 0)
        form->topLayout->addWidget(widget);
}

void MediaView::takeFromPanel(QWidget *widget)
{
    form->topLayout->removeWidget(widget);
}

void MediaView::setDefaultImage(bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag << "isFullScreen:" << isFullScreen;
    // flag true also ends the class picture: classState becomes 1 and the video view is reset.
    // flag false only moves widgets.
    if (flag) {
        classState = 1;
        videoView->setDefaultImage();
    }
    // In full screen the window shows the full default picture and the panel shows defaultView.
    // Otherwise videoView leaves the panel and defaultView takes its place.
    if (isFullScreen) {
        videoViewFull->setShow(fullDefaultView);
        fullDefaultView->show();
        putInPanel(defaultView);
    } else {
        takeFromPanel(videoView);
        putInPanel(defaultView);
        videoView->hide();
    }
    defaultView->show();
}

void MediaView::setStartClass(bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag << "isFullScreen:" << isFullScreen;
    // flag true starts the class picture: classState becomes 0 and the main picture starts.
    if (flag) {
        classState = 0;
        videoView->setMainImageStart();
    }
    // In full screen, setDefaultImage(false) puts defaultView in the panel and fullDefaultView in
    // the window, and the window is then switched to videoView.
    if (isFullScreen) {
        setDefaultImage(false);
        videoViewFull->setShow(videoView);
    } else {
        takeFromPanel(defaultView);
        putInPanel(videoView);
        defaultView->hide();
    }
    videoView->show();
}

void MediaView::showFullVideoIn()
{
    LOG_ENTRY(Debug) << "classState:" << classState;
    isFullScreen = true;
    // A running class moves videoView into the window and leaves defaultView in the panel.
    // Otherwise the window only gets the full default picture.
    if (classState == 0) {
        // The panel keeps the default picture while the video is in the full-screen window.
        setDefaultImage(false);
        takeFromPanel(videoView);
        videoViewFull->setShow(videoView);
        videoView->show();
    } else {
        videoViewFull->setShow(fullDefaultView);
        fullDefaultView->show();
    }
}

void MediaView::hideFullVideoIn()
{
    LOG_ENTRY(Debug) << "classState:" << classState;
    isFullScreen = false;
    // setStartClass(false) moves the video back into the panel without restarting the class
    // picture.
    if (classState == 0) {
        setStartClass(false);
    } else {
        fullDefaultView->hide();
        setDefaultImage(false);
    }
}

void MediaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Button sizes follow one ninth of the panel height. Example: height 450 gives u = 50, a
    // 50-pixel bar, a 150×50 start button and 50×50 sound and full-screen buttons.
    const int u = event->size().height() / 9;
    form->buttonWidget->setFixedHeight(u);
    form->startOpen->setFixedSize(3 * u, u);
    form->micBtn->setFixedSize(u, u);
    form->spkBtn->setFixedSize(u, u);
    form->fullScreen->setFixedSize(u, u);
}
