// CPU seconds, peak memory and frames written of a 20 s recording of a 1280x720 window titled
// as the board, alone and while sharing to a private nginx, against the ffmpeg command-line
// tool grabbing the same window (x11grab by window id) with the same encoder settings into
// MPEG-TS (and, while sharing, into FLV/RTMP as well through its tee output). Both run as child
// processes measured the same way; ffprobe counts what each wrote. Needs an X display:
//
//   xvfb-run -a -s "-screen 0 1400x900x24" bench_record [seconds]      (default 20)
//   bench_record --record FILE SECONDS [SHARE_URL]   (the measured child: our recorder alone)
#include "../benchprocess.h"
#include "nginxrunner.h"

#include "platform/capturesource.h"
#include "platform/windowgrab.h"
#include "record/recordscreenmanager.h"
#include "record/screenrecorder.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

using namespace BenchProcess;

namespace {

// The microphone for both sides: a paced 1 kHz tone at 44.1 kHz, made stereo.
const char kMicrophone[] = "sine=frequency=1000:sample_rate=44100:samples_per_frame=4410,"
                           "aformat=channel_layouts=stereo,arealtime";

// The board stand-in: a moving bar so the encoder has changing pictures to code.
class BoardWindow : public QWidget
{
public:
    // Titled with ScreenRecorder::windowTitle so WindowGrab::findWindow below finds it by title;
    // the size is fixed at 1280x720, the size the reference scales to.
    BoardWindow()
    {
        setWindowTitle(QString::fromLatin1(ScreenRecorder::windowTitle));
        setFixedSize(1280, 720);
        auto *timer = new QTimer(this);
        // Every 40 ms the bar moves 8 pixels and wraps at the width: 1272 + 8 = 1280 becomes 0, so
        // one sweep takes 160 ticks, 6.4 s.
        connect(timer, &QTimer::timeout, this, [this] {
            step = (step + 8) % width();
            update();
        });
        timer->start(40);
    }

protected:
    // A full-width repaint with the bar and its position as text, so each tick changes the
    // picture.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(30, 110, 200));
        p.fillRect(QRect(step, 0, 120, height()), QColor(240, 200, 40));
        p.drawText(rect(), Qt::AlignCenter, QString::number(step));
    }

private:
    int step = 0;
};

// Exits 0 only when recording began and then finished; a record error exits 1 at once. The
// optional fifth argument is the share URL.
int recordChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int seconds = atoi(argv[3]);
    const QString share = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    // No camera substitute, only the microphone tone.
    CaptureSource::setSubstitutes(QString(), QString::fromLatin1(kMicrophone));
    auto *manager = new RecordScreenManager;
    // Only the success signal sets 0, so a finished signal before any success leaves the loop
    // running.
    int code = 1;
    QObject::connect(manager, &RecordScreenManager::signalRecordError, &app, [&](int c) {
        std::fprintf(stderr, "record failed: %d\n", c);
        app.exit(1);
    });
    QObject::connect(manager, &RecordScreenManager::signalRecordSuccess, &app, [&] {
        code = 0;
        // Sharing starts only after recording began, with the URL placed in g_shareRtmpUrl before
        // onSloStartShare is called.
        if (!share.isEmpty()) {
            g_shareRtmpUrl = share;
            manager->onSloStartShare();
        }
        // exitRecord is scheduled seconds after recording began; the loop then ends on
        // signalRecordFinished.
        QTimer::singleShot(seconds * 1000, manager, [manager] { manager->exitRecord(); });
    });
    QObject::connect(manager, &RecordScreenManager::signalRecordFinished, &app, [&] {
        if (code == 0)
            app.exit(0);
    });
    manager->setRecordFile(file);
    // Queued so StartRecord runs in the running loop, after all three connections are made.
    QMetaObject::invokeMethod(manager, [manager] { manager->StartRecord(); }, Qt::QueuedConnection);
    const int result = app.exec();
    delete manager;
    return result;
}

// Video frames of a recording.
int framesOf(const QString &file)
{
    return published(file).first;
}

} // namespace

int main(int argc, char **argv)
{
    // Four or five arguments starting with --record select the child.
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--record")
        return recordChild(argc, argv);
    // A QApplication here because this parent shows the window both sides grab.
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    BoardWindow board;
    board.show();
    QElapsedTimer wait;
    wait.start();
    quint32 window = 0;
    // Polls up to 10 s, running events 100 ms at a time so the window can be shown; a zero window
    // id means not found yet.
    while (!(window = WindowGrab::findWindow(board.windowTitle())) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (!window) {
        std::fprintf(stderr, "no window to record (is there a display?)\n");
        return 1;
    }
    NginxRunner nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    // The reference's x11grab reads from this process's display.
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    // The children run while this process keeps painting the window.
    const auto measured = [&](const QStringList &command) {
        Usage usage;
        // The child runs on a worker thread while this thread keeps handling events, so the bar
        // keeps moving during the grab; usage is read only after wait().
        QThread *runner = QThread::create([&] { usage = runMeasured(command); });
        runner->start();
        while (!runner->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        runner->wait();
        delete runner;
        return usage;
    };
    // The first pass records alone, the second also shares to nginx.
    for (const bool sharing : {false, true}) {
        const QString label = sharing ? QStringLiteral("while sharing") : QStringLiteral("alone");
        const QString ours = dir.filePath(sharing ? "ours-share.ts" : "ours.ts");
        const QString theirs = dir.filePath(sharing ? "ref-share.ts" : "ref.ts");
        QStringList ourCommand{self, "--record", ours, QString::number(seconds)};
        // While sharing, the RTMP URL for stream "ours" is the child's fifth argument.
        if (sharing)
            ourCommand << nginx.rtmpUrl(QStringLiteral("ours"));
        const Usage a = measured(ourCommand);
        // Grabs that window id at 20 fps with the same encoder settings: baseline x264, a keyframe
        // every 10 frames, no B-frames, quantizer 10 to 30, 60k, AAC mono 32 kHz at 32k.
        QStringList reference{"ffmpeg", "-v", "error", "-f", "x11grab", "-window_id", QString::number(window),
                              "-framerate", "20", "-i", display, "-f", "lavfi", "-i", kMicrophone,
                              "-map", "1:a", "-map", "0:v", "-vf", "scale=1280:720:flags=bicubic",
                              "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-bf", "0", "-qmin", "10",
                              "-qmax", "30", "-qcomp", "0.6", "-b:v", "60k", "-tune", "zerolatency",
                              "-profile:v", "baseline", "-c:a", "aac", "-ac", "1", "-ar", "32000", "-b:a", "32k",
                              "-t", QString::number(seconds)};
        // tee sends one encode to both the MPEG-TS file and the FLV stream, so the reference
        // encodes once while sharing.
        if (sharing)
            reference << "-f" << "tee" << QStringLiteral("[f=mpegts]%1|[f=flv]%2").arg(theirs, nginx.rtmpUrl("ref"));
        else
            reference << "-f" << "mpegts" << theirs;
        const Usage b = measured(reference);
        // Only the files are probed; the shared streams are not counted.
        const int ourFrames = framesOf(ours);
        const int theirFrames = framesOf(theirs);
        std::printf("record 1280x720 %d s %s: ours %.2f s CPU, peak %.1f MiB, %d frames; "
                    "ffmpeg %.2f s CPU, peak %.1f MiB, %d frames\n",
                    seconds, qPrintable(label), a.cpuSeconds, a.peakMiB, ourFrames, b.cpuSeconds, b.peakMiB,
                    theirFrames);
        std::printf("BENCH\trecord 1280x720 %s cpu\t%.2f s\t%.2f s\t%.2f\t-\n", qPrintable(label), a.cpuSeconds,
                    b.cpuSeconds, b.cpuSeconds > 0 ? a.cpuSeconds / b.cpuSeconds : 0);
        std::printf("BENCH\trecord 1280x720 %s peak memory\t%.1f MiB\t%.1f MiB\t%.2f\t-\n", qPrintable(label),
                    a.peakMiB, b.peakMiB, b.peakMiB > 0 ? a.peakMiB / b.peakMiB : 0);
        // This ratio is reference over ours, the inverse of the rows above; 0 when ours wrote no
        // frames.
        std::printf("BENCH\trecord 1280x720 %s frames\t%d\t%d\t%.2f\t-\n", qPrintable(label), ourFrames,
                    theirFrames, ourFrames > 0 ? double(theirFrames) / ourFrames : 0);
        std::fflush(stdout);
    }
    return 0;
}
