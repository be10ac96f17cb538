#include "markwriter.h"
#include "mediaprobe.h"
#include "pushharness.h"
#include "syncmarks.h"
#include "nginxrunner.h"
#include "tcprelay.h"
#include "wedgedsource.h"

#include "media/capturereader.h"
#include "media/pushcaptureguard.h"
#include "media/pushstreamengine.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// The push engine with paced lavfi camera and microphone against a private nginx; ffprobe and
// ffmpeg read what nginx received.
class TestPushStreamEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void publishesEachPushSize_data();
    void publishesEachPushSize();
    void microphonePacketSizes_data();
    void microphonePacketSizes();
    void failures_data();
    void failures();
    void busyWhileStartingAndPushing();
    void stopWhileStarting();
    void repeatedPushesLeaveNothing();
    void releasedDuringPushLivesUntilItsEnd();
    void silentServerEndsTheConnect();
    void previewKeepsRowsOfAnyWidth();
    void stalledThenDeadServer();
    void serverThatStopsReadingEndsThePush_data();
    void serverThatStopsReadingEndsThePush();
    void stopInEveryPhase_data();
    void stopInEveryPhase();
    void silentDeviceEndsThePush_data();
    void silentDeviceEndsThePush();
    void soundKeepsToItsPicture_data();
    void soundKeepsToItsPicture();

    // Capture devices whose reads block for ever.
    void wedgedDeviceEndsThePush_data();
    void wedgedDeviceEndsThePush();
    void stopWhileADeviceIsWedged_data();
    void stopWhileADeviceIsWedged();

private:
    std::unique_ptr<NginxRunner> nginx;
};

namespace {

const char kCamera[] = "testsrc2=size=640x360:rate=30,realtime";

QString microphone(int rate, int samplesPerFrame, int frequency = 1000)
{
    return QStringLiteral("sine=frequency=%1:sample_rate=%2:samples_per_frame=%3,"
                          "aformat=channel_layouts=stereo,arealtime")
        .arg(frequency).arg(rate).arg(samplesPerFrame);
}

int entries(const char *dir)
{
    return QDir(QString::fromLatin1(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// After a push that ended by itself: the engine's next push with paced devices starts, and
// stops when asked without a further reason.
bool secondPushRuns(Push &push)
{
    CaptureSource::setSubstitutes(QString::fromLatin1(kCamera), microphone(44100, 4410));
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
    if (!push.waitResult(2) || !push.result.at(1).at(0).toBool())
        return false;
    push.stop();
    return QTest::qWaitFor([&] { return push.exit.count() == 2; }, 10000) && push.broken.count() == 1;
}

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("rtmp://127.0.0.1:%1/live/nobody").arg(port);
}

} // namespace

void TestPushStreamEngine::initTestCase()
{
    EchoCanceller::create();
    nginx = std::make_unique<NginxRunner>();
    nginx->setRecording(true);
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
}

void TestPushStreamEngine::cleanupTestCase()
{
    nginx.reset();
    EchoCanceller::destroy();
}

void TestPushStreamEngine::init()
{
    CaptureSource::setSubstitutes(QString::fromLatin1(kCamera), microphone(44100, 4410));
    if (!nginx->isRunning())
        QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
}

void TestPushStreamEngine::publishesEachPushSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("160x120") << QSize(160, 120);
    QTest::newRow("320x240") << QSize(320, 240);
    QTest::newRow("640x480") << QSize(640, 480);
}

void TestPushStreamEngine::publishesEachPushSize()
{
    QFETCH(QSize, size);
    const QString name = QStringLiteral("size%1").arg(size.width());
    // The first picture is stamped with its capture time from the push's start: it cannot be
    // later than the moment its preview reached this thread. How soon that is depends on the
    // machine (a busy one took over 200 ms to hand over the first picture).
    QElapsedTimer sinceStart;
    qint64 firstPreviewMs = -1;
    // Gone before the two above, and with it any preview still queued for it.
    QObject previewWatch;
    {
        Push push(nginx->rtmpUrl(name));
        connect(push.engine, &PushStreamEngine::showVideoImageOut, &previewWatch, [&] {
            if (firstPreviewMs < 0)
                firstPreviewMs = sinceStart.elapsed();
        });
        sinceStart.start();
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), size);
        QVERIFY(push.waitResult());
        QCOMPARE(push.result.first().at(0).toBool(), true);
        QCOMPARE(push.result.first().at(1).toString(), QString());
        // Push four seconds at least, and on a starved machine until enough frames went out for
        // the checks below: the frame rate follows what the processor gives.
        QTest::qWait(4000);
        QTRY_VERIFY_WITH_TIMEOUT(push.images.count() >= 40, 30000);
        push.stop();
        QVERIFY(push.waitExit());
        QCOMPARE(push.result.count(), 1);
        QCOMPARE(push.exit.count(), 1);
        // The preview has the push size and follows the pushed frames.
        QVERIFY(push.images.count() > 20);
        QCOMPARE(push.images.last().at(0).value<QImage>().size(), size);
    }
    const QString file = nginx->recordingPath(name);
    QTRY_VERIFY_WITH_TIMEOUT(MediaProbe::streams(file).size() == 2, 5000);
    const QJsonArray streams = MediaProbe::streams(file);
    const QJsonObject audio = streams.at(0).toObject();
    const QJsonObject video = streams.at(1).toObject();
    QCOMPARE(audio.value("codec_type").toString(), QStringLiteral("audio"));
    QCOMPARE(audio.value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(audio.value("sample_rate").toString(), QStringLiteral("32000"));
    QCOMPARE(audio.value("channels").toInt(), 1);
    QCOMPARE(audio.value("channel_layout").toString(), QStringLiteral("mono"));
    QCOMPARE(video.value("codec_type").toString(), QStringLiteral("video"));
    QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(video.value("profile").toString(), QStringLiteral("Constrained Baseline"));
    QCOMPARE(video.value("width").toInt(), size.width());
    QCOMPARE(video.value("height").toInt(), size.height());

    // About one frame per 60 ms, timestamps from the push's start and rising (a millisecond for
    // the container's rounding).
    const QVector<double> v = MediaProbe::packetTimes(file, QStringLiteral("v:0"));
    QVERIFY(v.size() > 30);
    QVERIFY(firstPreviewMs >= 0);
    QVERIFY2(v.first() >= 0 && v.first() <= firstPreviewMs + 1,
             qPrintable(QStringLiteral("first picture at %1 ms, its preview here at %2 ms").arg(v.first()).arg(firstPreviewMs)));
    for (int i = 1; i < v.size(); ++i)
        QVERIFY(v[i] > v[i - 1]);
    // Never faster than one frame per 60 ms; slower only as far as a busy machine makes it.
    const double spacing = (v.last() - v.first()) / (v.size() - 1);
    QVERIFY2(spacing >= 58 && spacing < 200, qPrintable(QString::number(spacing)));
    const QVector<double> a = MediaProbe::packetTimes(file, QStringLiteral("a:0"));
    QVERIFY(a.size() > 60);
    for (int i = 1; i < a.size(); ++i)
        QVERIFY(a[i] > a[i - 1]);
    // The audio clock follows the sound really captured: about as long as the video.
    QVERIFY2(std::abs((a.last() - a.first()) - (v.last() - v.first())) < 600,
             qPrintable(QStringLiteral("%1 %2").arg(a.last()).arg(v.last())));

    const double tone = MediaProbe::toneFrequency(MediaProbe::decodedAudio(file, 32000), 32000);
    QVERIFY2(std::abs(tone - 1000.0) < 10.0, qPrintable(QString::number(tone)));
}

void TestPushStreamEngine::microphonePacketSizes_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("samplesPerFrame");
    QTest::newRow("5 ms packets") << 48000 << 240;
    QTest::newRow("23 ms frames") << 44100 << 1024;
    QTest::newRow("100 ms packets") << 44100 << 4410;
}

void TestPushStreamEngine::microphonePacketSizes()
{
    QFETCH(int, rate);
    QFETCH(int, samplesPerFrame);
    CaptureSource::setSubstitutes(QString::fromLatin1(kCamera), microphone(rate, samplesPerFrame, 440));
    const QString name = QStringLiteral("mic%1").arg(samplesPerFrame);
    QElapsedTimer pushed;
    {
        Push push(nginx->rtmpUrl(name));
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
        QVERIFY(push.waitResult());
        QCOMPARE(push.result.first().at(0).toBool(), true);
        pushed.start();
        QTest::qWait(3000);
        QElapsedTimer stopping;
        stopping.start();
        push.stop();
        QVERIFY(push.waitExit(5000));
        qInfo("stop took %lld ms", stopping.elapsed());
        QVERIFY(stopping.elapsed() < 2000);
    }
    const QString file = nginx->recordingPath(name);
    QTRY_VERIFY_WITH_TIMEOUT(MediaProbe::streams(file).size() == 2, 5000);
    const QVector<double> a = MediaProbe::packetTimes(file, QStringLiteral("a:0"));
    QVERIFY(a.size() > 10);
    const double span = a.last() - a.first();
    QVERIFY2(span > 2000 && span < 4000, qPrintable(QString::number(span)));
    const double tone = MediaProbe::toneFrequency(MediaProbe::decodedAudio(file, 32000), 32000);
    QVERIFY2(std::abs(tone - 440.0) < 5.0, qPrintable(QString::number(tone)));
}

void TestPushStreamEngine::failures_data()
{
    QTest::addColumn<bool>("cameraSubstitute");
    QTest::addColumn<bool>("microphoneSubstitute");
    QTest::addColumn<QString>("mic");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<bool>("useClosedPort");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("publishedStreams");
    QTest::newRow("camera missing: sound alone")
        << false << true << "mic" << "/dev/no-such-camera" << false << true << "" << 1;
    QTest::newRow("no camera name: sound alone")
        << false << true << "mic" << "" << false << true << "" << 1;
    QTest::newRow("microphone missing")
        << true << false << "no-such-microphone" << "cam" << false << false << "音频设备初始化失败5" << 0;
    QTest::newRow("no microphone name")
        << true << true << "" << "cam" << false << false << "音频设备初始化失败2" << 0;
    QTest::newRow("server down")
        << true << true << "mic" << "cam" << true << false << "连接服务器错误7" << 0;
}

void TestPushStreamEngine::failures()
{
    QFETCH(bool, cameraSubstitute);
    QFETCH(bool, microphoneSubstitute);
    QFETCH(QString, mic);
    QFETCH(QString, camera);
    QFETCH(bool, useClosedPort);
    QFETCH(bool, result);
    QFETCH(QString, text);
    QFETCH(int, publishedStreams);
    CaptureSource::setSubstitutes(cameraSubstitute ? QString::fromLatin1(kCamera) : QString(),
                                  microphoneSubstitute ? microphone(44100, 4410) : QString());
    const QString name = QStringLiteral("fail%1").arg(QTest::currentDataTag()).remove(QRegularExpression("[^a-z0-9]"));
    {
        Push push(useClosedPort ? closedPortUrl() : nginx->rtmpUrl(name));
        push.start(mic, camera, QSize(320, 240));
        QVERIFY(push.waitResult());
        QCOMPARE(push.result.first().at(0).toBool(), result);
        QCOMPARE(push.result.first().at(1).toString(), text);
        if (result) {
            QTest::qWait(2000);
            push.stop();
        }
        QVERIFY(push.waitExit());
        QCOMPARE(push.result.count(), 1);
        QCOMPARE(push.exit.count(), 1);
    }
    if (publishedStreams) {
        const QString file = nginx->recordingPath(name);
        QTRY_VERIFY_WITH_TIMEOUT(MediaProbe::streams(file).size() == publishedStreams, 5000);
        QCOMPARE(MediaProbe::streams(file).at(0).toObject().value("codec_name").toString(),
                 QStringLiteral("aac"));
    } else {
        QVERIFY(!QFile::exists(nginx->recordingPath(name)));
    }
}

void TestPushStreamEngine::busyWhileStartingAndPushing()
{
    Push push(nginx->rtmpUrl(QStringLiteral("busy")));
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(160, 120));
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(160, 120));
    QVERIFY(push.waitResult(2));
    QCOMPARE(push.result.at(0).at(0).toBool(), false);
    QCOMPARE(push.result.at(0).at(1).toString(), QStringLiteral("正在初始化推流"));
    QCOMPARE(push.result.at(1).at(0).toBool(), true);
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(160, 120));
    QVERIFY(push.waitResult(3));
    QCOMPARE(push.result.at(2).at(0).toBool(), false);
    QCOMPARE(push.result.at(2).at(1).toString(), QStringLiteral("正在推流中"));
    push.stop();
    QVERIFY(push.waitExit());
    QTest::qWait(300);
    QCOMPARE(push.result.count(), 3);
    QCOMPARE(push.exit.count(), 1);
}

void TestPushStreamEngine::stopWhileStarting()
{
    const QString name = QStringLiteral("stopstarting");
    Push push(nginx->rtmpUrl(name));
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
    push.stop();
    QVERIFY(push.waitExit());
    QCOMPARE(push.result.count(), 1);
    QCOMPARE(push.result.first().at(0).toBool(), false);
    QCOMPARE(push.result.first().at(1).toString(), QString());
    QCOMPARE(push.exit.count(), 1);
    // Nothing keeps publishing: no recording grows after the exit.
    const QString file = nginx->recordingPath(name);
    const qint64 before = QFileInfo(file).size();
    QTest::qWait(1000);
    QCOMPARE(QFileInfo(file).size(), before);
    // The engine is idle again: the next start pushes.
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
    QVERIFY(push.waitResult(2));
    QCOMPARE(push.result.at(1).at(0).toBool(), true);
    push.stop();
    QTRY_COMPARE_WITH_TIMEOUT(push.exit.count(), 2, 10000);
}

void TestPushStreamEngine::repeatedPushesLeaveNothing()
{
    const auto cycle = [this](int i) {
        Push push(nginx->rtmpUrl(QStringLiteral("cycle%1").arg(i)));
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(160, 120));
        if (!push.waitResult() || !push.result.first().at(0).toBool())
            return false;
        QTest::qWait(500);
        push.stop();
        return push.waitExit();
    };
    QVERIFY(cycle(0)); // the first push loads what stays for the process's life
    QTest::qWait(500);
    const int fds = entries("/proc/self/fd");
    const int threads = entries("/proc/self/task");
    for (int i = 1; i <= 3; ++i)
        QVERIFY(cycle(i));
    // Released engines delete themselves and give back their three threads.
    QTRY_VERIFY_WITH_TIMEOUT(entries("/proc/self/task") <= threads, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(entries("/proc/self/fd") <= fds, 5000);
}

void TestPushStreamEngine::releasedDuringPushLivesUntilItsEnd()
{
    auto *engine = new PushStreamEngine(nginx->rtmpUrl(QStringLiteral("released")));
    QPointer<PushStreamEngine> alive(engine);
    QSignalSpy result(engine, &PushStreamEngine::pushStreamResultOut);
    QSignalSpy exit(engine, &PushStreamEngine::pushStreamExitOut);
    QMetaObject::invokeMethod(engine, [engine] {
        engine->startPushStreamIn(PushStreamEngine::PushAudioVideoNeedAudio, QStringLiteral("mic"),
                                  QStringLiteral("cam"), QSize(160, 120));
    }, Qt::QueuedConnection);
    QVERIFY(result.wait(20000));
    QVERIFY(result.first().at(0).toBool());
    // The creator lets go while the push runs: the push keeps the engine.
    engine->releaseEngine();
    QTest::qWait(500);
    QVERIFY(alive);
    QMetaObject::invokeMethod(engine, [engine] { engine->stopPushStreamIn(); }, Qt::QueuedConnection);
    QVERIFY(exit.wait(10000));
    // Its tear-down was its last use: it deletes itself on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
}

void TestPushStreamEngine::silentServerEndsTheConnect()
{
    // A server that takes the connection and never answers: the connect gives up in time.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    Push push(QStringLiteral("rtmp://127.0.0.1:%1/live/silent").arg(silent.serverPort()));
    QElapsedTimer timer;
    timer.start();
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(160, 120));
    QVERIFY(push.waitResult(1, 30000));
    qInfo("connect gave up after %lld ms", timer.elapsed());
    QCOMPARE(push.result.first().at(1).toString(), QStringLiteral("连接服务器错误7"));
    QVERIFY(timer.elapsed() < PushStreamContext::connectDeadlineMs + 5000);
    QVERIFY(push.waitExit());
}

void TestPushStreamEngine::previewKeepsRowsOfAnyWidth()
{
    // 170 RGB pixels make rows of 510 bytes: the preview must not shear the vertical bars.
    CaptureSource::setSubstitutes(QStringLiteral("pal75bars=size=320x240:rate=30,realtime"),
                                  microphone(44100, 4410));
    Push push(nginx->rtmpUrl(QStringLiteral("oddwidth")));
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(170, 128));
    QVERIFY(push.waitResult());
    QVERIFY(push.result.first().at(0).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(push.images.count() >= 3, 5000);
    push.stop();
    QVERIFY(push.waitExit());
    const QImage image = push.images.last().at(0).value<QImage>();
    QCOMPARE(image.size(), QSize(170, 128));
    int differing = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb top = image.pixel(x, 4);
        const QRgb bottom = image.pixel(x, image.height() - 5);
        if (std::abs(qRed(top) - qRed(bottom)) + std::abs(qGreen(top) - qGreen(bottom))
                + std::abs(qBlue(top) - qBlue(bottom)) > 60)
            ++differing;
    }
    QVERIFY2(differing < 8, qPrintable(QString::number(differing)));
}

void TestPushStreamEngine::stalledThenDeadServer()
{
    // A server that stops answering: a stop still ends the push within a bound.
    {
        Push push(nginx->rtmpUrl(QStringLiteral("stalled")));
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(640, 480));
        QVERIFY(push.waitResult());
        QVERIFY(push.result.first().at(0).toBool());
        QTest::qWait(1000);
        nginx->pause();
        QTest::qWait(3000);
        QElapsedTimer stopping;
        stopping.start();
        push.stop();
        const bool exited = push.waitExit(8000);
        nginx->resume();
        QVERIFY(exited);
        qInfo("stop against a stalled server took %lld ms", stopping.elapsed());
        QVERIFY(stopping.elapsed() < 4000);
        QCOMPARE(push.exit.count(), 1);
    }
    // A server that stalls and then dies: the push ends by itself, once.
    {
        Push push(nginx->rtmpUrl(QStringLiteral("dead")));
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(640, 480));
        QVERIFY(push.waitResult());
        QVERIFY(push.result.first().at(0).toBool());
        QTest::qWait(1000);
        nginx->pause();
        QTest::qWait(2000);
        QElapsedTimer ending;
        ending.start();
        nginx->killHard();
        QVERIFY(push.waitExit(10000));
        qInfo("push ended %lld ms after the server died", ending.elapsed());
        QCOMPARE(push.result.count(), 1);
        QTest::qWait(500);
        QCOMPARE(push.exit.count(), 1);
    }
    nginx->stop();
}

void TestPushStreamEngine::serverThatStopsReadingEndsThePush_data()
{
    QTest::addColumn<int>("pulls");
    QTest::newRow("push alone") << 0;
    // Pulls of this process connect to the same media server while the push connects, as a
    // student's pull retrying once a second does: the push still watches its own socket.
    QTest::newRow("pulls connecting during the push's connect") << 3;
}

void TestPushStreamEngine::serverThatStopsReadingEndsThePush()
{
    QFETCH(int, pulls);
    // The server takes the connection and then reads nothing more (a relay that stops reading
    // stands for it): the push ends within a few seconds, as a broken one does, and says why.
    TcpRelay relay;
    relay.target = nginx->rtmpPort();
    std::vector<std::unique_ptr<QTcpSocket>> pullSockets;
    relay.accepted = [&] {
        // On the push's connection only: the pulls' own are taken by the relay too.
        if (pulls == 0 || !pullSockets.empty())
            return;
        for (int i = 0; i < pulls; ++i) {
            pullSockets.push_back(std::make_unique<QTcpSocket>());
            pullSockets.back()->connectToHost(QHostAddress::LocalHost, relay.port());
        }
        for (const auto &pull : pullSockets)
            QVERIFY(pull->waitForConnected(5000));
    };
    Push push(relay.rtmpUrl(QStringLiteral("unread")));
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(640, 480));
    QVERIFY(push.waitResult());
    QVERIFY(push.result.first().at(0).toBool());
    QCOMPARE(int(pullSockets.size()), pulls);
    QTest::qWait(1000);
    QVERIFY(push.exit.isEmpty());
    QElapsedTimer stalled;
    stalled.start();
    relay.stall();
    // Its send buffer alone would take tens of seconds to fill at this rate.
    QVERIFY(push.waitExit(PushStreamContext::stallLimitMs + 8000));
    qInfo("push ended %lld ms after the server stopped reading", stalled.elapsed());
    QCOMPARE(push.broken.count(), 1);
    QCOMPARE(push.broken.first().at(0).toString(), QStringLiteral("媒体服务器无响应,推流已结束"));
    QCOMPARE(push.result.count(), 1);
    QTest::qWait(300);
    QCOMPARE(push.exit.count(), 1);
}

void TestPushStreamEngine::stopInEveryPhase_data()
{
    QTest::addColumn<QString>("phase");
    QTest::newRow("connect to a server that never answers") << "connect";
    // Three pictures a second: opening the camera takes seconds, as a slow device does.
    QTest::newRow("capture open") << "open";
    QTest::newRow("publishing") << "publishing";
}

void TestPushStreamEngine::stopInEveryPhase()
{
    QFETCH(QString, phase);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    if (phase == QLatin1String("open"))
        CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=3,realtime"), microphone(44100, 4410));
    const QString url = phase == QLatin1String("connect")
                            ? QStringLiteral("rtmp://127.0.0.1:%1/live/silent").arg(silent.serverPort())
                            : nginx->rtmpUrl(QStringLiteral("phase%1").arg(phase));
    Push push(url);
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
    if (phase == QLatin1String("connect")) {
        QVERIFY(silent.waitForNewConnection(20000));
        QTest::qWait(200);
    } else if (phase == QLatin1String("open")) {
        QTest::qWait(500);
    } else {
        QVERIFY(push.waitResult());
        QVERIFY(push.result.first().at(0).toBool());
        QTest::qWait(1000);
    }
    QVERIFY(push.exit.isEmpty());
    QElapsedTimer stopping;
    stopping.start();
    push.stop();
    QVERIFY(push.waitExit(20000));
    qInfo("%s: the push ended %lld ms after the stop", qPrintable(phase), stopping.elapsed());
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(push.result.count(), 1);
    QVERIFY(push.broken.isEmpty());
}

void TestPushStreamEngine::silentDeviceEndsThePush_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("mic");
    QTest::addColumn<QString>("text");
    // Sources that end after three seconds: every later read fails at once.
    QTest::newRow("camera") << "testsrc2=size=640x360:rate=30:duration=3,realtime"
                            << microphone(44100, 4410) << "摄像头没有画面,推流已结束";
    QTest::newRow("microphone")
        << kCamera
        << "sine=frequency=1000:sample_rate=44100:samples_per_frame=4410:duration=3,aformat=channel_layouts=stereo,arealtime"
        << "麦克风没有声音,推流已结束";
}

void TestPushStreamEngine::silentDeviceEndsThePush()
{
    QFETCH(QString, camera);
    QFETCH(QString, mic);
    QFETCH(QString, text);
    CaptureSource::setSubstitutes(camera, mic);
    Push push(nginx->rtmpUrl(QStringLiteral("silent%1").arg(QTest::currentDataTag())));
    QElapsedTimer started;
    started.start();
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
    QVERIFY(push.waitResult());
    QVERIFY(push.result.first().at(0).toBool());
    QVERIFY(push.waitExit(3000 + PushCaptureGuard::silenceLimitMs + 10000));
    qInfo("the push ended %lld ms after its start", started.elapsed());
    QVERIFY(started.elapsed() > PushCaptureGuard::silenceLimitMs);
    QCOMPARE(push.broken.count(), 1);
    QCOMPARE(push.broken.first().at(0).toString(), text);
    QCOMPARE(push.result.count(), 1);
    // The engine is idle: the next push with devices that deliver starts.
    QVERIFY(secondPushRuns(push));
}

void TestPushStreamEngine::soundKeepsToItsPicture_data()
{
    QTest::addColumn<int>("packetSamples");
    QTest::newRow("10 ms packets") << MarkWriter::rate / 100;
    QTest::newRow("100 ms packets") << MarkWriter::rate / 10;
}

void TestPushStreamEngine::soundKeepsToItsPicture()
{
    QFETCH(int, packetSamples);
    // A camera that turns white and a microphone that beeps at each whole second of one clock.
    QTemporaryDir dir;
    MarkWriter marks(dir.path());
    QVERIFY(marks.start(true, true));
    CaptureSource::setSubstitutes(marks.cameraGraph(), marks.microphoneGraph(packetSamples));
    const QString name = QStringLiteral("marks%1").arg(packetSamples);
    {
        Push push(nginx->rtmpUrl(name));
        push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
        QVERIFY(push.waitResult());
        QVERIFY(push.result.first().at(0).toBool());
        QTest::qWait(8000);
        push.stop();
        QVERIFY(push.waitExit());
    }
    marks.stop();

    // The stream as the server received it, its timestamps untouched.
    const QString received = nginx->recordingPath(name);
    QTRY_VERIFY_WITH_TIMEOUT(MediaProbe::streams(received).size() == 2, 5000);
    const SyncMarks::Found found = SyncMarks::read(received);
    QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
    const QVector<SyncMarks::Mark> pairs = SyncMarks::pair(found);
    qInfo() << "sound after picture:" << qPrintable(SyncMarks::describe(pairs));
    // A mark for each second pushed, from the first on.
    QVERIFY2(pairs.size() >= 5, qPrintable(QStringLiteral("%1 pictures, %2 beeps, %3 marks")
                                               .arg(found.pictures.size())
                                               .arg(found.sounds.size())
                                               .arg(pairs.size())));
    const QString outOfStep = SyncMarks::outOfStep(pairs, 45);
    QVERIFY2(outOfStep.isEmpty(), qPrintable(outOfStep));
}

namespace {

// The camera or the microphone (the data row's tag) reads the wedged source, the other a paced one.
void useWedged(const WedgedSource &source)
{
    if (QByteArray(QTest::currentDataTag()) == "camera")
        CaptureSource::setSubstitutes(source.graph(), microphone(44100, 4410));
    else
        CaptureSource::setSubstitutes(QString::fromLatin1(kCamera), source.graph());
}

// The push publishes with the wedged source for a second, then the source is wedged.
bool pushThenWedge(Push &push, WedgedSource &source)
{
    if (!source.isValid())
        return false;
    useWedged(source);
    push.start(QStringLiteral("mic"), QStringLiteral("cam"), QSize(320, 240));
    if (!push.waitResult() || !push.result.first().at(0).toBool()
        || !QTest::qWaitFor([&] { return push.images.count() >= 10; }, 20000))
        return false;
    QTest::qWait(1000);
    if (!push.exit.isEmpty())
        return false;
    source.wedge();
    return true;
}

void wedgedRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("camera") << int(WedgedSource::Camera) << "摄像头没有画面,推流已结束";
    QTest::newRow("microphone") << int(WedgedSource::Microphone) << "麦克风没有声音,推流已结束";
}

} // namespace

void TestPushStreamEngine::wedgedDeviceEndsThePush_data()
{
    wedgedRows();
}

void TestPushStreamEngine::wedgedDeviceEndsThePush()
{
    // The device delivers, then its reads block without an error or an end: the push ends with
    // the device's reason after the silence bound while the read still blocks.
    QFETCH(int, kind);
    QFETCH(QString, text);
    WedgedSource source{WedgedSource::Kind(kind)};
    Push push(nginx->rtmpUrl(QStringLiteral("wedged%1").arg(QTest::currentDataTag())));
    QVERIFY(pushThenWedge(push, source));
    QElapsedTimer wedged;
    wedged.start();
    QVERIFY(push.waitExit(PushCaptureGuard::silenceLimitMs + 15000));
    qInfo("the push ended %lld ms after the device wedged", wedged.elapsed());
    QCOMPARE(push.broken.count(), 1);
    QCOMPARE(push.broken.first().at(0).toString(), text);
    QCOMPARE(push.result.count(), 1);
    // The device's read still blocks: its reader has not ended.
    QVERIFY(CaptureReader::runningCount() >= 1);

    // The engine is idle: the next push with devices that deliver starts and stops.
    QVERIFY(secondPushRuns(push));

    // Once the blocked read returns (the writer gone), its reader frees the device and ends.
    source.end();
    QTRY_COMPARE_WITH_TIMEOUT(CaptureReader::runningCount(), 0, 10000);
}

void TestPushStreamEngine::stopWhileADeviceIsWedged_data()
{
    wedgedRows();
}

void TestPushStreamEngine::stopWhileADeviceIsWedged()
{
    QFETCH(int, kind);
    WedgedSource source{WedgedSource::Kind(kind)};
    Push push(nginx->rtmpUrl(QStringLiteral("wedgedstop%1").arg(QTest::currentDataTag())));
    QVERIFY(pushThenWedge(push, source));
    // Past the pipe's buffer, well inside the silence bound: the read blocks.
    QTest::qWait(2000);
    QVERIFY(push.exit.isEmpty());
    QElapsedTimer stopping;
    stopping.start();
    push.stop();
    QVERIFY(push.waitExit(20000));
    qInfo("the push ended %lld ms after the stop", stopping.elapsed());
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(push.result.count(), 1);
    QVERIFY(push.broken.isEmpty());
    source.end();
    QTRY_COMPARE_WITH_TIMEOUT(CaptureReader::runningCount(), 0, 10000);
}

QTEST_MAIN(TestPushStreamEngine)
#include "tst_pushstreamengine.moc"
