// The level meter over the sample formats it measures, and the segmented level bar, judged by
// its pixels.
#include "class/audioinfo.h"
#include "class/volumeprogressbar.h"

#include <QImage>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cstring>

// QtTest runs each slot that has a _data twin once for every row the twin adds, fetching that
// row's columns by name.
class TestAudioLevel : public QObject
{
    Q_OBJECT

private slots:
    void levelOfBlock_data();
    void levelOfBlock();
    void unsupportedFormatKeepsLevel();
    void nothingCanBeRead();
    void barSegments_data();
    void barSegments();
};

namespace {

// Builds a PCM format at 44100 Hz with two channels by default, so a 16-bit default frame is 4
// bytes.
QAudioFormat format(int sampleSize, QAudioFormat::SampleType type, int channels = 2,
                    QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(channels);
    f.setSampleSize(sampleSize);
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setSampleType(type);
    f.setByteOrder(order);
    return f;
}

// Packs each sample as two bytes in the chosen byte order; for example, 16384 in little endian
// gives bytes 00 40.
QByteArray s16(std::initializer_list<qint16> samples, bool bigEndian = false)
{
    QByteArray out;
    for (qint16 s : samples) {
        char b[2];
        if (bigEndian)
            qToBigEndian(s, b);
        else
            qToLittleEndian(s, b);
        out.append(b, 2);
    }
    return out;
}

// Copies each float's bits into an integer so the byte-order conversion writes the raw IEEE bits,
// always little endian.
QByteArray f32(std::initializer_list<float> samples)
{
    QByteArray out;
    for (float s : samples) {
        quint32 raw;
        std::memcpy(&raw, &s, 4);
        char b[4];
        qToLittleEndian(raw, b);
        out.append(b, 4);
    }
    return out;
}

} // namespace

void TestAudioLevel::levelOfBlock_data()
{
    QTest::addColumn<QAudioFormat>("fmt");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<double>("level");

    const auto s16le = format(16, QAudioFormat::SignedInt);
    // The expected level is the peak magnitude over 32767: here the peak is 16384, giving
    // 16384/32767.
    QTest::newRow("16-bit peak 16384") << s16le << s16({100, -200, 16384, -3}) << 16384.0 / 32767;
    // The magnitude of -32768 is above 32767, so the level is expected to be capped at 1.0.
    QTest::newRow("16-bit most negative is full scale") << s16le << s16({0, -32768}) << 1.0;
    QTest::newRow("16-bit silence") << s16le << s16({0, 0, 0, 0}) << 0.0;
    // Three bytes are less than one 4-byte stereo frame, so no sample is measured and the level
    // drops to 0.
    QTest::newRow("partial frame counts nothing") << s16le << QByteArray("\xff\x7f\x00", 3) << 0.0;
    // Bytes 0 to 3 form one frame with peak 20; the two trailing bytes are half a frame, so the
    // 32767 they hold is not counted.
    QTest::newRow("trailing partial frame ignored")
        << s16le << s16({10, 20}) + QByteArray("\xff\x7f", 2) << 20.0 / 32767;
    QTest::newRow("16-bit big endian") << format(16, QAudioFormat::SignedInt, 1, QAudioFormat::BigEndian)
                                       << s16({-8192}, true) << 8192.0 / 32767;
    QTest::newRow("8-bit unsigned") << format(8, QAudioFormat::UnSignedInt, 1) << QByteArray("\x10\xff", 2) << 1.0;
    QTest::newRow("8-bit signed -128") << format(8, QAudioFormat::SignedInt, 1) << QByteArray("\x80", 1) << 1.0;
    QTest::newRow("32-bit signed most negative")
        << format(32, QAudioFormat::SignedInt, 1) << QByteArray("\x00\x00\x00\x80", 4) << 1.0;
    const auto float32 = format(32, QAudioFormat::Float, 1);
    // Floats are expected on the 32-bit scale: a peak of 0.5 gives 0.5*2147483648/2147483647, just
    // above 0.5.
    QTest::newRow("float half") << float32 << f32({0.25f, -0.5f}) << 0.5 * 2147483648.0 / 2147483647;
    QTest::newRow("float 1.0 capped") << float32 << f32({1.0f}) << 1.0;
    // Values far beyond 1.0, such as 2.0 and -1e9, must still give exactly 1.0.
    QTest::newRow("float 2.0 full scale, no overflow") << float32 << f32({2.0f}) << 1.0;
    QTest::newRow("float -1e9 full scale") << float32 << f32({-1e9f}) << 1.0;
}

void TestAudioLevel::levelOfBlock()
{
    QFETCH(QAudioFormat, fmt);
    QFETCH(QByteArray, data);
    QFETCH(double, level);
    AudioInfo info(fmt);
    info.start();
    // A loud block first, so a block that counts nothing must really set the level to 0.
    if (data.size() < 4)
        info.write(s16({32767, 32767}));
    // The spy starts after the loud block, so it counts only the block under test, which must emit
    // exactly one update.
    QSignalSpy updates(&info, &AudioInfo::update);
    QCOMPARE(info.write(data), qint64(data.size()));
    QCOMPARE(updates.count(), 1);
    // Allows a 1e-9 tolerance and prints the level to 12 significant digits on failure.
    QVERIFY2(qAbs(info.level() - level) < 1e-9, qPrintable(QString::number(info.level(), 'g', 12)));
}

void TestAudioLevel::unsupportedFormatKeepsLevel()
{
    // The test treats 24-bit integers and 8- and 16-bit floats as unmeasured formats: the maximum
    // amplitude stays 0, yet a write still takes all 12 bytes and emits one update.
    for (const auto &fmt : {format(24, QAudioFormat::SignedInt), format(16, QAudioFormat::Float),
                            format(8, QAudioFormat::Float)}) {
        AudioInfo info(fmt);
        QCOMPARE(info.maximumAmplitude(), 0u);
        info.start();
        QSignalSpy updates(&info, &AudioInfo::update);
        QCOMPARE(info.write(QByteArray(12, '\x7f')), qint64(12));
        QCOMPARE(updates.count(), 1);
        QCOMPARE(info.level(), 0.0);
    }
}

void TestAudioLevel::nothingCanBeRead()
{
    AudioInfo info(format(16, QAudioFormat::SignedInt));
    info.start();
    info.write(s16({1000, 1000}));
    char buffer[8];
    // A read must return no bytes, either 0 or an error, and the device must report itself
    // unreadable.
    QVERIFY(info.read(buffer, sizeof buffer) <= 0);
    QVERIFY(!info.isReadable());
}

void TestAudioLevel::barSegments_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("blue");
    // The value is on a 0 to 100 range; blue is the expected count of filled segments. Any nonzero
    // value, even 1, fills at least one segment.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("half") << 50 << 10;
    QTest::newRow("full") << 100 << 19;
    QTest::newRow("one") << 1 << 1;
}

void TestAudioLevel::barSegments()
{
    QFETCH(int, value);
    QFETCH(int, blue);
    VolumeProgressBar bar;
    bar.setFixedSize(150, 10);
    bar.setRange(0, 100);
    bar.setValue(value);
    // The image is rendered onto a transparent background, so any pixel the bar does not paint
    // keeps alpha 0.
    QImage image(150, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QColor filled(106, 171, 217);
    const QColor empty(229, 229, 229);
    int segments = 0;
    for (int x = 0; x < 150; ++x) {
        const QColor c = image.pixelColor(x, 5);
        // Segments are 4 px wide every 8 px, and columns 148 and 149 hold none, so x from 0 to 147
        // covers indexes 0 to 18, which is 19 segments.
        const bool inSegment = x % 8 < 4 && x < 148;
        if (!inSegment) {
            QCOMPARE(c.alpha(), 0); // nothing drawn between segments
            continue;
        }
        const int index = x / 8;
        QCOMPARE(c, index < blue ? filled : empty);
        // Rows 0 and 9 must match row 5, so each segment fills all 10 pixels of height.
        QCOMPARE(image.pixelColor(x, 0), c); // the full height
        QCOMPARE(image.pixelColor(x, 9), c);
        // Counts each segment once, at its first column.
        if (x % 8 == 0)
            ++segments;
    }
    QCOMPARE(segments, 19);
}

QTEST_MAIN(TestAudioLevel)
#include "tst_audiolevel.moc"
