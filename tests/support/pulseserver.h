#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private sound server for tests: Debian's PulseAudio daemon started without any default
// script, with one null sink (and its monitor source) and a native socket in a fresh folder
// under the test's runtime folder. start() also points this process's clients at it
// (PULSE_SERVER), so Qt Multimedia and the sound-control layer talk to it. Stopped by its pid.
class PulseServer
{
public:
    explicit PulseServer(const QString &sinkName = QStringLiteral("tutora_null"));
    ~PulseServer();
    Q_DISABLE_COPY_MOVE(PulseServer)

    // Starts the daemon and waits (bounded) until it answers on its socket.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;

    QString serverAddress() const; // "unix:<folder>/native"
    QString sinkName() const { return sink; }
    QString monitorName() const { return sink + QStringLiteral(".monitor"); }
    QString log() const;

private:
    QString sink;
    std::unique_ptr<QTemporaryDir> folder;
    QProcess process;
};
