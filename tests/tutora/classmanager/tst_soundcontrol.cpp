// The sound-control layer against a private sound server with a null sink: every level reads
// back as set and reaches the server, mute and unmute keep the level, refusals, "no device" with
// no server and with one gone, and a caller never held by a server that does not answer (a
// socket that takes connections and says nothing, a server stopped while connected).
#include "pulseserver.h"

#include "platform/winsoundcontrol.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

class TestSoundControl : public QObject
{
    Q_OBJECT

private slots:
    void silentSocketNeverHoldsTheCaller();
    void noServerMeansNoDevice();
    void volumesReadBackAsSet_data();
    void volumesReadBackAsSet();
    void muteAndUnmute();
    void stoppedServerNeverHoldsTheCaller();
    void serverGoneMeansNoDevice();

private:
    // Every read says "no device": ok false (though the caller started it true), 0 and false.
    static void expectNoDevice(WinSoundControl &control);
    // Slider steps as the panels make them (-2, then the level), and reads between them; the
    // milliseconds they took on this thread.
    static qint64 sliderSteps(WinSoundControl &control, int steps);
    PulseServer server;
};

namespace {
constexpr int kSteps = 40;
} // namespace

qint64 TestSoundControl::sliderSteps(WinSoundControl &control, int steps)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= steps; ++i) {
        bool ok = false;
        control.setSpeaker(-2);
        control.setSpeaker(i);
        control.getSpeakerVolume(ok);
        control.getSpeakerMute(ok);
    }
    return timer.elapsed();
}

void TestSoundControl::expectNoDevice(WinSoundControl &control)
{
    bool ok = true;
    QCOMPARE(control.getSpeakerVolume(ok), 0u);
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(control.getMicrophoneVolume(ok), 0u);
    QVERIFY(!ok);
    ok = true;
    QVERIFY(!control.getSpeakerMute(ok));
    QVERIFY(!ok);
    ok = true;
    QVERIFY(!control.getMicrophoneMute(ok));
    QVERIFY(!ok);
    QVERIFY(!control.setSpeaker(50));
    QVERIFY(!control.setMicrophone(-1));
}

void TestSoundControl::silentSocketNeverHoldsTheCaller()
{
    // A socket that takes every connection and never says a word, as the sound server's address.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QLocalServer silent;
    QVERIFY(silent.listen(folder.filePath(QStringLiteral("native"))));
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + silent.fullServerName().toUtf8());
    WinSoundControl control;
    // The layer has connected (and waits on its own thread for an answer that never comes).
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    bool timerFired = false;
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    // Each step used to wait for the server on this thread: 80 waits of up to 1.5 s.
    const qint64 took = sliderSteps(control, kSteps);
    QVERIFY2(took < WinSoundControl::callTimeoutMs, qPrintable(QString::number(took)));
    expectNoDevice(control);
    QVERIFY(!control.isReady());
    QTRY_VERIFY(timerFired);
    qputenv("PULSE_SERVER", before);
}

void TestSoundControl::noServerMeansNoDevice()
{
    WinSoundControl control;
    QElapsedTimer timer;
    timer.start();
    expectNoDevice(control);
    QVERIFY2(timer.elapsed() < 6 * WinSoundControl::callTimeoutMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(server.start(), qPrintable(server.log()));
}

void TestSoundControl::volumesReadBackAsSet_data()
{
    QTest::addColumn<bool>("speaker");
    for (bool speaker : {true, false})
        QTest::newRow(speaker ? "speaker" : "microphone") << speaker;
}

void TestSoundControl::volumesReadBackAsSet()
{
    QFETCH(bool, speaker);
    WinSoundControl control;
    QTRY_VERIFY_WITH_TIMEOUT(control.isReady(), 10000);
    const QString kind = speaker ? QStringLiteral("sink") : QStringLiteral("source");
    const QString name = speaker ? server.sinkName() : server.monitorName();
    QStringList wrong;
    for (int volume = 0; volume <= 100; ++volume) {
        bool ok = false;
        const bool set = speaker ? control.setSpeaker(volume) : control.setMicrophone(volume);
        const unsigned int read = speaker ? control.getSpeakerVolume(ok) : control.getMicrophoneVolume(ok);
        if (!set || !ok || read != unsigned(volume))
            wrong << QStringLiteral("%1->%2%3").arg(volume).arg(read).arg(set && ok ? "" : " (failed)");
        // And the server has it, on the same scale.
        if (!QTest::qWaitFor([&] { return PulseTool::levelOf(kind, name) == volume; }, 5000))
            wrong << QStringLiteral("%1: server %2").arg(volume).arg(PulseTool::levelOf(kind, name));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void TestSoundControl::muteAndUnmute()
{
    WinSoundControl control;
    QTRY_VERIFY_WITH_TIMEOUT(control.isReady(), 10000);
    bool ok = false;
    QVERIFY(control.setSpeaker(40));
    QVERIFY(!control.getSpeakerMute(ok));
    QVERIFY(control.setSpeaker(-1));
    QVERIFY(control.getSpeakerMute(ok));
    QVERIFY(ok);
    QCOMPARE(control.getSpeakerVolume(ok), 40u); // muting keeps the level
    QVERIFY(control.setSpeaker(-2));
    QVERIFY(!control.getSpeakerMute(ok));
    QCOMPARE(control.getSpeakerVolume(ok), 40u); // and unmuting too
    QVERIFY(control.setMicrophone(-1));
    QVERIFY(control.getMicrophoneMute(ok));
    QVERIFY(!control.getSpeakerMute(ok)); // the two devices apart
    QVERIFY(control.setMicrophone(-2));
    QVERIFY(!control.getMicrophoneMute(ok));
    // A level of 0 is a level, not a mute; the panels mute after it themselves.
    QVERIFY(control.setSpeaker(0));
    QVERIFY(!control.getSpeakerMute(ok));
    QCOMPARE(control.getSpeakerVolume(ok), 0u);
    QVERIFY(control.setSpeaker(-1));
    QVERIFY(control.getSpeakerMute(ok));
    // A level set while muted stays muted until the mute is lifted.
    QVERIFY(control.setSpeaker(60));
    QVERIFY(control.getSpeakerMute(ok));
    QVERIFY(control.setSpeaker(-2));
    QCOMPARE(control.getSpeakerVolume(ok), 60u);
    // Values outside the range are refused and change nothing.
    for (int bad : {101, -3, 1000})
        QVERIFY(!control.setSpeaker(bad));
    QCOMPARE(control.getSpeakerVolume(ok), 60u);
    QVERIFY(!control.getSpeakerMute(ok));
    // The server ends where the reads say.
    QTRY_COMPARE(PulseTool::levelOf(QStringLiteral("sink"), server.sinkName()), 60);
    QTRY_VERIFY(!PulseTool::muteOf(QStringLiteral("sink"), server.sinkName()));
}

void TestSoundControl::stoppedServerNeverHoldsTheCaller()
{
    WinSoundControl control;
    QTRY_VERIFY_WITH_TIMEOUT(control.isReady(), 10000);
    // A server that holds its socket open but answers nothing any more.
    QVERIFY(server.pid() > 0);
    QCOMPARE(::kill(pid_t(server.pid()), SIGSTOP), 0);
    bool timerFired = false;
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    const qint64 took = sliderSteps(control, kSteps);
    bool ok = false;
    const unsigned int level = control.getSpeakerVolume(ok);
    ::kill(pid_t(server.pid()), SIGCONT);
    QVERIFY2(took < WinSoundControl::callTimeoutMs, qPrintable(QString::number(took)));
    // What was asked reads back at once, while the server is stopped.
    QVERIFY(ok);
    QCOMPARE(level, unsigned(kSteps));
    QTRY_VERIFY(timerFired);
    // Once it answers again, so does the layer, and the server gets what is asked.
    QTRY_VERIFY_WITH_TIMEOUT(control.isReady() && control.setSpeaker(30), 10000);
    QCOMPARE(control.getSpeakerVolume(ok), 30u);
    QVERIFY(ok);
    QTRY_COMPARE(PulseTool::levelOf(QStringLiteral("sink"), server.sinkName()), 30);
}

void TestSoundControl::serverGoneMeansNoDevice()
{
    server.stop();
    WinSoundControl control;
    QTRY_VERIFY_WITH_TIMEOUT(!control.isReady(), 10000);
    expectNoDevice(control);
}

QTEST_GUILESS_MAIN(TestSoundControl)
#include "tst_soundcontrol.moc"
