#pragma once

#include "pulseserver.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

// What the process's default sound output plays, recorded into a file as it plays: a private
// sound server whose null sink runs on the system clock, as a sound card does, and parec
// writing the sink's monitor as 16-bit mono samples at the given rate. SDL's disk driver, used
// before, paced itself by sleeping one block's length after writing each block, so it played
// slower than real time, and far slower on a loaded machine.
class SoundRecording
{
public:
    SoundRecording() = default;
    ~SoundRecording() { stop(); }
    Q_DISABLE_COPY_MOVE(SoundRecording)

    // Starts the server, points SDL's audio at it and starts recording into file.
    bool start(const QString &file, int rate)
    {
        // SDL picks its driver when its audio first starts.
        qputenv("SDL_AUDIODRIVER", "pulseaudio");
        if (!server.start()) {
            error = server.errorString();
            return false;
        }
        path = file;
        sampleRate = rate;
        recorder.setStandardOutputFile(file);
        recorder.setStandardErrorFile(file + QStringLiteral(".log"));
        recorder.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                 QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                                                 QStringLiteral("--device=%1").arg(server.monitorName())});
        if (!recorder.waitForStarted(10000)) {
            error = recorder.errorString();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(3000);
        }
        server.stop();
    }

    QString errorString() const { return error; }

    // The byte range of the next ms of recording, from where the file ends now: waits until
    // it is written. The recording keeps the server's clock, so the stretch is that long
    // however late the recorder or this thread run. False when it does not come.
    bool nextStretch(int ms, qint64 &from, qint64 &to) const
    {
        from = QFileInfo(path).size() & ~qint64(1);
        to = from + qint64(ms) * sampleRate / 1000 * 2;
        const qint64 end = to;
        return QTest::qWaitFor([this, end] { return QFileInfo(path).size() >= end; }, ms + 30000);
    }

private:
    PulseServer server;
    QProcess recorder;
    QString path;
    int sampleRate = 0;
    QString error;
};
