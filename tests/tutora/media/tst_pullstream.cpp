/*
 * Runs pulls through a PullEngineFactory pool against the bed's nginx and checks, through a
 * PoolSpy, the results and pictures handed on per user, and through the recorded sound file what
 * was played. Publishers of distinct size, colour and tone feed the server first; each test waits
 * with published() before it starts a pull. pullUrl alone needs no server: it checks how a stream
 * id becomes a pull URL and how such a URL is read back. The last test pulls a stream that this
 * process's own PushStreamEngine publishes.
 */
#include "pulltestbed.h"

#include "media/pullstreamurl.h"
#include "media/pushstreamengine.h"
#include "platform/capturesource.h"
#include "utils/globalvalues.h"

#include <QThread>

// What a pull hands on: each participant's pictures at their size and colour, tagged with their
// user, and their sound mixed into the one output.
class TestPullStream : public PullTestBed
{
    Q_OBJECT

private slots:
    void pullUrl_data();
    void pullUrl();
    void twoParticipantsPictureAndSound();
    void busyThreadGetsNewestPicturePerUser();
    void ownPushPulledBack();
};

// Any id with a blank, slash, query or fragment sign, ampersand, control character or tab, and the
// empty id, builds an empty URL; only the plain id builds one.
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
    // build takes host and port from these globals, as the expected URL of the plain row shows.
    g_mediaHost = QStringLiteral("media.example");
    g_mediaPort = 1935;
    QCOMPARE(PullStreamUrl::build(streamId), url);
    // A refused id has no URL to parse.
    if (url.isEmpty())
        return;
    // The suffix is cut before opening and read as options.
    const PullStreamUrl parsed = PullStreamUrl::parse(url);
    // The expected suffix "timeout=7" reads as 7 × 1000 = 7000 ms.
    QCOMPARE(parsed.openUrl, QStringLiteral("rtmp://media.example:1935/live/") + streamId);
    QVERIFY(parsed.live);
    QCOMPARE(parsed.timeoutMs, 7000);
    // A URL without the suffix is opened as it is, not live, with no timeout (0).
    const PullStreamUrl bare = PullStreamUrl::parse(QStringLiteral("rtmp://h:1/live/x"));
    QCOMPARE(bare.openUrl, QStringLiteral("rtmp://h:1/live/x"));
    QVERIFY(!bare.live);
    QCOMPARE(bare.timeoutMs, 0);
}

void TestPullStream::twoParticipantsPictureAndSound()
{
    // Each publisher differs in size, tone, rate and channels, so that each user's pictures and
    // sound can be told apart in the shared output.
    Publisher red(nginx->rtmpUrl(QStringLiteral("red")), QStringLiteral("red"), QSize(320, 240), 440, 44100, 2);
    Publisher blue(nginx->rtmpUrl(QStringLiteral("blue")), QStringLiteral("blue"), QSize(176, 144), 1000, 16000, 1);
    QVERIFY(published(*nginx, {QStringLiteral("red"), QStringLiteral("blue")}));

    auto pool = std::make_unique<PullEngineFactory>();
    PoolSpy spy(pool.get());
    pool->startPullStreamIn(QStringLiteral("userRed"), PullStreamEngine::PullAudioVideoNeedAudio,
                            pullUrlOf(*nginx, QStringLiteral("red")), true);
    pool->startPullStreamIn(QStringLiteral("userBlue"), PullStreamEngine::PullAudioVideoNeedAudio,
                            pullUrlOf(*nginx, QStringLiteral("blue")), true);
    // One engine for each user pulled.
    QCOMPARE(pool->engineCount(), 2);
    QVERIFY(spy.waitSuccess(QStringLiteral("userRed")));
    QVERIFY(spy.waitSuccess(QStringLiteral("userBlue")));

    // Let both sources fill their buffers, then note the stretch of sound both play into.
    QTest::qWait(2000);
    qint64 from = 0;
    qint64 to = 0;
    // Both pulls must still be running while this stretch is recorded, so they are stopped only
    // after it.
    QVERIFY(recording.nextStretch(3000, from, to));

    pool->stopPullStreamIn(QStringLiteral("userRed"));
    pool->stopPullStreamIn(QStringLiteral("userBlue"));

    // Pictures arrive tagged with their user, at the published size and colour.
    const QList<QImage> redImages = spy.imagesOf(QStringLiteral("userRed"));
    const QList<QImage> blueImages = spy.imagesOf(QStringLiteral("userBlue"));
    // The bound of 20 pictures is met whenever the pictures keep flowing over the waits above.
    QVERIFY2(redImages.size() > 20, qPrintable(QString::number(redImages.size())));
    QVERIFY2(blueImages.size() > 20, qPrintable(QString::number(blueImages.size())));
    for (const QImage &image : redImages)
        QCOMPARE(image.size(), QSize(320, 240));
    for (const QImage &image : blueImages)
        QCOMPARE(image.size(), QSize(176, 144));
    // Each picture is sampled at its centre: 160,120 of 320×240 and 88,72 of 176×144.
    const QColor r = redImages.last().pixelColor(160, 120);
    const QColor b = blueImages.last().pixelColor(88, 72);
    QVERIFY2(r.red() > 200 && r.green() < 60 && r.blue() < 60, qPrintable(r.name()));
    QVERIFY2(b.blue() > 200 && b.red() < 60 && b.green() < 60, qPrintable(b.name()));

    // The device plays both tones, each at the mixing volume: the ffmpeg tone's amplitude of
    // one eighth of full scale (4096) times 66/128.
    const QVector<int16_t> played = samplesBetween(soundFile, from, to);
    // 4096 × 66 / 128 = 2112. A tone passes within 20 %, 1690 to 2534; the 700 Hz probe must stay
    // under 5 %, about 106, so it shows no tone is spread across the spectrum.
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
    // Both pulls are given the same arguments except the user and the stream.
    pool.startPullStreamIn(users.at(0), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("busyred")), false);
    pool.startPullStreamIn(users.at(1), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("busyblue")), false);
    for (const QString &user : users)
        QTRY_VERIFY_WITH_TIMEOUT(spy.imagesOf(user).size() >= 3, 30000);

    QElapsedTimer busy;
    busy.start();
    // Sleeping, not waiting, keeps this thread's event loop from running, so about 30 pictures per
    // user are decoded meanwhile.
    while (busy.elapsed() < 2000)
        QThread::usleep(500);
    const int before = spy.images.count();
    // A single pass delivers whatever has queued during the busy spell; the count taken before it
    // separates those pictures from earlier ones.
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

void TestPullStream::ownPushPulledBack()
{
    // The capture devices are replaced by a 320×240 test picture at 30 per second and an 800 Hz
    // stereo tone delivered in 100 ms frames.
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=30,realtime"),
                                  QStringLiteral("sine=frequency=800:sample_rate=44100:samples_per_frame=4410,"
                                                 "aformat=channel_layouts=stereo,arealtime"));
    // The pull waits for the push (the source does not exist yet), so it meets the push's first
    // key frame, whose time stamp is 0.
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("self"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("own")), true);
    // The pull starts before the push exists, so it is already waiting when the stream appears.
    QTest::qWait(300);
    auto *push = new PushStreamEngine(nginx->rtmpUrl(QStringLiteral("own")));
    QSignalSpy pushed(push, &PushStreamEngine::pushStreamResultOut);
    // The engine's calls go through its event queue, not directly from this thread.
    QMetaObject::invokeMethod(push, [push] {
        push->startPushStreamIn(PushStreamEngine::PushAudioVideoNeedAudio, QStringLiteral("mic"),
                                QStringLiteral("cam"), QSize(320, 240));
    }, Qt::QueuedConnection);
    QVERIFY(pushed.wait(20000));
    QCOMPARE(pushed.first().at(0).toBool(), true);
    // The pull reports one success within 20 s, once the push has begun publishing.
    QVERIFY(spy.waitSuccess(QStringLiteral("self"), 1, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.imagesOf(QStringLiteral("self")).isEmpty(), 5000);
    // The pulled picture has the size the push was started with.
    QCOMPARE(spy.imagesOf(QStringLiteral("self")).first().size(), QSize(320, 240));
    QSignalSpy exited(push, &PushStreamEngine::pushStreamExitOut);
    QMetaObject::invokeMethod(push, [push] { push->stopPushStreamIn(); }, Qt::QueuedConnection);
    QVERIFY(exited.wait(20000));
    // The push has already exited, so the engine can be let go.
    push->releaseEngine();
}

QTEST_MAIN(TestPullStream)
#include "tst_pullstream.moc"
