#include "mediaprobe.h"
#include "nginxrunner.h"
#include "pulseserver.h"
#include "pushharness.h"

#include "media/pushstreamengine.h"
#include "media/streamsettings.h"
#include "platform/capturedevicelist.h"
#include "platform/capturesource.h"
#include "platform/microphoneboostcontrol.h"

#include <QSignalSpy>
#include <QtTest>

// The capture layer: where a device name is opened, the device list, a real PulseAudio
// microphone pushed to nginx, and the boost control where no mixer has a boost.
class TestCaptureSource : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void substitutesReplaceEveryDevice();
    void cameraNamesOpenVideoNodes();
    void microphoneWithoutSoundServerIsAlsa();
    void alsaCardDevicesOnly_data();
    void alsaCardDevicesOnly();
    void pulseMicrophonePushes();
    void boostWithoutMixerDoesNothing();
};

void TestCaptureSource::cleanup()
{
    CaptureSource::setSubstitutes(QString(), QString());
}

void TestCaptureSource::substitutesReplaceEveryDevice()
{
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2,realtime"), QStringLiteral("sine,arealtime"));
    for (const QString &name : {QStringLiteral("/dev/video0"), QStringLiteral("USB Camera")}) {
        const CaptureInput camera = CaptureSource::cameraInput(name);
        QCOMPARE(camera.format, QStringLiteral("lavfi"));
        QCOMPARE(camera.url, QStringLiteral("testsrc2,realtime"));
    }
    const CaptureInput mic = CaptureSource::microphoneInput(QStringLiteral("hw:0"), 100);
    QCOMPARE(mic.format, QStringLiteral("lavfi"));
    QCOMPARE(mic.url, QStringLiteral("sine,arealtime"));
    QCOMPARE(CaptureSource::cameraNames().value(0), QStringLiteral("lavfi"));
    QCOMPARE(CaptureSource::defaultCameraDescription(), QStringLiteral("lavfi"));
    // Only the camera substituted: the microphone opens as named.
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2"), QString());
    QCOMPARE(CaptureSource::microphoneInput(QStringLiteral("hw:0"), 100).url, QStringLiteral("hw:0"));
}

void TestCaptureSource::cameraNamesOpenVideoNodes()
{
    const CaptureInput node = CaptureSource::cameraInput(QStringLiteral("/dev/video7"));
    QCOMPARE(node.format, QStringLiteral("v4l2"));
    QCOMPARE(node.url, QStringLiteral("/dev/video7"));
    // A name no node carries is tried as it is, and fails to open like a missing camera.
    QCOMPARE(CaptureSource::cameraInput(QStringLiteral("No Such Camera")).url, QStringLiteral("No Such Camera"));
}

void TestCaptureSource::microphoneWithoutSoundServerIsAlsa()
{
    QVERIFY(!CaptureSource::soundServerRuns());
    const CaptureInput mic = CaptureSource::microphoneInput(QStringLiteral("hw:1,0"), 100);
    QCOMPARE(mic.format, QStringLiteral("alsa"));
    QCOMPARE(mic.url, QStringLiteral("hw:1,0"));
    // Only sound cards are offered, never ALSA's plug-in pseudo devices ("lavrate", "jack",
    // "oss", ...), which record nothing; a machine without a card offers no microphone.
    const QStringList names = CaptureSource::microphoneNames();
    for (const QString &name : names)
        QVERIFY2(CaptureDeviceList::isCardDevice(name), qPrintable(names.join(',')));
    QCOMPARE(names, CaptureDeviceList::alsaCaptureDevices());
}

void TestCaptureSource::alsaCardDevicesOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("card");
    QTest::newRow("hw") << "hw:CARD=PCH,DEV=0" << true;
    QTest::newRow("plughw") << "plughw:CARD=Device,DEV=0" << true;
    QTest::newRow("sysdefault") << "sysdefault:CARD=PCH" << true;
    QTest::newRow("default") << "default" << false;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("lavrate") << "lavrate" << false;
    QTest::newRow("samplerate") << "samplerate" << false;
    QTest::newRow("jack") << "jack" << false;
    QTest::newRow("oss") << "oss" << false;
    QTest::newRow("upmix") << "upmix" << false;
}

void TestCaptureSource::alsaCardDevicesOnly()
{
    QFETCH(QString, name);
    QFETCH(bool, card);
    QCOMPARE(CaptureDeviceList::isCardDevice(name), card);
}

void TestCaptureSource::pulseMicrophonePushes()
{
    PulseServer pulse(QStringLiteral("speakers"));
    pulse.addSineSource(QStringLiteral("mic"), 440);
    QVERIFY2(pulse.start(), qPrintable(pulse.errorString()));
    QVERIFY(CaptureSource::soundServerRuns());
    const CaptureInput input = CaptureSource::microphoneInput(QStringLiteral("mic"), 100);
    QCOMPARE(input.format, QStringLiteral("pulse"));
    QCOMPARE(input.options.value(0), qMakePair(QStringLiteral("fragment_size"), QStringLiteral("19200")));

    // The device list holds the microphone and the speakers' monitor; the default setting
    // takes the microphone, never what the speakers play.
    const QStringList names = CaptureSource::microphoneNames();
    QVERIFY2(names.contains(QStringLiteral("mic")) && names.contains(QStringLiteral("speakers.monitor")),
             qPrintable(names.join(',')));
    QCOMPARE(StreamSettings::resolveMicrophone(QStringLiteral("Windows默认设备"), names), QStringLiteral("mic"));

    NginxRunner nginx;
    nginx.setRecording(true);
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=30,realtime"), QString());
    {
        Push push(nginx.rtmpUrl(QStringLiteral("pulse")));
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(160, 120));
        QVERIFY(push.waitResult());
        QVERIFY2(push.result.first().at(0).toBool(), qPrintable(push.result.first().at(1).toString()));
        QTest::qWait(3000);
        QElapsedTimer stopping;
        stopping.start();
        push.stop();
        QVERIFY(push.waitExit(5000));
        QVERIFY(stopping.elapsed() < 2000);
    }
    // The daemon's sine source hands out its sound in bursts of seconds, so only the published
    // streams are checked here; the sound itself and the rhythms of real microphones are the
    // lavfi tests' part.
    const QString file = nginx.recordingPath(QStringLiteral("pulse"));
    QTRY_VERIFY_WITH_TIMEOUT(MediaProbe::streams(file).size() == 2, 5000);
}

void TestCaptureSource::boostWithoutMixerDoesNothing()
{
    // No such card: nothing is opened, nothing is found, setting the level is harmless.
    MicrophoneBoostControl missing(QStringLiteral("hw:97"));
    QVERIFY(!missing.captureDevice());
    QVERIFY(!missing.selectBoostPart(missing.captureDevice()));
    QVERIFY(missing.setBoostLevel(0.0f));
    QVERIFY(!missing.hasBoostPart());
}

QTEST_MAIN(TestCaptureSource)
#include "tst_capturesource.moc"
