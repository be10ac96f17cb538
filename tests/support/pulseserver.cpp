#include "pulseserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

PulseServer::PulseServer(const QString &sinkName) : sink(sinkName)
{
}

PulseServer::~PulseServer()
{
    stop();
}

bool PulseServer::start(int timeoutMs)
{
    stop();
    // A short folder: the socket path must stay under the 108 bytes of a unix address.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        QDir().mkpath(runtime);
    const QString base = runtime.isEmpty() || runtime.size() > 60 ? QDir::tempPath() : runtime;
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/pulse-XXXXXX"));
    if (!folder->isValid())
        return false;
    const QString dir = folder->path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        env.insert(QLatin1String(name), dir);
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir + QStringLiteral("/pulse.log"));
    process.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
                   QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("--log-target=stderr"),
                   QStringLiteral("--load=module-null-sink sink_name=%1").arg(sink),
                   QStringLiteral("--load=module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(dir)});
    if (!process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(dir + QStringLiteral("/native"));
        if (probe.waitForConnected(200)) {
            probe.abort();
            qputenv("PULSE_SERVER", serverAddress().toUtf8());
            return true;
        }
        QThread::msleep(50);
    }
    stop();
    return false;
}

void PulseServer::stop()
{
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
    return folder ? QStringLiteral("unix:%1/native").arg(folder->path()) : QString();
}

QString PulseServer::log() const
{
    if (!folder)
        return {};
    QFile file(folder->path() + QStringLiteral("/pulse.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
