// The real Tutora under Xvfb, with a window manager, against the loopback class server:
// login, class manager, join and the board; a dropped link and the automatic reconnect; a
// refused join; closing the class manager.
#include "classserverpeer.h"
#include "desktopinput.h"
#include "lessonjoin.h"
#include "testenv.h"
#include "windowmanager.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace DesktopInput;

class TestFlowBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginJoinShowsMaximisedBoard();
    void droppedLinkReconnectsByItself();
    void refusedJoinReturnsToLogin();
    void closingClassManagerLogsOutAndExits();
    void wheelAtListEndLoadsNextPage();
    void closingLoginWindowEndsTheClient();
    void boardCloseAsksBeforeLeaving();
    void titleBarDoubleClickMaximisesAndRestores();
    void firstRunDeviceCheckByPointer();

private:
    // preload: a library loaded into the client ahead of all others (LD_PRELOAD).
    void startClient(bool firstRun = false, const QString &preload = QString());
    void login(bool classListAtOnce = true);
    void joinFirstClass();
    QString dataFolder() const { return home + "/.local/share/Tutora"; }
    QString allLogs() const;
    // Log lines that hold the text.
    int count(const QString &text) const;

    WindowManager windowManager;
    QString home;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<QProcess> tutora;
};

void TestFlowBinary::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    // A real desktop has a window manager: it maximises and moves windows on request.
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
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
    return TestEnv::readLogs(dataFolder());
}

int TestFlowBinary::count(const QString &text) const
{
    int n = 0;
    for (const QString &line : allLogs().split(QStringLiteral("\r\n")))
        if (line.contains(text))
            ++n;
    return n;
}

void TestFlowBinary::startClient(bool firstRun, const QString &preload)
{
    QDir().mkpath(dataFolder());
    if (!firstRun) {
        // Past the first run: the device check would otherwise hold the class list back.
        QSettings config(dataFolder() + "/config.ini", QSettings::IniFormat);
        config.setValue("DeviceSet/initial", "1");
    }
    tutora = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    if (!preload.isEmpty()) {
        env.insert("LD_PRELOAD", preload);
        // A sanitized client wants its runtime first; the order does not matter here.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    }
    tutora->setProcessEnvironment(env);
    tutora->setWorkingDirectory(home);
    tutora->start(TestEnv::programPath("TUTORA_BIN"),
                  {"--host-socket-addr", "127.0.0.1", "--host-socket-port",
                   QString::number(peer->port())});
    QVERIFY(tutora->waitForStarted(10000));
}

void TestFlowBinary::login(bool classListAtOnce)
{
    const QString window = findWindow(QStringLiteral("用户登录"));
    QVERIFY2(!window.isEmpty(), "no login window");
    QVERIFY(keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"},
                          {"key", "Return"}}));
    QVERIFY(peer->waitForType(0, 1, 10000));
    QCOMPARE(peer->receivedOfType(0).first().fields.mid(0, 4),
             QStringList({"0", "teacher", "123456", "0"}));
    QVERIFY2(!findWindow(QStringLiteral("我的课程")).isEmpty(), "no class manager");
    QVERIFY(!isVisibleWindow(QStringLiteral("用户登录")));
    if (!classListAtOnce)
        return;
    // The class list was asked for and has arrived.
    QVERIFY(peer->waitForType(21, 1, 10000));
    QCOMPARE(peer->receivedOfType(21).last().fields, QStringList({"21", "10001", "all", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("slotRecvClassInfo"), 10000);
}

void TestFlowBinary::joinFirstClass()
{
    const QString manager = findWindow(QStringLiteral("我的课程"));
    QVERIFY(!manager.isEmpty());
    QString why;
    QVERIFY2(LessonJoin::enterRow(*peer, manager, 0, &why), qPrintable(why));
}

void TestFlowBinary::loginJoinShowsMaximisedBoard()
{
    startClient();
    login();
    // The third tab, "校外", asks for its own list. The tabs stand on the tab bar's grey base
    // line, 100 pixels apart.
    const QString manager = findWindow(QStringLiteral("我的课程"));
    const QRect tabLine = firstLineOfColour(screenshot(), geometryOf(manager), qRgb(0xdf, 0xe4, 0xe9),
                                            500);
    QVERIFY2(tabLine.isValid(), "no tab bar on the screen");
    QVERIFY(clickAt(QPoint(tabLine.left() + 50 + 2 * 100, tabLine.top() - 25)));
    QVERIFY(peer->waitForType(21, 2, 10000));
    QCOMPARE(peer->receivedOfType(21).last().fields, QStringList({"21", "10001", "8", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(count("SelectClassView::slotRecvClassInfo") >= 2, 10000);
    // The grey refresh arrow right of the 120-pixel page title reloads that tab; the class page
    // stands right of the window's 180-pixel tab column.
    const QRect page = geometryOf(manager);
    const QRect refresh = firstBoxOfColour(screenshot(), QRect(page.left() + 180 + 150, page.top(), 150, 200),
                                           qRgb(0x99, 0x99, 0x99), 26);
    QVERIFY2(refresh.width() >= 10 && refresh.width() <= 27, "no refresh button on the screen");
    QVERIFY(clickAt(refresh.center()));
    QVERIFY(peer->waitForType(21, 3, 10000));
    QCOMPARE(peer->receivedOfType(21).last().fields, QStringList({"21", "10001", "8", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(count("SelectClassView::slotRecvClassInfo") >= 3, 10000);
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
    QVERIFY(!isVisibleWindow(QStringLiteral("用户登录")));
    QVERIFY(!isVisibleWindow(QStringLiteral("我的课程")));

    QVERIFY(keys(box, {{"key", "Return"}}));
    const QString loginWindow = findWindow(QStringLiteral("用户登录"));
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
    // The client's end skips the libraries' exit handlers: one that aborts there (as Qt's sound
    // backend does now and then) does not turn the clean end into a crash.
    startClient(false, QStringLiteral(EXIT_ABORT_LIB));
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

void TestFlowBinary::wheelAtListEndLoadsNextPage()
{
    // A full first page of 20 lessons, a second of 3.
    peer->setReply(21, [](const QStringList &f) -> QList<QStringList> {
        const int page = f.value(3).toInt();
        const int count = page == 1 ? 20 : page == 2 ? 3 : 0;
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            const int id = (page - 1) * 20 + i + 1;
            list.append(QJsonObject{
                {"id", id}, {"title", QStringLiteral("第%1课").arg(id)},
                {"beginTime", QDateTime::currentDateTime().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss")},
                {"tClass", QStringLiteral("C%1").arg(id)}, {"teacherId", "10001"},
                {"teacherName", QStringLiteral("王老师")}, {"sort", id}, {"lessonType", 4}});
        }
        return {{"21", f.value(2), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
    });
    startClient();
    login();
    const QString manager = findWindow(QStringLiteral("我的课程"));
    const QRect page = geometryOf(manager);
    // Wheel turns over the list until the class server is asked for page 2.
    QVERIFY(xdotoolOk({"mousemove", QString::number(page.center().x()),
                       QString::number(page.bottom() - 150)}));
    QElapsedTimer timer;
    timer.start();
    while (peer->receivedOfType(21).size() < 2 && timer.elapsed() < 15000) {
        QVERIFY(xdotoolOk({"click", "--repeat", "5", "--delay", "30", "5"}));
        QTest::qWait(100);
    }
    QVERIFY(peer->waitForType(21, 2, 5000));
    QCOMPARE(peer->receivedOfType(21).at(1).fields, QStringList({"21", "10001", "all", "2"}));
    QTRY_VERIFY_WITH_TIMEOUT(count("SelectClassView::slotRecvClassInfo") >= 2, 10000);
    // The short page ends the list: more turns ask for nothing.
    QVERIFY(xdotoolOk({"click", "--repeat", "10", "--delay", "30", "5"}));
    QTest::qWait(500);
    QCOMPARE(peer->receivedOfType(21).size(), 2);
}

void TestFlowBinary::closingLoginWindowEndsTheClient()
{
    startClient();
    const QString window = findWindow(QStringLiteral("用户登录"));
    QVERIFY2(!window.isEmpty(), "no login window");
    const QRect frame = geometryOf(window);
    QCOMPARE(frame.size(), QSize(852, 455));
    // The × at the top right of the white panel, which starts 54 pixels below the window's top.
    QVERIFY(clickAt(QPoint(frame.left() + 836, frame.top() + 69)));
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

    // An empty stretch of the title bar, double-clicked with the real pointer. Both clicks come
    // from one xdotool run, 80 ms apart: as two runs, starting the second could take longer than
    // the double-click interval on a loaded machine, and the board saw two single clicks.
    const auto doubleClick = [&] {
        const QRect frame = geometryOf(board);
        const QPoint at(frame.center().x(), frame.top() + 20);
        return xdotoolOk({"mousemove", QString::number(at.x()), QString::number(at.y() + 1)})
            && xdotoolOk({"click", "--repeat", "2", "--delay", "80", "1"});
    };
    QVERIFY(doubleClick());
    QTRY_VERIFY_WITH_TIMEOUT(!maximised(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(geometryOf(board).width() < 1280, 5000);
    QVERIFY(doubleClick());
    QTRY_VERIFY_WITH_TIMEOUT(maximised(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 5000);
    QCOMPARE(tutora->state(), QProcess::Running);
}

void TestFlowBinary::firstRunDeviceCheckByPointer()
{
    startClient(true);
    login(false);
    const QString manager = findWindow(QStringLiteral("我的课程"));
    QVERIFY(!manager.isEmpty());
    const QRect frame = geometryOf(manager);
    // The device page stands right of the class manager's 180-pixel tab column.
    const QRect page(frame.left() + 180, frame.top() + 40, frame.width() - 180, frame.height() - 40);
    const QPoint away(frame.left() + 90, frame.bottom() - 20); // an empty spot of the column
    const QString shots = home + "/shots";
    QDir().mkpath(shots);

    // Each answer is a 160-pixel button found on the screen by its colour (its top edge, or
    // the whole button when filled), clicked with the pointer; the page must change after it.
    struct Step
    {
        const char *name;
        QRgb colour;
    };
    const Step steps[] = {
        {"开始检测", qRgb(0xd7, 0x52, 0x5b)}, {"下一步", qRgb(0x55, 0xaa, 0x7f)},
        {"可以听到", qRgb(0x55, 0xaa, 0x7f)}, {"不可以看到 (microphone)", qRgb(0xd9, 0x50, 0x58)},
        {"可以看到 (camera)", qRgb(0x55, 0xaa, 0x7f)},
    };
    int n = 0;
    for (const Step &step : steps) {
        QRect button;
        QImage before;
        QElapsedTimer timer;
        timer.start();
        while (!button.isValid() && timer.elapsed() < 10000) {
            QTest::qWait(200);
            before = screenshot();
            button = firstLineOfColour(before, page, step.colour, 150);
        }
        QVERIFY2(button.isValid(), step.name);
        before.copy(frame).save(QStringLiteral("%1/devicecheck-%2.png").arg(shots).arg(n++));
        QVERIFY(clickAt(button.center() + QPoint(0, 22)));
        QVERIFY(xdotoolOk({"mousemove", QString::number(away.x()), QString::number(away.y())}));
        QTRY_VERIFY2_WITH_TIMEOUT(screenshot().copy(page) != before.copy(page), step.name, 10000);
    }
    // The result page: the microphone row failed (its verdict in red), the others passed.
    QTest::qWait(500);
    QImage result = screenshot();
    result.copy(frame).save(shots + "/devicecheck-result.png");
    int reddish = 0;
    for (int y = page.top(); y < page.top() + 350 && y < result.height(); ++y)
        for (int x = page.left() + 200; x <= page.right() && x < result.width(); ++x) {
            const QColor c = result.pixelColor(x, y);
            reddish += c.red() > 180 && c.green() < 130 && c.blue() < 130 ? 1 : 0;
        }
    QVERIFY2(reddish > 30, "no failed verdict on the result page");
    // "检测完成" switches to the class page, which asks for its list again.
    const int listsBefore = peer->receivedOfType(21).size();
    const QRect done = firstLineOfColour(result, page, qRgb(0x55, 0xaa, 0x7f), 150);
    QVERIFY2(done.isValid(), "no 检测完成 button");
    QVERIFY(clickAt(done.center() + QPoint(0, 22)));
    QVERIFY(peer->waitForType(21, listsBefore + 1, 10000));
    QCOMPARE(peer->receivedOfType(21).last().fields, QStringList({"21", "10001", "all", "1"}));
    QTest::qWait(500);
    screenshot().copy(frame).save(shots + "/devicecheck-done.png");
    // Leaving the check wrote it down: the next start opens on the classes.
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(dataFolder() + "/config.ini", QSettings::IniFormat)
                                 .value("DeviceSet/initial").toString() == QLatin1String("1"), 5000);
    QVERIFY(QSettings(dataFolder() + "/config.ini", QSettings::IniFormat).contains("CameraDevice/name"));
    qInfo() << "screenshots in" << shots;
}

QTEST_GUILESS_MAIN(TestFlowBinary)
#include "tst_flowbinary.moc"
