/*
 * Starts a pulseaudio daemon with an empty startup script and loads one null sink, any sinks added
 * before start, an optional sine source and a native socket in a fresh temporary folder. It then
 * probes that socket until it accepts a connection. addSink and addSineSource only record settings
 * that start reads. On success PULSE_SERVER in this process points at the folder's socket;
 * restoreAddress, called by stop and so by the destructor, puts the previous value back. The
 * folder lives until a later start replaces it or the object is destroyed, so log() can still read
 * pulse.log after stop.
 */
#include "pulseserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

PulseServer::PulseServer(const QString &sinkName) : sink(sinkName)
{
}

PulseServer::~PulseServer()
{
    stop();
}

void PulseServer::addSink(const QString &name, const QString &description)
{
    // Names go to the daemon as given; duplicates are not checked here.
    extraSinks.append({name, description});
}

void PulseServer::addSineSource(const QString &sourceName, int frequency)
{
    // Only one sine source is kept; a later call replaces both name and frequency.
    sine = sourceName;
    sineFrequency = frequency;
}

bool PulseServer::start(int timeoutMs)
{
    // A daemon from an earlier start is ended and PULSE_SERVER restored before the new one starts.
    stop();
    error.clear();
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    // A short folder: the socket path must stay under the 108 bytes of a unix address.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        QDir().mkpath(runtime);
    // An unset runtime folder, or one longer than 60 characters, is replaced by the temporary
    // folder, leaving room for the "/pulse-XXXXXX/native" tail.
    const QString base = runtime.isEmpty() || runtime.size() > 60 ? QDir::tempPath() : runtime;
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/pulse-XXXXXX"));
    if (!folder->isValid()) {
        error = QStringLiteral("no folder for the socket under ") + base;
        return false;
    }
    const QString dir = folder->path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The daemon's per-user paths all resolve to the fresh folder, and no session bus address
    // reaches it.
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        env.insert(QLatin1String(name), dir);
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    // Both output channels go to pulse.log, which log() and errorString() read back.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir + QStringLiteral("/pulse.log"));
    // -F /dev/null gives an empty startup script, so only the modules named in these --load
    // arguments are loaded.
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                          QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
                          QStringLiteral("-F"), QStringLiteral("/dev/null"),
                          QStringLiteral("--log-target=stderr"),
                          QStringLiteral("--load=module-null-sink sink_name=%1").arg(sink)};
    for (const auto &extra : extraSinks)
        arguments << QStringLiteral("--load=module-null-sink sink_name=%1 sink_properties='device.description=\"%2\"'")
                         .arg(extra.first, extra.second);
    if (!sine.isEmpty())
        arguments << QStringLiteral("--load=module-sine-source source_name=%1 rate=48000 frequency=%2")
                         .arg(sine)
                         .arg(sineFrequency);
    arguments << QStringLiteral("--load=module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(dir);
    process.start(QStringLiteral("pulseaudio"), arguments);
    if (!process.waitForStarted(timeoutMs)) {
        error = process.errorString();
        return false;
    }
    // This deadline starts after waitForStarted, so the whole call can take up to about twice
    // timeoutMs. Each probe waits up to 200 ms and then 50 ms pass before the next; a daemon that
    // exits ends the loop.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(dir + QStringLiteral("/native"));
        if (probe.waitForConnected(200)) {
            // The connection only shows the daemon is ready, so it is dropped at once.
            probe.abort();
            previousAddress = qgetenv("PULSE_SERVER");
            addressSet = true;
            qputenv("PULSE_SERVER", serverAddress().toUtf8());
            return true;
        }
        QThread::msleep(50);
    }
    // After a timeout or an early exit the error text stays empty, so errorString() falls back to
    // the daemon's log.
    stop();
    return false;
}

void PulseServer::restoreAddress()
{
    if (!addressSet)
        return;
    // An empty saved value counts as unset.
    if (previousAddress.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previousAddress);
    addressSet = false;
}

void PulseServer::stop()
{
    restoreAddress();
    if (process.state() != QProcess::NotRunning) {
        process.terminate(); // SIGTERM to this pid only
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
}

bool PulseServer::isRunning() const
{
    return process.state() == QProcess::Running;
}

QString PulseServer::serverAddress() const
{
    // Empty until a start has created the folder.
    return folder ? QStringLiteral("unix:%1/native").arg(folder->path()) : QString();
}

QString PulseServer::log() const
{
    if (!folder)
        return {};
    QFile file(folder->path() + QStringLiteral("/pulse.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
