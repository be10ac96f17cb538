// The sound-control layer against a private sound server with a null sink: volumes read back
// as set, mute and unmute, refusals, and "no device" (in bounded time) with no server.
#include "pulseserver.h"

#include "platform/winsoundcontrol.h"

#include <QElapsedTimer>
#include <QtTest>

class TestSoundControl : public QObject
{
    Q_OBJECT

private slots:
    void noServerMeansNoDevice();
    void volumesReadBackAsSet_data();
    void volumesReadBackAsSet();
    void muteAndUnmute();
    void serverGoneMeansNoDevice();

private:
    PulseServer server;
};

void TestSoundControl::noServerMeansNoDevice()
{
    WinSoundControl control;
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    QCOMPARE(control.getSpeakerVolume(ok), 0);
    QVERIFY(!ok);
    ok = true;
    control.getMicrophoneVolume(ok);
    QVERIFY(!ok);
    QVERIFY(!control.setSpeaker(50));
    QVERIFY(!control.setMicrophone(-1));
    QVERIFY2(timer.elapsed() < 4 * WinSoundControl::callTimeoutMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(server.start(), qPrintable(server.log()));
}

void TestSoundControl::volumesReadBackAsSet_data()
{
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<int>("volume");
    for (int v : {0, 1, 33, 35, 67, 99, 100}) {
        QTest::addRow("speaker %d", v) << true << v;
        QTest::addRow("microphone %d", v) << false << v;
    }
}

void TestSoundControl::volumesReadBackAsSet()
{
    QFETCH(bool, speaker);
    QFETCH(int, volume);
    WinSoundControl control;
    QVERIFY(speaker ? control.setSpeaker(volume) : control.setMicrophone(volume));
    bool ok = false;
    QCOMPARE(speaker ? control.getSpeakerVolume(ok) : control.getMicrophoneVolume(ok), volume);
    QVERIFY(ok);
}

void TestSoundControl::muteAndUnmute()
{
    WinSoundControl control;
    bool ok = false;
    QVERIFY(control.setSpeaker(40));
    QVERIFY(control.setSpeaker(-1));
    QVERIFY(control.isSpeakerMuted(ok));
    QVERIFY(ok);
    QCOMPARE(control.getSpeakerVolume(ok), 40); // muting keeps the level
    QVERIFY(control.setSpeaker(-2));
    QVERIFY(!control.isSpeakerMuted(ok));
    QVERIFY(control.setMicrophone(-1));
    QVERIFY(control.isMicrophoneMuted(ok));
    QVERIFY(!control.isSpeakerMuted(ok)); // the two devices apart
    QVERIFY(control.setMicrophone(-2));
    QVERIFY(!control.isMicrophoneMuted(ok));
    // Values outside the range are refused and change nothing.
    for (int bad : {101, -3, 1000})
        QVERIFY(!control.setSpeaker(bad));
    QCOMPARE(control.getSpeakerVolume(ok), 40);
}

void TestSoundControl::serverGoneMeansNoDevice()
{
    server.stop();
    WinSoundControl control;
    bool ok = true;
    control.getSpeakerVolume(ok);
    QVERIFY(!ok);
    QVERIFY(!control.setMicrophone(20));
}

QTEST_GUILESS_MAIN(TestSoundControl)
#include "tst_soundcontrol.moc"
