// GUI-thread cost of the WebRTC video panel's pictures: milliseconds per frame to scale and
// paint 640x480 and 1280x720 frames into the panel's picture and into the full-screen picture,
// against the ffmpeg tool scaling the same raw frames to the same sizes; and the peak memory
// while the test SDK library sends 1280x720 frames for 20 s (one every 20 ms) into a running
// class with the GUI thread busy half the time.
#include "../benchline.h"
#include "../picturecost.h"
#include "residentmemory.h"
#include "testrtcsdk.h"

#include "media/lstreammediamanager.h"
#include "media/mediaviewwebrtc.h"
#include "media/videoshowwebrtc.h"
#include "platform/webrtcsdkinterface.h"
#include "utils/globalvalues.h"
#include "window/titleview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

using namespace PictureCost;

// A panel whose class runs, so that it paints what it is given.
void runClass(MediaViewWebrtc &panel)
{
    MediaManagerInfo started;
    started.type = 0;
    panel.slotMediaManagerInfo(started);
}

// Milliseconds per frame to hand frames to the panel and paint its current picture.
double ourCost(MediaViewWebrtc &panel, const QSize &frameSize)
{
    const QImage frames[2] = {pattern(frameSize, 1), pattern(frameSize, 2)};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        panel.onStream(frames[i % 2]);
        panel.currentPicture()->repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6 / kFrames;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // No sound server: the panel's volume set-up finds no device and leaves it.
    qputenv("PULSE_SERVER", "unix:/nonexistent/native");
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    g_userType = 0;
    g_userId = QStringLiteral("u1");
    g_classType = 0;
    g_autoRecord = false;

    const QSize frameSizes[] = {{640, 480}, {1280, 720}};
    for (const QSize &frameSize : frameSizes) {
        MediaViewWebrtc panel(300, nullptr);
        panel.resize(600, 470);
        panel.show();
        QCoreApplication::processEvents();
        runClass(panel);
        const QSize panelSize = panel.panelPicture()->size();
        const double ours = ourCost(panel, frameSize);
        const double reference = referenceCost(frameSize, panelSize);
        benchLine(QStringLiteral("webrtc panel %1x%2 into panel GUI ms/frame").arg(frameSize.width()).arg(frameSize.height()),
                  benchFigure(ours, "ms"), reference < 0 ? QString() : benchFigure(reference, "ms"),
                  reference > 0 ? ours / reference : -1, QString());

        panel.on_fullScreen_clicked();
        panel.fullScreenWindow()->resize(1920, 1080);
        QCoreApplication::processEvents();
        const QSize fullSize = panel.currentPicture()->size();
        const double oursFull = ourCost(panel, frameSize);
        const double referenceFull = referenceCost(frameSize, fullSize);
        benchLine(QStringLiteral("webrtc panel %1x%2 into full screen GUI ms/frame")
                      .arg(frameSize.width())
                      .arg(frameSize.height()),
                  benchFigure(oursFull, "ms"), referenceFull < 0 ? QString() : benchFigure(referenceFull, "ms"),
                  referenceFull > 0 ? oursFull / referenceFull : -1, QString());
        std::printf("sizes: panel picture %dx%d, full-screen picture %dx%d\n", panelSize.width(), panelSize.height(),
                    fullSize.width(), fullSize.height());
        panel.fullScreenWindow()->close();
    }

    // The library's frames for 20 s into a running class, the GUI thread busy half of every 100 ms.
    TestRtcSdk sdk(QStringLiteral(TEST_RTC_SDK_PATH));
    WebrtcSdkInterface::setLibraryPath(QStringLiteral(TEST_RTC_SDK_PATH));
    WebrtcSdkInterface::onRtcInit();
    if (!sdk.isLoaded() || !WebrtcSdkInterface::isLoaded()) {
        std::printf("the test SDK library could not be loaded\n");
        return 1;
    }
    MediaViewWebrtc panel(300, nullptr);
    panel.resize(600, 470);
    panel.show();
    int painted = 0;
    QObject::connect(panel.streamManager(), &LStreamMediaManager::sendRemoteStream, &panel, [&] { ++painted; });
    const qint64 before = ResidentMemory::current();
    panel.startButton()->click();
    QElapsedTimer waited;
    waited.start();
    while (panel.userState() != MediaViewWebrtc::TeacherClassRunning && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sdk.frames(1280, 720, 1000, false, 0);
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 20000) {
        busyFor(50);
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    sdk.wait();
    QCoreApplication::processEvents();
    const double peakMiB = double(ResidentMemory::peak()) / (1024 * 1024);
    std::printf("library frames: %d of 1000 painted; resident %.1f MiB before, peak %.1f MiB\n", painted,
                double(before) / (1024 * 1024), peakMiB);
    benchLine(QStringLiteral("webrtc panel library 1280x720 50 fps 20 s busy GUI peak memory"),
              benchFigure(peakMiB, "MiB", 1), QString(), -1, QString());
    sdk.reset();
    return 0;
}
