#pragma once

// Video and audio course files made at test time with the ffmpeg tool, the libVLC arguments a
// test runs with, and the video packets the class-server peer received.
#include "coursefixture.h"

#include "platform/vlcplayer.h"

#include <QProcess>

namespace VideoFixture {

// No sound server and no interface: libVLC plays into nothing.
inline void useSilentVlc()
{
    VlcPlayer::setExtraArguments({QStringLiteral("--intf=dummy"), QStringLiteral("--aout=dummy")});
}

inline bool runFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

// A video of one colour with a tone, a key frame every second.
inline bool makeVideo(const QString &path, int seconds, const QString &colour = "red")
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString d = QString::number(seconds);
    return runFfmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":s=160x120:r=10:d=" + d,
                      "-f", "lavfi", "-i", "sine=f=440:d=" + d, "-c:v", "mpeg4", "-q:v", "5",
                      "-g", "10", "-c:a", "aac", "-shortest", path});
}

inline bool makeAudio(const QString &path, int seconds)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return runFfmpeg({"-f", "lavfi", "-i", "sine=f=330:d=" + QString::number(seconds), path});
}

// The video packets of the forwards the peer received, in order: to the class (kind "0") or
// to one user (kind "1").
inline QStringList sentVideo(const ClassServerPeer &peer, const QString &kind = "0")
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.size() >= 5 && line.fields.at(1) == kind
            && line.fields.at(3).startsWith("5$"))
            out << line.fields.at(3);
    return out;
}

} // namespace VideoFixture
