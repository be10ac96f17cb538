// Course sound beside a busy machine: a sound course file and a video course file, each a steady
// 392 Hz tone as long as the demo's (6 s), played in a loop by the video course view for a
// while, against VLC's own player (cvlc --loop) of the same file, in the same run, on the same
// private sound server, with four busy loops running beside both. The sound server's monitor
// is recorded; the figures are the seconds of sound lost in silent runs of 50 ms or more inside
// the played stretch, the number of rounds in which each lost more than the other, and the
// tone's pitch (median of the one-second windows, and the window furthest from 392 Hz). Ours
// and cvlc take turns, so both meet the same machine.
//
// A third player takes its turn too: libVLC alone, in a program that does nothing else, with the
// client's arguments and the view's restart at the end (stop, then play). What the client loses
// beyond it is the client's own; what both lose beyond cvlc is libVLC's media player against
// VLC's own playlist.
//
// Both players reach the sound server as one user. The server shares memory with the clients
// of its own user and takes any other user's sound through its socket, which times a stream's
// start otherwise: with the client as root beside cvlc as nobody, the pair measured the two
// ways in, not the two players. cvlc refuses to run as root, so there both players run as
// nobody; the server stays root's, with the priority it takes for itself as on a desktop.
//
//   bench_coursesound [seconds] [rounds] [busy loops]   (default 26 2 4)
//   bench_coursesound --play FILE SECONDS                 (the child: the view playing FILE)
//   bench_coursesound --libvlc FILE SECONDS               (the child: libVLC alone playing FILE)
#include "../benchline.h"
#include "heardtone.h"
#include "pulseserver.h"

#include "course/videocourseview.h"
#include "platform/vlcplayer.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vlc/vlc.h>

namespace {

constexpr int kRate = 44100;
constexpr double kToneHz = 392;
constexpr double kShortestDropOutMs = 50;

int playChild(int argc, char **argv)
{
    // Its windows made as the client makes them.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int seconds = atoi(argv[3]);
    QTemporaryDir work;
    g_userId = QStringLiteral("bench");
    const QString fileIdAll = QStringLiteral("803_4");
    const QString folder = work.path() + QStringLiteral("/fileRecv/bench/") + fileIdAll;
    if (!QDir::setCurrent(work.path()) || !QDir().mkpath(folder)
        || !QFile::copy(file, folder + QLatin1Char('/') + QFileInfo(file).fileName()))
        return 1;
    int code = 1;
    {
        VideoCourseView view;
        view.resize(900, 700);
        view.show();
        if (!view.openVideoFile(fileIdAll, QFileInfo(file).fileName(), GlobalEnum::FromOwnUi))
            return 1;
        QTimer::singleShot(seconds * 1000, &app, [&] {
            code = 0;
            app.quit();
        });
        app.exec();
        view.closeVideoFile();
    }
    return code;
}

// libVLC's media player with nothing around it: the client's arguments, its picture in a window
// libVLC makes itself, and at the end what the view does, stop and play again, from this
// thread (never from libVLC's event thread, which stop would wait for).
struct EndFlag
{
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
};

void onEndReached(const libvlc_event_t *, void *opaque)
{
    auto *flag = static_cast<EndFlag *>(opaque);
    std::lock_guard<std::mutex> hold(flag->lock);
    flag->ended = true;
    flag->changed.notify_one();
}

int libvlcChild(char **argv)
{
    const int seconds = atoi(argv[3]);
    QVector<QByteArray> bytes;
    QVector<const char *> args;
    for (const QString &arg : VlcPlayer::baseArguments())
        bytes << arg.toUtf8();
    for (const QByteArray &arg : bytes)
        args << arg.constData();
    libvlc_instance_t *vlc = libvlc_new(args.size(), args.data());
    libvlc_media_player_t *player = vlc ? libvlc_media_player_new(vlc) : nullptr;
    libvlc_media_t *media = vlc ? libvlc_media_new_path(vlc, argv[2]) : nullptr;
    if (!player || !media)
        return 1;
    libvlc_media_player_set_media(player, media);
    libvlc_media_release(media);
    EndFlag flag;
    libvlc_event_attach(libvlc_media_player_event_manager(player), libvlc_MediaPlayerEndReached, &onEndReached,
                        &flag);
    libvlc_media_player_play(player);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock<std::mutex> hold(flag.lock);
    while (flag.changed.wait_until(hold, until, [&] { return flag.ended; })) {
        flag.ended = false;
        hold.unlock();
        libvlc_media_player_stop(player);
        libvlc_media_player_play(player);
        hold.lock();
    }
    hold.unlock();
    libvlc_event_detach(libvlc_media_player_event_manager(player), libvlc_MediaPlayerEndReached, &onEndReached,
                        &flag);
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_release(vlc);
    return 0;
}

bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// A player's command as the user both players run as: as root, nobody, which must reach the
// sound server's socket, the media and the display (through a copy of the display's key of its
// own).
QStringList playerCommand(const QStringList &player, const QString &home)
{
    if (geteuid() != 0)
        return player;
    QStringList env{QStringLiteral("env"), QStringLiteral("HOME=") + home};
    const QString key = qEnvironmentVariable("XAUTHORITY");
    const QString keyCopy = home + QStringLiteral("/.Xauthority");
    if (!key.isEmpty() && (QFile::exists(keyCopy) || QFile::copy(key, keyCopy))) {
        chown(QFile::encodeName(keyCopy).constData(), 65534, 65534);
        env << QStringLiteral("XAUTHORITY=") + keyCopy;
    }
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups")}
           + env + player;
}

// Records the sound server's monitor while the command plays for the given time.
HeardTone recordPlay(const PulseServer &pulse, const QStringList &command, int seconds, const QString &rawFile)
{
    QProcess recorder;
    recorder.setStandardOutputFile(rawFile);
    recorder.start(QStringLiteral("parec"), {"--raw", "--format=s16le", QStringLiteral("--rate=%1").arg(kRate),
                                             "--channels=1", "--device=" + pulse.monitorName()});
    recorder.waitForStarted(10000);
    QThread::msleep(300);
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.setStandardOutputFile(QProcess::nullDevice());
    player.start(command.first(), command.mid(1));
    player.waitForStarted(10000);
    // The child ends itself after the time; cvlc loops until it is told to end.
    if (!player.waitForFinished(seconds * 1000 + 500)) {
        player.terminate();
        if (!player.waitForFinished(5000)) {
            player.kill();
            player.waitForFinished(2000);
        }
    }
    QThread::msleep(300);
    recorder.terminate();
    recorder.waitForFinished(5000);
    QFile raw(rawFile);
    raw.open(QIODevice::ReadOnly);
    return hearTone(raw.readAll(), kRate, kShortestDropOutMs);
}

double furthestHz(const HeardTone &h)
{
    return std::fabs(h.lowestHz - kToneHz) > std::fabs(h.highestHz - kToneHz) ? h.lowestHz : h.highestHz;
}

void printHeard(const char *who, const HeardTone &h)
{
    std::printf("  %-6s played %5.2f s, lost %5.2f s in %d runs (longest %4.0f ms); pitch median %.2f Hz, "
                "windows %.2f .. %.2f Hz (%d)\n",
                who, h.playedSeconds, h.lostSeconds, h.silentRuns, h.longestRunMs, h.medianHz, h.lowestHz,
                h.highestHz, h.windows);
    QStringList runs;
    for (const auto &run : h.runs)
        runs << QStringLiteral("%1 ms at %2 s").arg(run.second, 0, 'f', 0).arg(run.first, 0, 'f', 2);
    if (!runs.isEmpty())
        std::printf("        silent: %s\n", qPrintable(runs.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--play") == 0)
        return playChild(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--libvlc") == 0)
        return libvlcChild(argv);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 26;
    const int rounds = argc > 2 ? atoi(argv[2]) : 2;
    const int busyLoops = argc > 3 ? atoi(argv[3]) : 4;

    QTemporaryDir media;
    chmod(QFile::encodeName(media.path()).constData(), 0755);
    const QString home = media.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    chown(QFile::encodeName(home).constData(), 65534, 65534);
    const QString sound = media.filePath(QStringLiteral("示例音频.mp3"));
    const QString video = media.filePath(QStringLiteral("示例视频.mp4"));
    const QString tone = QStringLiteral("sine=frequency=392:duration=6");
    if (!ffmpeg({"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", sound})
        || !ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=6", "-f", "lavfi", "-i", tone,
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags",
                    "+faststart", video})) {
        std::fprintf(stderr, "the ffmpeg tool could not make the course files\n");
        return 1;
    }
    PulseServer pulse(QStringLiteral("speakers"));
    if (!pulse.start()) {
        std::fprintf(stderr, "no sound server: %s\n", qPrintable(pulse.errorString()));
        return 1;
    }
    // The socket's folder is the server's own; the players may run as another user.
    chmod(QFile::encodeName(QFileInfo(pulse.serverAddress().mid(5)).absolutePath()).constData(), 0711);

    QList<QProcess *> busy;
    for (int i = 0; i < busyLoops; ++i) {
        auto *loop = new QProcess;
        loop->start(QStringLiteral("sh"), {"-c", "while :; do :; done"});
        busy << loop;
    }
    std::printf("%d s of each file looping, %d rounds, %d busy loops, drop-outs of %.0f ms or more\n", seconds,
                rounds, busyLoops, kShortestDropOutMs);

    const QString self = QCoreApplication::applicationFilePath();
    for (const QString &file : {sound, video}) {
        const QString name = QFileInfo(file).suffix() == QLatin1String("mp3") ? QStringLiteral("sound file")
                                                                            : QStringLiteral("video file");
        std::printf("%s\n", qPrintable(name));
        HeardTone ours;
        HeardTone alone;
        HeardTone theirs;
        double oursFurthest = kToneHz;
        double theirsFurthest = kToneHz;
        // Each round's pair met the same machine: how often each lost more than the other says
        // more than the sums, which one unlucky round can tip.
        int oursLostMore = 0;
        int theirsLostMore = 0;
        for (int r = 0; r < rounds; ++r) {
            const HeardTone o = recordPlay(pulse, playerCommand({self, "--play", file, QString::number(seconds)}, home),
                                           seconds, media.filePath(QStringLiteral("ours.raw")));
            printHeard("ours", o);
            const HeardTone a = recordPlay(pulse,
                                           playerCommand({self, "--libvlc", file, QString::number(seconds)}, home),
                                           seconds, media.filePath(QStringLiteral("libvlc.raw")));
            printHeard("libvlc", a);
            const HeardTone t = recordPlay(pulse, playerCommand({"cvlc", "--loop", file}, home), seconds,
                                           media.filePath(QStringLiteral("cvlc.raw")));
            printHeard("cvlc", t);
            // Within a drop-out's worth of each other the pair is a tie.
            if (o.lostSeconds > t.lostSeconds + kShortestDropOutMs / 1000)
                ++oursLostMore;
            else if (t.lostSeconds > o.lostSeconds + kShortestDropOutMs / 1000)
                ++theirsLostMore;
            ours.playedSeconds += o.playedSeconds;
            ours.lostSeconds += o.lostSeconds;
            alone.playedSeconds += a.playedSeconds;
            alone.lostSeconds += a.lostSeconds;
            theirs.playedSeconds += t.playedSeconds;
            theirs.lostSeconds += t.lostSeconds;
            ours.medianHz += o.medianHz / rounds;
            theirs.medianHz += t.medianHz / rounds;
            if (std::fabs(furthestHz(o) - kToneHz) > std::fabs(oursFurthest - kToneHz))
                oursFurthest = furthestHz(o);
            if (std::fabs(furthestHz(t) - kToneHz) > std::fabs(theirsFurthest - kToneHz))
                theirsFurthest = furthestHz(t);
        }
        const QString path = QStringLiteral("coursesound/") + name.section(' ', 0, 0);
        const auto lostOfPlayed = [](const HeardTone &h) {
            return benchFigure(h.lostSeconds, "s", 2) + QStringLiteral(" of ") + benchFigure(h.playedSeconds, "s", 1);
        };
        // The share of the played sound each lost, over cvlc's (0 when cvlc lost none).
        const auto lostOverCvlc = [&theirs](const HeardTone &h) {
            const auto share = [](const HeardTone &x) {
                return x.playedSeconds > 0 ? x.lostSeconds / x.playedSeconds : 0;
            };
            return share(theirs) > 0 ? share(h) / share(theirs) : 0;
        };
        benchLine(path + QStringLiteral("/lost of played"), lostOfPlayed(ours), lostOfPlayed(theirs),
                  lostOverCvlc(ours), QStringLiteral("no more than cvlc"));
        benchLine(path + QStringLiteral("/lost of played, libVLC alone"), lostOfPlayed(alone), lostOfPlayed(theirs),
                  lostOverCvlc(alone), QStringLiteral("-"));
        benchLine(path + QStringLiteral("/rounds that lost more"),
                  QStringLiteral("%1 of %2").arg(oursLostMore).arg(rounds),
                  QStringLiteral("%1 of %2").arg(theirsLostMore).arg(rounds), 0, QStringLiteral("no more than cvlc"));
        benchLine(path + QStringLiteral("/pitch median"), benchFigure(ours.medianHz, "Hz", 2),
                  benchFigure(theirs.medianHz, "Hz", 2), 0, QStringLiteral("392 Hz"));
        benchLine(path + QStringLiteral("/pitch furthest window"), benchFigure(oursFurthest, "Hz", 2),
                  benchFigure(theirsFurthest, "Hz", 2), 0, QStringLiteral("392 Hz"));
    }
    // Exactly the loops this program started.
    for (QProcess *loop : busy) {
        loop->kill();
        loop->waitForFinished(2000);
        delete loop;
    }
    return 0;
}
