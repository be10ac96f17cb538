// The real Tutora under Xvfb, with a window manager, against the loopback class server:
// login, class manager, join and the board; a dropped link and the automatic reconnect; a
// refused join; closing the class manager.
#include "classserverpeer.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Runs a command; its standard output, empty on failure or after timeoutMs.
QString run(const QString &program, const QStringList &args, int timeoutMs = 15000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &args, int timeoutMs = 15000)
{
    return run(QStringLiteral("xdotool"), args, timeoutMs).section(QLatin1Char('\n'), 0, 0);
}

// A visible window with exactly this title; waits up to timeoutMs. A search can fail while
// another window comes or goes, so it is simply asked again.
QString findWindow(const QString &title, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    do {
        const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (!found.isEmpty())
            return found;
        QTest::qWait(100);
    } while (timer.elapsed() < timeoutMs);
    return QString();
}

bool isVisibleWindow(const QString &title)
{
    return !xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).isEmpty();
}

QRect geometryOf(const QString &window)
{
    const QString out = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    QHash<QString, int> v;
    for (const QString &line : out.split(QLatin1Char('\n')))
        v.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

bool xdotoolOk(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(15000) && p.exitCode() == 0;
}

// Activates the window, then runs each action ("type" or "key" and its text) in turn.
bool keys(const QString &window, const QList<QStringList> &actions)
{
    if (!xdotoolOk({"windowactivate", "--sync", window}))
        return false;
    for (const QStringList &action : actions) {
        QStringList args{action.first()};
        if (action.first() == QLatin1String("type"))
            args << "--delay" << "20";
        args += action.mid(1);
        if (!xdotoolOk(args))
            return false;
    }
    return true;
}

bool clickAt(const QPoint &at)
{
    // A --sync move to where the pointer already is would wait for good: step aside first.
    QProcess away;
    away.start(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x() + 1), QString::number(at.y() + 1)});
    away.waitForFinished(15000);
    QProcess p;
    p.start(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(at.x()),
                                        QString::number(at.y()), "click", "1"});
    return p.waitForFinished(15000) && p.exitCode() == 0;
}

} // namespace

class TestFlowBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loginJoinShowsMaximisedBoard();
    void droppedLinkReconnectsByItself();
    void refusedJoinReturnsToLogin();
    void closingClassManagerLogsOutAndExits();
    void closingLoginWindowEndsTheClient();
    void boardCloseAsksBeforeLeaving();
    void titleBarDoubleClickMaximisesAndRestores();

private:
    void startClient();
    void login();
    void joinFirstClass();
    QString dataFolder() const { return home + "/.local/share/Tutora"; }
    QString allLogs() const;
    // Log lines that hold the text.
    int count(const QString &text) const;

    QProcess windowManager;
    QString home;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<QProcess> tutora;
};

void TestFlowBinary::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    // A real desktop has a window manager: it maximises and moves windows on request.
    windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
    QVERIFY2(windowManager.waitForStarted(10000), "openbox is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"),
                             10000);
}

void TestFlowBinary::cleanupTestCase()
{
    windowManager.terminate();
    windowManager.waitForFinished(5000);
}

void TestFlowBinary::init()
{
    home = TestEnv::freshHome();
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    QVERIFY(peer->listen());
}

void TestFlowBinary::cleanup()
{
    if (tutora && tutora->state() != QProcess::NotRunning) {
        tutora->terminate();
        if (!tutora->waitForFinished(5000)) {
            tutora->kill();
            tutora->waitForFinished(5000);
        }
    }
    tutora.reset();
    peer.reset();
}

QString TestFlowBinary::allLogs() const
{
    QString text;
    const QDir dir(dataFolder() + "/log");
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

int TestFlowBinary::count(const QString &text) const
{
    int n = 0;
    for (const QString &line : allLogs().split(QStringLiteral("\r\n")))
        if (line.contains(text))
            ++n;
    return n;
}

void TestFlowBinary::startClient()
{
    tutora = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    tutora->setProcessEnvironment(env);
    tutora->setWorkingDirectory(home);
    tutora->start(TestEnv::programPath("TUTORA_BIN"),
                  {"--host-socket-addr", "127.0.0.1", "--host-socket-port",
                   QString::number(peer->port())});
    QVERIFY(tutora->waitForStarted(10000));
}

void TestFlowBinary::login()
{
    const QString window = findWindow(QStringLiteral("晨帆学苑"));
    QVERIFY2(!window.isEmpty(), "no login window");
    QVERIFY(keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"},
                          {"key", "Return"}}));
    QVERIFY(peer->waitForType(0, 1, 10000));
    QCOMPARE(peer->receivedOfType(0).first().fields.mid(0, 4),
             QStringList({"0", "teacher", "123456", "0"}));
    QVERIFY2(!findWindow(QStringLiteral("我的课程")).isEmpty(), "no class manager");
    QVERIFY(!isVisibleWindow(QStringLiteral("晨帆学苑")));
    // The class list was asked for and has arrived.
    QVERIFY(peer->waitForType(21, 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("slotRecvClassInfo"), 10000);
}

void TestFlowBinary::joinFirstClass()
{
    const QString manager = findWindow(QStringLiteral("我的课程"));
    QVERIFY(!manager.isEmpty());
    const int joins = peer->receivedOfType(6).size();
    QVERIFY(keys(manager, {{"key", "Return"}}));
    QVERIFY(peer->waitForType(6, joins + 1, 10000));
}

void TestFlowBinary::loginJoinShowsMaximisedBoard()
{
    startClient();
    login();
    joinFirstClass();
    const QStringList join = peer->receivedOfType(6).last().fields;
    QCOMPARE(join, QStringList({"6", "10001", "C101", "数学 第一课", "6", "101", "数学 第一课"}));

    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    QVERIFY2(!board.isEmpty(), "no board frame");
    QTRY_VERIFY_WITH_TIMEOUT(run("xprop", {"-id", board, "_NET_WM_STATE"})
                                 .contains("_NET_WM_STATE_MAXIMIZED_HORZ"), 5000);
    QVERIFY(run("xprop", {"-id", board, "_NET_WM_STATE"}).contains("_NET_WM_STATE_MAXIMIZED_VERT"));
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 5000);
    QVERIFY(!isVisibleWindow(QStringLiteral("我的课程")));
    QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("g_boardShown: true windowState: 3"), 5000);
    QCOMPARE(count("SchoolClassView::clientOnline"), 1);
}

void TestFlowBinary::droppedLinkReconnectsByItself()
{
    startClient();
    login();
    joinFirstClass();
    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    QVERIFY(!board.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(count("SchoolClassView::clientOnline"), 1, 5000);

    // The re-login is held unanswered until the reconnect window has been seen: on loopback
    // the whole reconnect can otherwise end before a window search gets to look.
    const ClassServerPeer::Script loginReply = peer->replyScript(0);
    QVERIFY(loginReply);
    peer->setReply(0, [](const QStringList &) { return QList<QStringList>(); });
    peer->clearReceived();
    peer->dropConnection();
    // A new connection and login line, without any input.
    QVERIFY(peer->waitForConnection(10000, 2));
    QVERIFY(peer->waitForType(0, 1, 10000));
    const QStringList loginLine = peer->receivedOfType(0).first().fields;
    QCOMPARE(loginLine.mid(0, 4), QStringList({"0", "teacher", "123456", "0"}));
    QVERIFY2(!findWindow(QStringLiteral("客户端重连"), 8000).isEmpty(), "no reconnect window");
    peer->setReply(0, loginReply);
    for (const QStringList &line : loginReply(loginLine))
        QVERIFY(peer->sendLine(line));
    // Then the join line, again without input.
    QVERIFY(peer->waitForType(6, 1, 10000));
    QCOMPARE(peer->receivedOfType(6).first().fields.value(2), QStringLiteral("C101"));

    QTRY_COMPARE_WITH_TIMEOUT(count("SchoolClassView::clientOnline"), 2, 10000);
    QCOMPARE(count("SchoolClassView::clientOffline"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("客户端重连")), 10000);
    QVERIFY(!findWindow(QStringLiteral("Tutora.exe")).isEmpty());
    QCOMPARE(count("g_boardShown: true windowState: 3"), 2);
    QCOMPARE(tutora->state(), QProcess::Running);
}

void TestFlowBinary::refusedJoinReturnsToLogin()
{
    peer->setReply(6, QList<QStringList>{{"6", "1"}});
    startClient();
    login();
    joinFirstClass();

    const QString box = findWindow(QStringLiteral("提示"));
    QVERIFY2(!box.isEmpty(), "no message box");
    QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("reason: 登录失败"), 5000);
    // The class server was told before the login window came back.
    QTRY_VERIFY_WITH_TIMEOUT(!peer->isClientConnected(), 5000);
    const QList<ClassServerPeer::Received> lines = peer->receivedOfType(0);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last().fields.value(1), QStringLiteral("10001"));
    QCOMPARE(lines.last().fields.value(4), QStringLiteral("1"));
    QVERIFY(!isVisibleWindow(QStringLiteral("晨帆学苑")));
    QVERIFY(!isVisibleWindow(QStringLiteral("我的课程")));

    QVERIFY(keys(box, {{"key", "Return"}}));
    const QString loginWindow = findWindow(QStringLiteral("晨帆学苑"));
    QVERIFY2(!loginWindow.isEmpty(), "the login window did not come back");

    // The account and password are still in the form: one key logs in again at once.
    peer->installDemoScript();
    QVERIFY(keys(loginWindow, {{"key", "Return"}}));
    QVERIFY(peer->waitForType(0, 3, 10000));
    QCOMPARE(peer->receivedOfType(0).last().fields.mid(0, 4),
             QStringList({"0", "teacher", "123456", "0"}));
    QVERIFY2(!findWindow(QStringLiteral("我的课程")).isEmpty(), "no class manager after re-login");
    QVERIFY(peer->waitForType(21, 2, 10000));
}

void TestFlowBinary::closingClassManagerLogsOutAndExits()
{
    startClient();
    login();
    const QString manager = findWindow(QStringLiteral("我的课程"));
    const QRect frame = geometryOf(manager);
    QVERIFY(frame.isValid());
    // The close button sits at the right end of the large title bar.
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));

    // The peer reads in this thread's event loop: wait while spinning it.
    QTRY_COMPARE_WITH_TIMEOUT(tutora->state(), QProcess::NotRunning, 10000);
    QCOMPARE(tutora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tutora->exitCode(), 0);
    QVERIFY(peer->waitForType(0, 2, 5000));
    const QList<ClassServerPeer::Received> lines = peer->receivedOfType(0);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last().fields.value(0), QStringLiteral("0"));
    QCOMPARE(lines.last().fields.value(1), QStringLiteral("10001"));
    QCOMPARE(lines.last().fields.value(4), QStringLiteral("1"));
}

void TestFlowBinary::closingLoginWindowEndsTheClient()
{
    startClient();
    const QString window = findWindow(QStringLiteral("晨帆学苑"));
    QVERIFY2(!window.isEmpty(), "no login window");
    const QRect frame = geometryOf(window);
    QCOMPARE(frame.size(), QSize(320, 400));
    // The × at the top right of the window.
    QVERIFY(clickAt(QPoint(frame.right() - 34, frame.top() + 25)));
    QTRY_COMPARE_WITH_TIMEOUT(tutora->state(), QProcess::NotRunning, 10000);
    QCOMPARE(tutora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tutora->exitCode(), 0);
    QCOMPARE(peer->connectionCount(), 0);

    // Nothing is left running: the next start is not refused and logs in.
    startClient();
    login();
}

void TestFlowBinary::boardCloseAsksBeforeLeaving()
{
    startClient();
    login();
    joinFirstClass();
    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    QVERIFY(!board.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 5000);
    const QRect frame = geometryOf(board);
    const QPoint closeButton(frame.right() - 23, frame.top() + 18);

    // The × asks; "取消" (second in the focus chain) leaves the lesson as it is.
    QVERIFY(clickAt(closeButton));
    QString question = findWindow(QStringLiteral("晨帆学苑"), 5000);
    QVERIFY2(!question.isEmpty(), "no leave-class question");
    QVERIFY(keys(question, {{"key", "Tab"}, {"key", "space"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("晨帆学苑")), 5000);
    QTest::qWait(500);
    QVERIFY(isVisibleWindow(QStringLiteral("Tutora.exe")));
    QCOMPARE(peer->receivedOfType(25).size(), 0);
    QVERIFY(!isVisibleWindow(QStringLiteral("我的课程")));

    // Asked again, "确定" runs the board-closed road: the quit line and the class manager.
    QVERIFY(clickAt(closeButton));
    question = findWindow(QStringLiteral("晨帆学苑"), 5000);
    QVERIFY2(!question.isEmpty(), "no leave-class question the second time");
    // The focus is back on "取消" where it was left: one Tab reaches "确定".
    QVERIFY(keys(question, {{"key", "Tab"}, {"key", "space"}}));
    QVERIFY(peer->waitForType(25, 1, 10000));
    QVERIFY2(!findWindow(QStringLiteral("我的课程")).isEmpty(), "no class manager after leaving");
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("Tutora.exe")), 5000);
    QCOMPARE(tutora->state(), QProcess::Running);
}

void TestFlowBinary::titleBarDoubleClickMaximisesAndRestores()
{
    startClient();
    login();
    joinFirstClass();
    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    QVERIFY(!board.isEmpty());
    const auto maximised = [&] {
        return run("xprop", {"-id", board, "_NET_WM_STATE"}).contains("_NET_WM_STATE_MAXIMIZED_VERT");
    };
    QTRY_VERIFY_WITH_TIMEOUT(maximised(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 5000);

    // An empty stretch of the title bar, double-clicked with the real pointer.
    const auto doubleClick = [&] {
        const QRect frame = geometryOf(board);
        const QPoint at(frame.center().x(), frame.top() + 20);
        return clickAt(at + QPoint(0, 1)) && xdotoolOk({"click", "1"});
    };
    QVERIFY(doubleClick());
    QTRY_VERIFY_WITH_TIMEOUT(!maximised(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(geometryOf(board).width() < 1280, 5000);
    QVERIFY(doubleClick());
    QTRY_VERIFY_WITH_TIMEOUT(maximised(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 5000);
    QCOMPARE(tutora->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestFlowBinary)
#include "tst_flowbinary.moc"
