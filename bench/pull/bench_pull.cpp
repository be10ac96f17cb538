// CPU seconds and peak memory of pulling and decoding one 640x480 stream from a private nginx
// (a paced ffmpeg publisher) through the engine pool, against the ffmpeg command-line tool
// decoding the same stream to nothing, in the same run; then the memory each further pulled
// stream adds (1, 4 and 8 streams). Each pull runs as a child process measured with wait4.
// Then the delay from a picture's making to its arrival as an image (median and 95th
// percentile): a source whose brightness carries the wall clock, through our push and our pull,
// against the same source published and read by the ffmpeg tool (-fflags nobuffer). Last, the
// time until four pulls started at once all show a picture, with and without a source among
// them that accepts the connection and never answers. Then the delay from a mark published (a
// white picture and a beep over the same 200 ms) to its picture shown and its beep heard, on a
// private sound server, against ffmpeg's own pull of the same stream playing to the same server.
//
//   bench_pull [seconds]                      (default 20)
//   bench_pull --pull URL SECONDS STREAMS     (the measured child: our pool alone)
//   bench_pull --marks URL SECONDS            (the child timing marks, with its own sound server)
#include "lipsync.h"
#include "nginxrunner.h"
#include "soundrecording.h"

#include "media/audioplayer.h"
#include "media/pullenginefactory.h"
#include "media/pushstreamengine.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

struct Usage
{
    double cpuSeconds = -1;
    double peakMiB = 0;
};

Usage runMeasured(const QStringList &command)
{
    std::vector<QByteArray> storage;
    for (const QString &arg : command)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    Usage usage;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return usage;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        return usage;
    }
    usage.cpuSeconds = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    usage.peakMiB = ru.ru_maxrss / 1024.0;
    return usage;
}

int pullChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[2]) + QStringLiteral(" live=1 timeout=7");
    const int seconds = atoi(argv[3]);
    const int streams = atoi(argv[4]);
    EchoCanceller::create();
    int code = 1;
    long images = 0;
    {
        PullEngineFactory pool;
        QObject::connect(&pool, &PullEngineFactory::showVideoImageOut, &app, [&] { ++images; });
        for (int i = 0; i < streams; ++i)
            pool.startPullStreamIn(QStringLiteral("user%1").arg(i), PullStreamEngine::PullAudioVideoNeedAudio, url,
                                   true);
        QTimer::singleShot(seconds * 1000, &app, [&] {
            code = images > 0 ? 0 : 1;
            app.quit();
        });
        app.exec();
    }
    AudioPlayer::instance().closeDevice();
    EchoCanceller::destroy();
    std::fprintf(stderr, "pulled %d streams: %ld pictures\n", streams, images);
    return code;
}

// A 320x240 grey source stamped with the wall clock when each picture is made: the left half's
// level counts 200 ms steps (20 s around), the right half's 20 ms steps (2 s around), two
// levels a step. The time stamps start again from 0 once the clock is drawn, as a camera's do.
const int kClockWidth = 320;
const int kClockHeight = 240;
const QString kClockSource = QStringLiteral(
    "color=c=black:size=320x240:rate=30,realtime,settb=AVTB,setpts=RTCTIME,format=yuv420p,"
    "geq=lum='if(lt(X,W/2),16+2*mod(floor(T*5),100),16+2*mod(floor(T*50),100))':cb=128:cr=128,"
    "setpts=PTS-STARTPTS");

// Wall-clock milliseconds (modulo 20 s) a picture was made, from the grey levels (0-255, full
// range) of its two halves.
double madeAtMs(double left, double right)
{
    auto step = [](double grey) {
        const double luma = 16 + grey * 219 / 255;
        return std::clamp(static_cast<int>(std::lround((luma - 16) / 2)), 0, 99);
    };
    const double coarse = step(left) * 200 + 100;
    const double fine = step(right) * 20 + 10;
    double best = fine;
    double bestDistance = 1e9;
    for (int k = 0; k < 10; ++k) {
        const double t = fine + 2000 * k;
        double distance = std::fabs(t - coarse);
        distance = std::min(distance, 20000 - distance);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = t;
        }
    }
    return best;
}

// The delay of a picture whose halves have these grey levels, arriving now.
double delayMs(double left, double right)
{
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch() % 20000);
    double delay = now - madeAtMs(left, right);
    if (delay < -10000)
        delay += 20000;
    return delay;
}

double regionGrey(const uchar *bits, int bytesPerLine, int bytesPerPixel, int x0, int x1, int y0, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x, ++n)
            sum += bits[y * bytesPerLine + x * bytesPerPixel];
    }
    return n > 0 ? sum / n : 0;
}

void delayOfPicture(const uchar *bits, int bytesPerLine, int bytesPerPixel, QVector<double> &delays)
{
    const double left = regionGrey(bits, bytesPerLine, bytesPerPixel, 40, 120, 80, 160);
    const double right = regionGrey(bits, bytesPerLine, bytesPerPixel, 200, 280, 80, 160);
    delays << delayMs(left, right);
}

void runFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, static_cast<int>(p * values.size())));
}

// Delays of our push to our pull, pictures counted after a settling time.
QVector<double> ownDelays(const NginxRunner &nginx, int settleMs, int measureMs)
{
    CaptureSource::setSubstitutes(kClockSource, QStringLiteral("sine=frequency=800:sample_rate=44100:"
                                                               "samples_per_frame=4410,arealtime"));
    auto *push = new PushStreamEngine(nginx.rtmpUrl(QStringLiteral("clockown")));
    QMetaObject::invokeMethod(push, [push] {
        push->startPushStreamIn(PushStreamEngine::PushAudioVideoNeedAudio, QStringLiteral("mic"),
                                QStringLiteral("cam"), QSize(kClockWidth, kClockHeight));
    }, Qt::QueuedConnection);
    runFor(2000);
    QVector<double> delays;
    bool measuring = false;
    {
        PullEngineFactory pool;
        QObject::connect(&pool, &PullEngineFactory::showVideoImageOut, &pool, [&](const QString &, const QImage &image) {
            if (measuring && image.width() == kClockWidth && image.height() == kClockHeight)
                delayOfPicture(image.constBits(), image.bytesPerLine(), 3, delays);
        });
        pool.startPullStreamIn(QStringLiteral("own"), PullStreamEngine::PullAudioVideoNeedAudio,
                               nginx.rtmpUrl(QStringLiteral("clockown")) + QStringLiteral(" live=1 timeout=7"), true);
        runFor(settleMs);
        measuring = true;
        runFor(measureMs);
        measuring = false;
    }
    bool exited = false;
    QObject::connect(push, &PushStreamEngine::pushStreamExitOut, push, [&exited] { exited = true; });
    QMetaObject::invokeMethod(push, [push] { push->stopPushStreamIn(); }, Qt::QueuedConnection);
    runFor(20000, [&exited] { return exited; });
    push->releaseEngine();
    return delays;
}

// Delays of the same source through the ffmpeg tool: published, then read without buffering.
QVector<double> toolDelays(const NginxRunner &nginx, int settleMs, int measureMs)
{
    const QString url = nginx.rtmpUrl(QStringLiteral("clocktool"));
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    publisher.start(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-f", "lavfi", "-i", kClockSource, "-c:v", "libx264", "-preset", "ultrafast",
                     "-tune", "zerolatency", "-g", "15", "-pix_fmt", "yuv420p", "-f", "flv", url});
    runFor(2000);
    QProcess reader;
    QByteArray pending;
    QVector<double> delays;
    bool measuring = false;
    const int frameBytes = kClockWidth * kClockHeight;
    QObject::connect(&reader, &QProcess::readyReadStandardOutput, &reader, [&] {
        pending += reader.readAllStandardOutput();
        while (pending.size() >= frameBytes) {
            if (measuring)
                delayOfPicture(reinterpret_cast<const uchar *>(pending.constData()), kClockWidth, 1, delays);
            pending.remove(0, frameBytes);
        }
    });
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QStringLiteral("ffmpeg"), {"-v", "error", "-fflags", "nobuffer", "-i", url, "-an", "-f", "rawvideo",
                                            "-pix_fmt", "gray", "-"});
    runFor(settleMs);
    measuring = true;
    runFor(measureMs);
    measuring = false;
    reader.kill();
    reader.waitForFinished(3000);
    publisher.kill();
    publisher.waitForFinished(3000);
    return delays;
}

// Milliseconds until every pull of `users` has shown a picture; `silent` users are pulled too
// (first) but not waited for.
qint64 firstPictures(const QString &url, const QStringList &users, const QString &silentUrl)
{
    PullEngineFactory pool;
    QSet<QString> shown;
    QObject::connect(&pool, &PullEngineFactory::showVideoImageOut, &pool,
                     [&shown](const QString &user, const QImage &) { shown.insert(user); });
    QElapsedTimer t;
    t.start();
    if (!silentUrl.isEmpty())
        pool.startPullStreamIn(QStringLiteral("silent"), PullStreamEngine::PullAudioVideoNeedAudio, silentUrl, true);
    for (const QString &user : users)
        pool.startPullStreamIn(user, PullStreamEngine::PullAudioVideoNeedAudio, url, true);
    runFor(60000, [&] {
        for (const QString &user : users) {
            if (!shown.contains(user))
                return false;
        }
        return true;
    });
    return shown.size() >= users.size() ? t.elapsed() : -1;
}

void bench(const char *path, double ours, double reference, const char *unit)
{
    std::printf("BENCH\t%s\t%.2f %s\t%.2f %s\t%.2f\t-\n", path, ours, unit, reference, unit,
                reference > 0 ? ours / reference : 0.0);
}

// Delays of marks from the publisher's start (its graph's time 0, a few tens of ms after the
// start of the process: the same for ours and the reference) to the pictures shown and beeps
// heard; each is taken from the last mark made before it.
struct MarkDelays
{
    QVector<double> picture;
    QVector<double> sound;
};

// One pull of a fresh publisher of marks: ours (`tool` false) or the ffmpeg tool's.
MarkDelays markDelays(const QString &url, int seconds, bool tool, const QString &soundFile, int rate)
{
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double publishedMs = LipSync::nowMs();
    publisher.start(QStringLiteral("ffmpeg"), LipSync::publisherArguments(url));
    runFor(2000);
    const qint64 recordedBefore = QFileInfo(soundFile).size();
    LipSync::PlayedClock played(soundFile, rate);
    played.start();
    LipSync::FlashTimes flashes;
    const double settledMs = LipSync::nowMs() + 3000;
    if (tool) {
        // Two readers, each without buffering: one plays the sound on the default output (the
        // private server), one hands the pictures over. One process for both would interleave
        // its two outputs and hold the pictures back to the pace of the sound it plays.
        QProcess sound;
        sound.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sound.start(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-fflags", "nobuffer", "-i", url, "-vn", "-f", "pulse", "bench"});
        LipSync::ToolPictures pictures;
        pictures.start(url);
        runFor(seconds * 1000 + 3000);
        pictures.stop();
        sound.kill();
        sound.waitForFinished(3000);
        flashes = pictures.flashes;
    } else {
        PullEngineFactory pool;
        QObject::connect(&pool, &PullEngineFactory::showVideoImageOut, &pool,
                         [&](const QString &, const QImage &image) { flashes.shown(image, LipSync::nowMs()); });
        pool.startPullStreamIn(QStringLiteral("marks"), PullStreamEngine::PullAudioVideoNeedAudio,
                               url + QStringLiteral(" live=1 timeout=7"), true);
        runFor(seconds * 1000 + 3000);
    }
    runFor(1000);
    played.stop();
    publisher.kill();
    publisher.waitForFinished(3000);
    QVector<double> beeps;
    for (const qint64 sample : LipSync::beepStarts(soundFile, recordedBefore, rate, 500))
        beeps << played.playedAtMs(sample);
    return {LipSync::delaysFromMarks(flashes.starts, publishedMs, settledMs),
            LipSync::delaysFromMarks(beeps, publishedMs, settledMs)};
}

int marksChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[2]);
    const int seconds = atoi(argv[3]);
    QTemporaryDir dir;
    const QString soundFile = dir.filePath(QStringLiteral("played.raw"));
    const int rate = AudioPlayer::sampleRate;
    SoundRecording recording;
    if (!recording.start(soundFile, rate)) {
        std::fprintf(stderr, "sound server: %s\n", qPrintable(recording.errorString()));
        return 1;
    }
    EchoCanceller::create();
    const MarkDelays ours = markDelays(url + QStringLiteral("ours"), seconds, false, soundFile, rate);
    const MarkDelays tool = markDelays(url + QStringLiteral("tool"), seconds, true, soundFile, rate);
    AudioPlayer::instance().closeDevice();
    EchoCanceller::destroy();
    recording.stop();
    const double oursPicture = percentile(ours.picture, 0.5);
    const double oursSound = percentile(ours.sound, 0.5);
    const double toolPicture = percentile(tool.picture, 0.5);
    const double toolSound = percentile(tool.sound, 0.5);
    std::printf("mark to picture shown: ours median %.0f ms (%d marks), ffmpeg %.0f ms (%d); to beep heard: ours "
                "%.0f ms (%d), ffmpeg %.0f ms (%d)\n",
                oursPicture, int(ours.picture.size()), toolPicture, int(tool.picture.size()), oursSound,
                int(ours.sound.size()), toolSound, int(tool.sound.size()));
    bench("mark to picture shown median", oursPicture, toolPicture, "ms");
    bench("mark to beep heard median", oursSound, toolSound, "ms");
    std::printf("BENCH\tbeep heard after picture shown median\t%.2f ms\t%.2f ms\t-\t-\n", oursSound - oursPicture,
                toolSound - toolPicture);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--pull")
        return pullChild(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--marks")
        return marksChild(argc, argv);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    qputenv("SDL_AUDIODRIVER", "dummy");
    NginxRunner nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QString url = nginx.rtmpUrl(QStringLiteral("bench"));
    QProcess publisher;
    publisher.start(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-re", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=15", "-f", "lavfi", "-i",
                     "sine=frequency=1000:sample_rate=44100", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                     "zerolatency", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-f", "flv", url});
    QThread::sleep(2);
    const QString self = QCoreApplication::applicationFilePath();
    const QString secs = QString::number(seconds);
    const Usage one = runMeasured({self, "--pull", url, secs, "1"});
    const Usage reference = runMeasured({"ffmpeg", "-v", "error", "-i", url, "-t", secs, "-f", "null", "-"});
    std::printf("pull 640x480 for %d s: ours %.2f s CPU, peak %.1f MiB; ffmpeg %.2f s CPU, peak %.1f MiB\n", seconds,
                one.cpuSeconds, one.peakMiB, reference.cpuSeconds, reference.peakMiB);
    bench("pull 640x480 cpu", one.cpuSeconds, reference.cpuSeconds, "s");
    bench("pull 640x480 peak memory", one.peakMiB, reference.peakMiB, "MiB");
    for (const int streams : {4, 8}) {
        const Usage many = runMeasured({self, "--pull", url, secs, QString::number(streams)});
        const double perStream = (many.peakMiB - one.peakMiB) / (streams - 1);
        std::printf("pull %d streams: %.2f s CPU, peak %.1f MiB, %.1f MiB per further stream\n", streams,
                    many.cpuSeconds, many.peakMiB, perStream);
        std::printf("BENCH\tpull memory per further stream (%d streams)\t%.1f MiB\t-\t-\t-\n", streams, perStream);
    }

    EchoCanceller::create();
    const QString pullUrl = url + QStringLiteral(" live=1 timeout=7");
    const qint64 four = firstPictures(pullUrl, {"f1", "f2", "f3", "f4"}, QString());
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    const QString silentUrl = QStringLiteral("rtmp://127.0.0.1:%1/live/silent live=1 timeout=7").arg(silent.serverPort());
    const qint64 threeAndSilent = firstPictures(pullUrl, {"g1", "g2", "g3"}, silentUrl);
    std::printf("first picture of four pulls at once: %lld ms; of three beside a silent source: %lld ms\n",
                static_cast<long long>(four), static_cast<long long>(threeAndSilent));
    std::printf("BENCH\tpull first picture, 4 at once\t%lld ms\t-\t-\t-\n", static_cast<long long>(four));
    std::printf("BENCH\tpull first picture, 3 beside a silent source\t%lld ms\t-\t-\t-\n",
                static_cast<long long>(threeAndSilent));
    publisher.kill();
    publisher.waitForFinished(3000);

    const int measureMs = std::max(5, seconds / 2) * 1000;
    const QVector<double> own = ownDelays(nginx, 3000, measureMs);
    // The tool's reader probes for a few seconds before its first picture.
    const QVector<double> tool = toolDelays(nginx, 5000, measureMs);
    std::printf("push to picture: ours median %.0f ms, p95 %.0f ms (%d pictures); ffmpeg tool median %.0f ms, p95 "
                "%.0f ms (%d pictures)\n",
                percentile(own, 0.5), percentile(own, 0.95), static_cast<int>(own.size()), percentile(tool, 0.5),
                percentile(tool, 0.95), static_cast<int>(tool.size()));
    bench("push to picture median", percentile(own, 0.5), percentile(tool, 0.5), "ms");
    bench("push to picture p95", percentile(own, 0.95), percentile(tool, 0.95), "ms");
    AudioPlayer::instance().closeDevice();
    EchoCanceller::destroy();
    // Its own process: the sound plays on a private server, which SDL picks only at its start.
    std::fflush(stdout);
    runMeasured({self, "--marks", nginx.rtmpUrl(QStringLiteral("marks")), QString::number(std::max(10, seconds))});
    return 0;
}
