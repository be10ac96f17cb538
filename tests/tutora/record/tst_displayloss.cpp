// The real Tutora losing its display: the X server it runs on (one of the test's own) is killed
// under it on the class manager and in a recording WebRTC lesson, alone, with the class server
// going away right after, around SIGTERM and a session's further end signals, while its first
// window is made, and as the class and its recording start. The client must end as an end
// request ends it, never by a crash: a normal exit with a code of its own, no crash report, the
// log's last line saying why, the quit and logout lines at the class server while the link was
// up, and in a lesson a recording that reads cleanly to its end and no empty one.
#include "clientend.h"
#include "clientsession.h"
#include "classserverpeer.h"
#include "httppeer.h"
#include "killabledisplay.h"
#include "pulseserver.h"
#include "recordfixture.h"
#include "recordinglesson.h"
#include "testenv.h"
#include "windowmanager.h"

#include "platform/displayloss.h"
#include "platform/endsignals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <memory>

#include <signal.h>

namespace {

// What the test does, in its order, with `gapMs` between two steps.
enum Trigger {
    DisplayAlone,           // the X server is killed
    DisplayThenServer,      // the X server, then the class server goes
    SignalThenDisplay,      // SIGTERM, then the X server
    DisplayThenSignal,      // the X server, then SIGTERM during the display's end
    SignalServerDisplay,    // SIGTERM, the class server goes, the X server
    DisplayThenSignalTwice, // the X server, then SIGTERM twice (a session manager repeating it)
    DisplayThenSessionEnd,  // the X server, then SIGTERM and at once SIGHUP (a desktop session's end)
};

// Whether SIGPIPE leaves the process running: caught or ignored, as its masks in /proc say (bit
// SIGPIPE - 1 of "SigCgt" or "SigIgn").
bool survivesBrokenPipes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:") || line.startsWith("SigIgn:"))
            if ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGPIPE - 1)) & 1)
                return true;
    return false;
}

} // namespace

class TestDisplayLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lostDisplayEndsTheClient_data();
    void lostDisplayEndsTheClient();
    void lostWhileTheFirstWindowIsMade_data();
    void lostWhileTheFirstWindowIsMade();
    void lostAsTheClassStarts_data();
    void lostAsTheClassStarts();

private:
    // The client's end by the display's loss: within the end's bound, a normal exit with the
    // loss's code, no crash report and the log's last line.
    void expectTheDisplaysEnd();
    // The quit line (in a lesson) and the logout line since the counts given.
    void expectQuitAndLogout(bool inLesson, int logouts, int quits);

    PulseServer sound;
    QString home;
    QByteArray testDisplay;
    std::unique_ptr<KillableDisplay> display;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<HttpPeer> web;
    std::unique_ptr<QProcess> tutora;
};

void TestDisplayLoss::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    testDisplay = qgetenv("DISPLAY");
    sound.addSineSource();
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
}

void TestDisplayLoss::cleanupTestCase()
{
    sound.stop();
}

void TestDisplayLoss::init()
{
    home = TestEnv::freshHome();
    QVERIFY(RecordingLesson::startPeers(peer, web));
    // The client, the window manager and the test's own input and screen tools all use the
    // display the test kills.
    display = std::make_unique<KillableDisplay>();
    QVERIFY2(display->start(), "the display to kill did not start");
    qputenv("DISPLAY", display->name().toLatin1());
    windowManager = std::make_unique<WindowManager>();
    QVERIFY2(windowManager->start(), "openbox did not take charge of the screen");
}

void TestDisplayLoss::cleanup()
{
    if (tutora)
        TestEnv::stopProcess(*tutora);
    tutora.reset();
    windowManager.reset();
    display.reset();
    qputenv("DISPLAY", testDisplay);
    web.reset();
    peer.reset();
}

void TestDisplayLoss::lostDisplayEndsTheClient_data()
{
    QTest::addColumn<bool>("inLesson");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("gapMs");
    // The gaps spread over the times that made the client crash when exit ran under its threads.
    QTest::newRow("class manager, display") << false << int(DisplayAlone) << 0;
    QTest::newRow("class manager, display, server at once") << false << int(DisplayThenServer) << 0;
    QTest::newRow("class manager, display, server 15 ms later") << false << int(DisplayThenServer) << 15;
    QTest::newRow("class manager, display, server 40 ms later") << false << int(DisplayThenServer) << 40;
    QTest::newRow("lesson, display") << true << int(DisplayAlone) << 0;
    QTest::newRow("lesson, display, server at once") << true << int(DisplayThenServer) << 0;
    QTest::newRow("lesson, display, server 20 ms later") << true << int(DisplayThenServer) << 20;
    QTest::newRow("lesson, display, server 40 ms later") << true << int(DisplayThenServer) << 40;
    QTest::newRow("lesson, signal, display at once") << true << int(SignalThenDisplay) << 0;
    QTest::newRow("lesson, signal, display 25 ms later") << true << int(SignalThenDisplay) << 25;
    QTest::newRow("lesson, signal, display 50 ms later") << true << int(SignalThenDisplay) << 50;
    QTest::newRow("lesson, display, signal 20 ms later") << true << int(DisplayThenSignal) << 20;
    QTest::newRow("lesson, signal, server, display 10 ms apart") << true << int(SignalServerDisplay) << 10;
    // Further signals during the display's end are the same request: the end goes on.
    QTest::newRow("lesson, display, signal twice 10 ms apart") << true << int(DisplayThenSignalTwice) << 10;
    QTest::newRow("lesson, display, signal twice 60 ms apart") << true << int(DisplayThenSignalTwice) << 60;
    QTest::newRow("lesson, display, session's end 20 ms later") << true << int(DisplayThenSessionEnd) << 20;
}

void TestDisplayLoss::expectTheDisplaysEnd()
{
    ClientEnd::expectEnded(*tutora, ClientSession::dataFolder(home), DisplayLoss::exitCode);
}

void TestDisplayLoss::expectQuitAndLogout(bool inLesson, int logouts, int quits)
{
    // As the end request's path: in a lesson the quit line, then the logout line.
    QVERIFY(peer->waitForType(0, logouts + 1, 5000));
    QCOMPARE(peer->receivedOfType(0).last().fields.value(4), QStringLiteral("1"));
    if (inLesson) {
        QCOMPARE(peer->receivedOfType(25).size(), quits + 1);
        QCOMPARE(peer->receivedOfType(25).last().fields.value(1), WebRtcLesson::kUser);
    }
}

void TestDisplayLoss::lostDisplayEndsTheClient()
{
    QFETCH(bool, inLesson);
    QFETCH(int, trigger);
    QFETCH(int, gapMs);

    QString file;
    if (inLesson) {
        QElapsedTimer recording;
        QVERIFY2(RecordingLesson::start(tutora, *peer, *web, home, recording), "no recording in the lesson");
        file = RecordingLesson::recordings(home).first();
        QVERIFY2(QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("the recording's pictures begin")) > 0; },
                                 30000),
                 "the recording took no picture");
        QTest::qWait(1000);
    } else {
        tutora = ClientSession::start(home, peer->port(), web->port());
        QVERIFY(tutora);
        QVERIFY(ClientSession::login(*peer, home));
    }
    const int logouts = peer->receivedOfType(0).size();
    const int quits = peer->receivedOfType(25).size();

    // The steps follow each other by the clock alone: the test's event loop does not run between
    // them.
    const auto gap = [gapMs] {
        if (gapMs > 0)
            QThread::msleep(gapMs);
    };
    const auto serverGoes = [this] {
        peer->stopListening();
        peer->dropConnection();
    };
    const pid_t client = pid_t(tutora->processId());
    switch (trigger) {
    case DisplayAlone:
        display->kill();
        break;
    case DisplayThenServer:
        display->kill();
        gap();
        serverGoes();
        break;
    case SignalThenDisplay:
        QCOMPARE(::kill(client, SIGTERM), 0);
        gap();
        display->kill();
        break;
    case DisplayThenSignal:
        display->kill();
        gap();
        QCOMPARE(::kill(client, SIGTERM), 0);
        break;
    case SignalServerDisplay:
        QCOMPARE(::kill(client, SIGTERM), 0);
        gap();
        serverGoes();
        gap();
        display->kill();
        break;
    case DisplayThenSignalTwice:
        display->kill();
        gap();
        QCOMPARE(::kill(client, SIGTERM), 0);
        gap();
        QCOMPARE(::kill(client, SIGTERM), 0);
        break;
    case DisplayThenSessionEnd:
        display->kill();
        gap();
        QCOMPARE(::kill(client, SIGTERM), 0);
        QThread::msleep(2);
        QCOMPARE(::kill(client, SIGHUP), 0);
        break;
    }
    const bool linkStayed = trigger != DisplayThenServer && trigger != SignalServerDisplay;

    expectTheDisplaysEnd();
    if (QTest::currentTestFailed())
        return;
    if (linkStayed) {
        expectQuitAndLogout(inLesson, logouts, quits);
        if (QTest::currentTestFailed())
            return;
    }
    if (inLesson) {
        // Closed whole: the trailer is written and every packet decodes to the end.
        QCOMPARE(RecordFixture::decodeErrors(file), QString());
        QVERIFY2(RecordFixture::duration(file) > 0.5, qPrintable(QString::number(RecordFixture::duration(file))));
        QVERIFY(ClientSession::logLines(home, QStringLiteral("record_file thread exit end")) > 0);
    }
}

void TestDisplayLoss::lostWhileTheFirstWindowIsMade_data()
{
    QTest::addColumn<int>("afterRunMs");
    // The login window is made and shown in the run's first 100 ms or so, before any event loop
    // has run: no step of Qt has noticed the loss yet; a loaded machine stretches that span (a
    // window made through the GL driver crashed from 10 to 150 ms after the run). Each moment of
    // it, and after it.
    for (int ms = 0; ms <= 200; ms += 10)
        QTest::newRow(qPrintable(QStringLiteral("%1 ms after the run").arg(ms))) << ms;
}

void TestDisplayLoss::lostWhileTheFirstWindowIsMade()
{
    QFETCH(int, afterRunMs);
    // With Qt's GLX integration named (Qt's own first choice when none is): a window made
    // through it is set up in the GL driver, which crashed when the display went meanwhile.
    tutora = ClientSession::start(home, peer->port(), web->port(), {}, {},
                                  {{QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("xcb_glx")}});
    QVERIFY(tutora);
    // The client writes its log to its standard output as well: the run's line is read there as
    // it comes, the test's event loop aside.
    QByteArray output;
    while (!output.contains("ORVAApplication::run")) {
        QVERIFY2(tutora->state() == QProcess::Running, output.right(2000).constData());
        tutora->waitForReadyRead(5);
        output += tutora->readAllStandardOutput();
    }
    // The first write to the dead X server must come back as an error, not as SIGPIPE, which
    // would end the client before Qt reports the loss (seen now and then on a loaded machine).
    QVERIFY2(survivesBrokenPipes(tutora->processId()), "SIGPIPE would end the client");
    if (afterRunMs > 0)
        QThread::msleep(afterRunMs);
    display->kill();
    expectTheDisplaysEnd();
}

void TestDisplayLoss::lostAsTheClassStarts_data()
{
    QTest::addColumn<int>("afterClickMs");
    // The recorder opens its file and begins to grab the screen in these moments; a loss in
    // them left an empty recording in about one try of three.
    for (int ms = 75; ms <= 150; ms += 10)
        QTest::newRow(qPrintable(QStringLiteral("%1 ms after the click").arg(ms))) << ms;
}

void TestDisplayLoss::lostAsTheClassStarts()
{
    QFETCH(int, afterClickMs);
    QVERIFY2(RecordingLesson::clickStart(tutora, *peer, *web, home), "the class could not be started");
    const int logouts = peer->receivedOfType(0).size();
    const int quits = peer->receivedOfType(25).size();
    QThread::msleep(afterClickMs);
    display->kill();
    expectTheDisplaysEnd();
    if (QTest::currentTestFailed())
        return;
    expectQuitAndLogout(true, logouts, quits);
    // No empty recording is left behind, nor an upload row for one: a recording that was
    // written to reads to its end.
    const QStringList recorded = RecordingLesson::recordings(home);
    for (const QString &file : recorded) {
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file + QStringLiteral(" is empty")));
        QCOMPARE(RecordFixture::decodeErrors(file), QString());
    }
    const QStringList rows = RecordingLesson::uploadRows(home);
    qInfo() << "recordings:" << recorded << "upload rows:" << rows;
    for (const QString &row : rows)
        QVERIFY2(recorded.contains(ClientSession::dataFolder(home) + QStringLiteral("/media/") + row), qPrintable(row));
}

QTEST_GUILESS_MAIN(TestDisplayLoss)
#include "tst_displayloss.moc"
