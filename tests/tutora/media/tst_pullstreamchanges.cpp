#include "logcapture.h"
#include "pulltestbed.h"

#include <QFile>

// Sources that change inside one publish: the picture's size, the sound's format, and a
// picture that comes only after the sound plays.
class TestPullStreamChanges : public PullTestBed
{
    Q_OBJECT

private slots:
    void pictureSizeChangesMidStream();
    void soundFormatChangesMidStream();
    void pictureComesLate();
};

namespace {

// A publisher of a prepared FLV file at its own pace, as it is (no re-encoding).
class FilePublisher
{
public:
    FilePublisher(const QString &file, const QString &url)
    {
        // The whole file is probed: a stream that starts late is published too.
        process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-re", "-analyzeduration", "20M", "-probesize", "20M",
                                                 "-i", file, "-c", "copy", "-f", "flv", url});
    }
    ~FilePublisher()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

// A publisher fed through its standard input: what the test has not written yet does not
// exist for it, however it paces, so a stream's later part reaches the server only after a
// moment the test picks.
class PipePublisher
{
public:
    explicit PipePublisher(const QString &url)
    {
        // Streams are taken as the written head's metadata describes them, so that a picture
        // whose first frame comes later is published too, with its size.
        process.start(QStringLiteral("ffmpeg"),
                      {"-nostdin", "-v", "error", "-re", "-flv_metadata", "1", "-analyzeduration", "1M", "-f", "flv",
                       "-i", "pipe:0", "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "flv", url});
    }
    ~PipePublisher()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

bool encode(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args) == 0;
}

// The tags of an FLV file: type, time in milliseconds, body (the file header left out).
struct FlvTag
{
    quint8 type;
    quint32 time;
    QByteArray body;
};

QList<FlvTag> flvTags(const QByteArray &file)
{
    QList<FlvTag> tags;
    int at = 13;
    while (at + 11 <= file.size()) {
        const auto byte = [&file](int i) { return quint32(quint8(file.at(i))); };
        const int size = int(byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3));
        const quint32 time = byte(at + 4) << 16 | byte(at + 5) << 8 | byte(at + 6) | byte(at + 7) << 24;
        if (at + 11 + size > file.size())
            break;
        tags.append({quint8(file.at(at)), time, file.mid(at + 11, size)});
        at += 11 + size + 4;
    }
    return tags;
}

void appendFlvTag(QByteArray &data, const FlvTag &tag)
{
    const int size = tag.body.size();
    const char header[11] = {char(tag.type), char(size >> 16), char(size >> 8), char(size),
                             char(tag.time >> 16), char(tag.time >> 8), char(tag.time), char(tag.time >> 24),
                             0, 0, 0};
    data.append(header, 11);
    data.append(tag.body);
    const quint32 previous = quint32(size + 11);
    const char tail[4] = {char(previous >> 24), char(previous >> 16), char(previous >> 8), char(previous)};
    data.append(tail, 4);
}

// One FLV of two encoded pieces, the second right after the first: a source whose streams change
// inside one publish (the second piece's stream headers come again mid-stream).
bool spliceFlv(const QString &first, const QString &second, const QString &out)
{
    QFile a(first);
    QFile b(second);
    QFile o(out);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || !o.open(QIODevice::WriteOnly))
        return false;
    const QByteArray head = a.read(13);
    a.seek(0);
    const QList<FlvTag> firstTags = flvTags(a.readAll());
    QList<FlvTag> secondTags = flvTags(b.readAll());
    if (firstTags.isEmpty() || secondTags.isEmpty())
        return false;
    quint32 offset = 0;
    for (const FlvTag &tag : firstTags)
        offset = std::max(offset, tag.time + 23);
    QByteArray data = head;
    // Both pieces say audio and video in the file header.
    data[4] = char(5);
    const auto put = [&data](const FlvTag &tag) { appendFlvTag(data, tag); };
    for (const FlvTag &tag : firstTags)
        put(tag);
    for (FlvTag tag : secondTags) {
        if (tag.type == 18) // the second piece's metadata
            continue;
        tag.time += offset;
        put(tag);
    }
    return o.write(data) == data.size();
}

// Two encoded pieces published as one stream (the second right after the first, see spliceFlv)
// and a pool that pulls it. started() is true once the pull plays, within limitMs of the publish.
struct SplicedPull
{
    SplicedPull(const QString &first, const QString &second, const QString &spliced, const NginxRunner &nginx,
                const QString &stream)
        : splicedOk(spliceFlv(first, second, spliced)), nginx(nginx), stream(stream), spy(&pool)
    {
        published.start();
        if (splicedOk)
            publisher = std::make_unique<FilePublisher>(spliced, nginx.rtmpUrl(stream));
    }
    bool started(const QString &user, PullStreamEngine::PullStreamType type, const QString &pullUrl, int limitMs)
    {
        if (!publisher || !::published(nginx, {stream}))
            return false;
        pool.startPullStreamIn(user, type, pullUrl, true);
        if (!spy.waitSuccess(user, 1, limitMs))
            return false;
        playsAfterMs = published.elapsed();
        return playsAfterMs < limitMs;
    }
    bool splicedOk;
    const NginxRunner &nginx;
    const QString stream;
    qint64 playsAfterMs = -1;
    QElapsedTimer published;
    std::unique_ptr<FilePublisher> publisher;
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy;
};

} // namespace

void TestPullStreamChanges::pictureSizeChangesMidStream()
{
    // Two clips of different sizes joined without re-encoding: the stream's picture size
    // changes in the middle.
    const QString a = dir->filePath(QStringLiteral("a.ts"));
    const QString b = dir->filePath(QStringLiteral("b.ts"));
    for (const auto &clip : {qMakePair(a, QStringLiteral("320x240")), qMakePair(b, QStringLiteral("176x144"))}) {
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    QStringLiteral("testsrc=size=%1:rate=15:duration=4").arg(clip.second),
                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "15", "-pix_fmt", "yuv420p",
                                    clip.first}),
                 0);
    }
    QProcess publisher;
    publisher.start(QStringLiteral("ffmpeg"), {"-v", "error", "-re", "-i", QStringLiteral("concat:%1|%2").arg(a, b),
                                               "-c", "copy", "-f", "flv", nginx->rtmpUrl(QStringLiteral("resize"))});
    QVERIFY(published(*nginx, {QStringLiteral("resize")}));
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    // A picture-only source: the pull type that needs video.
    pool.startPullStreamIn(QStringLiteral("rs"), PullStreamEngine::PullAudioVideoNeedVideo,
                           pullUrlOf(*nginx, QStringLiteral("resize")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("rs")));
    // Waited with the event loop running: the pictures reach this thread as they come, only
    // the newest of each user kept while the thread is busy, so a thread blocked in the wait
    // would see the last picture alone.
    QTRY_VERIFY_WITH_TIMEOUT(publisher.state() == QProcess::NotRunning, 15000);
    QTest::qWait(1000);
    QSet<QPair<int, int>> sizes;
    for (const QImage &image : spy.imagesOf(QStringLiteral("rs")))
        sizes.insert(qMakePair(image.width(), image.height()));
    QVERIFY2(sizes.contains(qMakePair(320, 240)) && sizes.contains(qMakePair(176, 144)), qPrintable(QString::number(sizes.size())));
    pool.stopPullStreamIn(QStringLiteral("rs"));
}

void TestPullStreamChanges::soundFormatChangesMidStream()
{
    // Eight seconds of a stereo 44.1 kHz tone, then the same tone mono at 22.05 kHz in the same
    // publish: the converter follows, the sound goes on at its pitch.
    const QString stereo = dir->filePath(QStringLiteral("stereo.flv"));
    const QString mono = dir->filePath(QStringLiteral("mono.flv"));
    const QString spliced = dir->filePath(QStringLiteral("stereomono.flv"));
    QVERIFY(encode({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=8", "-ac", "2", "-ar", "44100",
                    "-c:a", "aac", stereo}));
    QVERIFY(encode({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=22050:duration=10", "-ac", "1", "-ar", "22050",
                    "-c:a", "aac", mono}));
    SplicedPull source(stereo, mono, spliced, *nginx, QStringLiteral("switch"));
    QVERIFY(source.splicedOk);
    QVERIFY2(source.started(QStringLiteral("us"), PullStreamEngine::PullAudioStreamOnly,
                            pullUrlOf(*nginx, QStringLiteral("switch")), 8000),
             qPrintable(QString::number(source.playsAfterMs)));
    const LogCapture &log = source.log;
    PullEngineFactory &pool = source.pool;
    PoolSpy &spy = source.spy;
    // Well into the mono piece, three seconds of what is played.
    QTRY_VERIFY_WITH_TIMEOUT(log.messages().join('\n').contains(QStringLiteral("the sound format changed")), 15000);
    QTest::qWait(1500);
    qint64 from = 0;
    qint64 to = 0;
    QVERIFY(recording.nextStretch(3000, from, to));
    QCOMPARE(spy.results.count(), 1);
    pool.stopPullStreamIn(QStringLiteral("us"));
    const QVector<int16_t> played = samplesBetween(soundFile, from, to);
    const double expected = 4096.0 * 66 / 128;
    const double right = toneAmplitude(played, 500, 32000);
    const double doubled = toneAmplitude(played, 1000, 32000);
    const QString tones = QStringLiteral("500 Hz %1, 1000 Hz %2").arg(right).arg(doubled);
    // The tone plays on at its own pitch (a converter left at 44.1 kHz would double it).
    QVERIFY2(right > expected * 0.5, qPrintable(tones));
    QVERIFY2(doubled < expected * 0.05, qPrintable(tones));
}

void TestPullStreamChanges::pictureComesLate()
{
    // Sound alone, then sound and a red picture. The publisher announces both streams from the
    // start (the picture's set-up comes first, as from a camera that has not delivered yet) and
    // is fed the sound as it plays; it is given the pictures only once the pull has played the
    // sound and failed to open the picture. The first picture open has nothing to find, however
    // long the pull takes to play, and the picture shows once it comes.
    const QString sound = dir->filePath(QStringLiteral("soundonly.flv"));
    const QString both = dir->filePath(QStringLiteral("soundpicture.flv"));
    QVERIFY(encode({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=45", "-ac", "2", "-ar", "44100",
                    "-c:a", "aac", sound}));
    QVERIFY(encode({"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=15:duration=10", "-f", "lavfi", "-i",
                    "sine=frequency=500:sample_rate=44100:duration=10", "-c:v", "libx264", "-preset", "ultrafast",
                    "-tune", "zerolatency", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-ar",
                    "44100", both}));
    QFile soundFlv(sound);
    QFile bothFlv(both);
    QVERIFY(soundFlv.open(QIODevice::ReadOnly) && bothFlv.open(QIODevice::ReadOnly));
    QByteArray head = soundFlv.read(13);
    soundFlv.seek(0);
    const QList<FlvTag> soundTags = flvTags(soundFlv.readAll());
    const QList<FlvTag> bothTags = flvTags(bothFlv.readAll());
    QVERIFY(!soundTags.isEmpty() && !bothTags.isEmpty());
    // The picture's set-up (an AVC sequence header) and the metadata of both streams lead.
    const auto isPictureSetUp = [](const FlvTag &tag) {
        return tag.type == 9 && tag.body.size() > 2 && (tag.body.at(0) & 0x0f) == 7 && tag.body.at(1) == 0;
    };
    const auto setUp = std::find_if(bothTags.begin(), bothTags.end(), isPictureSetUp);
    const auto metadata = std::find_if(bothTags.begin(), bothTags.end(), [](const FlvTag &tag) { return tag.type == 18; });
    QVERIFY(setUp != bothTags.end() && metadata != bothTags.end());
    head[4] = char(5);
    appendFlvTag(head, {setUp->type, 0, setUp->body});
    appendFlvTag(head, {metadata->type, 0, metadata->body});
    PipePublisher publisher(nginx->rtmpUrl(QStringLiteral("late")));
    QVERIFY(publisher.process.waitForStarted(10000));
    QElapsedTimer published;
    published.start();
    // The sound goes to the publisher a second ahead of its pace: the picture, put after what
    // was written, follows the failure closely.
    int fed = 0;
    quint32 soundEnd = 0;
    const auto feed = [&] {
        QByteArray data;
        for (; fed < soundTags.size() && soundTags.at(fed).time < published.elapsed() + 1000; ++fed) {
            if (soundTags.at(fed).type == 18)
                continue;
            appendFlvTag(data, soundTags.at(fed));
            soundEnd = soundTags.at(fed).time + 23;
        }
        publisher.process.write(data);
    };
    publisher.process.write(head);
    feed();
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    for (int i = 0; i < 15; ++i) {
        feed();
        QTest::qWait(100);
    }
    pool.startPullStreamIn(QStringLiteral("ul"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("late")), true);
    const QString failed = QStringLiteral("the picture could not be opened");
    while (!log.anyContains(failed) && fed < soundTags.size()) {
        feed();
        QTest::qWait(100);
    }
    QVERIFY2(log.anyContains(failed), "the sound ran out before the pull played it");
    // The engine logs the failure just before it reports the success, which reaches the test's
    // thread through its queue.
    QTRY_VERIFY_WITH_TIMEOUT(spy.successes(QStringLiteral("ul")) >= 1, 10000);
    QVERIFY(spy.imagesOf(QStringLiteral("ul")).isEmpty());
    // Only now does the picture exist for the publisher.
    QByteArray rest;
    for (FlvTag tag : bothTags) {
        if (tag.type == 18 || isPictureSetUp(tag))
            continue;
        tag.time += soundEnd;
        appendFlvTag(rest, tag);
    }
    publisher.process.write(rest);
    publisher.process.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(spy.imagesOf(QStringLiteral("ul")).size() >= 5, 25000);
    const QImage last = spy.imagesOf(QStringLiteral("ul")).last();
    QCOMPARE(last.size(), QSize(320, 240));
    const QColor c = last.pixelColor(160, 120);
    QVERIFY2(c.red() > 200 && c.green() < 60 && c.blue() < 60, qPrintable(c.name()));
    // The late picture came within the pull: no result but its success, save that a read that
    // failed (a starved reader past its limit, seen in sanitized runs on a loaded machine)
    // starts the pull over as designed, with a success of its own.
    const int readFailures = log.messages().filter(QStringLiteral("the readResult != 0 error!")).size();
    const int results = spy.results.count();
    QVERIFY2(results >= 1 && results <= 1 + readFailures,
             qPrintable(QStringLiteral("%1 results, %2 failed reads").arg(results).arg(readFailures)));
    QCOMPARE(spy.successes(QStringLiteral("ul")), results);
    pool.stopPullStreamIn(QStringLiteral("ul"));
    QCOMPARE(spy.results.count(), results + 1);
}

QTEST_MAIN(TestPullStreamChanges)
#include "tst_pullstreamchanges.moc"
