// The login, join and quit flow over a real class-server link: the shared manager's states,
// texts and time-out, the flow lock, the normal login front and the reconnect window.
#include "classserverpeer.h"

#include "connectservermanager.h"
#include "interface/processuniqueinterface.h"
#include "profession/normalloginmanager.h"
#include "socketclientmanager.h"
#include "utils/globalenum.h"
#include "utils/globalvalues.h"
#include "viewui/reconnectview.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

// Each test gets a new link, a new fake class server and a new normal login front, all wired to
// the process-wide g_connectServerManager, which lives across tests. The flow lock in
// ProcessUniqueInterface is also shared, so init checks that no flow holds it and cleanup frees
// it.
class TstConnectFlow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test, and shortens the shared manager's time-out for every test that
    // follows.
    void initTestCase();
    void init();
    void cleanup();
    void loginResultTexts_data();
    void loginResultTexts();
    void loginSuccessReleasesLock();
    void refusedLoginThroughTheLink();
    void secondStartWhileFlowRuns();
    void lateResultAfterTimeoutIsDropped();
    void joinTimeoutLogsOut();
    void refusedJoinLogsOut();
    void quitSuccessAndConnectionError();
    void loginTimeoutAbortsPendingConnect();
    void flowLock();
    void reconnectWindowOwnsItsFlow();
    void reconnectTimeoutAndJoinFailure();

private:
    // Returns false if the front refuses to start, for example while another flow holds the lock,
    // or if no login success comes within 5 s.
    bool login();
    void waitDisconnected();
    // Picks the logout lines out of everything the peer received.
    QList<ClassServerPeer::Received> logouts() const;

    // The fake class server. It is destroyed in cleanup after any logout it had to see.
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<NormalLoginManager> front;
};

void TstConnectFlow::initTestCase()
{
    // 400 ms is well under the 3 s that the tests allow for a time-out signal. The 600 ms wait in
    // loginSuccessReleasesLock outlasts it, so a time-out that was not stopped would show there.
    g_connectServerManager.setTimeoutInterval(400);
}

void TstConnectFlow::init()
{
    // The link is created fresh for each test through the global pointer and deleted again in
    // cleanup.
    g_socketClientManager = new SocketClientManager(GlobalEnum::Teacher, nullptr);
    SocketClientManager *m = g_socketClientManager;
    // These four connections carry the link's login, join, quit and error results into the shared
    // manager. Without them, the peer's replies would never move the flow.
    connect(m, &SocketClientManager::signalConnectResult, &g_connectServerManager,
            &ConnectServerManager::slotLoginResultIn);
    connect(m, &SocketClientManager::signalEnterClass, &g_connectServerManager,
            &ConnectServerManager::slotJoinResultIn);
    connect(m, &SocketClientManager::signalQuitClass, &g_connectServerManager,
            &ConnectServerManager::slotQuitResultIn);
    connect(m, &SocketClientManager::signalConnectError, &g_connectServerManager,
            &ConnectServerManager::slotSocketConnectErrorIn);
    // The demo script gives the peer its default answers. Tests then silence it or change single
    // replies.
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    QVERIFY(peer->listen());
    g_socketClientManager->setServerAddress(QStringLiteral("127.0.0.1"), peer->port());
    // The front is reached only through the shared manager's outgoing signals, connected below.
    // Its slots are where the tests start flows.
    front = std::make_unique<NormalLoginManager>();
    const ConnectServerManager *csm = &g_connectServerManager;
    NormalLoginManager *f = front.get();
    connect(csm, &ConnectServerManager::signalLoginSuccessOut, f, &NormalLoginManager::slotLoginSuccessIn);
    connect(csm, &ConnectServerManager::signalLoginFailOut, f, &NormalLoginManager::slotLoginFailIn);
    connect(csm, &ConnectServerManager::signalLoginTimeoutOut, f, &NormalLoginManager::slotLoginTimeoutIn);
    connect(csm, &ConnectServerManager::signalJoinSuccessOut, f, &NormalLoginManager::slotJoinSuccessIn);
    connect(csm, &ConnectServerManager::signalJoinFailOut, f, &NormalLoginManager::slotJoinFailIn);
    connect(csm, &ConnectServerManager::signalJoinTimeoutOut, f, &NormalLoginManager::slotJoinTimeoutIn);
    connect(csm, &ConnectServerManager::signalQuitSuccessOut, f, &NormalLoginManager::slotQuitSuccessIn);
    connect(csm, &ConnectServerManager::signalQuitTimeoutOut, f, &NormalLoginManager::slotQuitTimeoutIn);
    connect(csm, &ConnectServerManager::signalQuitFailOut, f, &NormalLoginManager::slotQuitFailIn);
    // Precondition: no flow holds the lock when a test begins.
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
}

void TstConnectFlow::cleanup()
{
    // Destroying the front first drops its connections, so the logout below does not reach it.
    front.reset();
    // An open link is logged out, and the test waits for it to close before the peer goes away.
    if (g_socketClientManager->isConnected()) {
        g_socketClientManager->sendLogout();
        waitDisconnected();
    }
    peer.reset();
    // A test that ended while a flow held the lock leaves it to the owner named here.
    ProcessUniqueInterface::releaseProcessLock(ProcessUniqueInterface::processType(), false);
    // The shared manager outlives the test, so it is also asked to log out whatever state the test
    // left it in.
    g_connectServerManager.slotLogoutStartIn();
    // The link's thread ends here, inside the function: whatever the logout queued to it logs
    // now, not while the test library moves on (a message from another thread then can crash
    // the library's logger).
    delete g_socketClientManager;
    g_socketClientManager = nullptr;
}

void TstConnectFlow::waitDisconnected()
{
    // Polls for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!g_socketClientManager->isConnected(), 5000);
}

QList<ClassServerPeer::Received> TstConnectFlow::logouts() const
{
    QList<ClassServerPeer::Received> out;
    // Login and logout both arrive as type 0. A "1" in the fifth field marks a logout.
    for (const ClassServerPeer::Received &r : peer->receivedOfType(0))
        if (r.fields.value(4) == QLatin1String("1"))
            out.append(r);
    return out;
}

bool TstConnectFlow::login()
{
    // The spy exists before the start, so a success emitted during the call is still counted.
    QSignalSpy success(front.get(), &NormalLoginManager::signalLoginSuccessOut);
    if (!front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")))
        return false;
    return success.wait(5000);
}

void TstConnectFlow::loginResultTexts_data()
{
    // Each result code maps to the text the front reports. Codes 9 and 11 get a generic text that
    // names the code.
    QTest::addColumn<uint>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1u << "用户不存在";
    QTest::newRow("2") << 2u << "密码错误";
    QTest::newRow("3") << 3u << "服务器连接超时";
    QTest::newRow("4") << 4u << "帐户已停用";
    QTest::newRow("5") << 5u << "未知用户";
    QTest::newRow("6") << 6u << "程序未知错误(传输参数不正确)";
    QTest::newRow("7") << 7u << "用户已登录，不能重复登录";
    QTest::newRow("8") << 8u << "尚未通过认证";
    QTest::newRow("9") << 9u << "程序未知错误(type:9)";
    QTest::newRow("10") << 10u << "余额不足，请联系管理员充值";
    QTest::newRow("11") << 11u << "程序未知错误(type:11)";
}

void TstConnectFlow::loginResultTexts()
{
    QFETCH(uint, result);
    QFETCH(QString, text);
    // The peer stays silent; the result is handed in as the link would.
    peer->setAnswering(false);
    QSignalSpy fail(front.get(), &NormalLoginManager::signalLoginFailOut);
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::LoginPending));
    // The slot is called directly, so with the direct connections from init the failure is counted
    // at once.
    g_connectServerManager.slotLoginResultIn(result);
    QCOMPARE(fail.count(), 1);
    QCOMPARE(fail.first().first().toString(), text);
    // A failed login leaves the manager Idle and frees the lock.
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::Idle));
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
}

void TstConnectFlow::loginSuccessReleasesLock()
{
    QSignalSpy fail(front.get(), &NormalLoginManager::signalLoginFailOut);
    QVERIFY(login());
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::Idle));
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    // Checks the first four fields of the login line: type, user name, password and "0".
    QCOMPARE(peer->receivedOfType(0).first().fields.mid(0, 4),
             QStringList({"0", "teacher", "123456", "0"}));
    // The time-out was stopped: nothing more arrives.
    QTest::qWait(600);
    QCOMPARE(fail.count(), 0);
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::Idle));
}

void TstConnectFlow::refusedLoginThroughTheLink()
{
    QSignalSpy fail(front.get(), &NormalLoginManager::signalLoginFailOut);
    // The demo script refuses this password, so the refusal comes over the real link.
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("wrong")));
    QVERIFY(fail.wait(5000));
    QCOMPARE(fail.first().first().toString(), QStringLiteral("密码错误"));
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    // The link closes after the refusal before the next login starts.
    waitDisconnected();
    // The next login works at once.
    QVERIFY(login());
}

void TstConnectFlow::secondStartWhileFlowRuns()
{
    // With no answer, the first login stays pending and keeps the lock.
    peer->setAnswering(false);
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    // The expected warning is registered before the call. A registered message that never comes
    // fails the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("NormalLoginManager::slotLoginStartIn"));
    QVERIFY(!front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NormalLoginManager::slotJoinClassesIn"));
    QVERIFY(!front->slotJoinClassesIn());
    // Exactly one line reaches the peer, the first login. The refused start and join sent nothing,
    // and the 100 ms wait gives a stray line time to arrive.
    QVERIFY(peer->waitForType(0, 1));
    QTest::qWait(100);
    QCOMPARE(peer->receivedCount(), 1);
}

void TstConnectFlow::lateResultAfterTimeoutIsDropped()
{
    peer->setAnswering(false);
    QSignalSpy fail(front.get(), &NormalLoginManager::signalLoginFailOut);
    // One time-out shows on both sides: as the manager's time-out signal and as the front's
    // failure, with the same text.
    QSignalSpy timeout(&g_connectServerManager, &ConnectServerManager::signalLoginTimeoutOut);
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QVERIFY(timeout.wait(3000));
    QCOMPARE(timeout.first().first().toString(), QStringLiteral("登录超时"));
    QCOMPARE(fail.count(), 1);
    QCOMPARE(fail.first().first().toString(), QStringLiteral("登录超时"));
    // The time-out sent the logout line over the link the login had opened.
    QTRY_COMPARE(logouts().size(), 1);
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::Idle));

    // In the timed-out state a late reply is dropped without a word.
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QVERIFY(timeout.wait(3000));
    QCOMPARE(fail.count(), 2);
    // The shared manager is started directly and its time-out slot is forced, which puts it in
    // TimedOut without waiting.
    g_connectServerManager.slotLoginStartIn(QStringLiteral("x"), QStringLiteral("y"));
    g_connectServerManager.slotConnectTimeoutIn();
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::TimedOut));
    QSignalSpy success(&g_connectServerManager, &ConnectServerManager::signalLoginSuccessOut);
    // Late login and join results are ignored in TimedOut, and the state stays as it was.
    g_connectServerManager.slotLoginResultIn(0);
    g_connectServerManager.slotJoinResultIn(true);
    QCOMPARE(success.count(), 0);
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::TimedOut));
    // A reply of the wrong kind is dropped with a warning.
    g_connectServerManager.slotJoinClassesIn();
    QTest::ignoreMessage(QtWarningMsg, "connectState: 2");
    g_connectServerManager.slotLoginResultIn(0);
    QCOMPARE(success.count(), 0);
}

void TstConnectFlow::joinTimeoutLogsOut()
{
    QVERIFY(login());
    // The peer leaves type-6 lines, the join, unanswered, so the join times out.
    peer->clearReply(6);
    QSignalSpy timeout(&g_connectServerManager, &ConnectServerManager::signalJoinTimeoutOut);
    QSignalSpy fail(front.get(), &NormalLoginManager::signalJoinFailOut);
    QVERIFY(front->slotJoinClassesIn());
    // The join line did go out before the time-out.
    QVERIFY(peer->waitForType(6));
    QVERIFY(timeout.wait(3000));
    QCOMPARE(timeout.first().first().toString(), QStringLiteral("进入班级超时"));
    QCOMPARE(fail.count(), 1);
    QCOMPARE(fail.first().first().toString(), QStringLiteral("进入班级超时"));
    QTRY_COMPARE(logouts().size(), 1);
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
}

void TstConnectFlow::refusedJoinLogsOut()
{
    QVERIFY(login());
    // The peer answers the join with "1", which the front reports as a failure.
    peer->setReply(6, QList<QStringList>{{"6", "1"}});
    QSignalSpy fail(front.get(), &NormalLoginManager::signalJoinFailOut);
    QVERIFY(front->slotJoinClassesIn());
    QVERIFY(fail.wait(5000));
    QCOMPARE(fail.first().first().toString(), QStringLiteral("登录失败"));
    // Logged out before the failure is reported, so the next login is a fresh one.
    QTRY_COMPARE(logouts().size(), 1);
    // The logout carries the current g_userId in its second field.
    QCOMPARE(logouts().first().fields.value(1), g_userId);
    waitDisconnected();
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    QVERIFY(login());
}

void TstConnectFlow::quitSuccessAndConnectionError()
{
    QVERIFY(login());
    QSignalSpy quitFail(front.get(), &NormalLoginManager::signalQuitFailOut);
    QSignalSpy join(front.get(), &NormalLoginManager::signalJoinSuccessOut);
    // The test joins first, so the quits below have a class to leave.
    QVERIFY(front->slotJoinClassesIn());
    QVERIFY(join.wait(5000));

    // A quit success only frees the lock.
    QSignalSpy quitOk(&g_connectServerManager, &ConnectServerManager::signalQuitSuccessOut);
    QVERIFY(front->slotQuitStartIn());
    QVERIFY(quitOk.wait(5000));
    QCOMPARE(quitFail.count(), 0);
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);

    // The link breaks while a quit is pending.
    peer->clearReply(25);
    QSignalSpy quitTimeout(&g_connectServerManager, &ConnectServerManager::signalQuitTimeoutOut);
    QVERIFY(front->slotQuitStartIn());
    QVERIFY(peer->waitForType(25, 2));
    // Breaking the link while the quit is pending produces a network error. It is reported both as
    // a quit time-out and as a quit failure.
    peer->dropConnection();
    QVERIFY(quitFail.wait(3000));
    QCOMPARE(quitTimeout.first().first().toString(), QStringLiteral("网络错误"));
    QCOMPARE(quitFail.first().first().toString(), QStringLiteral("网络错误"));
    QCOMPARE(g_connectServerManager.connectState(), int(ConnectServerManager::Idle));
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
}

void TstConnectFlow::loginTimeoutAbortsPendingConnect()
{
    // A listening socket whose accept queue is full: the client's connection attempt stays
    // pending, its SYN retried by the kernel for as long as the attempt lives.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A backlog of 0 leaves room for very few queued connections. The fillers below use up that
    // room.
    QCOMPARE(::listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const quint16 port = ntohs(addr.sin_port);
    // The fillers are kept alive until the function returns, so their connections keep the queue
    // full.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    int queued = 0;
    // Fillers connect until one does not complete within 300 ms. queued counts the ones that got
    // in, and at most 4 are tried.
    for (int i = 0; i < 4; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        const bool connected = s->waitForConnected(300);
        if (!connected) {
            s->abort();
            break;
        }
        ++queued;
        fillers.push_back(std::move(s));
    }
    QVERIFY(queued >= 1);

    g_socketClientManager->setServerAddress(QStringLiteral("127.0.0.1"), port);
    QSignalSpy fail(front.get(), &NormalLoginManager::signalLoginFailOut);
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    // The login times out within the 400 ms interval, well inside the 3 s wait.
    QVERIFY(fail.wait(3000));
    QCOMPARE(fail.first().first().toString(), QStringLiteral("登录超时"));
    QVERIFY(!g_socketClientManager->isConnected());

    // Room in the queue again; an attempt still alive would get in with its next SYN retry.
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    int accepted = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 4000) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) {
            ++accepted;
            ::close(c);
        }
        QTest::qWait(20);
    }
    ::close(fd);
    // Only the fillers are accepted. One more would mean the client's attempt was still alive
    // after the time-out.
    QCOMPARE(accepted, queued);
}

void TstConnectFlow::flowLock()
{
    using P = ProcessUniqueInterface;
    // The lock names its owner. While it is held, any further take fails, whatever the type.
    QVERIFY(P::tryProcessLock(P::ProcessNormalLogin));
    QCOMPARE(P::processType(), P::ProcessNormalLogin);
    // Not recursive: the owner itself cannot take it twice.
    QVERIFY(!P::tryProcessLock(P::ProcessNormalLogin));
    QVERIFY(!P::tryProcessLock(P::ProcessReconnect));
    QTest::ignoreMessage(QtWarningMsg,
                         "ProcessUniqueInterface::releaseProcessLock processType: 1 pt: 2");
    P::releaseProcessLock(P::ProcessReconnect, true);
    P::releaseProcessLock(P::ProcessReconnect, false);
    QCOMPARE(P::processType(), P::ProcessNormalLogin);
    P::releaseProcessLock(P::ProcessNormalLogin, true);
    QCOMPARE(P::processType(), P::ProcessNone);
    // Once freed, the lock can be taken by another type. It is released again so that init's
    // precondition holds for the next test.
    QVERIFY(P::tryProcessLock(P::ProcessReconnect));
    P::releaseProcessLock(P::ProcessReconnect, true);
}

void TstConnectFlow::reconnectWindowOwnsItsFlow()
{
    ReconnectView view;
    const ConnectServerManager *csm = &g_connectServerManager;
    // The window is connected to the shared manager's outcomes. It must ignore those that belong
    // to a flow it does not own.
    connect(csm, &ConnectServerManager::signalLoginSuccessOut, &view, &ReconnectView::slotLoginSuccessIn);
    connect(csm, &ConnectServerManager::signalLoginFailOut, &view, &ReconnectView::slotLoginFailIn);
    connect(csm, &ConnectServerManager::signalJoinSuccessOut, &view, &ReconnectView::slotJoinSuccessIn);
    auto *button = view.findChild<QPushButton *>("reconnectButton");
    QVERIFY(button);

    // While the normal login owns the lock, the window neither starts nor reacts.
    peer->setAnswering(false);
    QVERIFY(front->slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ReconnectView::slotLoginStartIn"));
    QVERIFY(!view.slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QCOMPARE(view.stateText(), QStringLiteral("状态："));
    // Result 2 fails the front's login. The window hears the failure but keeps its text and its
    // enabled button.
    g_connectServerManager.slotLoginResultIn(2);
    QCOMPARE(view.stateText(), QStringLiteral("状态："));
    QVERIFY(button->isEnabled());
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    // End the unanswered link before the window's own flow.
    QTRY_VERIFY(g_socketClientManager->isConnected());
    g_connectServerManager.slotLogoutStartIn();
    waitDisconnected();
    peer->setAnswering(true);

    // Its own flow: login, then the join it is asked for, keeping the lock in between.
    g_userId = QStringLiteral("10001");
    QSignalSpy loggedIn(&view, &ReconnectView::signalLoginSuccessOut);
    QSignalSpy joined(&view, &ReconnectView::signalJoinSuccessOut);
    QSignalSpy frontLogin(front.get(), &NormalLoginManager::signalLoginSuccessOut);
    QVERIFY(view.slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QCOMPARE(view.stateText(), QStringLiteral("正在登录..."));
    QVERIFY(!button->isEnabled());
    QVERIFY(loggedIn.wait(5000));
    // The window keeps the lock between its login and the join it is asked for.
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessReconnect);
    view.slotRequestJoinClassesIn();
    QCOMPARE(view.stateText(), QStringLiteral("正在进入班级..."));
    QVERIFY(joined.wait(5000));
    // After the join, the lock is free and the button stays disabled. The front's login slot is
    // connected too but reports nothing, since the flow was not its own.
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    QVERIFY(!button->isEnabled());
    QCOMPARE(frontLogin.count(), 0);
}

void TstConnectFlow::reconnectTimeoutAndJoinFailure()
{
    ReconnectView view;
    const ConnectServerManager *csm = &g_connectServerManager;
    connect(csm, &ConnectServerManager::signalLoginSuccessOut, &view, &ReconnectView::slotLoginSuccessIn);
    connect(csm, &ConnectServerManager::signalLoginTimeoutOut, &view, &ReconnectView::slotLoginTimeoutIn);
    connect(csm, &ConnectServerManager::signalJoinFailOut, &view, &ReconnectView::slotJoinFailIn);
    auto *button = view.findChild<QPushButton *>("reconnectButton");

    // A login time-out: the text, a logout, the lock freed and the button back.
    peer->setAnswering(false);
    QVERIFY(view.slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QTRY_COMPARE_WITH_TIMEOUT(view.stateText(), QStringLiteral("登录超时"), 3000);
    QTRY_COMPARE(logouts().size(), 1);
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    QVERIFY(button->isEnabled());
    waitDisconnected();

    // A refused join: the text, the lock freed, the button left disabled.
    peer->setAnswering(true);
    // The refused join: the window shows the text and frees the lock, while its button stays
    // disabled.
    peer->setReply(6, QList<QStringList>{{"6", "1"}});
    QSignalSpy loggedIn(&view, &ReconnectView::signalLoginSuccessOut);
    QVERIFY(view.slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QVERIFY(loggedIn.wait(5000));
    view.slotRequestJoinClassesIn();
    QTRY_COMPARE_WITH_TIMEOUT(view.stateText(), QStringLiteral("登录失败"), 3000);
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
    QVERIFY(!button->isEnabled());
    // Closing the window frees the lock it holds.
    QVERIFY(view.slotLoginStartIn(QStringLiteral("teacher"), QStringLiteral("123456")));
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessReconnect);
    QSignalSpy closed(&view, &ReconnectView::signalCloseEventOut);
    view.close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
}

QTEST_MAIN(TstConnectFlow)
#include "tst_connectflow.moc"
