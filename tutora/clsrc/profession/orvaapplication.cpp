/*
 * Runs the client's window flow from one object on the GUI thread. The constructor sets up the
 * database, the folders, the process-wide wiring, the parentless login, class-manager and
 * reconnect windows, and the media SDK; a failed step clears initialOk so that run refuses to
 * start. Results from the shared connect-server manager reach both the reconnect window and the
 * NormalLoginManager. Each slot checks windowState, reconnecting, exiting and endingLesson before
 * it acts, so a result that arrives in the wrong state is dropped. keepRunning decides whether
 * closing the class manager ends the event loop.
 */
#include "profession/orvaapplication.h"

#include "class/classmanagerview.h"
#include "class/videobackview.h"
#include "connectservermanager.h"
#include "dao/damageddatabase.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "dao/userfiledao.h"
#include "interface/processuniqueinterface.h"
#include "login/loginclient.h"
#include "platform/webrtcsdkinterface.h"
#include "profession/normalloginmanager.h"
#include "profession/teacherclassview.h"
#include "record/recordscreenmanager.h"
#include "record/recorduploadrow.h"
#include "clsrctemp/schoolclassview.h"
#include "socketclientmanager.h"
#include "userinfo/userinfomanager.h"
#include "utils/fileutil.h"
#include "utils/globalenum.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/networkengine.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "utils/threadfactory.h"
#include "viewui/reconnectview.h"
#include "window/titleview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <type_traits>

namespace {

const QString kBoardTitle = QStringLiteral("Tutora.exe");
// kReconnectFlags has the same value as BoardToolWindows::kToolFrameFlags.
constexpr unsigned int kBoardFlags = 0x300408;
constexpr unsigned int kClassManagerFlags = 0x408;
constexpr unsigned int kReconnectFlags = 0x46;

} // namespace

ORVAApplication::ORVAApplication(QObject *parent) : QObject(parent)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    settings = &SettingConfig::getSetting();
    initialOk = true;
    running = false;
    keepRunning = false;
    reconnecting = false;
    windowState = NothingShown;
    mainView = nullptr;
    mainTitle = nullptr;

    // Later steps still run after a failed one, so every window exists even when run will refuse.
    // loginInitial and selectInitial must come before reconnectInitial, which wires signals of the
    // login window and the class manager.
    if (!dbInitial()) {
        qCritical() << "the DBManager initial fail! ";
        initialOk = false;
    } else {
        // No recording runs yet: an empty one was left by a run that was killed.
        RecordUploadRow::dropEmptyRecordings();
    }
    if (!fileInitial())
        initialOk = false;
    globalInitial();
    loginInitial();
    selectInitial();
    reconnectInitial();
    mediaInitial();
}

ORVAApplication::~ORVAApplication()
{
    LOG_ENTRY(Info);
    // Runs after the event loop has ended, when a deferred deletion would never come: every
    // window goes now, boards first, each frame after what it frames.
    exiting = true;
    releaseBoardNow();
    delete reconnectView;
    reconnectView = nullptr;
    delete reconnectTitle;
    reconnectTitle = nullptr;
    delete classManagerView;
    classManagerView = nullptr;
    delete classManagerTitle;
    classManagerTitle = nullptr;
    delete loginClient;
    loginClient = nullptr;
    delete loginManager;
    loginManager = nullptr;
    if (g_httpClientManager) {
        g_httpClientManager->deleteLater();
        g_httpClientManager = nullptr;
    }
    WebrtcSdkInterface::onRtcRelease();
}

void ORVAApplication::releaseBoardNow()
{
    // A board that is a QWidget is deleted through its QWidget pointer, any other through the
    // interface pointer; releaseBoard and slotMainCloseIn split it the same way.
    if (auto *widget = dynamic_cast<QWidget *>(mainView))
        delete widget;
    else
        delete mainView;
    mainView = nullptr;
    delete mainTitle;
    mainTitle = nullptr;
}

bool ORVAApplication::dbInitial()
{
    LOG_ENTRY(Debug);
    // Any failing step stops the chain with false. The data file is created only when it is still
    // missing after the recovery step, and because of && the transfer-file table is not set up
    // when the user-file one fails.
    if (!DBManager::dbFileInitial())
        return false;
    // A damaged cache file is moved aside rather than stopping the client at every start.
    if (!DamagedDatabase::recover(g_dbName))
        return false;
    if (!QFile::exists(g_dbName) && !DBManager::createDataFile(g_dbName))
        return false;
    return UserFileDao::initial() && TransferFileDao::initial();
}

bool ORVAApplication::fileInitial()
{
    LOG_ENTRY(Debug);
    // The folders go under the process's current directory, not the executable's.
    const QString current = QDir::currentPath();
    if (FileUtil::dirMakePath(current + QStringLiteral("/fileRecv")))
        return true;
    if (FileUtil::dirMakePath(current + QStringLiteral("/media")))
        return true;
    qWarning() << "the working folders cannot be made! path:" << current;
    return false;
}

void ORVAApplication::globalInitial()
{
    LOG_ENTRY(Debug);
    // Each part tolerates a second run: the connections are unique, the network thread is made
    // only while the engine has no manager, and the HTTP client manager only while none exists.
    if (g_socketClientManager) {
        // Process-wide objects on both ends: wired once, however often this runs.
        connect(g_socketClientManager, &SocketClientManager::signalUserInfoProtocol,
                &g_userInfoManager, &UserInfoManager::slotProtocolAnalysis,
                Qt::UniqueConnection);
        connect(g_socketClientManager, &SocketClientManager::signalConnectResult,
                &g_connectServerManager, &ConnectServerManager::slotLoginResultIn,
                Qt::UniqueConnection);
        connect(g_socketClientManager, &SocketClientManager::signalEnterClass,
                &g_connectServerManager, &ConnectServerManager::slotJoinResultIn,
                Qt::UniqueConnection);
        connect(g_socketClientManager, &SocketClientManager::signalQuitClass,
                &g_connectServerManager, &ConnectServerManager::slotQuitResultIn,
                Qt::UniqueConnection);
        connect(g_socketClientManager, &SocketClientManager::signalConnectError,
                &g_connectServerManager, &ConnectServerManager::slotSocketConnectErrorIn,
                Qt::UniqueConnection);
    } else {
        // Without the socket manager no class-server result reaches the flow, so run is refused.
        qCritical() << "the socket client manager is missing!";
        initialOk = false;
    }
    // Every HTTP request runs on this one thread, on the engine's network access manager.
    if (!g_networkEngine.getManager()) {
        ThreadFactory &factory = ThreadFactory::getInstance();
        QThread *thread = factory.getThread(factory.bindThread());
        thread->setObjectName(QStringLiteral("Network Engine"));
        g_networkEngine.moveThread(thread);
    }
    GlobalFunc::applyDomainHost();
    if (!g_httpClientManager)
        g_httpClientManager = new HttpClientManager(nullptr);
    // showBoard sets this flag; logout and slotMainCloseIn clear it.
    g_boardShown = false;
}

void ORVAApplication::loginInitial()
{
    LOG_ENTRY(Debug);
    // Parentless, like every window made here; the destructor deletes each one.
    loginClient = new LoginClient(nullptr);
    connect(loginClient, &LoginClient::signalCloseOut, this, &ORVAApplication::slotLoginCloseIn);
}

void ORVAApplication::selectInitial()
{
    LOG_ENTRY(Debug);
    classManagerView = new ClassManagerView(nullptr);
    // The view sits in the frame made from it; the destructor deletes the view before the frame.
    classManagerTitle = new TitleView(classManagerView, QStringLiteral("我的课程"),
                                      kClassManagerFlags, nullptr);
    connect(classManagerView, &ClassManagerView::signalCloseEventOut, this,
            &ORVAApplication::slotSelectClassCloseIn);
}

void ORVAApplication::reconnectInitial()
{
    LOG_ENTRY(Debug);
    reconnectView = new ReconnectView(nullptr);
    reconnectTitle = new TitleView(reconnectView, QStringLiteral("客户端重连"), kReconnectFlags,
                                   nullptr);
    connect(reconnectView, &ReconnectView::signalExitButtonClicked, reconnectTitle,
            &QWidget::close);
    connect(reconnectView, &ReconnectView::signalCloseEventOut, this,
            &ORVAApplication::slotReconnectCloseIn);
    connect(reconnectView, &ReconnectView::signalJoinSuccessOut, this,
            &ORVAApplication::slotJoinClassesSuccessIn);
    connect(reconnectView, &ReconnectView::signalLoginSuccessOut, this,
            &ORVAApplication::slotLoginSuccessIn);

    // The reconnect window gets the login and join results, but none of the quit results.
    ConnectServerManager *csm = &g_connectServerManager;
    connect(csm, &ConnectServerManager::signalLoginSuccessOut, reconnectView,
            &ReconnectView::slotLoginSuccessIn);
    connect(csm, &ConnectServerManager::signalLoginFailOut, reconnectView,
            &ReconnectView::slotLoginFailIn);
    connect(csm, &ConnectServerManager::signalLoginTimeoutOut, reconnectView,
            &ReconnectView::slotLoginTimeoutIn);
    connect(csm, &ConnectServerManager::signalJoinSuccessOut, reconnectView,
            &ReconnectView::slotJoinSuccessIn);
    connect(csm, &ConnectServerManager::signalJoinFailOut, reconnectView,
            &ReconnectView::slotJoinFailIn);
    connect(csm, &ConnectServerManager::signalJoinTimeoutOut, reconnectView,
            &ReconnectView::slotJoinTimeoutIn);

    // The login manager gets every result as well but acts only while it holds the flow lock. The
    // reconnect window's own success signals also reach slotLoginSuccessIn and
    // slotJoinClassesSuccessIn, which is why those slots branch on reconnecting.
    loginManager = new NormalLoginManager(nullptr);
    connect(loginManager, &NormalLoginManager::signalLoginSuccessOut, this,
            &ORVAApplication::slotLoginSuccessIn);
    connect(loginManager, &NormalLoginManager::signalLoginFailOut, this,
            &ORVAApplication::slotLoginFailIn);
    connect(loginManager, &NormalLoginManager::signalJoinSuccessOut, this,
            &ORVAApplication::slotJoinClassesSuccessIn);
    connect(loginManager, &NormalLoginManager::signalJoinFailOut, this,
            &ORVAApplication::slotJoinClassesFailIn);
    connect(loginManager, &NormalLoginManager::signalQuitFailOut, this,
            &ORVAApplication::slotQuitClassFailIn);

    connect(csm, &ConnectServerManager::signalLoginSuccessOut, loginManager,
            &NormalLoginManager::slotLoginSuccessIn);
    connect(csm, &ConnectServerManager::signalLoginFailOut, loginManager,
            &NormalLoginManager::slotLoginFailIn);
    connect(csm, &ConnectServerManager::signalLoginTimeoutOut, loginManager,
            &NormalLoginManager::slotLoginTimeoutIn);
    connect(csm, &ConnectServerManager::signalJoinSuccessOut, loginManager,
            &NormalLoginManager::slotJoinSuccessIn);
    connect(csm, &ConnectServerManager::signalJoinFailOut, loginManager,
            &NormalLoginManager::slotJoinFailIn);
    connect(csm, &ConnectServerManager::signalJoinTimeoutOut, loginManager,
            &NormalLoginManager::slotJoinTimeoutIn);
    connect(csm, &ConnectServerManager::signalQuitSuccessOut, loginManager,
            &NormalLoginManager::slotQuitSuccessIn);
    connect(csm, &ConnectServerManager::signalQuitTimeoutOut, loginManager,
            &NormalLoginManager::slotQuitTimeoutIn);
    connect(csm, &ConnectServerManager::signalQuitFailOut, loginManager,
            &NormalLoginManager::slotQuitFailIn);

    // Requests from the windows pass through the lock; when the lock is refused, the slot's false
    // return is dropped by the signal connection.
    connect(loginClient, &LoginClient::signalLoginStartOut, loginManager,
            &NormalLoginManager::slotLoginStartIn);
    connect(classManagerView, &ClassManagerView::signalRequestJoinClassesOut, loginManager,
            &NormalLoginManager::slotJoinClassesIn);
    // Only a dropped link (dropped true) starts the reconnect flow in slotSocketTimeoutIn.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalSocketTimeout, this,
                &ORVAApplication::slotSocketTimeoutIn);
}

void ORVAApplication::mediaInitial()
{
    LOG_ENTRY(Debug);
    // A missing library only logs; the lesson then runs without the SDK.
    WebrtcSdkInterface::onRtcInit();
}

bool ORVAApplication::run()
{
    // The mutex guards the running check. Nothing in this class clears running, so only the first
    // successful call shows the login window and every later call returns false.
    QMutexLocker locker(&runLock);
    qInfo() << "run";
    if (!initialOk || running)
        return false;
    running = true;
    windowState = LoginShown;
    loginClient->show();
    return true;
}

void ORVAApplication::slotLoginSuccessIn()
{
    LOG_ENTRY(Debug) << "windowState:" << windowState << "reconnecting:" << reconnecting;
    // Two sources lead here: the login manager after a normal login and the reconnect window after
    // its relogin, told apart by reconnecting.
    if (reconnecting) {
        if (windowState == ClassManagerShown) {
            // Cleared before the reconnect frame closes, so a close that reaches
            // slotReconnectCloseIn returns there at once instead of giving the reconnect up.
            reconnecting = false;
            // Back where the link was lost: closing the class manager ends the client again.
            keepRunning = false;
            classManagerView->reloadClassList();
            reconnectTitle->close();
        } else if (windowState == SchoolBoardShown || windowState == TeacherBoardShown) {
            // In a board the relogin is only half of the reconnect: the class is joined again, and
            // reconnecting stays set until slotJoinClassesSuccessIn.
            reconnectView->slotRequestJoinClassesIn();
        }
        return;
    }
    // Outside the login window a stray success is dropped.
    if (windowState != LoginShown)
        return;
    loginClient->slotLoginSuccessIn();
    if (!FileUtil::dirMakePath(QStringLiteral("./fileRecv/") + g_userId))
        qWarning() << "pathMakeRel error!";
    // Hidden, not closed: a close is the user's and ends the client.
    loginClient->hide();
    loginClient->updateVerifyCodeImage();
    // A fresh login after an abandoned reconnect: the class manager ends the client again.
    keepRunning = false;
    classManagerView->reloadClassList();
    classManagerTitle->setClassTitleVisible(false);
    classManagerTitle->show();
    windowState = ClassManagerShown;
}

void ORVAApplication::slotLoginFailIn(const QString &reason)
{
    LOG_ENTRY(Debug) << "reason:" << reason;
    // While reconnecting, the reconnect window handles its own failure; outside the login window
    // the answer is stale.
    if (reconnecting || windowState != LoginShown)
        return;
    // Closed by the user while the login ran: the answer brings it back.
    loginClient->show();
    loginClient->showLoginError(reason);
    loginClient->updateVerifyCodeImage();
}

void ORVAApplication::slotJoinClassesSuccessIn()
{
    LOG_ENTRY(Debug) << "windowState:" << windowState;
    // Board states are accepted too: a rejoin after a reconnect arrives while the kept board's
    // state is still set.
    if (windowState != ClassManagerShown && windowState != SchoolBoardShown
        && windowState != TeacherBoardShown)
        return;
    // reconnecting is cleared before the frame closes, for the same reason as in
    // slotLoginSuccessIn; the saved value decides whether there is a reconnect frame to close.
    const bool duringReconnect = reconnecting;
    reconnecting = false;
    slotShowMainBoardIn();
    if (duringReconnect)
        reconnectTitle->close();
}

void ORVAApplication::slotJoinClassesFailIn(const QString &reason)
{
    LOG_ENTRY(Debug) << "reason:" << reason;
    // Only a normal join from the class manager falls back; a reconnect's failure stays with the
    // reconnect window.
    if (reconnecting || windowState != ClassManagerShown)
        return;
    // Set before the class manager closes so that slotSelectClassCloseIn, if that close reaches
    // it, returns at once instead of logging out and ending the client.
    windowState = LoginShown;
    classManagerTitle->close();
    classManagerView->clearClassList();
    QMessageBox::information(loginClient, QStringLiteral("提示"), reason, QMessageBox::Ok);
    loginClient->show();
}

void ORVAApplication::slotQuitClassFailIn(const QString &reason)
{
    // A quit failure takes the same way back to the login window. It acts only in
    // ClassManagerShown, which slotMainCloseIn and the no-board path of slotShowMainBoardIn both
    // leave set when their quit goes out.
    slotJoinClassesFailIn(reason);
}

template <typename Board>
void ORVAApplication::showBoard(int state, bool school)
{
    // Entering or re-entering a board ends any reconnect's keepRunning, so a later close of the
    // class manager ends the client.
    keepRunning = false;
    // Null both when no board exists and when the kept board is of the other kind. With a frame
    // still present, the second case falls into the error branch, e.g. a SchoolClassView kept
    // while a meeting user asks for a TeacherClassView.
    Board *board = dynamic_cast<Board *>(mainView);
    if (!board && !mainTitle) {
        board = new Board(nullptr);
        mainTitle = new TitleView(board, kBoardTitle, kBoardFlags, nullptr);
        // Each new board's close leads to slotMainCloseIn.
        connect(board, &Board::signalCloseOut, this, &ORVAApplication::slotMainCloseIn);
        // The recording bar's upload request shows the class manager's recording-upload page.
        if constexpr (std::is_same<Board, SchoolClassView>::value)
            connect(board, &SchoolClassView::signalShowUpload, classManagerView->videobackView(),
                    &VideobackView::slotUploadButtonClicked);
        board->initialLater();
        board->clientOnline();
        // Set before the class manager closes so that slotSelectClassCloseIn returns at once
        // instead of logging out and ending the client.
        windowState = state;
        classManagerTitle->close();
        classManagerView->clearClassList();
        if (school)
            mainTitle->setClassTitleVisible(true);
        mainTitle->show();
        mainTitle->showMaximized();
        mainView = board;
    } else if (board && mainTitle) {
        // The board kept across a reconnect is only brought online and shown again, not rebuilt.
        board->clientOnline();
        windowState = state;
        mainTitle->show();
        if (school)
            mainTitle->setClassTitleVisible(true);
    } else {
        qCritical() << "widget not sync! mainView:" << mainView << "titleView:" << mainTitle;
    }
    // Both boards take the class's forwarded messages while they are shown.
    g_boardShown = true;
    qInfo() << "g_boardShown:" << g_boardShown << "windowState:" << windowState;
}

void ORVAApplication::slotShowMainBoardIn()
{
    LOG_ENTRY(Debug) << "userType:" << g_userType;
    // The user type alone picks the board: Teacher gets the school board with its class title, and
    // the two meeting types get the teacher board without one.
    switch (g_userType) {
    case GlobalEnum::Teacher:
        showBoard<SchoolClassView>(SchoolBoardShown, true);
        return;
    case GlobalEnum::MeetingLecturer:
    case GlobalEnum::MeetingMember:
        showBoard<TeacherClassView>(TeacherBoardShown, false);
        return;
    default:
        break;
    }
    // No board for this account in this class: say so and leave the class again, so the
    // server does not count the teacher as present.
    qWarning() << "no board for the user type! userType:" << g_userType
               << "classType:" << g_classType;
    // Only in the class manager, where the join was asked for; elsewhere the warning is all.
    if (windowState != ClassManagerShown)
        return;
    QMessageBox::information(classManagerTitle, QStringLiteral("提示"),
                             QStringLiteral("当前帐号不能进入该课堂"), QMessageBox::Ok);
    // The quit goes through the flow lock; its failure leads back to the login window through
    // slotQuitClassFailIn.
    loginManager->slotQuitStartIn();
    classManagerView->reloadClassList();
}

// Deferred deletion, for use while the event loop runs. The pointers are cleared at once, so later
// code sees no board even before the objects go.
void ORVAApplication::releaseBoard()
{
    if (mainView) {
        if (auto *widget = dynamic_cast<QWidget *>(mainView))
            widget->deleteLater();
        else
            delete mainView;
        mainView = nullptr;
    }
    if (mainTitle) {
        mainTitle->deleteLater();
        mainTitle = nullptr;
    }
}

void ORVAApplication::slotMainCloseIn()
{
    LOG_ENTRY(Debug) << "windowState:" << windowState << "reconnecting:" << reconnecting;
    // A board's close during a reconnect is left to the reconnect flow.
    if (reconnecting || (windowState != SchoolBoardShown && windowState != TeacherBoardShown))
        return;
    // With the link down no quit can go, so the board stays as it is. Only an end request
    // (endingLesson) goes on to the end, where logout sends nothing and the loop ends at once.
    if (!g_socketClientManager || !g_socketClientManager->isConnected()) {
        qInfo() << "socket disconnect! ";
        if (endingLesson)
            logoutAndEnd();
        return;
    }
    g_boardShown = false;
    loginManager->slotQuitStartIn();
    // Both pointers are taken and cleared before the frame closes, so nothing that runs during the
    // close finds the board to release again.
    MainViewInterface *board = mainView;
    TitleView *frame = mainTitle;
    mainView = nullptr;
    mainTitle = nullptr;
    if (frame)
        frame->close();
    if (board) {
        // Taken offline before its deferred deletion.
        board->clientOffline();
        if (auto *widget = dynamic_cast<QWidget *>(board))
            widget->deleteLater();
        else
            delete board;
    }
    if (frame)
        frame->deleteLater();
    // The state that a quit failure and the class manager's close expect, set before either can
    // arrive.
    windowState = ClassManagerShown;
    // An end request stops here instead of showing the class manager again.
    if (endingLesson) {
        logoutAndEnd();
        return;
    }
    classManagerView->reloadClassList();
    classManagerTitle->setClassTitleVisible(false);
    classManagerTitle->show();
}

void ORVAApplication::slotSelectClassCloseIn()
{
    LOG_ENTRY(Debug) << "windowState:" << windowState << "keepRunning:" << keepRunning;
    // Closes made outside the class-manager state, such as those the flow itself makes after
    // changing state, are ignored.
    if (windowState != ClassManagerShown)
        return;
    bool loggedOut = false;
    // The logout line is sent while the link is up, even when the client then keeps running.
    if (g_socketClientManager && g_socketClientManager->isConnected())
        loggedOut = g_socketClientManager->sendLogout();
    else
        qInfo() << "socket disconnect! ";
    // keepRunning is set while a reconnect runs. When giving the reconnect up closes the class
    // manager, the client goes on to the login window instead of ending.
    if (keepRunning)
        return;
    endAfterLogout(loggedOut);
}

void ORVAApplication::slotEndRequestedIn(int signalNumber)
{
    LOG_ENTRY(Info) << "signal:" << signalNumber << "windowState:" << windowState << "exiting:" << exiting;
    // A second request, or one that arrives while the client is already ending, changes nothing.
    if (exiting || endingLesson)
        return;
    // A running lesson ends as its board's close ends it: the push and the recording first, then
    // the quit line; the board's close then goes on to the logout (slotMainCloseIn).
    const bool lessonShown = windowState == SchoolBoardShown || windowState == TeacherBoardShown;
    if (lessonShown && !reconnecting && mainTitle && g_socketClientManager && g_socketClientManager->isConnected()) {
        // Set before the close so that slotSocketTimeoutIn ignores a link lost meanwhile and
        // slotMainCloseIn goes on to the end.
        endingLesson = true;
        // The school board has its own logout close; any other board is closed through its frame.
        if (auto *school = dynamic_cast<SchoolClassView *>(mainView))
            school->slotLogoutClose();
        else
            mainTitle->close();
        return;
    }
    // Otherwise as the class manager's close. A board still shown is released after the event
    // loop, which closes its recording whole.
    logoutAndEnd();
}

void ORVAApplication::endWithoutEventLoop()
{
    LOG_ENTRY(Info) << "windowState:" << windowState << "exiting:" << exiting << "endingLesson:" << endingLesson
                    << "reconnecting:" << reconnecting;
    // A lesson still shown ends as its board's close ends it: its media first, then the quit
    // line (slotMainCloseIn).
    const bool lessonShown = windowState == SchoolBoardShown || windowState == TeacherBoardShown;
    // The media end whatever the state of the link; the school board gets
    // RecordScreenManager::forceExitMs for its recording.
    if (auto *school = dynamic_cast<SchoolClassView *>(mainView))
        school->endMediaWithoutEventLoop(RecordScreenManager::forceExitMs);
    else if (auto *meeting = dynamic_cast<TeacherClassView *>(mainView))
        meeting->endMediaWithoutEventLoop();
    if (!g_socketClientManager || !g_socketClientManager->isConnected()) {
        qInfo() << "socket disconnect! ";
        return;
    }
    // The quit line goes only for a board shown outside a reconnect.
    if (lessonShown && mainView && !reconnecting)
        loginManager->slotQuitStartIn();
    // Then as the class manager's close (logoutAndEnd), unless that logout went already.
    if (!exiting) {
        exiting = true;
        logout();
    }
    // Waits at most logoutWaitMs for the queued lines to reach the wire, since no event loop will
    // write them later.
    g_socketClientManager->waitLinesWritten(logoutWaitMs);
}

bool ORVAApplication::logout()
{
    // Cleared whether or not the line goes, so the boards stop taking forwarded messages.
    g_boardShown = false;
    return g_socketClientManager && g_socketClientManager->isConnected() && g_socketClientManager->sendLogout();
}

void ORVAApplication::logoutAndEnd()
{
    endAfterLogout(logout());
}

void ORVAApplication::endAfterLogout(bool loggedOut)
{
    // Set first so that later end requests, login-window closes and socket timeouts return at
    // once.
    exiting = true;
    if (!loggedOut) {
        QCoreApplication::exit(0);
        return;
    }
    // The logout line is written on the socket thread: end once the link has closed behind
    // it, so the server learns of the logout, and in any case after a short while.
    connect(g_socketClientManager, &SocketClientManager::signalSocketTimeout, this,
            [](bool dropped) {
                if (dropped)
                    QCoreApplication::exit(0);
            });
    QTimer::singleShot(logoutWaitMs, this, [] { QCoreApplication::exit(0); });
}

void ORVAApplication::slotReconnectCloseIn()
{
    LOG_ENTRY(Debug) << "windowState:" << windowState << "reconnecting:" << reconnecting;
    // Only giving up a running reconnect leads back to the login window.
    if (!reconnecting)
        return;
    // Cleared before the closes below so that the board's close handling in slotMainCloseIn is no
    // longer held back by the reconnect.
    reconnecting = false;
    if (windowState == ClassManagerShown) {
        classManagerTitle->close();
    } else if (windowState == SchoolBoardShown || windowState == TeacherBoardShown) {
        // Closing the frame may let the board's own close handling release it first.
        if (mainTitle)
            mainTitle->close();
        // Finds nothing to release when slotMainCloseIn has already taken the board.
        releaseBoard();
        classManagerTitle->close();
    } else {
        return;
    }
    classManagerView->clearClassList();
    loginClient->show();
    // Set last, after the class manager's close. Because keepRunning is still set,
    // slotSelectClassCloseIn does not end the client during that close.
    windowState = LoginShown;
}

void ORVAApplication::slotSocketTimeoutIn(bool dropped)
{
    // A link lost while a signal ends the lesson is no reason to reconnect: the end goes on.
    if (!dropped || reconnecting || exiting || endingLesson)
        return;
    LOG_ENTRY(Debug) << "windowState:" << windowState;
    // The board and class-manager states start a relogin with the saved account; the login window
    // and other states start nothing.
    if (windowState == SchoolBoardShown || windowState == TeacherBoardShown) {
        // keepRunning keeps a class manager closed during the reconnect from ending the client.
        keepRunning = true;
        reconnecting = true;
        if (!dynamic_cast<QWidget *>(mainView)) {
            qCritical() << "mainView:" << mainView;
            return;
        }
        // The board is only taken offline and kept, so that a rejoin shows it again through
        // showBoard.
        mainView->clientOffline();
        reconnectTitle->show();
        reconnectView->slotLoginStartIn(g_loginAccount, g_loginPassword);
    } else if (windowState == ClassManagerShown) {
        keepRunning = true;
        reconnecting = true;
        classManagerView->clearClassList();
        reconnectTitle->show();
        reconnectView->slotLoginStartIn(g_loginAccount, g_loginPassword);
    }
}

void ORVAApplication::slotLoginCloseIn()
{
    LOG_ENTRY(Debug) << "windowState:" << windowState << "reconnecting:" << reconnecting
                     << "process:" << ProcessUniqueInterface::processType();
    // Closes that the flow makes itself, or any outside the login state, do not end the client.
    if (exiting || windowState != LoginShown || reconnecting)
        return;
    // A login still running answers into a window again; with none the client simply ends.
    if (ProcessUniqueInterface::processType() != ProcessUniqueInterface::ProcessNone)
        return;
    exiting = true;
    QCoreApplication::exit(0);
}
