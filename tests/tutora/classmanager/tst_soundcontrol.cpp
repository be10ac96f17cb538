// The sound-control layer against a private sound server with a null sink: every level reads
// back as set, mute and unmute keep the level, refusals, and "no device" in bounded time with
// no server, with a stalled one and with one gone.
#include "pulseserver.h"

#include "platform/winsoundcontrol.h"

#include <QElapsedTimer>
#include <QtTest>

#include <signal.h>

class TestSoundControl : public QObject
{
    Q_OBJECT

private slots:
    void noServerMeansNoDevice();
    void volumesReadBackAsSet_data();
    void volumesReadBackAsSet();
    void muteAndUnmute();
    void stalledServerAnswersInBoundedTime();
    void serverGoneMeansNoDevice();

private:
    // Every read says "no device": ok false (though the caller started it true), 0 and false.
    static void expectNoDevice(WinSoundControl &control);
    PulseServer server;
};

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
    QStringList wrong;
    for (int volume = 0; volume <= 100; ++volume) {
        bool ok = false;
        const bool set = speaker ? control.setSpeaker(volume) : control.setMicrophone(volume);
        const unsigned int read = speaker ? control.getSpeakerVolume(ok) : control.getMicrophoneVolume(ok);
        if (!set || !ok || read != unsigned(volume))
            wrong << QStringLiteral("%1->%2%3").arg(volume).arg(read).arg(set && ok ? "" : " (failed)");
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void TestSoundControl::muteAndUnmute()
{
    WinSoundControl control;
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
}

void TestSoundControl::stalledServerAnswersInBoundedTime()
{
    // A server that holds its socket open but answers nothing: each call gives up on its own.
    QVERIFY(server.pid() > 0);
    QCOMPARE(::kill(pid_t(server.pid()), SIGSTOP), 0);
    WinSoundControl control;
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    QCOMPARE(control.getSpeakerVolume(ok), 0u);
    QVERIFY(!ok);
    const qint64 read = timer.restart();
    QVERIFY(!control.setSpeaker(30));
    const qint64 write = timer.elapsed();
    ::kill(pid_t(server.pid()), SIGCONT);
    QVERIFY2(read < 2 * WinSoundControl::callTimeoutMs && write < 2 * WinSoundControl::callTimeoutMs,
             qPrintable(QStringLiteral("%1 ms, %2 ms").arg(read).arg(write)));
    // Once it answers again, so does the layer.
    QTRY_VERIFY_WITH_TIMEOUT(control.setSpeaker(30), 10000);
    QCOMPARE(control.getSpeakerVolume(ok), 30u);
    QVERIFY(ok);
}

void TestSoundControl::serverGoneMeansNoDevice()
{
    server.stop();
    WinSoundControl control;
    expectNoDevice(control);
}

QTEST_GUILESS_MAIN(TestSoundControl)
#include "tst_soundcontrol.moc"
