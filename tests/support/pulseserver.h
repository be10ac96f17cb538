#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private sound server for tests: Debian's PulseAudio daemon started without any default
// script, with one null sink (and its monitor source), optionally a sine-wave microphone, and a
// native socket in a fresh folder under the test's runtime folder. start() also points this
// process's clients at it (PULSE_SERVER), so Qt Multimedia, FFmpeg's pulse input and the
// sound-control layer talk to it; stop() ends it by its pid and gives the previous address back.
class PulseServer
{
public:
    explicit PulseServer(const QString &sinkName = QStringLiteral("tutora_null"));
    ~PulseServer();
    Q_DISABLE_COPY_MOVE(PulseServer)

    // A sine source (a microphone that hears a steady tone) loaded after the sink, so it is the
    // default source. Takes effect at the next start().
    void addSineSource(const QString &sourceName = QStringLiteral("mic"), int frequency = 440);

    // Starts the daemon and waits (bounded) until it answers on its socket.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;
    qint64 pid() const { return process.processId(); }

    QString serverAddress() const; // "unix:<folder>/native"
    QString sinkName() const { return sink; }
    QString monitorName() const { return sink + QStringLiteral(".monitor"); }
    QString sourceName() const { return sine; }
    QString log() const;
    // Why the last start() failed: the daemon's own log, or what was missing.
    QString errorString() const { return error.isEmpty() ? log() : error; }

private:
    void restoreAddress();

    QString sink;
    QString sine;
    int sineFrequency = 0;
    std::unique_ptr<QTemporaryDir> folder;
    QProcess process;
    QString error;
    QByteArray previousAddress;
    bool addressSet = false;
};
