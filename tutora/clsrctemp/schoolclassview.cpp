/*
 * Builds the classroom board: a left menu column, a centre course area and a right column that
 * stacks the media panel, a user-list and chat tab pair and the tool bar. Each view is wired to
 * the others and to the global user, HTTP and socket managers. Construction has two stages. The
 * constructor lays out the form and runs the build steps in a fixed order, each using widgets made
 * by earlier ones. initialLater runs once the board sits inside its TitleView frame, which it then
 * uses for the record bar and the exit question. Several small parentless windows are deleted by
 * the destructor.
 */
#include "clsrctemp/schoolclassview.h"

#include "chat/chatview.h"
#include "course/centerview.h"
#include "maintool/padtcpmanager.h"
#include "maintool/toolview.h"
#include "mainmenu/menuview.h"
#include "media/mediapanelchoice.h"
#include "media/mediaview.h"
#include "media/mediaviewwebrtc.h"
#include "media/mediaviewinterface.h"
#include "profession/boardgeometry.h"
#include "record/recordui.h"
#include "socketclientmanager.h"
#include "userinfo/userinfohanduplistview.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/logentry.h"
#include "viewui/exitconfirmation.h"
#include "viewui/logoutview.h"
#include "viewui/tiplabel.h"
#include "viewui/tipwidget.h"
#include "window/titleview.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// By the TitleView flag word, 0x46 is 0x40 | 0x4 | 0x2: fixed size with no minimise and no
// maximise button, while the close button stays.
constexpr unsigned int kSmallWindowFlags = 0x46;
// 0x47 adds 0x1 to those, so the notice frame has no close button and closes only through its
// view's signalLogout.
constexpr unsigned int kNoticeFlags = 0x47;
// Fixed size of the student-left notice view.
const QSize kQuestionSize(220, 120);
// Fixed size of the hand-up list inside its frame.
const QSize kHandUpSize(260, 300);
// The build steps pause briefly between each other, as the board always has.
constexpr unsigned long kStepPauseMs = 3;

} // namespace

// Lays out the right column; the two tabs get empty titles here, and resizeEvent fills them in.
void SchoolClassView::Form::setupUi(QWidget *board)
{
    board->setObjectName(QStringLiteral("SchoolClassView"));
    board->resize(667, 401);
    board->setWindowTitle(QStringLiteral("SchoolClassView"));
    // rightWidget and rightLayout are read below, so they must already be set when this call
    // returns.
    setupColumns(board, true);
    mediaLayout = new QVBoxLayout();
    mediaLayout->setObjectName(QStringLiteral("mediaLayout"));
    mediaLayout->setSpacing(0);
    rightMidLayout = new QGridLayout();
    rightMidLayout->setObjectName(QStringLiteral("rightMidLayout"));
    rightMidLayout->setSpacing(0);
    // One pixel of right margin on the tab area only.
    rightMidLayout->setContentsMargins(0, 0, 1, 0);
    userChatWidget = new QTabWidget(rightWidget);
    userChatWidget->setObjectName(QStringLiteral("userChatWidget"));
    userChatWidget->setEnabled(true);
    userChatWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    userChatWidget->setTabShape(QTabWidget::Triangular);
    userChatWidget->setUsesScrollButtons(false);
    userChatWidget->setDocumentMode(true);
    userChatWidget->setMovable(false);
    userWidget = new QWidget();
    userWidget->setObjectName(QStringLiteral("userWidget"));
    userLayout = new QVBoxLayout(userWidget);
    userLayout->setObjectName(QStringLiteral("userLayout"));
    userLayout->setSpacing(0);
    userLayout->setContentsMargins(0, 0, 0, 0);
    // Tab 0 is the user list; chatInitial and resizeEvent rely on tab 1 being the chat.
    userChatWidget->addTab(userWidget, QString());
    chatWidget = new QWidget();
    chatWidget->setObjectName(QStringLiteral("chatWidget"));
    chatLayout = new QVBoxLayout(chatWidget);
    chatLayout->setObjectName(QStringLiteral("chatLayout"));
    chatLayout->setSpacing(0);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    userChatWidget->addTab(chatWidget, QString());
    userChatWidget->setCurrentIndex(0);
    rightMidLayout->addWidget(userChatWidget, 0, 0);
    toolLayout = new QVBoxLayout();
    toolLayout->setObjectName(QStringLiteral("toolLayout"));
    toolLayout->setSpacing(0);
    toolLayout->setContentsMargins(0, 0, 0, 20);
    // Stretch 6 against 14 gives the media area 6/20 and the tabs 14/20 of any spare height;
    // toolLayout, with no stretch, keeps its natural height plus its 20-pixel bottom margin.
    rightLayout->addLayout(mediaLayout, 6);
    rightLayout->addLayout(rightMidLayout, 14);
    rightLayout->addLayout(toolLayout);
}

SchoolClassView::SchoolClassView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    // The form must exist before any step, since each step adds its view into one of the form's
    // layouts.
    ui.setupUi(this);
    QThread::msleep(kStepPauseMs);
    // Later steps use what earlier ones made: the order is binding.
    const auto steps = {&SchoolClassView::frameInitial,    &SchoolClassView::menuInitial,
                        &SchoolClassView::userInitial,     &SchoolClassView::chatInitial,
                        &SchoolClassView::centerInitial,   &SchoolClassView::logoutInitial,
                        &SchoolClassView::recordInitial,   &SchoolClassView::mediaInitial,
                        &SchoolClassView::toolInitial,     &SchoolClassView::deviceInitial,
                        &SchoolClassView::answerInitial,   &SchoolClassView::callRollInitial,
                        &SchoolClassView::tipInitial,      &SchoolClassView::praiseInitial,
                        &SchoolClassView::integralInitial, &SchoolClassView::handUpInitial};
    // Each step runs through a pointer to member. Moving one, for example chatInitial ahead of
    // userInitial, would leave chatView's connections to userInfoView without a receiver.
    for (auto step : steps) {
        (this->*step)();
        QThread::msleep(kStepPauseMs);
    }
    // The HTTP and socket managers are pointers that may be null, so each connection to them is
    // guarded; g_userInfoManager is an object and is always connected.
    if (g_httpClientManager)
        connect(g_httpClientManager, &HttpClientManager::signalReviewUserList, this,
                &SchoolClassView::slotSaveUserList);
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalForceClassEnd, this,
                &SchoolClassView::slotForceClassEnd);
}

SchoolClassView::~SchoolClassView()
{
    LOG_ENTRY(Debug);
    // Windows without a parent go with the board; the frame is the application's.
    delete exitConfirmation;
    delete noticeView;
    delete noticeTitle;
    delete handUpListView;
    delete handUpTitle;
    // A record bar that has gained a parent widget is left to that parent; only a parentless one
    // is deleted here, so it is never deleted twice.
    if (recordUI && recordUI->parentWidget() == nullptr)
        delete recordUI;
    // A media panel that is a QWidget sits in mediaLayout and goes with the board as a child
    // widget; any other kind is logged and deleted here.
    if (mediaView && !dynamic_cast<QWidget *>(mediaView)) {
        qWarning() << "mediaView:" << mediaView;
        delete mediaView;
    }
}

// Returns the record bar made by recordInitial as a raw pointer; the board still deletes it in its
// destructor while it has no parent.
RecordUI *SchoolClassView::recordBar() const
{
    return recordUI.data();
}

// ---- build steps --------------------------------------------------------------------------

void SchoolClassView::frameInitial()
{
    LOG_ENTRY(Debug);
    // Falls back to the primary screen while the board is not yet on one; with no screen at all,
    // the size is left unchanged.
    QScreen *at = screen() ? screen() : QGuiApplication::primaryScreen();
    if (at)
        resize(BoardGeometry::startSize(at->availableGeometry(), minimumSize()));
}

void SchoolClassView::menuInitial()
{
    LOG_ENTRY(Debug);
    // menuView is made first among the views because userInitial and centerInitial connect to its
    // signals.
    menuView = new MenuView(this);
    ui.leftLayout->addWidget(menuView);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOnline, menuView, &MenuView::slotLectOnline);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOffline, menuView, &MenuView::slotLectOffline);
    // The board relays the hand-control lock and the hand-up count to the menu, and the menu's
    // hand-control button back to the board.
    connect(this, &SchoolClassView::signalHandControlLock, menuView, &MenuView::slotHandControlLock);
    connect(menuView, &MenuView::signalHandControlButtonClicked, this,
            &SchoolClassView::slotHandControlButtonClicked);
    connect(this, &SchoolClassView::signalShowHandUpNum, menuView, &MenuView::slotHandUpNum);
}

void SchoolClassView::userInitial()
{
    LOG_ENTRY(Debug);
    userInfoView = new UserInfoView(this);
    ui.userLayout->addWidget(userInfoView);
    UserInfoManager *presence = &g_userInfoManager;
    connect(presence, &UserInfoManager::signalUserInfoList, userInfoView, &UserInfoView::slotAddUserInfoList);
    connect(presence, &UserInfoManager::signalTeacherInfoList, userInfoView,
            &UserInfoView::slotAddTeacherInfoList);
    connect(presence, &UserInfoManager::signalUserInfoLate, userInfoView, &UserInfoView::slotAddUserInfo);
    connect(presence, &UserInfoManager::signalUserInfoOffline, userInfoView, &UserInfoView::slotRemoveUserInfo);
    // Relative users going online and offline both end in the same update slot, which must handle
    // either case.
    connect(presence, &UserInfoManager::signalRelativeInfoOnline, userInfoView,
            &UserInfoView::slotRelativeInfoUpdate);
    connect(presence, &UserInfoManager::signalRelativeInfoOffline, userInfoView,
            &UserInfoView::slotRelativeInfoUpdate);
    connect(menuView, &MenuView::signalHandDisable, userInfoView, &UserInfoView::slotResetHandUpButton);
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalPersonalQuit, userInfoView,
                &UserInfoView::slotPersonalQuit);
    // When a question starts, the user list is asked for its online sum, which comes back through
    // singalsetOnlineSum on the board.
    connect(this, &SchoolClassView::signalStartQustion, userInfoView, &UserInfoView::getOnlineSum);
    connect(userInfoView, &UserInfoView::signalOnlineSum, this, &SchoolClassView::singalsetOnlineSum);
    // The user list's logout is forwarded signal to signal, so listeners of the board hear it
    // without knowing userInfoView.
    connect(userInfoView, &UserInfoView::signalUserLogout, this, &SchoolClassView::signalUserLogout);
    connect(presence, &UserInfoManager::signalUserInfoOfflineHandUp, this,
            &SchoolClassView::slotUserInfoHandUpChange);
    // qOverload picks the two-argument slotShowTip, since the name has two overloads.
    connect(userInfoView, &UserInfoView::showMessageTip, this,
            qOverload<QString, uint>(&SchoolClassView::slotShowTip));
}

void SchoolClassView::chatInitial()
{
    LOG_ENTRY(Debug);
    chatView = new ChatView(this);
    ui.chatLayout->addWidget(chatView);
    ui.chatWidget->setStyleSheet(QStringLiteral("background-color: white;"));
    // The chat tip label is made without a parent and placed as the right-side button of tab 1,
    // the chat tab.
    chatTip = new TipLabel(nullptr);
    chatTip->setObjectName(QStringLiteral("chatTipLabel"));
    ui.userChatWidget->tabBar()->setTabButton(1, QTabBar::RightSide, chatTip);
    connect(&g_userInfoManager, &UserInfoManager::signalLectIdOffline, chatView, &ChatView::resetChatTextEdit);
    connect(ui.userChatWidget, &QTabWidget::currentChanged, chatView, &ChatView::onUserWidgetChange);
    connect(chatView, &ChatView::signalUserChatTip, this, &SchoolClassView::slotUserChatTip);
    connect(chatView, &ChatView::showMessageTip, this, qOverload<QString, uint>(&SchoolClassView::slotShowTip));
    // Switching to the chat tab and back emits currentChanged twice, so onUserWidgetChange runs
    // with its connection in place; the user list stays the shown tab.
    ui.userChatWidget->setCurrentIndex(1);
    ui.userChatWidget->setCurrentIndex(0);
    // These links need userInfoView, which is why userInitial runs before this step.
    connect(chatView, &ChatView::sendNoTalkPersonalMessage, userInfoView, &UserInfoView::sendNoTalkPersonalMessage);
    connect(chatView, &ChatView::sendNoTalkAllClassMessage, userInfoView, &UserInfoView::sendNoTalkAllClassMessage);
    connect(userInfoView, &UserInfoView::signalBoolLuck, chatView, &ChatView::slotBoolLuck);
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalClassQuit, chatView, &ChatView::slotClassQuit);
        connect(g_socketClientManager, &SocketClientManager::signalClassClearScreen, chatView,
                &ChatView::slotClassClearScreen);
    }
}

void SchoolClassView::centerInitial()
{
    LOG_ENTRY(Debug);
    centerView = new CenterView(this);
    ui.centerLayout->addWidget(centerView);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOnline, centerView, &CenterView::slotLectOnline);
    connect(&g_userInfoManager, &UserInfoManager::signalLectInfoOffline, centerView, &CenterView::slotLectOffline);
    // The menu turns pages of the centre view, and the centre view changes the menu's UI type in
    // return.
    connect(menuView, &MenuView::signalCenterPageChange, centerView, &CenterView::slotPageChange);
    connect(centerView, &CenterView::signalChangeUIType, menuView, &MenuView::slotChangeUIType);
    connect(centerView, &CenterView::signalSendStatusLate, this, &SchoolClassView::sendLateState);
    // signalSendClassFile is emitted on every showEvent, so the course file request repeats each
    // time the board is shown.
    connect(this, &SchoolClassView::signalSendClassFile, centerView, &CenterView::slotGetClassFile);
}

void SchoolClassView::logoutInitial()
{
    LOG_ENTRY(Debug);
    // The exit question needs the board's frame and is made by initialLater; the notice that a
    // followed student left is made here.
    noticeView = new LogoutView(1, nullptr);
    noticeView->setObjectName(QStringLiteral("studentLeftNotice"));
    noticeView->setText(QStringLiteral("学生已退出无法继续旁听"));
    noticeView->setFixedSize(kQuestionSize);
    noticeTitle = new TitleView(noticeView, QStringLiteral("晨帆学苑"), kNoticeFlags, nullptr);
    // Confirming the notice closes its frame; frameLater adds a second connection from the same
    // signal to the board.
    connect(noticeView, &LogoutView::signalLogout, noticeTitle, &QWidget::close);
}

void SchoolClassView::recordInitial()
{
    LOG_ENTRY(Debug);
    // Parentless until frameLater hands it to the board's frame.
    recordUI = new RecordUI(nullptr);
    connect(recordUI, &RecordUI::signalRecordState, this, &SchoolClassView::slotRecordStateChange);
    connect(recordUI, &RecordUI::signalRecordEnd, this, &SchoolClassView::slotRecordEnd);
    connect(recordUI, &RecordUI::signalShowUpload, this, &SchoolClassView::signalShowUpload);
}

void SchoolClassView::mediaInitial()
{
    LOG_ENTRY(Debug);
    // No panel is made for any other choice; initialLater, resizeEvent and the destructor each
    // check mediaView before using it.
    switch (MediaPanelChoice::choose(MediaPanelChoice::SchoolClassBoard, g_classType)) {
    case MediaPanelChoice::WebRtcPanel:
        webrtcPanelInitial();
        break;
    case MediaPanelChoice::ClassPanel:
        classPanelInitial();
        break;
    default:
        break;
    }
}

void SchoolClassView::webrtcPanelInitial()
{
    auto *panel = new MediaViewWebrtc(300, this);
    UserInfoManager *presence = &g_userInfoManager;
    connect(panel, &MediaViewWebrtc::sendUserListCamState, userInfoView, &UserInfoView::slotCameraButtonChanged);
    connect(panel, &MediaViewWebrtc::sendResetAllCamState, userInfoView, &UserInfoView::slotResetCameraButton);
    connect(panel, &MediaViewWebrtc::sendMessageBoxTipOut, this, qOverload<QString, uint>(&SchoolClassView::slotShowTip));
    connect(userInfoView, &UserInfoView::signalSendAVRequest, panel, &MediaViewWebrtc::onStartPullStream);
    connect(userInfoView, &UserInfoView::signalSendAVClose, panel, &MediaViewWebrtc::signalUserAVClose);
    connect(presence, &UserInfoManager::signalUserIdOffline, panel, &MediaViewWebrtc::userOffline);
    connect(presence, &UserInfoManager::signalUserIdOnline, panel, &MediaViewWebrtc::userOnline);
    connect(presence, &UserInfoManager::signalRelativeInfoOnline, panel, &MediaViewWebrtc::slotRelativeInfoOnline);
    connect(presence, &UserInfoManager::signalRelativeInfoOffline, panel, &MediaViewWebrtc::slotRelativeInfoOffline);
    connect(this, &SchoolClassView::signalMouseClicked, panel, &MediaViewWebrtc::slotHideWidget);
    // Record wiring happens only with g_autoRecord set and needs the bar from recordInitial, which
    // runs earlier. A record request both updates the board's state and drives the bar.
    if (g_autoRecord) {
        RecordUI *bar = recordUI.data();
        connect(panel, &MediaViewWebrtc::signalRecordRequest, this, &SchoolClassView::slotRecordStateChange);
        connect(panel, &MediaViewWebrtc::signalRecordRequest, bar, &RecordUI::signalRecordStartOrEndIn);
        connect(panel, &MediaViewWebrtc::signalShareRtmp, bar, &RecordUI::signalRecordShareRtmp);
        connect(bar, &RecordUI::signRecordFinishedOut, panel, &MediaViewWebrtc::onSlotRecordEnd);
        connect(bar, &RecordUI::signalRecordSuccess, panel, &MediaViewWebrtc::slotRecordSuccess);
        connect(panel, &MediaViewWebrtc::signalClassBeginOrEnd, this, &SchoolClassView::slotClassBeginOrEnd);
    }
    panel->initialLater();
    ui.mediaLayout->addWidget(panel);
    // mediaView keeps the panel through its interface; resizeEvent casts it back to QWidget to set
    // its height.
    mediaView = panel;
}

void SchoolClassView::classPanelInitial()
{
    auto *panel = new MediaView(300, this);
    connect(&g_userInfoManager, &UserInfoManager::signalUserIdOffline, panel, &MediaView::stopPullStream);
    connect(userInfoView, &UserInfoView::signalSendAVRequest, panel, &MediaView::startPullStreamIn);
    connect(panel, &MediaView::messageBoxTipOut, this, qOverload<QString, uint>(&SchoolClassView::slotShowTip));
    connect(panel, &MediaView::onCameraBtnChangedOut, userInfoView, &UserInfoView::slotCameraButtonChanged);
    if (g_autoRecord) {
        // This panel reports class start through signalIsClassStart into the same record-state
        // slot the WebRTC panel's record request uses.
        connect(panel, &MediaView::signalIsClassStart, this, &SchoolClassView::slotRecordStateChange);
        connect(recordUI.data(), &RecordUI::signRecordFinishedOut, panel, &MediaView::stopPushStreamLect);
        connect(panel, &MediaView::signalClassBeginOrEnd, this, &SchoolClassView::slotClassBeginOrEnd);
    }
    ui.mediaLayout->addWidget(panel);
    mediaView = panel;
}

void SchoolClassView::toolInitial()
{
    LOG_ENTRY(Debug);
    toolView = new ToolView(this);
    ui.toolLayout->addWidget(toolView);
    // The pad TCP manager belongs to the tool view and carries PPT messages both ways between the
    // pad connection and centerView.
    PadTcpManager *pad = toolView->getPadTcpManager();
    connect(pad, &PadTcpManager::readPPtMessageOut, centerView, &CenterView::signalReadPPtCourseMessage);
    connect(centerView, &CenterView::signalSendPPtMessageOut, pad, &PadTcpManager::sendPPtMessageIn);
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalClassLockScreen, toolView,
                &ToolView::slotClassLockScreen);
    connect(toolView, &ToolView::showMessageTip, this, qOverload<QString, uint>(&SchoolClassView::slotShowTip));
    // The server starts only after its signals are connected, so messages read at once already
    // have a receiver.
    pad->startTcpServer();
}

void SchoolClassView::tipInitial()
{
    LOG_ENTRY(Debug);
    tipWidget = new TipWidget(this);
    tipWidget->setObjectName(QStringLiteral("boardTipWidget"));
    // Stays hidden until slotShowTip; resizeEvent keeps it centred on the board's width.
    tipWidget->hide();
}

void SchoolClassView::handUpInitial()
{
    handUpListView = new UserInfoHandUpListView(nullptr);
    handUpListView->setFixedSize(kHandUpSize);
    // The frame keeps a close button under 0x46; its signalClose reaches slotHandUpListClosed
    // below.
    handUpTitle = new TitleView(handUpListView, QStringLiteral("举手"), kSmallWindowFlags, nullptr);
    // Hand-up changes from the socket and offline hand-ups from the user manager both go to
    // slotUserInfoHandUpChange.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalHandUp, this,
                &SchoolClassView::slotUserInfoHandUpChange);
    connect(this, &SchoolClassView::signalShowHandUpListView, handUpListView,
            &UserInfoHandUpListView::showUserInfoHandUpView);
    // One signal both fills the list and shows its frame; the lambda's context is the frame, so
    // the connection ends when the frame is gone.
    connect(this, &SchoolClassView::signalShowHandUpListView, handUpTitle, [this] { handUpTitle->show(); });
    connect(handUpListView, &UserInfoHandUpListView::signalCameraButtonClicked, userInfoView,
            &UserInfoView::slotCameraButtonClicked);
    connect(userInfoView, &UserInfoView::signalCameraButtonChanged, handUpListView,
            &UserInfoHandUpListView::updateCameraState);
    connect(handUpTitle, &TitleView::signalClose, this, &SchoolClassView::slotHandUpListClosed);
}

// ---- second stage and events --------------------------------------------------------------

void SchoolClassView::initialLater()
{
    // Second stage. It must run after the board has been placed in its TitleView, since frameLater
    // looks for that frame as the parent widget; centerView from centerInitial is assumed present.
    LOG_ENTRY(Debug);
    if (mediaView)
        mediaView->initialLater();
    centerView->initialLater();
    frameLater();
    // Shown once and hidden at once, the device check's frame takes its size for later.
    if (deviceTitle) {
        deviceTitle->show();
        deviceTitle->hide();
    }
}

void SchoolClassView::frameLater()
{
    // Without a TitleView parent, the board gets no exit question, no record bar in a title bar
    // and no notice wiring.
    auto *frame = qobject_cast<TitleView *>(parentWidget());
    if (!frame) {
        qWarning() << "titleView is null!";
        return;
    }
    titleView = frame;
    titleView->addCustomWidget(recordUI);
    connect(this, &SchoolClassView::signalClose, titleView, &QWidget::close);
    // The question is made only once, so a repeated frameLater does not make a second one.
    if (!exitConfirmation) {
        // Class types 5 and 6 get the first question; every other type gets the second.
        const QString text = (g_classType == 5 || g_classType == 6) ? QStringLiteral("确定退出会议吗?")
                                                                     : QStringLiteral("确定退出课堂吗?");
        exitConfirmation = new ExitConfirmation(titleView, text, nullptr, ExitConfirmation::AskOnly);
        // Confirming the exit question runs slotLogoutClose.
        connect(exitConfirmation->question(), &LogoutView::signalLogout, this, &SchoolClassView::slotLogoutClose);
    }
    // UniqueConnection keeps a repeated frameLater from doubling this connection to the board.
    connect(noticeView, &LogoutView::signalLogout, this, &SchoolClassView::slotNoticeConfirmed,
            Qt::UniqueConnection);
    // When the user list reports the related user offline, the notice frame is shown.
    connect(userInfoView, &UserInfoView::signalRelativeUserOffline, noticeTitle, [this] { noticeTitle->show(); },
            Qt::UniqueConnection);
}

void SchoolClassView::mousePressEvent(QMouseEvent *event)
{
    // Any press on the board's own area emits signalMouseClicked, which the WebRTC panel uses to
    // hide its widget.
    Q_UNUSED(event)
    emit signalMouseClicked();
}

void SchoolClassView::showEvent(QShowEvent *event)
{
    // Emitted before QWidget's handling, on every show and not only the first.
    emit signalSendClassFile();
    QWidget::showEvent(event);
}

void SchoolClassView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    // signalCloseOut goes out on every close event, before QWidget's default handling accepts it.
    emit signalCloseOut();
    QWidget::closeEvent(event);
}

void SchoolClassView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QScreen *at = screen() ? screen() : QGuiApplication::primaryScreen();
    // The right column's width follows the screen's full width, not the board's, with 1100 passed
    // alongside; with no screen, the board's own width is used.
    const int rightWidth = BoardGeometry::rightColumnWidth(at ? at->geometry().width() : width(), 1100);
    ui.rightWidget->setFixedWidth(rightWidth);
    // Only a QWidget panel gets a height, derived from the right column's width.
    if (auto *panel = dynamic_cast<QWidget *>(mediaView))
        panel->setFixedHeight(BoardGeometry::mediaPanelHeight(rightWidth));
    // Tab titles are set on each resize because setupUi leaves them empty.
    ui.userChatWidget->setTabText(0, QStringLiteral("用户列表"));
    ui.userChatWidget->setTabText(1, QStringLiteral("讨论交流"));
    // The tab bar style depends on the right width and g_scaleFactor, so it is rebuilt on every
    // resize.
    ui.userChatWidget->tabBar()->setStyleSheet(BoardGeometry::tabBarStyle(rightWidth, g_scaleFactor));
    BoardGeometry::centreTip(tipWidget, width());
}

void SchoolClassView::slotShowTip(QString text, uint seconds)
{
    // Raised first so the tip sits above the sibling views that share the board.
    tipWidget->raise();
    tipWidget->showTip(text, seconds);
}

void SchoolClassView::slotShowTip(QString text)
{
    // Without a duration, a tip lasts 5 seconds.
    slotShowTip(text, 5);
}
