// CPU seconds and peak memory of a push of paced lavfi camera and microphone to a private
// nginx, against the ffmpeg command-line tool pushing the same sources with the encoder
// settings the engine uses, in the same run, at each push size. Both run as child processes
// measured the same way (wait4); ffprobe counts the frames and audio seconds nginx recorded of
// each, so a push that sends less cannot look cheaper.
//
//   bench_push [seconds]            (default 20)
//   bench_push --push URL W H SECONDS   (the measured child: our engine alone)
#include "../benchprocess.h"
#include "nginxrunner.h"

#include "media/pushstreamengine.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

using namespace BenchProcess;

namespace {

// Test pattern at 30 frames a second, paced to wall-clock time by realtime; the engine child and
// the ffmpeg reference read this same graph.
const char kCamera[] = "testsrc2=size=640x360:rate=30,realtime";
// A 1 kHz tone at 44.1 kHz in blocks of 4410 samples, a tenth of a second each, made stereo and
// paced by arealtime.
const char kMicrophone[] = "sine=frequency=1000:sample_rate=44100:samples_per_frame=4410,"
                           "aformat=channel_layouts=stereo,arealtime";

// Exits 0 only when the push started and the engine later reported its exit; a failed start exits
// 1 at once. Arguments are read with atoi, so text gives 0.
int pushChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QSize size(atoi(argv[3]), atoi(argv[4]));
    const int seconds = atoi(argv[5]);
    EchoCanceller::create();
    // The lavfi graphs are set as capture substitutes, so the push takes the same sources as the
    // ffmpeg reference.
    CaptureSource::setSubstitutes(QString::fromLatin1(kCamera), QString::fromLatin1(kMicrophone));
    auto *engine = new PushStreamEngine(url);
    int code = 1;
    // The stop is scheduled from the successful start, so the pushed length counts from then: 20
    // seconds stops 20000 ms after the result.
    QObject::connect(engine, &PushStreamEngine::pushStreamResultOut, &app, [&](bool ok, const QString &msg) {
        if (!ok) {
            std::fprintf(stderr, "push failed: %s\n", qPrintable(msg));
            app.exit(1);
            return;
        }
        code = 0;
        QTimer::singleShot(seconds * 1000, engine, [engine] { engine->stopPushStreamIn(); });
    });
    QObject::connect(engine, &PushStreamEngine::pushStreamExitOut, &app, [&] { app.exit(code); });
    // Queued so the start runs inside app.exec(), after both connections exist.
    QMetaObject::invokeMethod(engine, [=] {
        engine->startPushStreamIn(PushStreamEngine::PushAudioVideoNeedAudio, "mic", "cam", size);
    }, Qt::QueuedConnection);
    const int result = app.exec();
    engine->releaseEngine();
    EchoCanceller::destroy();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly six arguments starting with --push select the child; anything else is the parent.
    if (argc == 6 && QByteArray(argv[1]) == "--push")
        return pushChild(argc, argv);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    NginxRunner nginx;
    // Recording keeps each stream on disk for published() to count afterwards.
    nginx.setRecording(true);
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    for (const QSize size : {QSize(160, 120), QSize(320, 240), QSize(640, 480)}) {
        const QString w = QString::number(size.width());
        const QString h = QString::number(size.height());
        // Stream names carry the width, e.g. ours160 and ref160, so every run has its own
        // recording.
        const QString ours = QStringLiteral("ours%1").arg(w);
        const QString theirs = QStringLiteral("ref%1").arg(w);
        const Usage a = runMeasured({self, "--push", nginx.rtmpUrl(ours), w, h, QString::number(seconds)});
        // Mirrors the engine: 16.67 fps bicubic-scaled to the push size, baseline x264, a keyframe
        // every 15 frames, no B-frames, AAC mono 32 kHz at 32k.
        const Usage b = runMeasured({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", kCamera, "-f", "lavfi",
                                     "-i", kMicrophone, "-map", "1:a", "-map", "0:v",
                                     "-vf", QStringLiteral("fps=16.67,scale=%1:%2:flags=bicubic").arg(w, h),
                                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-bf", "0",
                                     "-tune", "zerolatency", "-profile:v", "baseline",
                                     "-c:a", "aac", "-ac", "1", "-ar", "32000", "-b:a", "32k",
                                     "-t", QString::number(seconds), "-f", "flv", nginx.rtmpUrl(theirs)});
        // Gives nginx time to finish writing the recordings before they are probed.
        QThread::msleep(500);
        const auto pa = published(nginx.recordingPath(ours));
        const auto pb = published(nginx.recordingPath(theirs));
        std::printf("push %sx%s %d s: ours %.2f s CPU, peak %.1f MiB, %d video frames, %.1f s audio; "
                    "ffmpeg %.2f s CPU, peak %.1f MiB, %d video frames, %.1f s audio\n",
                    qPrintable(w), qPrintable(h), seconds, a.cpuSeconds, a.peakMiB, pa.first, pa.second,
                    b.cpuSeconds, b.peakMiB, pb.first, pb.second);
        // Zero when the reference shows no CPU, instead of dividing by zero; 1.2 s over 0.8 s
        // prints 1.50.
        const double ratio = b.cpuSeconds > 0 ? a.cpuSeconds / b.cpuSeconds : 0;
        std::printf("BENCH\tpush %sx%s cpu\t%.2f s\t%.2f s\t%.2f\t-\n", qPrintable(w), qPrintable(h),
                    a.cpuSeconds, b.cpuSeconds, ratio);
        std::printf("BENCH\tpush %sx%s peak memory\t%.1f MiB\t%.1f MiB\t%.2f\t-\n", qPrintable(w),
                    qPrintable(h), a.peakMiB, b.peakMiB, b.peakMiB > 0 ? a.peakMiB / b.peakMiB : 0);
        std::fflush(stdout);
    }
    return 0;
}
