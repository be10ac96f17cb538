/*
 * Runs a command as a child process and measures it with wait4, and reads back with ffprobe what a
 * stream recording holds. runMeasured spawns the command through PATH, waits for it and returns
 * its user plus system CPU seconds and peak resident memory; on a spawn failure or an abnormal or
 * nonzero exit cpuSeconds stays -1 and peakMiB 0. published counts frames per stream from
 * ffprobe's JSON output.
 */
#pragma once

// Child processes measured the same way for ours and the reference (wait4: CPU seconds and peak
// memory), and what an independent reader (ffprobe) finds in what they wrote.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace BenchProcess {

struct Usage
{
    double cpuSeconds = -1;
    double peakMiB = 0;
};

inline Usage runMeasured(const QStringList &command)
{
    // The byte arrays own the argument texts; argv holds pointers into them, so they must outlive
    // the spawn, and argv ends in nullptr as exec-style calls require.
    std::vector<QByteArray> storage;
    for (const QString &arg : command)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Usage usage;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return usage;
    int status = 0;
    rusage ru{};
    // wait4 blocks on this child only, so the rusage covers just that child.
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        return usage;
    }
    // Microseconds are summed before dividing, e.g. 0.6 s and 0.7 s of fractions give 1.3 s.
    usage.cpuSeconds = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec
                       + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    usage.peakMiB = ru.ru_maxrss / 1024.0;
    return usage;
}

// Video frames and audio seconds nginx recorded of a stream.
inline QPair<int, double> published(const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-show_streams", "-of", "json", file});
    probe.waitForFinished(120000);
    int frames = 0;
    double audioSeconds = 0;
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    for (const QJsonValue &v : streams) {
        const QJsonObject s = v.toObject();
        // If ffprobe times out or prints no JSON, streams is empty and {0, 0} is returned; with
        // several streams of one type the last one wins.
        if (s.value("codec_type").toString() == "video")
            frames = s.value("nb_read_frames").toString().toInt();
        else if (s.value("codec_type").toString() == "audio")
            audioSeconds = s.value("nb_read_frames").toString().toDouble() * 1024.0 / 32000.0;
    }
    return {frames, audioSeconds};
}

} // namespace BenchProcess
