#include "media/audioplayer.h"
#include "media/pullaudiostream.h"
#include "media/pullstreamcontext.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// The sound decoder of a pull, prepared on sources of different formats straight from a file
// (no server needed): the decoder and the conversion to the playback format open whatever the
// source's rate and channels, and whatever the memory the set-up runs on held before; and the
// clock it keeps, which the pictures wait for, fed packets by the test and played by the
// player's mixer driven block by block (no audio driver here, so the device does not open).
class TestPullAudioDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensOnAnyStack_data();
    void opensOnAnyStack();
    void clockLessHeldSoundIsTheNextToPlay();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// Leaves the stack below the caller filled with words of 2, the layout order that owns a
// channel map: a layout read before it is set then holds a map pointer that was never
// allocated.
__attribute__((noinline)) void paintStack()
{
    volatile uint32_t area[16384];
    for (volatile uint32_t &word : area)
        word = AV_CHANNEL_ORDER_CUSTOM;
}

AVFormatContext *openFile(const QString &path)
{
    AVFormatContext *formatContext = nullptr;
    if (avformat_open_input(&formatContext, path.toLocal8Bit().constData(), nullptr, nullptr) != 0)
        return nullptr;
    if (avformat_find_stream_info(formatContext, nullptr) < 0)
        avformat_close_input(&formatContext);
    return formatContext;
}

// The decode loop on a thread of its own, as on the pull's sound thread, until it is stopped
// (however the test function ends).
class DecodeLoop
{
public:
    explicit DecodeLoop(PullAudioStream &worker) : worker(worker), thread([&worker] { worker.audioDecodeIn(); }) {}
    ~DecodeLoop()
    {
        worker.stopDecode();
        thread.join();
        worker.audioResetIn();
    }
    DecodeLoop(const DecodeLoop &) = delete;
    DecodeLoop &operator=(const DecodeLoop &) = delete;

private:
    PullAudioStream &worker;
    std::thread thread;
};

bool makeTone(const QString &file, int rate, int channels)
{
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {"-v", "error", "-y", "-f", "lavfi", "-i",
                              QStringLiteral("sine=frequency=500:sample_rate=%1:duration=1").arg(rate), "-ac",
                              QString::number(channels), "-c:a", "aac", file})
           == 0;
}

} // namespace

void TestPullAudioDecoder::initTestCase()
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestPullAudioDecoder::opensOnAnyStack_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // The two formats the test publishers use, and a layout FFmpeg has no default name for.
    QTest::newRow("44.1 kHz stereo") << 44100 << 2;
    QTest::newRow("16 kHz mono") << 16000 << 1;
    QTest::newRow("48 kHz five channels") << 48000 << 5;
}

void TestPullAudioDecoder::opensOnAnyStack()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    const QString file = dir->filePath(QStringLiteral("tone%1x%2.mka").arg(rate).arg(channels));
    QVERIFY(makeTone(file, rate, channels));

    PullStreamContext context;
    AVFormatContext *formatContext = openFile(file);
    QVERIFY(formatContext);
    context.lockFormatContext();
    context.setFormatContext(formatContext);
    context.unlockFormatContext();

    PullAudioStream worker(context, nullptr);
    QSignalSpy initialised(&worker, &PullAudioStream::audioInitialResultOut);
    QSignalSpy reset(&worker, &PullAudioStream::audioResetResultOut);
    // Twice: the second set-up runs after a reset, as every retry of a pull does.
    for (int round = 0; round < 2; ++round) {
        paintStack();
        worker.audioInitialIn(true);
        QCOMPARE(initialised.count(), round + 1);
        QCOMPARE(initialised.last().at(0).value<PullAudioStream::AudioInitialType>(),
                 PullAudioStream::AudioInitialSuccess);
        QCOMPARE(context.getAudioStreamIndex(), 0);
        worker.audioResetIn();
        QCOMPARE(reset.count(), round + 1);
        QCOMPARE(reset.last().at(0).value<uchar>(), uchar(PullAudioStream::audioBit));
    }
}

void TestPullAudioDecoder::clockLessHeldSoundIsTheNextToPlay()
{
    // Pictures wait for the sound heard: the decoder's clock less the sound the player still
    // holds must be the time of the next sample to play, however many packets are decoded and
    // blocks played. A clock that reached a packet's start only (not its end once its samples
    // are in the player) would put the sound heard one packet early, and each picture would
    // wait one packet too long. A source at the playback rate, in a container without a coder
    // delay to trim, so that every packet plays whole: 1024 samples, 32 ms.
    const QString file = dir->filePath(QStringLiteral("clock.aac"));
    QVERIFY(makeTone(file, AudioPlayer::sampleRate, 1));
    PullStreamContext context;
    AVFormatContext *formatContext = openFile(file);
    QVERIFY(formatContext);
    QList<AVPacket *> packets;
    const int64_t firstUs = 5000000;
    const int64_t packetUs = 1024 * int64_t(1000000) / AudioPlayer::sampleRate;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(formatContext, packet) == 0) {
        // Time stamps in microseconds, as the pull's reader hands them on.
        packet->pts = firstUs + packets.size() * packetUs;
        packet->dts = packet->pts;
        packets << packet;
        packet = av_packet_alloc();
    }
    av_packet_free(&packet);
    QVERIFY(packets.size() >= 8);
    context.lockFormatContext();
    context.setFormatContext(formatContext);
    context.unlockFormatContext();

    PullAudioStream worker(context, nullptr);
    worker.audioInitialIn(true);
    QVERIFY(worker.isRunning());
    const DecodeLoop loop(worker);
    AudioPlayer &player = AudioPlayer::instance();
    const auto clockLessHeld = [&] {
        const int held = std::max(player.bufferedBytes(&worker), 0);
        return context.getAudioClock() - int64_t(held) * 1000000 / (AudioPlayer::sampleRate * 2);
    };
    const auto decode = [&](int count) {
        for (int i = 0; i < count; ++i)
            context.appendAudioPacket(packets.takeFirst());
    };
    // Four packets held whole (below the burst limit): the next to play is the first sample.
    // Each packet's samples reach the player just before its clock moves.
    decode(4);
    QTRY_COMPARE_WITH_TIMEOUT(player.bufferedBytes(&worker), 4 * 1024 * 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(clockLessHeld(), firstUs, 10000);
    // Five blocks played: 50 ms later in the sound.
    std::vector<uint8_t> block(AudioPlayer::blockBytes);
    for (int i = 0; i < 5; ++i)
        player.mix(block.data(), AudioPlayer::blockBytes);
    const int64_t playedUs = 5 * int64_t(AudioPlayer::blockSamples) * 1000000 / AudioPlayer::sampleRate;
    QCOMPARE(clockLessHeld(), firstUs + playedUs);
    // Three more decoded: the sound heard has not moved.
    decode(3);
    QTRY_COMPARE_WITH_TIMEOUT(player.bufferedBytes(&worker), 7 * 1024 * 2 - 5 * AudioPlayer::blockBytes, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(clockLessHeld(), firstUs + playedUs, 10000);

    for (AVPacket *left : packets)
        av_packet_free(&left);
}

QTEST_MAIN(TestPullAudioDecoder)
#include "tst_pullaudiodecoder.moc"
