#include "media/pullaudiostream.h"
#include "media/pullstreamcontext.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// The sound decoder of a pull, prepared on sources of different formats straight from a file
// (no server needed): the decoder and the conversion to the playback format open whatever the
// source's rate and channels, and whatever the memory the set-up runs on held before.
class TestPullAudioDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensOnAnyStack_data();
    void opensOnAnyStack();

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

} // namespace

void TestPullAudioDecoder::initTestCase()
{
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
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("sine=frequency=500:sample_rate=%1:duration=1").arg(rate), "-ac",
                                QString::number(channels), "-c:a", "aac", file}),
             0);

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

QTEST_MAIN(TestPullAudioDecoder)
#include "tst_pullaudiodecoder.moc"
