// GUI-thread cost of showing decoded pictures: milliseconds per frame to scale and paint
// 640x480 and 1280x720 frames into the main picture of a panel-sized picture widget and of a
// full-screen one, against the ffmpeg tool scaling the same raw frames to the same sizes; and
// the peak memory while a decoding thread hands over 30 pictures a second for 20 s through the
// picture relay with the GUI thread busy half the time.
#include "../benchline.h"
#include "../picturecost.h"
#include "residentmemory.h"

#include "media/latestframerelay.h"
#include "media/videoview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

using namespace PictureCost;

// Milliseconds per frame to hand frames to the widget and paint them there.
double ourCost(const QSize &frameSize, const QSize &viewSize)
{
    VideoView view;
    view.resize(viewSize);
    view.show();
    QCoreApplication::processEvents();
    view.setMainImageStart();
    view.setSubImageStart(QStringLiteral("Wang Fang"));
    const QImage frames[2] = {pattern(frameSize, 1), pattern(frameSize, 2)};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        view.showVideoImage(true, frames[i % 2]);
        view.repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6 / kFrames;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);

    const QSize frameSizes[] = {{640, 480}, {1280, 720}};
    const struct
    {
        const char *name;
        QSize size;
    } targets[] = {{"panel", {600, 420}}, {"full screen", {1920, 1080}}};
    for (const QSize &frameSize : frameSizes)
        for (const auto &target : targets) {
            const double ours = ourCost(frameSize, target.size);
            const double reference = referenceCost(frameSize, target.size);
            benchLine(QStringLiteral("picture %1x%2 into %3 GUI ms/frame")
                          .arg(frameSize.width())
                          .arg(frameSize.height())
                          .arg(QLatin1String(target.name)),
                      benchFigure(ours, "ms"), reference < 0 ? QString() : benchFigure(reference, "ms"),
                      reference > 0 ? ours / reference : -1, QString());
        }

    // 30 pictures a second of 1280x720 for 20 s, the GUI thread busy half of every 100 ms.
    VideoView view;
    view.resize(600, 420);
    view.show();
    view.setMainImageStart();
    LatestFrameRelay relay;
    int painted = 0;
    QObject::connect(&relay, &LatestFrameRelay::frameOut, &view, [&](const QString &, const QImage &image) {
        view.showVideoImage(true, image);
        ++painted;
    });
    const qint64 before = ResidentMemory::current();
    std::atomic<bool> done{false};
    QThread *decoder = QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= 600; ++i) {
            relay.postFrame(QStringLiteral("main"), pattern(QSize(1280, 720), i));
            while (timer.elapsed() < i * 1000 / 30)
                QThread::msleep(2);
        }
        done = true;
    });
    decoder->start();
    while (!done) {
        busyFor(50);
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    decoder->wait();
    delete decoder;
    QCoreApplication::processEvents();
    const double peakMiB = double(ResidentMemory::peak()) / (1024 * 1024);
    std::printf("relay: %d of 600 pictures painted, %llu replaced before due; resident %.1f MiB before, "
                "peak %.1f MiB\n",
                painted, static_cast<unsigned long long>(relay.replacedCount()),
                double(before) / (1024 * 1024), peakMiB);
    benchLine(QStringLiteral("picture relay 1280x720 30 fps 20 s busy GUI peak memory"), benchFigure(peakMiB, "MiB", 1),
              QString(), -1, QString());
    return 0;
}
