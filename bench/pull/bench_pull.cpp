// CPU seconds and peak memory of pulling and decoding one 640x480 stream from a private nginx
// (a paced ffmpeg publisher) through the engine pool, against the ffmpeg command-line tool
// decoding the same stream to nothing, in the same run; then the memory each further pulled
// stream adds (1, 4 and 8 streams). Each pull runs as a child process measured with wait4.
//
//   bench_pull [seconds]                      (default 20)
//   bench_pull --pull URL SECONDS STREAMS     (the measured child: our pool alone)
#include "nginxrunner.h"

#include "media/audioplayer.h"
#include "media/pullenginefactory.h"
#include "platform/echocanceller.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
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

void bench(const char *path, double ours, double reference, const char *unit)
{
    std::printf("BENCH\t%s\t%.2f %s\t%.2f %s\t%.2f\t-\n", path, ours, unit, reference, unit,
                reference > 0 ? ours / reference : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--pull")
        return pullChild(argc, argv);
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
    publisher.kill();
    publisher.waitForFinished(3000);
    return 0;
}
