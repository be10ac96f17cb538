// The check scripts/test runs after each pass of the tests: only what the run started (marked in
// its environment) is named, killed and fails the run; a process standing in a build folder that
// is not the run's is left alone. This test runs inside a marked run itself, so its processes
// carry a mark of their own, which the run's check does not look for.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>
#include <unistd.h>

#include "testenv.h"

namespace {

const char kMarkName[] = "TUTORA_TEST_RUN";

struct Check
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Running, not a zombie waiting for its parent.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

bool names(const QString &output, qint64 pid)
{
    return output.contains(QStringLiteral("left running after the tests: pid %1 (").arg(pid));
}

} // namespace

class TestLeftoversCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesOnlyTheRunsProcesses_data();
    void namesOnlyTheRunsProcesses();
    void namesAServerThatBlankedItsEnvironment();
    void namesWhatIsStartedDuringTheCheck();

private:
    QProcess *start(const QString &program, const QStringList &arguments, const QString &environment,
                    const QString &folder);
    Check runCheck();

    // A mark no real run uses, and a build folder of its own.
    QString m_mark;
    std::unique_ptr<QTemporaryDir> m_build;
    std::unique_ptr<QTemporaryDir> m_elsewhere;
    // A process still running when its function ends is killed with its object.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestLeftoversCheck::init()
{
    m_mark = QStringLiteral("leftoverscheck-%1-%2").arg(getpid()).arg(QRandomGenerator::global()->generate());
    m_build = std::make_unique<QTemporaryDir>();
    m_elsewhere = std::make_unique<QTemporaryDir>();
    QVERIFY(m_build->isValid() && m_elsewhere->isValid());
}

void TestLeftoversCheck::cleanup()
{
    for (const auto &process : m_processes) {
        process->kill();
        process->waitForFinished(30000);
    }
    m_processes.clear();
}

// environment: "unmarked", "marked", "other run" (a mark that starts like ours) or "blank".
QProcess *TestLeftoversCheck::start(const QString &program, const QStringList &arguments,
                                    const QString &environment, const QString &folder)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess *process = m_processes.back().get();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QLatin1String(kMarkName));
    if (environment == QLatin1String("marked"))
        env.insert(QLatin1String(kMarkName), m_mark);
    else if (environment == QLatin1String("other run"))
        env.insert(QLatin1String(kMarkName), m_mark + QStringLiteral("0"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Not through an empty QProcessEnvironment: QProcess gives the child its own environment then.
    if (environment == QLatin1String("blank"))
        process->start(QStringLiteral("env"), QStringList{QStringLiteral("-i"), program} + arguments);
    else
        process->start(program, arguments);
    return process;
}

Check TestLeftoversCheck::runCheck()
{
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(TestEnv::sourceDir() + QStringLiteral("/scripts/leftovers"), {m_mark, m_build->path()});
    Check result;
    result.finished = check.waitForFinished(120000);
    result.exitCode = check.exitCode();
    result.output = QString::fromUtf8(check.readAll());
    return result;
}

void TestLeftoversCheck::namesOnlyTheRunsProcesses_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("runs");
    // A developer's shell or editor in the build folder, a client started from it by hand.
    QTest::newRow("unmarked, standing in the build folder") << "unmarked" << "in" << false;
    QTest::newRow("unmarked, its program in the build folder") << "unmarked" << "program" << false;
    // Another run of the tests on the same machine.
    QTest::newRow("another run's, in the build folder") << "other run" << "in" << false;
    QTest::newRow("marked, in the build folder") << "marked" << "in" << true;
    // Where it stands does not matter: Xvfb, ffmpeg or a peer anywhere.
    QTest::newRow("marked, elsewhere") << "marked" << "elsewhere" << true;
    QTest::newRow("blank environment, in the build folder") << "blank" << "in" << true;
    QTest::newRow("blank environment, elsewhere") << "blank" << "elsewhere" << false;
}

void TestLeftoversCheck::namesOnlyTheRunsProcesses()
{
    QFETCH(QString, environment);
    QFETCH(QString, where);
    QFETCH(bool, runs);
    QString program = QStringLiteral("/bin/sleep");
    if (where == QLatin1String("program")) {
        program = m_build->filePath(QStringLiteral("sleeper"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString folder = where == QLatin1String("in") ? m_build->path() : m_elsewhere->path();
    QProcess *process = start(program, {QStringLiteral("600")}, environment, folder);
    QVERIFY(process->waitForStarted());
    const qint64 pid = process->processId();

    const Check check = runCheck();
    QVERIFY(check.finished);
    // Nothing else is ours to be named.
    QCOMPARE(check.output.count(QStringLiteral("left running")), runs ? 1 : 0);
    QVERIFY2(names(check.output, pid) == runs, qPrintable(check.output));
    QCOMPARE(check.exitCode, runs ? 1 : 0);
    if (runs) {
        QVERIFY(process->waitForFinished(30000));
        QCOMPARE(process->exitStatus(), QProcess::CrashExit);
    } else {
        QVERIFY(isRunning(pid));
    }
}

// nginx lays its process title over its environment, and its workers inherit the blank: the
// mark cannot be read back from either, yet a test's nginx left running is the run's.
void TestLeftoversCheck::namesAServerThatBlankedItsEnvironment()
{
    const QString prefix = m_elsewhere->path();
    QFile config(m_elsewhere->filePath(QStringLiteral("nginx.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("%1daemon off; master_process on; worker_processes 1;\n"
                                "pid %2/nginx.pid; error_log %2/error.log info;\n"
                                "events { worker_connections 16; }\n")
                     .arg(geteuid() == 0 ? QStringLiteral("user root root;\n") : QString(), prefix)
                     .toUtf8());
    config.close();
    QProcess *master = start(QStringLiteral("/usr/sbin/nginx"),
                             {QStringLiteral("-p"), prefix, QStringLiteral("-c"), config.fileName(),
                              QStringLiteral("-e"), prefix + QStringLiteral("/error.log")},
                             QStringLiteral("marked"), m_build->path());
    QVERIFY2(master->waitForStarted(), "nginx is not installed");
    // The master logs each worker it has started.
    const QRegularExpression started(QStringLiteral("start worker process (\\d+)"));
    qint64 worker = 0;
    const auto workerStarted = [&] {
        QFile log(prefix + QStringLiteral("/error.log"));
        if (log.open(QIODevice::ReadOnly))
            worker = started.match(QString::fromUtf8(log.readAll())).captured(1).toLongLong();
        return worker != 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(workerStarted(), 60000);
    QFile environ(QStringLiteral("/proc/%1/environ").arg(worker));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    QVERIFY2(!environ.readAll().contains(m_mark.toUtf8()), "the worker's mark can be read: the fixture shows nothing");

    const Check check = runCheck();
    QVERIFY(check.finished);
    QVERIFY2(names(check.output, master->processId()), qPrintable(check.output));
    QVERIFY2(names(check.output, worker), qPrintable(check.output));
    QCOMPARE(check.exitCode, 1);
    QVERIFY(master->waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(worker), 30000);
    // A worker the master started in the place of a killed one was found as well.
    const Check again = runCheck();
    QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.output));
}

// A left-over that keeps starting others: those started after the process list was read are
// found too, and nothing of it is left.
void TestLeftoversCheck::namesWhatIsStartedDuringTheCheck()
{
    QProcess *starter = start(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("sleep 600 & echo started; while :; do sleep 600 & sleep 0.01; done")},
                              QStringLiteral("marked"), m_elsewhere->path());
    QVERIFY(starter->waitForStarted());
    QTRY_VERIFY(starter->canReadLine());

    const Check check = runCheck();
    QVERIFY(check.finished);
    QVERIFY2(names(check.output, starter->processId()), qPrintable(check.output));
    QCOMPARE(check.exitCode, 1);
    const Check again = runCheck();
    QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.output));
}

QTEST_GUILESS_MAIN(TestLeftoversCheck)
#include "tst_leftoverscheck.moc"
