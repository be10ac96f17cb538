/*
 * Tracks one pending request at a time (login, join class or quit class) through state. Each
 * request goes to the global socket client, and a single-shot timeout starts. The matching result
 * slot stops the timer and emits success or failure only while that same request is pending. A
 * timeout or socket error while a request is pending emits that request's timeout signal instead.
 * Starting a new request overwrites the state of any earlier one.
 */
#include "connectservermanager.h"

#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QTimer>

ConnectServerManager g_connectServerManager;

ConnectServerManager::ConnectServerManager(QObject *parent) : QObject(parent)
{
    // Built before main: the timer is made on first use, once an application object exists.
}

ConnectServerManager::~ConnectServerManager()
{
    // The timer has no parent, so it is released here.
    if (timer)
        timer->deleteLater();
}

void ConnectServerManager::setTimeoutInterval(int ms)
{
    // The interval takes effect at the next startTimeout.
    interval = ms;
}

void ConnectServerManager::startTimeout()
{
    // The timer is created lazily. Calling start on a running timer restarts it, so each request
    // gets the full interval.
    if (!timer) {
        timer = new QTimer();
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &ConnectServerManager::slotConnectTimeoutIn);
    }
    timer->start(interval);
}

void ConnectServerManager::stopTimeout()
{
    if (timer)
        timer->stop();
}

// Codes 1 to 8 and 10 have fixed texts. Any other code, for example 9, gets the generic text with
// the code filled in.
QString ConnectServerManager::loginResultText(uint result)
{
    switch (result) {
    case 1:
        return QStringLiteral("用户不存在");
    case 2:
        return QStringLiteral("密码错误");
    case 3:
        return QStringLiteral("服务器连接超时");
    case 4:
        return QStringLiteral("帐户已停用");
    case 5:
        return QStringLiteral("未知用户");
    case 6:
        return QStringLiteral("程序未知错误(传输参数不正确)");
    case 7:
        return QStringLiteral("用户已登录，不能重复登录");
    case 8:
        return QStringLiteral("尚未通过认证");
    case 10:
        return QStringLiteral("余额不足，请联系管理员充值");
    default:
        return QStringLiteral("程序未知错误(type:%1)").arg(result);
    }
}

void ConnectServerManager::slotLoginStartIn(const QString &account, const QString &password)
{
    LOG_ENTRY(Debug) << "account:" << account;
    // The state is set before sending, so the result slot will accept the answer. The timer starts
    // even without a socket client, so the caller still receives a timeout.
    state = LoginPending;
    if (g_socketClientManager)
        g_socketClientManager->connectServerAndLogin(account, password);
    else
        qWarning() << "the socket client manager is missing! account:" << account;
    startTimeout();
}

void ConnectServerManager::slotLoginResultIn(uint result)
{
    LOG_ENTRY(Debug) << "result:" << result;
    stopTimeout();
    // A result that arrives with nothing pending, or after its timeout, is dropped silently. A
    // result for a different pending request is only logged.
    if (state == Idle || state == TimedOut)
        return;
    if (state != LoginPending) {
        qWarning() << "connectState:" << state;
        return;
    }
    state = Idle;
    // A result of 0 means the login succeeded; anything else becomes failure text.
    if (result == 0)
        emit signalLoginSuccessOut();
    else
        emit signalLoginFailOut(loginResultText(result));
}

void ConnectServerManager::slotJoinClassesIn()
{
    LOG_ENTRY(Debug);
    state = JoinPending;
    if (g_socketClientManager)
        g_socketClientManager->sendJoinGroupRequest();
    startTimeout();
}

void ConnectServerManager::slotJoinResultIn(bool joined)
{
    LOG_ENTRY(Debug) << "joined:" << joined;
    stopTimeout();
    if (state == Idle || state == TimedOut)
        return;
    if (state != JoinPending) {
        qWarning() << "connectState:" << state;
        return;
    }
    state = Idle;
    if (joined)
        emit signalJoinSuccessOut();
    else
        emit signalJoinFailOut(QStringLiteral("登录失败"));
}

void ConnectServerManager::slotQuitStartIn()
{
    LOG_ENTRY(Debug);
    state = QuitPending;
    if (g_socketClientManager)
        g_socketClientManager->sendQuit();
    startTimeout();
}

void ConnectServerManager::slotQuitResultIn(bool quit)
{
    LOG_ENTRY(Debug) << "quit:" << quit;
    stopTimeout();
    if (state == Idle || state == TimedOut)
        return;
    if (state != QuitPending) {
        qWarning() << "connectState:" << state;
        return;
    }
    state = Idle;
    if (quit)
        emit signalQuitSuccessOut();
    else
        emit signalQuitFailOut(QStringLiteral("退出班级失败"));
}

void ConnectServerManager::slotLogoutStartIn()
{
    LOG_ENTRY(Debug);
    // Logout waits for no answer and starts no timer. Setting the state to Idle makes any late
    // result be ignored.
    state = Idle;
    if (!g_socketClientManager)
        return;
    if (g_socketClientManager->isConnected()) {
        g_socketClientManager->sendLogout();
    } else {
        // A connection attempt still under way would log in later by itself: end it now.
        emit g_socketClientManager->abortConnectionOut();
    }
}

void ConnectServerManager::slotSocketConnectErrorIn()
{
    LOG_ENTRY(Debug) << "connectState:" << state;
    stopTimeout();
    const QString text = QStringLiteral("网络错误");
    // The TimedOut state falls into the default branch and is only logged.
    switch (state) {
    case Idle:
        return;
    case LoginPending:
        state = Idle;
        emit signalLoginTimeoutOut(text);
        return;
    case JoinPending:
        state = Idle;
        emit signalJoinTimeoutOut(text);
        return;
    case QuitPending:
        state = Idle;
        emit signalQuitTimeoutOut(text);
        return;
    default:
        qWarning() << "the connectType unknown error! connectState:" << state;
        return;
    }
}

void ConnectServerManager::slotConnectTimeoutIn()
{
    LOG_ENTRY(Debug) << "connectState:" << state;
    // A single-shot timer has already stopped when it fires. Calling stopTimeout here keeps it in
    // line with the other slots.
    stopTimeout();
    switch (state) {
    case LoginPending:
        // Setting TimedOut rather than Idle marks that this request ended by timing out; its late
        // result is then dropped.
        state = TimedOut;
        emit signalLoginTimeoutOut(QStringLiteral("登录超时"));
        return;
    case JoinPending:
        state = TimedOut;
        emit signalJoinTimeoutOut(QStringLiteral("进入班级超时"));
        return;
    case QuitPending:
        state = TimedOut;
        emit signalQuitTimeoutOut(QStringLiteral("退出班级超时"));
        return;
    default:
        qWarning() << "the connectType unknown error! connectState:" << state;
        return;
    }
}
