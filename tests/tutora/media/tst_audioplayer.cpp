#include "media/audioplayer.h"
#include "platform/echocanceller.h"

#include <QtTest>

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
    void bufferHoldsOneSecond();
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

std::vector<int16_t> mixBlock(int samples = AudioPlayer::blockSamples)
{
    std::vector<int16_t> block(static_cast<size_t>(samples), 12345);
    AudioPlayer::instance().mix(reinterpret_cast<uint8_t *>(block.data()), samples * 2);
    return block;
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

void TestAudioPlayer::bufferHoldsOneSecond()
{
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    player.regiser(&source);
    write(&source, constant(AudioPlayer::sampleRate - 10, 7));
    write(&source, constant(100, 9));
    // The excess is dropped; what fitted is kept in order, wrapping around the ring.
    QCOMPARE(player.bufferedBytes(&source), AudioPlayer::ringBytes);
    for (int i = 0; i < AudioPlayer::sampleRate / AudioPlayer::blockSamples - 1; ++i)
        mixBlock();
    write(&source, constant(5, 11));
    const std::vector<int16_t> last = mixBlock();
    QCOMPARE(int(last[309]), 7 * 66 / 128);
    QCOMPARE(int(last[310]), 9 * 66 / 128);
    QCOMPARE(player.bufferedBytes(&source), 10);
    player.unregister(&source);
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
