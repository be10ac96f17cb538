// The meeting rotation at a listener's panel: six participants published to a private nginx by
// the ffmpeg tool (160x120, 10 fps) and the host's stream as the main picture. Measured: the
// time from a rotation pass to the first frames of its three takers (the start pass filling
// three empty tiles, then passes that swap all three tiles), against three ffmpeg tool pulls of
// one frame each started at once; then the threads and the peak memory after 20 passes.
//
//   bench_meetingrotation [passes]            (default 20)
#include "../benchline.h"
#include "nginxrunner.h"
#include "residentmemory.h"

#include "media/autopullengine.h"
#include "media/mediapanelchoice.h"
#include "media/mediaview3.h"
#include "media/pullstreammanager.h"
#include "message/streammediamessage.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QProcess> publish(const QString &url, const QString &colour)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral("ffmpeg"), {"-v", "error", "-re", "-f", "lavfi", "-i",
                                        QStringLiteral("color=c=%1:size=160x120:rate=10").arg(colour),
                                        "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100",
                                        "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "10",
                                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1", "-f", "flv", url});
    return p;
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Three ffmpeg tool pulls of one frame each, started at once: milliseconds until all ended.
double referencePull(const NginxRunner &nginx, const QStringList &streams)
{
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> pulls;
    for (const QString &s : streams) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", nginx.rtmpUrl(s), "-frames:v", "1", "-f", "null", "-"});
        pulls.push_back(std::move(p));
    }
    for (auto &p : pulls)
        p->waitForFinished(60000);
    return double(t.elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int passes = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    NginxRunner nginx;
    if (!nginx.start()) {
        std::printf("nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QStringList users{"A", "B", "C", "D", "E", "F"};
    const QStringList colours{"red", "blue", "lime", "yellow", "magenta", "cyan"};
    std::vector<std::unique_ptr<QProcess>> publishers;
    publishers.push_back(publish(nginx.rtmpUrl(QStringLiteral("s-H")), QStringLiteral("white")));
    for (int i = 0; i < users.size(); ++i)
        publishers.push_back(publish(nginx.rtmpUrl(QStringLiteral("s-") + users.at(i)), colours.at(i)));
    QTest::qWait(3000);

    // A listener of host H's meeting, with the login reply's media server set.
    g_userId = QStringLiteral("me");
    g_userType = 3;
    g_classType = 5;
    g_lectId = QStringLiteral("H");
    g_mediaHost = QStringLiteral("127.0.0.1");
    g_mediaPort = nginx.rtmpPort();
    MediaPanelChoice::choose(MediaPanelChoice::TeacherClassBoard, 5);
    const int threadsBefore = threadCount();
    auto panel = std::make_unique<MediaView3>(nullptr);
    panel->show();
    PullStreamManager *manager = panel->pullManager();

    QSet<QString> waiting;
    QElapsedTimer clock;
    QObject::connect(manager, &PullStreamManager::showVideoImageOut, &app,
                     [&](const QString &uid, const QImage &) { waiting.remove(uid); });
    QStringList takers;
    QObject::connect(manager, &PullStreamManager::startPullStreamOut, &app,
                     [&](const QString &uid) { takers << uid; });
    for (const QString &u : users)
        panel->readAddStreamIdIn(u, QStringLiteral("s-") + u);

    const auto runPass = [&](const std::function<void()> &pass) {
        takers.clear();
        clock.start();
        pass();
        waiting = QSet<QString>(takers.begin(), takers.end());
        waiting.remove(QStringLiteral("H"));
        const bool done = QTest::qWaitFor([&] { return waiting.isEmpty(); }, 60000);
        return done ? double(clock.elapsed()) : -1.0;
    };

    // The host's start: the main picture and the start pass filling three empty tiles.
    StreamMediaMessage start;
    start.setSmmType(StreamMediaMessage::StartPullMainStream);
    start.setFromUserId(QStringLiteral("H"));
    start.setStreamId(QStringLiteral("s-H"));
    const double first = runPass([&] { panel->readSocketMessageIn(start); });
    std::vector<double> swaps;
    int threadsEarly = 0;
    for (int i = 0; i < passes; ++i) {
        QTest::qWait(500);
        swaps.push_back(runPass([&] { manager->getAutoEngine()->autoStartPullIn(); }));
        // The pool keeps finished engines for later pulls: the count must settle, not grow.
        if (i == 4)
            threadsEarly = threadCount();
    }
    QTest::qWait(2000);
    const int threadsAfter = threadCount();
    const double peakMiB = double(ResidentMemory::peak()) / (1024.0 * 1024.0);

    const double reference = referencePull(nginx, {"s-A", "s-B", "s-C"});
    std::printf("start pass %.0f ms; swap passes: median %.0f ms, max %.0f ms over %d; reference %.0f ms\n", first,
                median(swaps), *std::max_element(swaps.begin(), swaps.end()), passes, reference);
    benchLine(QStringLiteral("meeting rotation start pass to three first frames"), benchFigure(first, "ms", 0),
              benchFigure(reference, "ms", 0), first / reference, QString());
    benchLine(QStringLiteral("meeting rotation swap pass to three first frames (median)"),
              benchFigure(median(swaps), "ms", 0), benchFigure(reference, "ms", 0), median(swaps) / reference,
              QString());
    benchLine(QStringLiteral("meeting rotation threads after 5 passes"),
              QStringLiteral("%1 threads").arg(threadsEarly - threadsBefore), QString(), -1, QString());
    benchLine(QStringLiteral("meeting rotation threads after %1 passes").arg(passes),
              QStringLiteral("%1 threads").arg(threadsAfter - threadsBefore), QString(), -1, QString());
    benchLine(QStringLiteral("meeting rotation peak memory after %1 passes").arg(passes),
              benchFigure(peakMiB, "MiB", 1), QString(), -1, QString());
    panel.reset();
    QTest::qWait(3000);
    for (auto &p : publishers) {
        p->kill();
        p->waitForFinished(3000);
    }
    return 0;
}
