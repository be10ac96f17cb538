/*
 * Builds the meeting board's widgets and wires them to the shared user-info manager and to each
 * other. The constructor lays out the columns, then creates the parts in a fixed order, because
 * each later part connects to parts made before it. initialLater finishes the work that needs the
 * parent frame. clientOnline and clientOffline reset the board and switch its input on or off as
 * the connection to the class server comes and goes. closeEvent and endMediaWithoutEventLoop stop
 * the own push only while that server is still connected.
 */
#include "profession/teacherclassview.h"

#include "chat/chatview.h"
#include "container/userinfohash.h"
#include "course/centerview.h"
#include "maintool/padtcpmanager.h"
#include "maintool/toolview.h"
#include "mainmenu/menuview.h"
#include "media/mediapanelchoice.h"
#include "media/mediaview3.h"
#include "media/mediaviewinterface.h"
#include "profession/boardgeometry.h"
#include "profession/boardlatestate.h"
#include "socketclientmanager.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "viewui/exitconfirmation.h"
#include "viewui/tipwidget.h"
#include "window/titleview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

// Builds on the shared columns (setupColumns with false) and stacks three vertical layouts in the
// right column. The users and chat layouts get stretch 10 each, so they split the spare height
// equally, while the tool layout keeps only its natural height.
void TeacherClassView::Form::setupUi(QWidget *board)
{
    board->setObjectName(QStringLiteral("TeacherClassView"));
    board->resize(667, 401);
    board->setWindowTitle(QStringLiteral("Form"));
    setupColumns(board, false);
    userLayout = new QVBoxLayout();
    userLayout->setObjectName(QStringLiteral("userLayout"));
    userLayout->setSpacing(0);
    chatLayout = new QVBoxLayout();
    chatLayout->setObjectName(QStringLiteral("chatLayout"));
    chatLayout->setSpacing(0);
    toolLayout = new QVBoxLayout();
    toolLayout->setObjectName(QStringLiteral("toolLayout"));
    rightLayout->addLayout(userLayout, 10);
    rightLayout->addLayout(chatLayout, 10);
    rightLayout->addLayout(toolLayout);
}

TeacherClassView::TeacherClassView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    ui.setupUi(this);
    // The video panel goes onto the course area's meeting page: media after center.
    frameInitial();
    menuInitial();
    // Order matters here too: centerInitial connects to menuView, mediaInitial to menuView and
    // userInfoView, and toolInitial to centerView. deviceInitial receives mediaView, which is
    // still null when mediaInitial returned early.
    userInitial();
    chatInitial();
    centerInitial();
    mediaInitial();
    toolInitial();
    deviceInitial();
    tipInitial();
}

TeacherClassView::~TeacherClassView()
{
    LOG_ENTRY(Debug);
    delete exitConfirmation;
    // mediaView is seen through MediaViewInterface. When the object behind it is also a QWidget,
    // it lives in the widget tree and is deleted with it, so only a non-widget panel is deleted
    // here.
    if (mediaView && !dynamic_cast<QWidget *>(mediaView)) {
        qWarning() << "mediaView:" << mediaView;
        delete mediaView;
    }
}

void TeacherClassView::frameInitial()
{
    LOG_ENTRY(Debug);
    // Falls back to the primary screen when the board is not on one yet. With no screen at all,
    // the 667 by 401 size from setupUi is kept.
    QScreen *at = screen() ? screen() : QGuiApplication::primaryScreen();
    if (at)
        resize(BoardGeometry::startSize(at->availableGeometry(), minimumSize()));
}

void TeacherClassView::menuInitial()
{
    LOG_ENTRY(Debug);
    menuView = new MenuView(this);
    ui.leftLayout->addWidget(menuView);
    // The menu follows the lecturer's presence; centerInitial connects the same two signals to the
    // center view as well.
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOnline, menuView, &MenuView::slotLectOnline);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOffline, menuView, &MenuView::slotLectOffline);
}

void TeacherClassView::userInitial()
{
    LOG_ENTRY(Debug);
    userInfoView = new UserInfoView(this);
    ui.userLayout->addWidget(userInfoView);
    // The user list is filled in bulk, then grows by one for each late arrival and shrinks as
    // users go offline.
    connect(&g_userInfoManager, &UserInfoManager::signalUserInfoList, userInfoView,
            &UserInfoView::slotAddUserInfoList);
    connect(&g_userInfoManager, &UserInfoManager::signalUserInfoLate, userInfoView, &UserInfoView::slotAddUserInfo);
    connect(&g_userInfoManager, &UserInfoManager::signalUserInfoOffline, userInfoView,
            &UserInfoView::slotRemoveUserInfo);
}

void TeacherClassView::chatInitial()
{
    LOG_ENTRY(Debug);
    chatView = new ChatView(this);
    ui.chatLayout->addWidget(chatView);
    // qOverload picks the two-argument slotShowTip, since the name is overloaded.
    connect(chatView, &ChatView::showMessageTip, this, qOverload<QString, uint>(&TeacherClassView::slotShowTip));
}

void TeacherClassView::centerInitial()
{
    LOG_ENTRY(Debug);
    centerView = new CenterView(this);
    // A participant asks the lecturer for the catch-up when he is first seen.
    connect(&g_userInfoManager, &UserInfoManager::signalLectIdFirst, centerView, &CenterView::slotSendLateStart);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOnline, centerView, &CenterView::slotLectOnline);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOffline, centerView, &CenterView::slotLectOffline);
    // When the center view reports a latecomer, sendLateState sends the board's current state to
    // that uid.
    connect(centerView, &CenterView::signalSendStatusLate, this, &TeacherClassView::sendLateState);
    // Menu and center drive each other: the menu switches the center's page, and the center tells
    // the menu which UI type to show.
    connect(menuView, &MenuView::signalCenterPageChange, centerView, &CenterView::slotPageChange);
    connect(centerView, &CenterView::signalChangeUIType, menuView, &MenuView::slotChangeUIType);
    ui.centerLayout->addWidget(centerView);
}

void TeacherClassView::mediaInitial()
{
    LOG_ENTRY(Debug);
    // Only the meeting-panel choice builds a panel. For any other choice mediaView stays null, and
    // later code either checks it or passes it on as null.
    if (MediaPanelChoice::choose(MediaPanelChoice::TeacherClassBoard, g_classType) != MediaPanelChoice::MeetingPanel)
        return;
    auto *panel = new MediaView3(this);
    connect(&g_userInfoManager, &UserInfoManager::signalUserIdOnline, panel, &MediaView3::userOnline);
    connect(&g_userInfoManager, &UserInfoManager::signalUserIdOffline, panel, &MediaView3::userOffline);
    connect(&g_userInfoManager, &UserInfoManager::signalLectIdOffline, panel, &MediaView3::stopAllPullStream);
    connect(menuView, &MenuView::signalStartOrStopClass, panel, &MediaView3::startOpenIn);
    connect(userInfoView, &UserInfoView::signalSendAVRequest, panel, &MediaView3::startPullStreamIn);
    connect(panel, &MediaView3::messageBoxTipOut, this, qOverload<QString, uint>(&TeacherClassView::slotShowTip));
    connect(panel, &MediaView3::classesBeginOrEndOut, menuView, &MenuView::slotClassesBeginOrEndIn);
    connect(panel, &MediaView3::onCameraBtnChangedOut, userInfoView, &UserInfoView::slotCameraButtonChanged);
    // Only a lecturer lets the panel enable or disable the camera button in the user list.
    if (GlobalFunc::isCurrentUserLect())
        connect(panel, &MediaView3::setCameraBtnStateOut, userInfoView, &UserInfoView::slotCameraButtonEnable);
    // The panel goes onto the center view's conference page, not into one of the board's layouts.
    centerView->addConferenceWidget(panel);
    mediaView = panel;
}

void TeacherClassView::toolInitial()
{
    LOG_ENTRY(Debug);
    toolView = new ToolView(this);
    // The pad manager relays slide messages both ways between its TCP peer and the center view.
    // Both connects are made before startTcpServer, so a message read as soon as the server runs
    // already reaches the center view.
    PadTcpManager *pad = toolView->getPadTcpManager();
    connect(pad, &PadTcpManager::readPPtMessageOut, centerView, &CenterView::signalReadPPtCourseMessage);
    connect(centerView, &CenterView::signalSendPPtMessageOut, pad, &PadTcpManager::sendPPtMessageIn);
    pad->startTcpServer();
    ui.toolLayout->addWidget(toolView);
}

void TeacherClassView::tipInitial()
{
    LOG_ENTRY(Debug);
    // The tip floats over the board, hidden until slotShowTip raises and shows it; resizeEvent
    // re-centres it.
    tipWidget = new TipWidget(this);
    tipWidget->setObjectName(QStringLiteral("boardTipWidget"));
    tipWidget->hide();
}

// Runs once the board sits in its frame. The exit question is built only once, on that frame, with
// the meeting wording when g_classType is 5 or 6.
void TeacherClassView::initialLater()
{
    LOG_ENTRY(Debug);
    if (mediaView)
        mediaView->initialLater();
    centerView->initialLater();
    // qobject_cast gives null when there is no parent or the parent is not a TitleView; titleView
    // and exitConfirmation then stay null.
    auto *frame = qobject_cast<TitleView *>(parentWidget());
    if (!frame) {
        qWarning() << "SchoolClassView::initialLater titleView is null!";
    } else {
        titleView = frame;
        // Inside its frame the close button asks first; "确定" closes the frame, which runs the
        // board's close event.
        if (!exitConfirmation)
            exitConfirmation = new ExitConfirmation(frame,
                                                    (g_classType == 5 || g_classType == 6)
                                                        ? QStringLiteral("确定退出会议吗?")
                                                        : QStringLiteral("确定退出课堂吗?"));
    }
    // Shown once and hidden at once, the device check's frame takes its size for later.
    if (deviceTitle) {
        deviceTitle->show();
        deviceTitle->hide();
    }
}

// On reconnection the board asks for the user list again and resets the center and menu before
// input is enabled, so no course page or menu state from before the drop remains.
void TeacherClassView::clientOnline()
{
    LOG_ENTRY(Info);
    // With no socket manager no request is sent, but the reset still runs.
    if (g_socketClientManager)
        g_socketClientManager->sendUserRequest();
    centerView->resetToDefaultView();
    centerView->clearCourseState();
    menuView->resetMenuState();
    setEnabled(true);
}

// Counterpart of clientOnline: it clears every user's state, stops all streams, empties the user
// list, keeps the course usable locally, pauses video course playback and then disables the board.
void TeacherClassView::clientOffline()
{
    LOG_ENTRY(Info);
    g_userInfoHash.clearUserStates();
    if (mediaView) {
        mediaView->stopPushStreamLect();
        mediaView->stopAllPullStream();
    }
    userInfoView->slotResetUserInfoView();
    centerView->setCourseEnable(true);
    centerView->pauseVideoCourse();
    setEnabled(false);
}

void TeacherClassView::endMediaWithoutEventLoop()
{
    LOG_ENTRY(Info);
    // As the close: the own push stops only while the class server can still hear of it.
    if (!g_socketClientManager || !g_socketClientManager->isConnected())
        return;
    // Only a MediaView3 has endWithoutEventLoop; a null mediaView or any other panel type is
    // skipped.
    if (auto *panel = dynamic_cast<MediaView3 *>(mediaView))
        panel->endWithoutEventLoop();
}

void TeacherClassView::sendLateState(QString uid)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    // mediaView may itself be null here when no meeting panel was built.
    BoardLateState::send(uid, {centerView, menuView, nullptr, toolView, mediaView, chatView, nullptr});
}

void TeacherClassView::slotShowTip(QString text, uint seconds)
{
    // raise puts the tip above siblings created after it, such as the panels added to the board
    // later.
    tipWidget->raise();
    tipWidget->showTip(text, seconds);
}

void TeacherClassView::slotShowTip(QString text)
{
    // Shows the tip for 5 seconds through the two-argument overload.
    slotShowTip(text, 5);
}

void TeacherClassView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    // The own push stops only while the class server can still hear of it; the course page
    // is kept in any case.
    if (mediaView && g_socketClientManager && g_socketClientManager->isConnected())
        mediaView->stopPushStreamLect();
    // The page state is saved before signalCloseOut is emitted, so receivers of the signal find it
    // already saved.
    centerView->saveCurrentPageState();
    emit signalCloseOut();
    QWidget::closeEvent(event);
}

void TeacherClassView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QScreen *at = screen() ? screen() : QGuiApplication::primaryScreen();
    // The right column's width comes from the whole screen's width, not the board's, with 1000 as
    // the second argument to rightColumnWidth; the board's width is used only when no screen is
    // found.
    ui.rightWidget->setFixedWidth(BoardGeometry::rightColumnWidth(at ? at->geometry().width() : width(), 1000));
    // The tip is re-centred for the new width on every resize.
    BoardGeometry::centreTip(tipWidget, width());
}
