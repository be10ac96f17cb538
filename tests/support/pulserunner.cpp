/*
 * Starts a pulseaudio child process with a sine source "mic" and a null sink "speakers", waits
 * until its native socket appears under XDG_RUNTIME_DIR/pulse, then points PULSE_SERVER at that
 * socket. stop() puts the earlier PULSE_SERVER back before ending the process. The destructor
 * calls stop(), so a test that never stops still leaves the environment and process table as it
 * found them.
 */
#include "pulserunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

PulseRunner::~PulseRunner()
{
    stop();
}

bool PulseRunner::start(int frequency)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        m_error = QStringLiteral("no XDG_RUNTIME_DIR");
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    // The wait below looks for the socket in this folder, so it is created before the daemon
    // starts.
    QDir(runtime).mkpath(QStringLiteral("pulse"));
    m_process.setProgram(program);
    m_process.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                            "--use-pid-file=no", "--log-level=error",
                            "-L", "module-native-protocol-unix auth-anonymous=1",
                            "-L", "module-null-sink sink_name=speakers",
                            "-L", QStringLiteral("module-sine-source source_name=mic rate=48000 frequency=%1").arg(frequency)});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child must not inherit an address set by the test environment or by an earlier start.
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_process.setProcessEnvironment(env);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QString socket = runtime + QStringLiteral("/pulse/native");
    QElapsedTimer timer;
    timer.start();
    // Polls every 50 ms for up to 10 s; a daemon that exits early ends the wait at once and
    // reaches the failure path, which calls stop().
    while (timer.elapsed() < 10000) {
        if (m_process.state() == QProcess::NotRunning)
            break;
        if (QFileInfo::exists(socket)) {
            // Clients of this process (the capture layer, FFmpeg's pulse input) find it here,
            // whatever address the test environment named before.
            m_previousServer = qgetenv("PULSE_SERVER");
            m_serverSet = true;
            qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
            return true;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("pulseaudio did not come up");
    stop();
    return false;
}

void PulseRunner::stop()
{
    if (m_serverSet) {
        // An empty saved value counts as unset, so the variable is removed rather than set to an
        // empty string.
        if (m_previousServer.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previousServer);
        m_serverSet = false;
    }
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first; the process is killed only if it has not ended within 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}
