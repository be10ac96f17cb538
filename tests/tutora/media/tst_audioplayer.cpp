#include "media/audioplayer.h"
#include "platform/echocanceller.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

// The mixing of pulled sound, driven block by block without a device (no audio driver here, so
// the device cannot open and the mixer is called by the test itself).
class TestAudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mixesWholeBlocks_data();
    void mixesWholeBlocks();
    void shortSourceWaitsAndLosesNothing();
    void burstKeepsTheNewest_data();
    void burstKeepsTheNewest();
    void steadyStreamLosesNothing_data();
    void steadyStreamLosesNothing();
    void persistentBacklogIsTrimmed();
    void cutMakesNoClick_data();
    void cutMakesNoClick();
    void cutBlendsOverMilliseconds_data();
    void cutBlendsOverMilliseconds();
    void shortSourceOutlastsTrimWindows();
    void heldSoundCountsOnlyWhilePlayed();
    void registrationReplacesAndUnregisteredIsIgnored();
    void everyMixedBlockReachesTheCanceller();
};

namespace {

std::vector<int16_t> constant(int samples, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(samples), value);
}

void write(const void *source, const std::vector<int16_t> &samples)
{
    AudioPlayer::instance().write(source, reinterpret_cast<const uint8_t *>(samples.data()),
                                  static_cast<int>(samples.size() * 2));
}

// A source registered for one test function: unregistered however the function ends, so a
// failure leaves no source behind for the next function (whose stack may reuse its address).
struct Registered
{
    explicit Registered(const void *source) : source(source) { AudioPlayer::instance().regiser(source); }
    ~Registered() { AudioPlayer::instance().unregister(source); }
    Registered(const Registered &) = delete;
    Registered &operator=(const Registered &) = delete;
    const void *source;
};

// Samples counting up from `first`, each a level the mixer scales without loss of order.
std::vector<int16_t> counting(int samples, int first)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>((first + i) % 20000);
    return out;
}

// A tone continuing from sample `first` on.
std::vector<int16_t> tone(int samples, int first, double hz, int amplitude)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * (first + i) / AudioPlayer::sampleRate)));
    return out;
}

int mixed(int level)
{
    return level * AudioPlayer::mixVolume / 128;
}

std::vector<int16_t> mixBlock(int samples = AudioPlayer::blockSamples)
{
    std::vector<int16_t> block(static_cast<size_t>(samples), 12345);
    AudioPlayer::instance().mix(reinterpret_cast<uint8_t *>(block.data()), samples * 2);
    return block;
}

// Plays a source through a cut and returns what was heard: a stall's backlog arriving at once
// after two blocks played (a burst), or a backlog below the burst limit that persists until the
// trim cuts it. `sound(samples, first)` gives the source's samples from `first` on; `fed` counts
// what was written.
std::vector<int16_t> playThroughCut(const void *source, bool burst, int backlog,
                                    const std::function<std::vector<int16_t>(int, int)> &sound, int &fed)
{
    std::vector<int16_t> heard;
    const auto play = [&] {
        const std::vector<int16_t> block = mixBlock();
        heard.insert(heard.end(), block.begin(), block.end());
    };
    const auto feed = [&](int samples) {
        write(source, sound(samples, fed));
        fed += samples;
    };
    if (burst) {
        feed(AudioPlayer::sampleRate / 10);
        play();
        play();
        feed(backlog);
        while (AudioPlayer::instance().bufferedBytes(source) >= AudioPlayer::blockBytes)
            play();
    } else {
        feed(backlog);
        for (int i = 0; i < 2 * AudioPlayer::trimWindowBytes / AudioPlayer::blockBytes; ++i) {
            feed(AudioPlayer::blockSamples);
            play();
        }
    }
    return heard;
}

} // namespace

void TestAudioPlayer::initTestCase()
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    EchoCanceller::create();
}

void TestAudioPlayer::cleanupTestCase()
{
    AudioPlayer::instance().closeDevice();
    EchoCanceller::destroy();
}

void TestAudioPlayer::mixesWholeBlocks_data()
{
    QTest::addColumn<QVector<int>>("levels");
    QTest::addColumn<int>("expected");
    // SDL's mixer scales each source by 66/128 and adds with clipping.
    QTest::newRow("silence") << QVector<int>{} << 0;
    QTest::newRow("one source") << QVector<int>{1000} << 1000 * 66 / 128;
    QTest::newRow("two sources") << QVector<int>{1000, 2000} << 1000 * 66 / 128 + 2000 * 66 / 128;
    QTest::newRow("negative") << QVector<int>{-3000} << -3000 * 66 / 128;
    QTest::newRow("clipped") << QVector<int>{32767, 32767, 32767} << 32767;
}

void TestAudioPlayer::mixesWholeBlocks()
{
    QFETCH(QVector<int>, levels);
    QFETCH(int, expected);
    AudioPlayer &player = AudioPlayer::instance();
    std::vector<int> sources(static_cast<size_t>(levels.size()));
    for (int i = 0; i < levels.size(); ++i) {
        player.regiser(&sources[static_cast<size_t>(i)]);
        write(&sources[static_cast<size_t>(i)], constant(AudioPlayer::blockSamples, static_cast<int16_t>(levels[i])));
    }
    QVERIFY(!player.isDeviceOpen());
    const std::vector<int16_t> block = mixBlock();
    for (const int16_t s : block)
        QCOMPARE(int(s), expected);
    for (int &source : sources) {
        QCOMPARE(player.bufferedBytes(&source), 0);
        player.unregister(&source);
    }
}

void TestAudioPlayer::shortSourceWaitsAndLosesNothing()
{
    AudioPlayer &player = AudioPlayer::instance();
    int full = 0;
    int partial = 0;
    player.regiser(&full);
    player.regiser(&partial);
    write(&full, constant(AudioPlayer::blockSamples, 1000));
    write(&partial, constant(AudioPlayer::blockSamples - 1, 2000));
    // The short source adds nothing to this block and keeps what it holds.
    QCOMPARE(int(mixBlock().front()), 1000 * 66 / 128);
    QCOMPARE(player.bufferedBytes(&partial), (AudioPlayer::blockSamples - 1) * 2);
    write(&partial, constant(1, 2000));
    const std::vector<int16_t> next = mixBlock();
    for (const int16_t s : next)
        QCOMPARE(int(s), 2000 * 66 / 128);
    QCOMPARE(player.bufferedBytes(&partial), 0);
    player.unregister(&full);
    player.unregister(&partial);
}

void TestAudioPlayer::burstKeepsTheNewest_data()
{
    QTest::addColumn<QVector<int>>("writes");
    const int limit = AudioPlayer::burstLimitBytes / 2;
    // A new pull's second handed over at once, a stall's backlog arriving in pieces, and pieces
    // that end up just at the limit (nothing dropped).
    QTest::newRow("one second at once") << QVector<int>{AudioPlayer::sampleRate};
    QTest::newRow("pieces past the limit") << QVector<int>{limit - 10, 100, 743, 743};
    QTest::newRow("just the limit") << QVector<int>{limit / 2, limit - limit / 2};
    QTest::newRow("one more sample") << QVector<int>{limit, 1};
}

void TestAudioPlayer::burstKeepsTheNewest()
{
    QFETCH(QVector<int>, writes);
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    const Registered registered(&source);
    // Move the ring's positions near its end first, so what is kept wraps around it.
    for (int i = 0; i < 9; ++i) {
        write(&source, constant(AudioPlayer::sampleRate / 10, 1));
        for (int b = 0; b < AudioPlayer::sampleRate / 10 / AudioPlayer::blockSamples; ++b)
            mixBlock();
    }
    QCOMPARE(player.bufferedBytes(&source), 0);
    int total = 0;
    for (const int samples : writes) {
        write(&source, counting(samples, total));
        total += samples;
    }
    const int kept = std::min(total * 2, AudioPlayer::burstLimitBytes);
    QCOMPARE(player.bufferedBytes(&source), kept);
    // What plays is the newest sound, in order, without a gap; after a cut, once the fade into it
    // is over (the fade itself is judged by cutMakesNoClick).
    int next = total - kept / 2;
    const int faded = kept < total * 2 ? AudioPlayer::fadeSamples : 0;
    while (player.bufferedBytes(&source) >= AudioPlayer::blockBytes) {
        const std::vector<int16_t> block = mixBlock();
        for (const int16_t s : block) {
            if (next >= total - kept / 2 + faded)
                QCOMPARE(int(s), mixed(next % 20000));
            ++next;
        }
    }
    QCOMPARE(next + player.bufferedBytes(&source) / 2, total);
}

void TestAudioPlayer::steadyStreamLosesNothing_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {12345u, 1u, 7u, 99u, 2024u, 31337u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TestAudioPlayer::steadyStreamLosesNothing()
{
    // Packets of 743 samples (a 1024-sample frame at 44.1 kHz, converted) every 23.22 ms, each
    // up to 40 ms late, and a block mixed every 10 ms, for two minutes of the stream's time: a
    // late packet that left a gap early on must not lead to a cut, nor to a gap, later.
    QFETCH(quint32, seed);
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    const Registered registered(&source);
    const int packet = 743;
    const qint64 packetUs = 23220;
    const qint64 endUs = 120000000;
    quint32 random = seed;
    qint64 written = 0;
    qint64 played = 0;
    QStringList silentAfterFirstSecond;
    qint64 nextPacket = 0;
    qint64 packetIndex = 0;
    const std::vector<int16_t> samples = constant(packet, 1000);
    for (qint64 now = 0; now < endUs; now += 10000) {
        while (nextPacket <= now) {
            write(&source, samples);
            written += packet;
            ++packetIndex;
            random = random * 1103515245u + 12345u;
            nextPacket = packetIndex * packetUs + (random >> 16) % 40000;
        }
        const std::vector<int16_t> block = mixBlock();
        const bool sound = block.front() != 0;
        played += sound ? AudioPlayer::blockSamples : 0;
        if (!sound && now >= 1000000)
            silentAfterFirstSecond << QString::number(now / 1000);
    }
    // Every sample written is played or still held; late packets only delayed the sound at the start.
    QCOMPARE(played + player.bufferedBytes(&source) / 2, written);
    QVERIFY2(silentAfterFirstSecond.isEmpty(), qPrintable("silent blocks at ms " + silentAfterFirstSecond.join(' ')));
}

void TestAudioPlayer::persistentBacklogIsTrimmed()
{
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    const Registered registered(&source);
    // A backlog below the burst limit, then a stream that brings exactly what each block plays.
    const int backlog = AudioPlayer::burstLimitBytes / 2 - AudioPlayer::blockSamples;
    write(&source, counting(backlog, 0));
    int total = backlog;
    const int windowBlocks = AudioPlayer::trimWindowBytes / AudioPlayer::blockBytes;
    int last = -1;
    for (int i = 0; i < 3 * windowBlocks; ++i) {
        write(&source, counting(AudioPlayer::blockSamples, total));
        total += AudioPlayer::blockSamples;
        const std::vector<int16_t> block = mixBlock();
        // Sound plays in order; only the trim may skip ahead, and only once.
        if (last >= 0 && int(block.front()) != mixed((last + 1) % 20000))
            QVERIFY2(i == windowBlocks - 1, qPrintable(QString::number(i)));
        last = (total - player.bufferedBytes(&source) / 2 - 1);
        QCOMPARE(int(block.back()), mixed(last % 20000));
    }
    // After the first half second the source holds no more than the margin.
    QCOMPARE(player.bufferedBytes(&source), AudioPlayer::jitterLeadBytes - AudioPlayer::blockBytes);
}

void TestAudioPlayer::cutMakesNoClick_data()
{
    QTest::addColumn<bool>("burst");
    QTest::addColumn<int>("backlog");
    // A stall's backlog arriving at once after two blocks played, and a backlog below the burst
    // limit that persists until the trim cuts it: both cut the tone, whose phase jumps there.
    QTest::newRow("burst") << true << 3 * AudioPlayer::sampleRate / 10;
    QTest::newRow("persistent backlog") << false << AudioPlayer::sampleRate / 8;
}

void TestAudioPlayer::cutMakesNoClick()
{
    QFETCH(bool, burst);
    QFETCH(int, backlog);
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    const Registered registered(&source);
    const double hz = 437;
    const int amplitude = 8000;
    int total = 0;
    const std::vector<int16_t> heard =
        playThroughCut(&source, burst, backlog, [&](int samples, int first) { return tone(samples, first, hz, amplitude); },
                       total);
    // The sound was cut.
    QVERIFY(qint64(heard.size()) + player.bufferedBytes(&source) / 2 < total);
    // No step between two samples heard is larger than the tone's own steepest, with room for
    // the blend of two phases.
    const int steepest = mixed(int(std::ceil(amplitude * 2 * M_PI * hz / AudioPlayer::sampleRate)));
    int largest = 0;
    size_t at = 0;
    for (size_t i = 1; i < heard.size(); ++i) {
        const int step = std::abs(int(heard[i]) - int(heard[i - 1]));
        if (step > largest) {
            largest = step;
            at = i;
        }
    }
    QVERIFY2(largest <= steepest * 3 / 2,
             qPrintable(QStringLiteral("a step of %1 at sample %2, the tone's steepest %3").arg(largest).arg(at).arg(steepest)));
}

void TestAudioPlayer::cutBlendsOverMilliseconds_data()
{
    cutMakesNoClick_data();
}

void TestAudioPlayer::cutBlendsOverMilliseconds()
{
    // A change of sound faster than a few milliseconds is heard as a click, however small each
    // step: a cut blends the sound that would have played next into the sound kept over at least
    // 4 ms. The source counts up sample by sample, so every sample heard tells whether it
    // follows the sound before the cut, the sound kept, or neither (the blend).
    QFETCH(bool, burst);
    QFETCH(int, backlog);
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    const Registered registered(&source);
    int total = 0;
    const std::vector<int16_t> heard = playThroughCut(&source, burst, backlog, counting, total);
    QVERIFY(!heard.empty());
    // Before the cut, heard sample i is the source's sample i; after it, the source's sample
    // i + skipped, up to the last one played.
    const int lastPlayed = total - player.bufferedBytes(&source) / 2 - 1;
    const int skipped = lastPlayed - int(heard.size() - 1);
    QVERIFY2(skipped > 0, "nothing was cut");
    const auto follows = [&](int i, int offset) { return int(heard[size_t(i)]) == mixed((i + offset) % 20000); };
    int blendStart = 0;
    while (blendStart < int(heard.size()) && follows(blendStart, 0))
        ++blendStart;
    int blendEnd = int(heard.size()) - 1;
    while (blendEnd >= 0 && follows(blendEnd, skipped))
        --blendEnd;
    const int blended = blendEnd - blendStart + 1;
    const int leastSamples = 4 * AudioPlayer::sampleRate / 1000;
    QVERIFY2(blended >= leastSamples, qPrintable(QStringLiteral("the sound changes over %1 samples (%2 to %3), %4 skipped")
                                                     .arg(blended).arg(blendStart).arg(blendEnd).arg(skipped)));
}

void TestAudioPlayer::shortSourceOutlastsTrimWindows()
{
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    const Registered registered(&source);
    write(&source, constant(AudioPlayer::blockSamples - 2, 500));
    const int windowBlocks = AudioPlayer::trimWindowBytes / AudioPlayer::blockBytes;
    for (int i = 0; i < 3 * windowBlocks; ++i)
        QCOMPARE(int(mixBlock().front()), 0);
    QCOMPARE(player.bufferedBytes(&source), AudioPlayer::blockBytes - 4);
    write(&source, constant(2, 500));
    QCOMPARE(int(mixBlock().back()), mixed(500));
    QCOMPARE(player.bufferedBytes(&source), 0);
}

void TestAudioPlayer::heldSoundCountsOnlyWhilePlayed()
{
    // Pictures keep to the sound heard, the decoded clock less what the player holds; with no
    // device nothing is played, so what a source holds does not delay its pictures.
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    QCOMPARE(player.heldUs(&source), int64_t(0));
    const Registered registered(&source);
    write(&source, constant(AudioPlayer::sampleRate / 10, 1));
    QCOMPARE(player.bufferedBytes(&source), AudioPlayer::sampleRate / 10 * 2);
    QVERIFY(!player.isDeviceOpen());
    QCOMPARE(player.heldUs(&source), int64_t(0));
}

void TestAudioPlayer::registrationReplacesAndUnregisteredIsIgnored()
{
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    write(&source, constant(100, 1));
    QCOMPARE(player.bufferedBytes(&source), -1);
    player.regiser(&source);
    write(&source, constant(100, 1));
    QCOMPARE(player.bufferedBytes(&source), 200);
    player.regiser(&source);
    QCOMPARE(player.bufferedBytes(&source), 0);
    QCOMPARE(player.sourceCount(), 1);
    player.unregister(&source);
    QCOMPARE(player.sourceCount(), 0);
}

void TestAudioPlayer::everyMixedBlockReachesTheCanceller()
{
    EchoCanceller *canceller = EchoCanceller::instance();
    QVERIFY(canceller);
    canceller->reset();
    const int before = canceller->queuedFarBlocks();
    mixBlock(AudioPlayer::blockSamples * 3);
    QCOMPARE(canceller->queuedFarBlocks(), before + 3);
}

QTEST_MAIN(TestAudioPlayer)
#include "tst_audioplayer.moc"
