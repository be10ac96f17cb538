#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

// A stand-in camera or microphone whose reads can be made to block for ever, as a wedged USB
// camera or a frozen sound server does: the capture graph reads a pipe that an ffmpeg process
// fills with a paced test picture or tone. wedge() stops that writer (SIGSTOP): once the pipe's
// buffer is read, every read blocks with no error and no end. end() kills the writer, and the
// blocked read then returns with the end of the input.
class WedgedSource
{
public:
    enum Kind { Camera, Microphone };

    explicit WedgedSource(Kind kind) : kind(kind)
    {
        fifo = dir.filePath(kind == Camera ? QStringLiteral("camera.nut") : QStringLiteral("micro.nut"));
        if (!dir.isValid() || mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return;
        const QString source = kind == Camera
            ? QStringLiteral("testsrc2=size=320x240:rate=30")
            : QStringLiteral("sine=frequency=1000:sample_rate=44100:samples_per_frame=4410");
        QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), source};
        if (kind == Camera)
            args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("5");
        else
            args << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
        args << QStringLiteral("-f") << QStringLiteral("nut") << QStringLiteral("-y") << fifo;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral("ffmpeg"), args);
        writer.waitForStarted(10000);
    }
    ~WedgedSource() { end(); }
    WedgedSource(const WedgedSource &) = delete;
    WedgedSource &operator=(const WedgedSource &) = delete;

    bool isValid() const { return writer.state() == QProcess::Running; }
    // The capture graph for the substitute setting.
    QString graph() const
    {
        return (kind == Camera ? QStringLiteral("movie=") : QStringLiteral("amovie=")) + fifo
               + QStringLiteral(":f=nut");
    }
    void wedge() { ::kill(pid_t(writer.processId()), SIGSTOP); }
    void end()
    {
        if (writer.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);
    }

private:
    const Kind kind;
    QTemporaryDir dir;
    QString fifo;
    QProcess writer;
};
