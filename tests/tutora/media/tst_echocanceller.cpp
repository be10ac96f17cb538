#include "media/microphonecleaner.h"
#include "platform/echocanceller.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

// The canceller on a synthetic echo path: what is played comes back to the microphone delayed
// and weaker. The far end is fed one block every 10 ms from one thread, the near end in bursts
// of ten blocks from another, as the audio device and the push do.
class TestEchoCanceller : public QObject
{
    Q_OBJECT

private slots:
    void removesEchoFedFromTwoThreads();
    void nearSpeechAlonePasses();
    void otherFormatsPassUnchanged();
    void farQueueIsBounded();
    void lifeIsExplicit();
    void cleanedSoundKeepsItsCaptureTime_data();
    void cleanedSoundKeepsItsCaptureTime();
};

namespace {

constexpr int kBlock = EchoCanceller::blockSamples;

// Speech-like far end: noise shaped by a slow envelope.
std::vector<int16_t> farSignal(int blocks, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> out(static_cast<size_t>(blocks) * kBlock);
    double low = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        low = 0.7 * low + 0.3 * noise(rng);
        const double envelope = 0.6 + 0.4 * std::sin(2 * M_PI * 3.0 * i / 32000.0);
        out[i] = static_cast<int16_t>(std::clamp(low * 4000.0 * envelope, -32000.0, 32000.0));
    }
    return out;
}

double energy(const int16_t *p, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i)
        e += double(p[i]) * p[i];
    return e;
}

// The shift (in samples, within +-range) by which `out` follows `in` best over half a second from
// sample `from` on: out[i] is most like in[i - shift].
int bestShift(const std::vector<int16_t> &in, const std::vector<int16_t> &out, size_t from, int range)
{
    int best = 0;
    double bestScore = -1;
    const size_t to = std::min({in.size() - range, out.size(), from + EchoCanceller::sampleRate / 2});
    for (int shift = -range; shift <= range; ++shift) {
        double score = 0;
        for (size_t i = from; i < to; ++i)
            score += double(out[i]) * in[i - shift];
        if (score > bestScore) {
            bestScore = score;
            best = shift;
        }
    }
    return best;
}

} // namespace

void TestEchoCanceller::removesEchoFedFromTwoThreads()
{
    const int seconds = 8;
    const int blocks = seconds * 100;
    const int delaySamples = 32 * 40; // 40 ms from speaker to microphone
    const double gain = 0.5;
    const std::vector<int16_t> far = farSignal(blocks, 7);
    std::vector<int16_t> near(far.size(), 0);
    for (size_t i = delaySamples; i < near.size(); ++i)
        near[i] = static_cast<int16_t>(gain * far[i - delaySamples]);
    std::vector<int16_t> cleaned = near;

    EchoCanceller canceller;
    std::atomic<int> farFed{0};
    std::atomic<int> nearDone{0};
    std::thread player([&] {
        auto next = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            // Woken late, this thread owes every block it slept through and feeds them at once;
            // after a second's stall of the whole process that outruns the microphone by more
            // than the canceller keeps, and the older reference is dropped (farQueueIsBounded's
            // case). A device plays and records by one clock, so it never leads by a queue.
            while (b - nearDone >= EchoCanceller::farQueueBlocks)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            canceller.processPlayback(32000, 1, kBlock, far.data() + b * kBlock);
            farFed = b + 1;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    std::thread microphone([&] {
        // A burst of ten blocks arrives once the hundred milliseconds it holds have been played.
        for (int burst = 0; burst < blocks / 10; ++burst) {
            while (farFed < (burst + 1) * 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int b = burst * 10; b < burst * 10 + 10; ++b) {
                canceller.processRecord(32000, 1, kBlock, cleaned.data() + b * kBlock);
                nearDone = b + 1;
            }
        }
    });
    player.join();
    microphone.join();

    // Echo return loss enhancement over the last two seconds, after convergence.
    const size_t from = static_cast<size_t>(blocks - 200) * kBlock;
    const size_t n = near.size() - from;
    const double erle = 10 * std::log10(energy(near.data() + from, n)
                                         / std::max(1.0, energy(cleaned.data() + from, n)));
    qInfo("echo return loss enhancement: %.1f dB", erle);
    QVERIFY2(erle > 15.0, qPrintable(QString::number(erle)));
}

void TestEchoCanceller::nearSpeechAlonePasses()
{
    // Nothing is played: the teacher's voice must pass nearly whole, both with no far end at
    // all and with a silent one.
    for (bool silentFar : {false, true}) {
        EchoCanceller canceller;
        const int blocks = 300;
        const std::vector<int16_t> voice = farSignal(blocks, 11);
        std::vector<int16_t> out = voice;
        const std::vector<int16_t> silence(kBlock, 0);
        for (int b = 0; b < blocks; ++b) {
            if (silentFar)
                canceller.processPlayback(32000, 1, kBlock, silence.data());
            canceller.processRecord(32000, 1, kBlock, out.data() + b * kBlock);
        }
        const size_t from = 100 * kBlock;
        const double loss = 10 * std::log10(energy(voice.data() + from, voice.size() - from)
                                            / std::max(1.0, energy(out.data() + from, out.size() - from)));
        qInfo("near-end loss (silent far end %d): %.2f dB", silentFar, loss);
        QVERIFY2(std::abs(loss) < 3.0, qPrintable(QString::number(loss)));
    }
}

void TestEchoCanceller::otherFormatsPassUnchanged()
{
    EchoCanceller canceller;
    struct Case { int rate, channels, samples; };
    for (const Case c : {Case{16000, 1, 320}, Case{32000, 2, 320}, Case{32000, 1, 160}}) {
        std::vector<int16_t> block = farSignal(1, 3);
        const std::vector<int16_t> before = block;
        canceller.processRecord(c.rate, c.channels, c.samples, block.data());
        QCOMPARE(block, before);
        canceller.processPlayback(c.rate, c.channels, c.samples, block.data());
        QCOMPARE(canceller.queuedFarBlocks(), 0);
    }
}

void TestEchoCanceller::farQueueIsBounded()
{
    EchoCanceller canceller;
    const std::vector<int16_t> block(kBlock, 100);
    for (int i = 0; i < EchoCanceller::farQueueBlocks + 50; ++i)
        canceller.processPlayback(32000, 1, kBlock, block.data());
    QCOMPARE(canceller.queuedFarBlocks(), EchoCanceller::farQueueBlocks);
    std::vector<int16_t> nearBlock(kBlock, 0);
    canceller.processRecord(32000, 1, kBlock, nearBlock.data());
    QCOMPARE(canceller.queuedFarBlocks(), EchoCanceller::farQueueBlocks - 1);
    // A reset starts a fresh instance: the old reference is gone.
    canceller.reset();
    QCOMPARE(canceller.queuedFarBlocks(), 0);
}

void TestEchoCanceller::lifeIsExplicit()
{
    QVERIFY(!EchoCanceller::instance());
    EchoCanceller::create();
    EchoCanceller *first = EchoCanceller::instance();
    QVERIFY(first);
    EchoCanceller::create();
    QCOMPARE(EchoCanceller::instance(), first);
    EchoCanceller::destroy();
    QVERIFY(!EchoCanceller::instance());
}

void TestEchoCanceller::cleanedSoundKeepsItsCaptureTime_data()
{
    QTest::addColumn<int>("packet");       // samples the microphone adds to pending each turn
    QTest::addColumn<bool>("withCanceller");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("resetAtBlock"); // a fresh instance from this block on (-1: none)
    QTest::addColumn<int>("dropped");      // samples the run drops in all
    QTest::newRow("100 ms packets") << 3200 << true << 32000 << -1 << kBlock;
    QTest::newRow("10 ms packets") << kBlock << true << 32000 << -1 << kBlock;
    // The first turn holds one block, all of it the canceller's silence: nothing is handed on.
    QTest::newRow("packets across blocks") << 441 << true << 32000 << -1 << kBlock;
    // A pulled stream's start resets the shared instance during a push: the new one hands its
    // blocks back as late as the old did, so nothing more is dropped.
    QTest::newRow("reset during the run") << 3200 << true << 32000 << 150 << kBlock;
    QTest::newRow("no canceller") << 3200 << false << 32000 << -1 << 0;
    QTest::newRow("a rate it does not clean") << 3200 << true << 16000 << -1 << 0;
}

void TestEchoCanceller::cleanedSoundKeepsItsCaptureTime()
{
    QFETCH(int, packet);
    QFETCH(bool, withCanceller);
    QFETCH(int, rate);
    QFETCH(int, resetAtBlock);
    QFETCH(int, dropped);
    const int blocks = 300;
    const std::vector<int16_t> voice = farSignal(blocks, 5);
    EchoCanceller canceller;
    MicrophoneCleaner cleaner;
    std::vector<int16_t> pending;
    std::vector<int16_t> handedOn;
    int cleaned = 0;
    bool wasReset = false;
    for (size_t at = 0; at < voice.size(); at += size_t(packet)) {
        if (!wasReset && resetAtBlock >= 0 && cleaned >= resetAtBlock * kBlock) {
            canceller.reset();
            wasReset = true;
        }
        pending.insert(pending.end(), voice.begin() + at, voice.begin() + std::min(voice.size(), at + size_t(packet)));
        const MicrophoneCleaner::Taken taken = cleaner.clean(withCanceller ? &canceller : nullptr, rate, pending);
        QCOMPARE(taken.count % kBlock, 0);
        QVERIFY(pending.size() - size_t(taken.count) < size_t(kBlock));
        handedOn.insert(handedOn.end(), pending.begin() + taken.lagged, pending.begin() + taken.count);
        pending.erase(pending.begin(), pending.begin() + taken.count);
        cleaned += taken.count;
    }
    QCOMPARE(cleaned, blocks * kBlock);
    QCOMPARE(int(handedOn.size()), cleaned - dropped);
    if (dropped == 0) {
        // Not cleaned: the sound passes as it was captured.
        QVERIFY(std::equal(handedOn.begin(), handedOn.end(), voice.begin()));
        return;
    }
    // Each sample handed on is the one captured at its place, not a block before it: the first
    // is the first captured. The echo stage's filters may shift it by a sample or two.
    const int range = 2 * kBlock;
    const size_t from = resetAtBlock >= 0 ? size_t(resetAtBlock + 10) * kBlock : size_t(range);
    const int shift = bestShift(voice, handedOn, from, range);
    qInfo("handed on %d samples after their capture", shift);
    QVERIFY2(std::abs(shift) <= 4, qPrintable(QString::number(shift)));
}

QTEST_GUILESS_MAIN(TestEchoCanceller)
#include "tst_echocanceller.moc"
