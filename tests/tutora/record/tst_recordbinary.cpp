// The real Tutora recording a WebRTC lesson under Xvfb with a window manager, against the
// loopback class server, the web API, a private sound server with a microphone and the test
// SDK library: killed outright at several moments of a recording, and ended by the desktop's
// signals. The files on the disk are read back with ffprobe and ffmpeg. Where the test must hold
// the recorder's stop, the client grabs its recording from a second display server of the
// test's own, which the test can freeze.
#include "../boards/webrtclesson.h"
#include "clientsession.h"
#include "classserverpeer.h"
#include "desktopinput.h"
#include "httppeer.h"
#include "pulseserver.h"
#include "recordfixture.h"
#include "recordinglesson.h"
#include "sparedisplay.h"
#include "testenv.h"
#include "windowmanager.h"

#include "platform/endsignals.h"
#include "record/recordscreenmanager.h"
#include "record/screenrecorder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

#include <signal.h>

using namespace DesktopInput;
using namespace WebRtcLesson;

class TestRecordBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void killedWhileRecordingKeepsWhatWasRecorded_data();
    void killedWhileRecordingKeepsWhatWasRecorded();
    void terminationEndsLikeTheClientsOwnQuit();
    void secondSignalEndsAtOnce();
    void signalDuringALessonEndsItAsTheBoardsCloseDoes_data();
    void signalDuringALessonEndsItAsTheBoardsCloseDoes();

private:
    // Starts the client, joins the lesson and starts the class with its recording; the time
    // from which the recording runs. The client's own command-line arguments and environment
    // come on top of the usual ones.
    bool startRecordingLesson(QElapsedTimer &recording, const QStringList &arguments = {},
                              const QMap<QString, QString> &environment = {});
    // Sends SIGTERM (and `secondSignal` `gapMs` later) and checks the client's orderly end
    // within the end's bound (code 0); returns the ms it took.
    qint64 terminateWithinTheBound(int secondSignal = 0, int gapMs = 0);
    QStringList recordings() const;

    WindowManager windowManager;
    PulseServer sound;
    QString home;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<HttpPeer> web;
    std::unique_ptr<QProcess> tutora;
};

void TestRecordBinary::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    sound.addSineSource();
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
}

void TestRecordBinary::cleanupTestCase()
{
    sound.stop();
}

void TestRecordBinary::init()
{
    home = TestEnv::freshHome();
    QVERIFY(RecordingLesson::startPeers(peer, web));
}

void TestRecordBinary::cleanup()
{
    if (sound.pid() > 0)
        ::kill(pid_t(sound.pid()), SIGCONT);
    if (tutora)
        TestEnv::stopProcess(*tutora);
    tutora.reset();
    web.reset();
    peer.reset();
}

QStringList TestRecordBinary::recordings() const
{
    return RecordingLesson::recordings(home);
}

bool TestRecordBinary::startRecordingLesson(QElapsedTimer &recording, const QStringList &arguments,
                                            const QMap<QString, QString> &environment)
{
    return RecordingLesson::start(tutora, *peer, *web, home, recording, arguments, environment);
}

// When the recording's file begins, by the client's own log: its time starts with the first
// picture or the first sound taken, whichever comes first. Invalid while neither has come.
static QDateTime recordingBegan(const QString &home)
{
    QDateTime began;
    for (const QString &line : TestEnv::readLogs(ClientSession::dataFolder(home)).split(QStringLiteral("\r\n"))) {
        if (!line.contains(QStringLiteral("the recording's pictures begin"))
            && !line.contains(QStringLiteral("the recording's sound begins")))
            continue;
        const QDateTime at = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
        if (at.isValid() && (!began.isValid() || at < began))
            began = at;
    }
    return began;
}

void TestRecordBinary::killedWhileRecordingKeepsWhatWasRecorded_data()
{
    QTest::addColumn<int>("killAtMs");
    QTest::newRow("in the first second") << 400;
    QTest::newRow("after a second and a half") << 1500;
    QTest::newRow("after four seconds") << 4000;
}

void TestRecordBinary::killedWhileRecordingKeepsWhatWasRecorded()
{
    QFETCH(int, killAtMs);
    QElapsedTimer recording;
    QVERIFY2(startRecordingLesson(recording), "no recording in the lesson");
    const QString file = recordings().first();
    // What a kill may lose is counted from where the file's time begins, as its duration is:
    // on a loaded machine the capture can bring its first picture well after the start report,
    // and what reaches the disk (only with a flush) says nothing of when the file began.
    QDateTime began;
    QVERIFY2(QTest::qWaitFor([&] { return (began = recordingBegan(home)).isValid(); }, 30000),
             "the recording took no picture and no sound");
    QTest::qWait(qMax(0, int(killAtMs - began.msecsTo(QDateTime::currentDateTime()))));
    const double killedAt = began.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    tutora->kill();
    QVERIFY(tutora->waitForFinished(10000));

    // What is on the disk plays, up to about a second before the kill.
    const qint64 size = QFileInfo(file).size();
    qInfo() << "killed at" << killedAt << "s:" << size << "bytes on the disk";
    if (size > 0) {
        QCOMPARE(RecordFixture::decodeErrors(file), QString());
        const double seconds = RecordFixture::duration(file);
        qInfo() << seconds << "s of the recording on the disk";
        QVERIFY2(seconds > killedAt - 1.2, qPrintable(QStringLiteral("%1 s of %2 s").arg(seconds).arg(killedAt)));
    } else {
        QVERIFY2(killedAt < 1.2, qPrintable(QStringLiteral("empty after %1 s").arg(killedAt)));
    }

    // The next start offers no empty recording for upload: every upload row names a file with
    // content.
    tutora = ClientSession::start(home, peer->port(), web->port());
    QVERIFY(tutora);
    // A sanitized client's start on a loaded machine can take well over 20 s.
    QVERIFY(QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("ORVAApplication::run")) > 1; },
                            90000));
    const QStringList rows = RecordingLesson::uploadRows(home);
    for (const QString &row : rows) {
        const QFileInfo recorded(ClientSession::dataFolder(home) + QStringLiteral("/media/") + row);
        QVERIFY2(recorded.exists() && recorded.size() > 0, qPrintable(row));
    }
    for (const QString &left : recordings())
        QVERIFY2(QFileInfo(left).size() > 0, qPrintable(left));
    QCOMPARE(rows.size(), size > 0 ? 1 : 0);
}

qint64 TestRecordBinary::terminateWithinTheBound(int secondSignal, int gapMs)
{
    QElapsedTimer ending;
    ending.start();
    [&] {
        QCOMPARE(::kill(pid_t(tutora->processId()), SIGTERM), 0);
        if (secondSignal) {
            QThread::msleep(gapMs);
            QCOMPARE(::kill(pid_t(tutora->processId()), secondSignal), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(tutora->state(), QProcess::NotRunning, int(EndSignals::endBoundSeconds) * 1000 + 5000);
        QVERIFY2(ending.elapsed() < qint64(EndSignals::endBoundSeconds) * 1000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(tutora->exitStatus(), QProcess::NormalExit);
        QCOMPARE(tutora->exitCode(), 0);
    }();
    return ending.elapsed();
}

void TestRecordBinary::terminationEndsLikeTheClientsOwnQuit()
{
    QElapsedTimer recording;
    QVERIFY2(startRecordingLesson(recording), "no recording in the lesson");
    const QString file = recordings().first();
    const int logins = peer->receivedOfType(0).size();
    QTest::qWait(int(3000 - recording.elapsed()));
    const double signalledAt = recording.elapsed() / 1000.0;
    terminateWithinTheBound();
    if (QTest::currentTestFailed())
        return;
    // The logout line reached the class server.
    QVERIFY(peer->waitForType(0, logins + 1, 5000));
    const QStringList logout = peer->receivedOfType(0).last().fields;
    QCOMPARE(logout.value(1), kUser);
    QCOMPARE(logout.value(4), QStringLiteral("1"));
    // The recording was closed whole: it reaches the signal and decodes cleanly.
    QCOMPARE(RecordFixture::decodeErrors(file), QString());
    const double seconds = RecordFixture::duration(file);
    QVERIFY2(seconds > signalledAt - 0.6, qPrintable(QStringLiteral("%1 s of %2 s").arg(seconds).arg(signalledAt)));
    // The quit's own end ran: the recorder ended and the application object was taken down.
    QVERIFY(ClientSession::logLines(home, QStringLiteral("record_file thread exit end")) > 0);
    QVERIFY(ClientSession::logLines(home, QStringLiteral("ORVAApplication::~ORVAApplication")) > 0);
}

void TestRecordBinary::secondSignalEndsAtOnce()
{
    // The client's windows stay on the test's display; its recording grabs the board's title
    // from the spare one, frozen below, so the recorder's stop, the first step of the orderly
    // end, waits there until the manager lets the recorder go.
    SpareDisplay grabbed(QString::fromLatin1(ScreenRecorder::windowTitle), 0x2060c0);
    QVERIFY2(grabbed.isValid(), qPrintable(grabbed.errorString()));
    QElapsedTimer recording;
    QVERIFY2(startRecordingLesson(recording, {QStringLiteral("-display"), qEnvironmentVariable("DISPLAY")},
                                  {{QStringLiteral("DISPLAY"), grabbed.name()}}),
             "no recording in the lesson");
    QVERIFY2(QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("the recording's pictures begin")) > 0; },
                             30000),
             "the recording took no picture");
    grabbed.freeze();
    QVERIFY2(QTest::qWaitFor([&] { return grabbed.requestWaiting(); }, 10000), "the grab did not wait on the display");

    // The first signal's orderly end begins and reaches the recorder's stop, which cannot end.
    QCOMPARE(::kill(pid_t(tutora->processId()), SIGTERM), 0);
    QVERIFY2(QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("the client is asked to end by signal 15")) > 0
                                          && ClientSession::logLines(home, QStringLiteral("RecordScreenManager::exitRecord")) > 0; },
                             20000),
             "the orderly end did not begin");
    // The second ends the process at once with its own code.
    QElapsedTimer second;
    second.start();
    QCOMPARE(::kill(pid_t(tutora->processId()), SIGINT), 0);
    QVERIFY(tutora->waitForFinished(10000));
    qInfo() << "ended" << second.elapsed() << "ms after the second signal";
    QVERIFY2(second.elapsed() < 2000, qPrintable(QString::number(second.elapsed())));
    QCOMPARE(tutora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tutora->exitCode(), 128 + SIGINT);
    // The orderly end was still held by the recorder's stop: the manager had not let it go.
    QCOMPARE(ClientSession::logLines(home, QStringLiteral("RecordScreenManager::threadForceLeave")), 0);
    QCOMPARE(ClientSession::logLines(home, QStringLiteral("SchoolClassView::slotRecordEnd")), 0);
}

void TestRecordBinary::signalDuringALessonEndsItAsTheBoardsCloseDoes_data()
{
    QTest::addColumn<int>("secondSignal");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("SIGTERM") << 0 << 0;
    // A desktop session's end sends SIGTERM and at once SIGHUP; a session manager may repeat its
    // SIGTERM. Either is the same request as the first: the end goes on.
    QTest::newRow("SIGTERM, SIGHUP 2 ms later") << int(SIGHUP) << 2;
    QTest::newRow("SIGTERM twice, 20 ms apart") << int(SIGTERM) << 20;
}

void TestRecordBinary::signalDuringALessonEndsItAsTheBoardsCloseDoes()
{
    QFETCH(int, secondSignal);
    QFETCH(int, gapMs);
    QElapsedTimer recording;
    QVERIFY2(startRecordingLesson(recording), "no recording in the lesson");
    QVERIFY(peer->waitForType(8, 1, 10000));
    const int logins = peer->receivedOfType(0).size();
    QTest::qWait(1500);
    const qint64 endedMs = terminateWithinTheBound(secondSignal, gapMs);
    if (QTest::currentTestFailed())
        return;
    qInfo() << "ended" << endedMs << "ms after the signal";
    QVERIFY(peer->waitForType(0, logins + 1, 5000));

    // As the board's close: the class ends (its push stopped), then the quit line, then the logout.
    int endOfClass = -1;
    int quit = -1;
    int logout = -1;
    const QList<ClassServerPeer::Received> lines = peer->received();
    for (int i = 0; i < lines.size(); ++i) {
        const ClassServerPeer::Received &line = lines.at(i);
        if (line.type() == 8 && line.fields.value(2) == QLatin1String("1") && endOfClass < 0)
            endOfClass = i;
        else if (line.type() == 25 && quit < 0)
            quit = i;
        else if (line.type() == 0 && line.fields.value(4) == QLatin1String("1"))
            logout = i;
    }
    QVERIFY2(quit >= 0, "no quit line");
    QVERIFY2(endOfClass >= 0 && endOfClass < quit, "the class did not end before the quit");
    QVERIFY2(logout > quit, "no logout after the quit");
    QCOMPARE(lines.at(quit).fields.value(1), kUser);
    // The recording ended with the lesson and was closed whole.
    QCOMPARE(RecordFixture::decodeErrors(recordings().first()), QString());
    QVERIFY2(RecordFixture::duration(recordings().first()) > 1.0,
             qPrintable(QString::number(RecordFixture::duration(recordings().first()))));
    QVERIFY(ClientSession::logLines(home, QStringLiteral("SchoolClassView::slotRecordEnd")) > 0);
    QVERIFY(ClientSession::logLines(home, QStringLiteral("record_file thread exit end")) > 0);
}

QTEST_GUILESS_MAIN(TestRecordBinary)
#include "tst_recordbinary.moc"
