#include "logcapture.h"
#include "pulseserver.h"

#include "media/audiooutputdevices.h"
#include "media/audioplayer.h"
#include "media/pullstreamcontext.h"
#include "utils/settingconfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

// The sound output of the lesson on a private sound server with three sinks: which devices it
// offers, and which of them the one player of pulled sound opens for the stored speaker choice,
// seen on the server as the sink its stream plays on.
class TestAudioOutputDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void offersTheServersOutputs();
    void playerOpensTheChosenSpeaker_data();
    void playerOpensTheChosenSpeaker();
    void listingLeavesThePlayersDeviceOpen();
    void heardClockLeavesOutTheSoundHeld();
    void queuedOutputPlaysOnItsDevice();

private:
    void choose(const QString &speaker);

    QTemporaryDir dir;
    PulseServer server;
};

void TestAudioOutputDevices::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    // SDL picks its audio driver when its audio first starts: the sound server's, here.
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    server.addSink(QStringLiteral("tutora_desk"), QStringLiteral("Desk Speakers"));
    server.addSink(QStringLiteral("tutora_headset"), QStringLiteral("Headset"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    PulseTool::pactl({QStringLiteral("set-default-sink"), server.sinkName()});
    QCOMPARE(PulseTool::pactl({QStringLiteral("get-default-sink")}), server.sinkName());
}

void TestAudioOutputDevices::cleanup()
{
    AudioPlayer::instance().closeDevice();
    QTRY_COMPARE(PulseTool::sinksPlayedOn(), QStringList());
}

void TestAudioOutputDevices::choose(const QString &speaker)
{
    SettingConfig::getSetting().setValue(QStringLiteral("AudioDevice/Speaker"), speaker);
}

void TestAudioOutputDevices::offersTheServersOutputs()
{
    // Each sink by the description the server gives it, and nothing else: no plug-in names.
    QStringList offered = AudioOutputDevices::names();
    QStringList sinks = PulseTool::sinkDescriptions().values();
    offered.sort();
    sinks.sort();
    QCOMPARE(offered, sinks);
    QVERIFY2(offered.contains(QStringLiteral("Desk Speakers")), qPrintable(offered.join(',')));
    QVERIFY2(offered.contains(QStringLiteral("Headset")), qPrintable(offered.join(',')));
}

void TestAudioOutputDevices::playerOpensTheChosenSpeaker_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("sink");
    QTest::newRow("headset") << QStringLiteral("Headset") << QStringLiteral("tutora_headset");
    QTest::newRow("name with a space") << QStringLiteral("Desk Speakers") << QStringLiteral("tutora_desk");
    // A speaker the output does not offer (gone, or stored by an older program) and no choice
    // at all play on the default device.
    QTest::newRow("not offered") << QStringLiteral("tutora_headset") << QStringLiteral("tutora_null");
    QTest::newRow("none chosen") << QString() << QStringLiteral("tutora_null");
}

void TestAudioOutputDevices::playerOpensTheChosenSpeaker()
{
    QFETCH(QString, chosen);
    QFETCH(QString, sink);
    choose(chosen);
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    LogCapture log;
    player.regiser(&source);
    player.unregister(&source);
    QVERIFY(player.isDeviceOpen());
    QTRY_COMPARE(PulseTool::sinksPlayedOn(), QStringList{sink});
    QVERIFY2(!log.anyContains(QStringLiteral("the chosen speaker does not open")), qPrintable(log.warnings().join('\n')));
    // The device stays open for the process: a new choice plays from the next open on.
    choose(QStringLiteral("Desk Speakers"));
    player.regiser(&source);
    player.unregister(&source);
    QCOMPARE(PulseTool::sinksPlayedOn(), QStringList{sink});
}

void TestAudioOutputDevices::listingLeavesThePlayersDeviceOpen()
{
    choose(QStringLiteral("Headset"));
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    player.regiser(&source);
    QTRY_COMPARE(PulseTool::sinksPlayedOn(), QStringList{QStringLiteral("tutora_headset")});
    for (int i = 0; i < 3; ++i)
        QVERIFY(AudioOutputDevices::names().contains(QStringLiteral("Headset")));
    // Still playing: what the source holds keeps draining into the device.
    const std::vector<int16_t> sound(AudioPlayer::sampleRate / 2, 1000);
    player.write(&source, reinterpret_cast<const uint8_t *>(sound.data()), static_cast<int>(sound.size() * 2));
    // Half a second written at once is a burst: at most the newest 200 ms wait to be heard.
    const int64_t held = player.heldUs(&source);
    QVERIFY2(held <= 200000, qPrintable(QString::number(held)));
    QTRY_VERIFY_WITH_TIMEOUT(player.bufferedBytes(&source) < AudioPlayer::blockBytes, 10000);
    QVERIFY(player.heldUs(&source) < 10000);
    QCOMPARE(PulseTool::sinksPlayedOn(), QStringList{QStringLiteral("tutora_headset")});
    player.unregister(&source);
}

void TestAudioOutputDevices::heardClockLeavesOutTheSoundHeld()
{
    // Pictures keep to the sound heard: the clock of the sound decoded less what the player still
    // holds to play. Half a second written at once leaves the newest 200 ms to play in real time,
    // so right after the write the heard clock trails the decoded one by all of it but what the
    // device took meanwhile, and it catches up as the device plays.
    choose(QString());
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    player.regiser(&source);
    QTRY_COMPARE(PulseTool::sinksPlayedOn(), QStringList{QStringLiteral("tutora_null")});
    PullStreamContext context;
    context.setAudioSource(&source);
    const int64_t decoded = 7000000;
    context.setAudioClock(decoded);
    QCOMPARE(context.getHeardAudioClock(), decoded);
    const std::vector<int16_t> sound(AudioPlayer::sampleRate / 2, 1000);
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    player.write(&source, reinterpret_cast<const uint8_t *>(sound.data()), static_cast<int>(sound.size() * 2));
    const int64_t trails = decoded - context.getHeardAudioClock();
    const int64_t elapsedUs = sinceWrite.nsecsElapsed() / 1000;
    const int64_t burstUs = int64_t(AudioPlayer::burstLimitBytes) * 1000000 / (AudioPlayer::sampleRate * 2);
    // The device may take a few blocks ahead of real time to fill its own buffer.
    const int64_t deviceAheadUs = 50000;
    QVERIFY2(trails <= burstUs && trails >= burstUs - elapsedUs - deviceAheadUs,
             qPrintable(QStringLiteral("trails by %1 us, %2 us after the write").arg(trails).arg(elapsedUs)));
    QTRY_COMPARE_WITH_TIMEOUT(context.getHeardAudioClock(), decoded, 10000);
    context.setAudioSource(nullptr);
    player.unregister(&source);
}

void TestAudioOutputDevices::queuedOutputPlaysOnItsDevice()
{
    // Opened by a name the output offers, beside the player's device.
    choose(QString());
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    player.regiser(&source);
    QueuedAudioOutput output;
    QVERIFY2(output.open(QStringLiteral("Desk Speakers"), 44100, 2), qPrintable(AudioOutputDevices::errorString()));
    QTRY_COMPARE(PulseTool::sinksPlayedOn().size(), 2);
    QStringList both = PulseTool::sinksPlayedOn();
    both.sort();
    QCOMPARE(both, (QStringList{QStringLiteral("tutora_desk"), QStringLiteral("tutora_null")}));
    const std::vector<int16_t> sound(44100 / 5 * 2, 1000);
    QVERIFY(output.queue(reinterpret_cast<const char *>(sound.data()), static_cast<int>(sound.size() * 2)));
    QVERIFY(output.queuedBytes() > 0);
    output.close();
    QVERIFY(!output.isOpen());
    QTRY_COMPARE(PulseTool::sinksPlayedOn(), QStringList{QStringLiteral("tutora_null")});
    player.unregister(&source);

    // A device the output does not offer does not open, and says why.
    QVERIFY(!output.open(QStringLiteral("tutora_headset"), 44100, 2));
    QVERIFY(!AudioOutputDevices::errorString().isEmpty());
}

QTEST_MAIN(TestAudioOutputDevices)
#include "tst_audiooutputdevices.moc"
