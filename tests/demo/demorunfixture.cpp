#include "demorunfixture.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

bool processGone(qint64 pid)
{
    // A zombie still has its folder; its state says it ended.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    return status.readAll().contains("State:\tZ");
}

void DemoRunFixture::initTestCase()
{
    // A terminal's Ctrl+C reaches the script: the interrupt is not ignored as the test's own
    // starter may have left it.
    std::signal(SIGINT, SIG_DFL);
    build = qEnvironmentVariable("TUTORA_BINARY_DIR");
    QVERIFY(!build.isEmpty());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    // The client's speaker: a null sink of a private sound server (this process's PULSE_SERVER
    // points at it, and the script and the client inherit it).
    // A desktop folder, where the review list's exports are kept.
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Desktop")));
    sound = std::make_unique<PulseServer>();
    QVERIFY2(sound->start(), qPrintable(sound->errorString()));
}

void DemoRunFixture::cleanupTestCase()
{
    sound.reset();
}

void DemoRunFixture::cleanup()
{
    // A failed step leaves the demo running: it is told to stop before the next one starts.
    if (script && script->state() != QProcess::NotRunning) {
        script->terminate();
        if (!script->waitForFinished(20000))
            script->kill();
        qInfo().noquote() << "script output:\n" << script->readAll().right(3000);
    }
}

QList<qint64> DemoRunFixture::startedPids(const QString &folder) const
{
    QList<qint64> out;
    QFile file((folder.isEmpty() ? demoFolder() : folder) + QStringLiteral("/pids"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << line.split(' ').value(0).toLongLong();
    return out;
}

QProcessEnvironment DemoRunFixture::scriptEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TUTORA_DEMO_BUILD", build);
    // The client plays through the sound server, as on a desktop.
    env.insert("SDL_AUDIODRIVER", "pulseaudio");
    return env;
}

std::unique_ptr<QProcess> DemoRunFixture::scriptProcess(const QStringList &args) const
{
    return scriptProcess(args, scriptEnvironment());
}

std::unique_ptr<QProcess> DemoRunFixture::scriptProcess(const QStringList &args, const QProcessEnvironment &env) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(TestEnv::sourceDir() + QStringLiteral("/scripts/run"), args);
    return process;
}

void DemoRunFixture::startScript()
{
    script = scriptProcess();
    QVERIFY(script->waitForStarted(10000));
}
