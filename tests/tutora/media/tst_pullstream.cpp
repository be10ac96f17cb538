#include "lipsync.h"
#include "logcapture.h"
#include "nginxrunner.h"
#include "soundrecording.h"
#include "tcprelay.h"

#include "media/audioplayer.h"
#include "media/pullenginefactory.h"
#include "media/pullstreamurl.h"
#include "media/pushstreamengine.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"
#include "utils/globalvalues.h"
#include "utils/threadfactory.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

// Pulls of participants published by the ffmpeg tool through a private nginx, decoded by the
// pool's engines; the sound plays on a private sound server and is recorded into a file the
// test reads back.
class TestPullStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void pullUrl_data();
    void pullUrl();
    void twoParticipantsPictureAndSound();
    void busyThreadGetsNewestPicturePerUser();
    void stopThenExitAndReuse();
    void unreachableSourceRetries();
    void serverKilledThenRestarted();
    void ownPushPulledBack();
    void pictureSizeChangesMidStream();
    void stopRightAfterEachSuccess();
    void pullAndStopTwentyTimes();
    void poolDestroyedWhilePlaying();
    void poolDestroyedAtEveryStage();
    void engineFreedOnlyWhenItsThreadsEnd();
    void successAfterStopDropped();
    void soundFormatChangesMidStream();
    void pictureComesLate();
    void soundKeepsToPicture_data();
    void soundKeepsToPicture();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<NginxRunner> nginx;
    SoundRecording recording;
    QString soundFile;
};

namespace {

// A paced publisher: a plain colour picture and a sine tone, H.264 and AAC in FLV.
class Publisher
{
public:
    Publisher(const QString &url, const QString &colour, const QSize &size, int tone, int rate, int channels)
    {
        process.setProgram(QStringLiteral("ffmpeg"));
        process.setArguments({"-v", "error", "-re",
                              "-f", "lavfi", "-i",
                              QStringLiteral("color=c=%1:size=%2x%3:rate=15").arg(colour).arg(size.width()).arg(size.height()),
                              "-f", "lavfi", "-i",
                              // The tone at the same level in every channel.
                              QStringLiteral("sine=frequency=%1:sample_rate=%2,pan=%3|c0=c0%4")
                                  .arg(tone).arg(rate)
                                  .arg(channels == 2 ? QStringLiteral("stereo") : QStringLiteral("mono"))
                                  .arg(channels == 2 ? QStringLiteral("|c1=c0") : QString()),
                              "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "15",
                              "-pix_fmt", "yuv420p",
                              "-c:a", "aac", "-ar", QString::number(rate), "-ac", QString::number(channels),
                              "-f", "flv", url});
        process.start();
    }
    ~Publisher()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

// Results and pictures the pool reports, by user.
struct PoolSpy
{
    explicit PoolSpy(PullEngineFactory *pool)
        : results(pool, &PullEngineFactory::pullStreamResultOut), images(pool, &PullEngineFactory::showVideoImageOut)
    {
    }
    int successes(const QString &user) const
    {
        int n = 0;
        for (const QList<QVariant> &r : results)
            n += r.at(0).toBool() && r.at(1).toString() == user ? 1 : 0;
        return n;
    }
    QList<QImage> imagesOf(const QString &user) const
    {
        QList<QImage> list;
        for (const QList<QVariant> &r : images)
            if (r.at(0).toString() == user)
                list << r.at(1).value<QImage>();
        return list;
    }
    bool waitSuccess(const QString &user, int count = 1, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (successes(user) < count && t.elapsed() < ms)
            QTest::qWait(50);
        return successes(user) >= count;
    }
    QSignalSpy results;
    QSignalSpy images;
};

QString pullUrlOf(const NginxRunner &nginx, const QString &stream)
{
    return nginx.rtmpUrl(stream) + QStringLiteral(" live=1 timeout=7");
}

// Waits until nginx has a publisher on each stream: a pull started then finds its source.
bool published(const NginxRunner &nginx, const QStringList &streams)
{
    return QTest::qWaitFor([&] {
        return std::all_of(streams.begin(), streams.end(), [&](const QString &s) { return nginx.isPublishing(s); });
    }, 20000);
}

// Amplitude of one frequency in 16-bit samples (Goertzel).
double goertzel(const QVector<int16_t> &samples, double frequency, int rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (const int16_t x : samples) {
        const double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

// The median amplitude over 100 ms pieces: a piece where a source's sound jumped (its buffer
// ran full while the output fell behind) does not decide.
double toneAmplitude(const QVector<int16_t> &samples, double frequency, int rate)
{
    QVector<double> pieces;
    for (int i = 0; i + rate / 10 <= samples.size(); i += rate / 10)
        pieces << goertzel(samples.mid(i, rate / 10), frequency, rate);
    if (pieces.isEmpty())
        return 0;
    std::sort(pieces.begin(), pieces.end());
    return pieces.at(pieces.size() / 2);
}

QVector<int16_t> samplesBetween(const QString &file, qint64 from, qint64 to)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    from &= ~qint64(1);
    f.seek(from);
    const QByteArray bytes = f.read(to - from);
    QVector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.constData(), static_cast<size_t>(samples.size()) * 2);
    return samples;
}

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

// Threads and sockets of this process.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

int socketCount()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("socket:")) ? 1 : 0;
    return n;
}

int countMessages(const LogCapture &log, const QString &text)
{
    int n = 0;
    for (const QString &m : log.messages())
        n += m.contains(text) ? 1 : 0;
    return n;
}

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("rtmp://127.0.0.1:%1/live/nobody live=1 timeout=7").arg(port);
}

} // namespace

void TestPullStream::initTestCase()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    soundFile = dir->filePath(QStringLiteral("played.raw"));
    // Everything played is recorded into a file, in real time.
    QVERIFY2(recording.start(soundFile, AudioPlayer::sampleRate), qPrintable(recording.errorString()));
    EchoCanceller::create();
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
}

void TestPullStream::cleanupTestCase()
{
    AudioPlayer::instance().closeDevice();
    EchoCanceller::destroy();
    nginx.reset();
    recording.stop();
}

void TestPullStream::cleanup()
{
    // A function that failed while the media server was down leaves it down: the next starts
    // with one running, so a miss stays that function's own.
    if (nginx && !nginx->isRunning())
        QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
}

void TestPullStream::pullUrl_data()
{
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "u123_456" << "rtmp://media.example:1935/live/u123_456 live=1 timeout=7";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "a b" << "";
    QTest::newRow("slash") << "a/b" << "";
    QTest::newRow("query") << "a?b" << "";
    QTest::newRow("amp") << "a&b" << "";
    QTest::newRow("hash") << "a#b" << "";
    QTest::newRow("control") << QStringLiteral("a\x01b") << "";
    QTest::newRow("tab") << "a\tb" << "";
}

void TestPullStream::pullUrl()
{
    QFETCH(QString, streamId);
    QFETCH(QString, url);
    g_mediaHost = QStringLiteral("media.example");
    g_mediaPort = 1935;
    QCOMPARE(PullStreamUrl::build(streamId), url);
    if (url.isEmpty())
        return;
    // The suffix is cut before opening and read as options.
    const PullStreamUrl parsed = PullStreamUrl::parse(url);
    QCOMPARE(parsed.openUrl, QStringLiteral("rtmp://media.example:1935/live/") + streamId);
    QVERIFY(parsed.live);
    QCOMPARE(parsed.timeoutMs, 7000);
    const PullStreamUrl bare = PullStreamUrl::parse(QStringLiteral("rtmp://h:1/live/x"));
    QCOMPARE(bare.openUrl, QStringLiteral("rtmp://h:1/live/x"));
    QVERIFY(!bare.live);
    QCOMPARE(bare.timeoutMs, 0);
}

void TestPullStream::twoParticipantsPictureAndSound()
{
    Publisher red(nginx->rtmpUrl(QStringLiteral("red")), QStringLiteral("red"), QSize(320, 240), 440, 44100, 2);
    Publisher blue(nginx->rtmpUrl(QStringLiteral("blue")), QStringLiteral("blue"), QSize(176, 144), 1000, 16000, 1);
    QVERIFY(published(*nginx, {QStringLiteral("red"), QStringLiteral("blue")}));

    auto pool = std::make_unique<PullEngineFactory>();
    PoolSpy spy(pool.get());
    pool->startPullStreamIn(QStringLiteral("userRed"), PullStreamEngine::PullAudioVideoNeedAudio,
                            pullUrlOf(*nginx, QStringLiteral("red")), true);
    pool->startPullStreamIn(QStringLiteral("userBlue"), PullStreamEngine::PullAudioVideoNeedAudio,
                            pullUrlOf(*nginx, QStringLiteral("blue")), true);
    QCOMPARE(pool->engineCount(), 2);
    QVERIFY(spy.waitSuccess(QStringLiteral("userRed")));
    QVERIFY(spy.waitSuccess(QStringLiteral("userBlue")));

    // Let both sources fill their buffers, then note the stretch of sound both play into.
    QTest::qWait(2000);
    qint64 from = 0;
    qint64 to = 0;
    QVERIFY(recording.nextStretch(3000, from, to));

    pool->stopPullStreamIn(QStringLiteral("userRed"));
    pool->stopPullStreamIn(QStringLiteral("userBlue"));

    // Pictures arrive tagged with their user, at the published size and colour.
    const QList<QImage> redImages = spy.imagesOf(QStringLiteral("userRed"));
    const QList<QImage> blueImages = spy.imagesOf(QStringLiteral("userBlue"));
    QVERIFY2(redImages.size() > 20, qPrintable(QString::number(redImages.size())));
    QVERIFY2(blueImages.size() > 20, qPrintable(QString::number(blueImages.size())));
    for (const QImage &image : redImages)
        QCOMPARE(image.size(), QSize(320, 240));
    for (const QImage &image : blueImages)
        QCOMPARE(image.size(), QSize(176, 144));
    const QColor r = redImages.last().pixelColor(160, 120);
    const QColor b = blueImages.last().pixelColor(88, 72);
    QVERIFY2(r.red() > 200 && r.green() < 60 && r.blue() < 60, qPrintable(r.name()));
    QVERIFY2(b.blue() > 200 && b.red() < 60 && b.green() < 60, qPrintable(b.name()));

    // The device plays both tones, each at the mixing volume: the ffmpeg tone's amplitude of
    // one eighth of full scale (4096) times 66/128.
    const QVector<int16_t> played = samplesBetween(soundFile, from, to);
    const double expected = 4096.0 * 66 / 128;
    const double low = toneAmplitude(played, 440, 32000);
    const double high = toneAmplitude(played, 1000, 32000);
    const double off = toneAmplitude(played, 700, 32000);
    const QString tones = QStringLiteral("440 Hz %1, 1000 Hz %2, 700 Hz %3").arg(low).arg(high).arg(off);
    QVERIFY2(std::abs(low - expected) < expected * 0.2, qPrintable(tones));
    QVERIFY2(std::abs(high - expected) < expected * 0.2, qPrintable(tones));
    QVERIFY2(off < expected * 0.05, qPrintable(tones));
}

void TestPullStream::busyThreadGetsNewestPicturePerUser()
{
    // The pool's thread answers no event for two seconds while two pulls decode 15 pictures a
    // second each: when it is back it is handed one picture per user, not the backlog, and the
    // pictures go on.
    Publisher red(nginx->rtmpUrl(QStringLiteral("busyred")), QStringLiteral("red"), QSize(160, 120), 440, 44100, 2);
    Publisher blue(nginx->rtmpUrl(QStringLiteral("busyblue")), QStringLiteral("blue"), QSize(160, 120), 1000, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("busyred"), QStringLiteral("busyblue")}));
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    const QStringList users{QStringLiteral("busyRed"), QStringLiteral("busyBlue")};
    pool.startPullStreamIn(users.at(0), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("busyred")), false);
    pool.startPullStreamIn(users.at(1), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("busyblue")), false);
    for (const QString &user : users)
        QTRY_VERIFY_WITH_TIMEOUT(spy.imagesOf(user).size() >= 3, 30000);

    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 2000)
        QThread::usleep(500);
    const int before = spy.images.count();
    QCoreApplication::processEvents();
    QHash<QString, int> delivered;
    for (int i = before; i < spy.images.count(); ++i)
        ++delivered[spy.images.at(i).at(0).toString()];
    for (const QString &user : users)
        QVERIFY2(delivered.value(user) <= 1, qPrintable(QStringLiteral("%1: %2").arg(user).arg(delivered.value(user))));

    QHash<QString, int> seen;
    for (const QString &user : users)
        seen[user] = spy.imagesOf(user).size();
    for (const QString &user : users)
        QTRY_VERIFY_WITH_TIMEOUT(spy.imagesOf(user).size() >= seen.value(user) + 5, 20000);
    const QColor r = spy.imagesOf(users.at(0)).last().pixelColor(80, 60);
    const QColor b = spy.imagesOf(users.at(1)).last().pixelColor(80, 60);
    QVERIFY2(r.red() > 200 && r.green() < 60 && r.blue() < 60, qPrintable(r.name()));
    QVERIFY2(b.blue() > 200 && b.red() < 60 && b.green() < 60, qPrintable(b.name()));
    pool.stopPullStreamIn(users.at(0));
    pool.stopPullStreamIn(users.at(1));
}

void TestPullStream::stopThenExitAndReuse()
{
    Publisher one(nginx->rtmpUrl(QStringLiteral("one")), QStringLiteral("green"), QSize(160, 120), 500, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("one")}));
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("u1"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("one")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("u1")));
    QTest::qWait(500);
    pool.stopPullStreamIn(QStringLiteral("u1"));
    // The stop is reported at once, as the end of that user's pull.
    QCOMPARE(spy.results.last().at(0).toBool(), false);
    QCOMPARE(spy.results.last().at(1).toString(), QStringLiteral("u1"));
    QVERIFY(!pool.isPulling(QStringLiteral("u1")));
    const int imagesAtStop = spy.images.count();
    QTest::qWait(1500);
    // No picture of a stopped pull reaches the pool.
    QCOMPARE(spy.images.count(), imagesAtStop);

    // The exited engine serves the next user.
    pool.startPullStreamIn(QStringLiteral("u2"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("one")), true);
    QCOMPARE(pool.engineCount(), 1);
    QVERIFY(spy.waitSuccess(QStringLiteral("u2")));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.imagesOf(QStringLiteral("u2")).isEmpty(), 5000);
}

void TestPullStream::unreachableSourceRetries()
{
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("far"), PullStreamEngine::PullAudioVideoNeedAudio, closedPortUrl(), true);
    // Eleven attempts at once, then one a second; nothing reported while the pull is wanted.
    QTest::qWait(800);
    const int quick = countMessages(log, QStringLiteral("at count:"));
    QVERIFY2(quick == 11 || quick == 12, qPrintable(QString::number(quick)));
    QTest::qWait(3000);
    const int later = countMessages(log, QStringLiteral("at count:"));
    QVERIFY2(later >= quick + 2 && later <= quick + 4, qPrintable(QStringLiteral("%1 %2").arg(quick).arg(later)));
    QCOMPARE(spy.results.count(), 0);
    pool.stopPullStreamIn(QStringLiteral("far"));
    QCOMPARE(spy.results.count(), 1);
    QCOMPARE(spy.results.first().at(0).toBool(), false);
    // The engine winds down alone, reporting nothing more: it is idle again and the next pull
    // reuses it.
    QTRY_COMPARE_WITH_TIMEOUT(countMessages(log, QStringLiteral("PullEngineFactory::pullStreamExitIn")), 1, 10000);
    QCOMPARE(spy.results.count(), 1);
    pool.startPullStreamIn(QStringLiteral("far2"), PullStreamEngine::PullAudioVideoNeedAudio, closedPortUrl(), true);
    QCOMPARE(pool.engineCount(), 1);
}

void TestPullStream::serverKilledThenRestarted()
{
    TcpRelay relay;
    relay.target = nginx->rtmpPort();
    auto publisher = std::make_unique<Publisher>(nginx->rtmpUrl(QStringLiteral("k")), QStringLiteral("white"),
                                                 QSize(160, 120), 600, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("k")}));
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("uk"), PullStreamEngine::PullAudioVideoNeedAudio,
                           relay.rtmpUrl(QStringLiteral("k")) + QStringLiteral(" live=1 timeout=7"), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("uk")));
    QTest::qWait(1000);

    log.clear();
    QElapsedTimer down;
    down.start();
    nginx->killHard();
    publisher.reset();
    // The reader ends within its read bound (1000 ms, plus scheduling on a loaded machine), well
    // before the 7 s socket time-out of its address would end it.
    QTRY_VERIFY_WITH_TIMEOUT(log.warned(QStringLiteral("the readResult != 0 error!")), 5000);
    QVERIFY2(down.elapsed() < 5000, qPrintable(QString::number(down.elapsed())));
    QTest::qWait(3000);
    QCOMPARE(spy.successes(QStringLiteral("uk")), 1);
    QCOMPARE(spy.results.count(), 1);

    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    relay.target = nginx->rtmpPort();
    publisher = std::make_unique<Publisher>(nginx->rtmpUrl(QStringLiteral("k")), QStringLiteral("white"),
                                            QSize(160, 120), 600, 44100, 2);
    QVERIFY(spy.waitSuccess(QStringLiteral("uk"), 2, 30000));
    QVERIFY(pool.isPulling(QStringLiteral("uk")));
}

void TestPullStream::ownPushPulledBack()
{
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=30,realtime"),
                                  QStringLiteral("sine=frequency=800:sample_rate=44100:samples_per_frame=4410,"
                                                 "aformat=channel_layouts=stereo,arealtime"));
    // The pull waits for the push (the source does not exist yet), so it meets the push's first
    // key frame, whose time stamp is 0.
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("self"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("own")), true);
    QTest::qWait(300);
    auto *push = new PushStreamEngine(nginx->rtmpUrl(QStringLiteral("own")));
    QSignalSpy pushed(push, &PushStreamEngine::pushStreamResultOut);
    QMetaObject::invokeMethod(push, [push] {
        push->startPushStreamIn(PushStreamEngine::PushAudioVideoNeedAudio, QStringLiteral("mic"),
                                QStringLiteral("cam"), QSize(320, 240));
    }, Qt::QueuedConnection);
    QVERIFY(pushed.wait(20000));
    QCOMPARE(pushed.first().at(0).toBool(), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("self"), 1, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.imagesOf(QStringLiteral("self")).isEmpty(), 5000);
    QCOMPARE(spy.imagesOf(QStringLiteral("self")).first().size(), QSize(320, 240));
    QSignalSpy exited(push, &PushStreamEngine::pushStreamExitOut);
    QMetaObject::invokeMethod(push, [push] { push->stopPushStreamIn(); }, Qt::QueuedConnection);
    QVERIFY(exited.wait(20000));
    push->releaseEngine();
}

void TestPullStream::pictureSizeChangesMidStream()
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

void TestPullStream::stopRightAfterEachSuccess()
{
    Publisher p(nginx->rtmpUrl(QStringLiteral("quick")), QStringLiteral("yellow"), QSize(160, 120), 300, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("quick")}));
    QThread thread;
    thread.start();
    auto *engine = new PullStreamEngine(QStringLiteral("QuickStopEngine0000000000000000000000000"), nullptr);
    engine->moveThread(&thread);
    QSignalSpy results(engine, &PullStreamEngine::pullStreamResultOut);
    QSignalSpy exits(engine, &PullStreamEngine::pullStreamExitOut);
    // The stop runs on the engine's thread right after the success, before anything else.
    connect(engine, &PullStreamEngine::pullStreamResultOut, engine, [engine](const QString &, bool ok, const QString &) {
        if (ok)
            engine->stopPullStreamIn();
    }, Qt::DirectConnection);
    for (int i = 1; i <= 20; ++i) {
        QMetaObject::invokeMethod(engine, [engine, this] {
            engine->startPullStreamIn(QStringLiteral("q"), PullStreamEngine::PullAudioVideoNeedAudio,
                                      pullUrlOf(*nginx, QStringLiteral("quick")), true);
        }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(exits.count() == i, 10000);
        QCOMPARE(results.count(), i);
        QCOMPARE(results.last().at(1).toBool(), true);
    }
    engine->abortAll();
    thread.quit();
    QVERIFY(thread.wait(5000));
    delete engine;
}

void TestPullStream::pullAndStopTwentyTimes()
{
    Publisher p(nginx->rtmpUrl(QStringLiteral("again")), QStringLiteral("cyan"), QSize(160, 120), 350, 16000, 1);
    QVERIFY(published(*nginx, {QStringLiteral("again")}));
    const int socketsBefore = socketCount();
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    // Every stopped pull ends with its engine's exit.
    auto exits = [&log] { return countMessages(log, QStringLiteral("PullEngineFactory::pullStreamExitIn")); };
    int threadsAfterTwo = 0;
    for (int i = 1; i <= 20; ++i) {
        // Every other start waits until the pulls stopped before have ended; the others come at
        // once, while the last engine still winds down, and take the second engine.
        if (i % 2 == 1)
            QTRY_VERIFY2_WITH_TIMEOUT(exits() == i - 1, qPrintable(QString::number(exits())), 20000);
        pool.startPullStreamIn(QStringLiteral("same"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, QStringLiteral("again")), true);
        QVERIFY(spy.waitSuccess(QStringLiteral("same"), i));
        pool.stopPullStreamIn(QStringLiteral("same"));
        QVERIFY2(pool.engineCount() <= 2, qPrintable(QString::number(pool.engineCount())));
        if (i == 2)
            threadsAfterTwo = threadCount();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(exits() == 20, qPrintable(QString::number(exits())), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsAfterTwo,
                              qPrintable(QStringLiteral("%1 %2").arg(threadCount()).arg(threadsAfterTwo)), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(socketCount() <= socketsBefore,
                              qPrintable(QStringLiteral("%1 %2").arg(socketCount()).arg(socketsBefore)), 10000);
}

void TestPullStream::poolDestroyedWhilePlaying()
{
    Publisher p1(nginx->rtmpUrl(QStringLiteral("d1")), QStringLiteral("red"), QSize(160, 120), 400, 44100, 2);
    Publisher p2(nginx->rtmpUrl(QStringLiteral("d2")), QStringLiteral("blue"), QSize(160, 120), 900, 16000, 1);
    QVERIFY(published(*nginx, {QStringLiteral("d1"), QStringLiteral("d2")}));
    const int threadsBefore = threadCount();
    auto pool = std::make_unique<PullEngineFactory>();
    PoolSpy spy(pool.get());
    pool->startPullStreamIn(QStringLiteral("d1"), PullStreamEngine::PullAudioVideoNeedAudio, pullUrlOf(*nginx, QStringLiteral("d1")), true);
    pool->startPullStreamIn(QStringLiteral("d2"), PullStreamEngine::PullAudioVideoNeedAudio, pullUrlOf(*nginx, QStringLiteral("d2")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("d1")));
    QVERIFY(spy.waitSuccess(QStringLiteral("d2")));
    QTest::qWait(1000);
    // Each engine runs on four threads of its own.
    const int threadsPlaying = threadCount();
    QVERIFY2(threadsPlaying >= threadsBefore + 8, qPrintable(QString::number(threadsPlaying - threadsBefore)));
    QElapsedTimer t;
    t.start();
    pool.reset();
    QVERIFY2(t.elapsed() < PullEngineFactory::teardownWaitMs, qPrintable(QString::number(t.elapsed())));
    // All eight pull threads have ended (another part of the process may have started one of
    // its own meanwhile).
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsPlaying - 8,
                              qPrintable(QStringLiteral("%1 %2").arg(threadCount()).arg(threadsPlaying)), 2000);
    QCOMPARE(AudioPlayer::instance().sourceCount(), 0);
}

void TestPullStream::poolDestroyedAtEveryStage()
{
    // Pools torn down at every moment of a pull's life: opening, decoders starting, playing,
    // retrying an unreachable source, winding down after a stop. Every pull thread ends within
    // the bound each time, nothing is freed under a running loop (the sanitizer build would
    // stop at it), and no sound source stays registered.
    Publisher p(nginx->rtmpUrl(QStringLiteral("stages")), QStringLiteral("magenta"), QSize(160, 120), 450, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("stages")}));
    // The sound device (and its thread) is open before the threads are counted.
    const int marker = 0;
    AudioPlayer::instance().regiser(&marker);
    AudioPlayer::instance().unregister(&marker);
    const int threadsBefore = threadCount();
    const QList<int> delaysMs{0, 1, 5, 15, 40, 80, 150, 250, 400, 600, 900, 1300};
    for (int round = 0; round < delaysMs.size() * 2; ++round) {
        const int delay = delaysMs.at(round % delaysMs.size());
        auto pool = std::make_unique<PullEngineFactory>();
        pool->startPullStreamIn(QStringLiteral("live"), PullStreamEngine::PullAudioVideoNeedAudio,
                                pullUrlOf(*nginx, QStringLiteral("stages")), true);
        pool->startPullStreamIn(QStringLiteral("gone"), PullStreamEngine::PullAudioVideoNeedAudio, closedPortUrl(),
                                true);
        QTest::qWait(delay);
        // The second half stops both users first: the engines are winding down at teardown.
        if (round >= delaysMs.size()) {
            pool->stopPullStreamIn(QStringLiteral("live"));
            pool->stopPullStreamIn(QStringLiteral("gone"));
            QTest::qWait(delay % 7);
        }
        QElapsedTimer t;
        t.start();
        pool.reset();
        QVERIFY2(t.elapsed() < PullEngineFactory::teardownWaitMs,
                 qPrintable(QStringLiteral("round %1: %2 ms").arg(round).arg(t.elapsed())));
        QCOMPARE(AudioPlayer::instance().sourceCount(), 0);
    }
    // Every pull thread of every round has ended.
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsBefore,
                              qPrintable(QStringLiteral("%1 %2").arg(threadCount()).arg(threadsBefore)), 5000);
}

void TestPullStream::engineFreedOnlyWhenItsThreadsEnd()
{
    // One of an engine's threads is still busy when the teardown's bound has passed: the engine,
    // its workers and their shared context stay until that thread has ended, then go.
    ThreadFactory &factory = ThreadFactory::getInstance();
    QThread *own = factory.getThread(factory.bindThread());
    auto *engine = new PullStreamEngine(QStringLiteral("SlowEndEngine000000000000000000000000000"), nullptr);
    engine->moveThread(own);
    QPointer<PullStreamEngine> guard(engine);
    const QList<QThread *> threads = engine->threads();
    QCOMPARE(threads.size(), 4);
    // Something keeps the reader's thread busy.
    std::atomic<bool> busy{false};
    std::atomic<bool> release{false};
    QObject blocker;
    blocker.moveToThread(threads.at(1));
    QMetaObject::invokeMethod(&blocker, [&busy, &release] {
        busy.store(true);
        while (!release.load())
            QThread::msleep(5);
    }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(busy.load(), 5000);
    engine->abortAll();
    for (QThread *thread : threads)
        thread->quit();
    for (QThread *thread : threads) {
        if (thread != threads.at(1))
            QVERIFY(thread->wait(5000));
    }
    PullEngineFactory::freeWhenThreadsEnd(engine, QStringLiteral("SlowEndEngine000000000000000000000000000"));
    QTest::qWait(300);
    QVERIFY(!guard.isNull());
    QVERIFY(!threads.at(1)->isFinished());
    release.store(true);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
}

void TestPullStream::successAfterStopDropped()
{
    // Stops asked while the pull opens, and one asked after the engine reported its success but
    // before that report reached the pool: the success belongs to no one and is not reported,
    // the user is not pulled any more, and the next start is accepted and played.
    Publisher p(nginx->rtmpUrl(QStringLiteral("late")), QStringLiteral("gray"), QSize(160, 120), 520, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("late")}));
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    for (int i = 1; i <= 3; ++i) {
        pool.startPullStreamIn(QStringLiteral("late"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, QStringLiteral("late")), true);
        pool.stopPullStreamIn(QStringLiteral("late"));
        QVERIFY(!pool.isPulling(QStringLiteral("late")));
        QCOMPARE(spy.results.count(), i);
        QCOMPARE(spy.results.last().at(0).toBool(), false);
    }
    {
        pool.startPullStreamIn(QStringLiteral("late"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, QStringLiteral("late")), true);
        // The pool's thread is held (no events) until the engine has sent its success.
        QElapsedTimer held;
        held.start();
        while (!log.anyContains(QStringLiteral("PullStreamEngine::pullDecodeSuccess")) && held.elapsed() < 20000)
            QThread::msleep(20);
        QThread::msleep(200);
        pool.stopPullStreamIn(QStringLiteral("late"));
        QCOMPARE(spy.results.count(), 4);
    }
    // The queued success arrives now and is dropped; every engine winds down.
    QTRY_VERIFY_WITH_TIMEOUT(countMessages(log, QStringLiteral("PullEngineFactory::pullStreamExitIn")) == 4, 20000);
    QCOMPARE(spy.successes(QStringLiteral("late")), 0);
    QCOMPARE(spy.results.count(), 4);
    QVERIFY(!pool.isPulling(QStringLiteral("late")));
    pool.startPullStreamIn(QStringLiteral("late"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("late")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("late")));
    QVERIFY2(pool.engineCount() <= 4, qPrintable(QString::number(pool.engineCount())));
}

void TestPullStream::soundFormatChangesMidStream()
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

void TestPullStream::pictureComesLate()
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

void TestPullStream::soundKeepsToPicture_data()
{
    QTest::addColumn<int>("soundOnAfterMs");
    // A stage pull plays from its start, when the source hands its backlog over at once; a
    // participant's sound switched on later starts from nothing.
    QTest::newRow("sound from the start") << 0;
    QTest::newRow("sound switched on later") << 4000;
}

void TestPullStream::soundKeepsToPicture()
{
    // How much later than the ffmpeg tool's a picture may come: ours wait for the sound heard,
    // which the tool's do not, and the player keeps a lead for jitter.
    const double lateAllowedMs = 300;
    QFETCH(int, soundOnAfterMs);
    const QString stream = QStringLiteral("marks%1").arg(soundOnAfterMs);
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    publisher.start(QStringLiteral("ffmpeg"), LipSync::publisherArguments(nginx->rtmpUrl(stream)));
    QVERIFY(published(*nginx, {stream}));
    const qint64 recordedBefore = QFileInfo(soundFile).size();
    LipSync::PlayedClock played(soundFile, AudioPlayer::sampleRate);
    played.start();
    LipSync::FlashTimes flashes;
    // The ffmpeg tool pulls the same pictures meanwhile: how late ours come is judged against
    // its, so a loaded machine delays both. It shows pictures before ours start, so that it has
    // its own picture of every mark judged.
    LipSync::ToolPictures tool;
    tool.start(nginx->rtmpUrl(stream));
    QTRY_VERIFY_WITH_TIMEOUT(tool.pictures > 0, 20000);
    {
        PullEngineFactory pool;
        PoolSpy spy(&pool);
        // Pictures are timed as the pool hands them on, on this thread.
        connect(&pool, &PullEngineFactory::showVideoImageOut, this,
                [&flashes](const QString &, const QImage &image) { flashes.shown(image, LipSync::nowMs()); });
        pool.startPullStreamIn(QStringLiteral("um"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, stream), soundOnAfterMs == 0);
        QVERIFY(spy.waitSuccess(QStringLiteral("um")));
        if (soundOnAfterMs > 0) {
            QTest::qWait(soundOnAfterMs);
            pool.startPlayAudioIn(QStringLiteral("um"), true);
        }
        // A backlog is dropped within a second of the sound's start: marks from then on count.
        const double judgedFrom = LipSync::nowMs() + 1000;
        const int wanted = 5;
        const auto judgedCount = [&] {
            return std::count_if(flashes.starts.begin(), flashes.starts.end(), [&](double t) { return t >= judgedFrom; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(judgedCount() >= wanted, (wanted + 4) * LipSync::periodMs);
        // Flashes shown from now on are not judged: their beeps may be missing from the recording.
        const QVector<double> shown = flashes.starts;
        // The last flash's beep, however late, is in the recording a period later, and so are the
        // tool's pictures of the marks judged.
        qint64 from = 0;
        qint64 to = 0;
        QVERIFY(recording.nextStretch(LipSync::periodMs, from, to));
        const QVector<double> toolShown = tool.flashes.starts;
        tool.stop();
        pool.stopPullStreamIn(QStringLiteral("um"));
        played.stop();
        publisher.kill();
        publisher.waitForFinished(3000);

        // The played beep's peak: the publisher's 1/8 of full scale at the mixing volume.
        const int loud = 4096 * AudioPlayer::mixVolume / 128 / 2;
        QVector<double> beeps;
        for (const qint64 sample : LipSync::beepStarts(soundFile, recordedBefore, AudioPlayer::sampleRate, loud))
            beeps << played.playedAtMs(sample);
        const QVector<LipSync::Pair> marks = LipSync::pairs(shown, beeps, judgedFrom);
        const QString seen = QStringLiteral("beep after flash, ms: %1").arg(LipSync::describe(marks));
        qInfo() << seen;
        // Every flash judged has its beep: the recording runs a period past the last.
        const auto judged = std::count_if(shown.begin(), shown.end(), [&](double t) { return t >= judgedFrom; });
        QVERIFY2(marks.size() == judged, qPrintable(seen));
        for (const LipSync::Pair &mark : marks)
            QVERIFY2(mark.offsetMs() >= -45 && mark.offsetMs() <= 125, qPrintable(seen));
        // Keeping to the sound does not make the pictures late: a backlog the player kept would
        // delay both the sound and, waiting for it, the pictures. Each picture's delay from its
        // mark's publication is judged against the tool's delay of the same mark.
        const QVector<double> later = LipSync::laterThan(shown, toolShown, judgedFrom);
        QStringList parts;
        for (const double ms : later)
            parts << QString::number(ms, 'f', 0);
        const QString delays = QStringLiteral("pictures later than the tool's, ms: %1").arg(parts.join(' '));
        qInfo() << delays;
        for (const double ms : later)
            QVERIFY2(ms <= lateAllowedMs, qPrintable(delays));
    }
}

QTEST_MAIN(TestPullStream)
#include "tst_pullstream.moc"
