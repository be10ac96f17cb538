// scripts/run as a whole, under Xvfb with openbox and a private sound server: however the demo
// ends, nothing it started stays behind; a second scripts/run while a demo runs, or while the
// first builds, says so and leaves the first whole; a demo whose client is refused; and
// scripts/run with arguments (the client alone in a profile of its own). The demo's lessons are
// tst_demolessons'.
#include "demorunfixture.h"
#include "desktopinput.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace DesktopInput;

namespace {

// A further scripts/run is to end at once; should it not, it is starting a demo or a build of its
// own, which is stopped here.
bool endsAtOnce(QProcess &run)
{
    if (run.waitForFinished(120000))
        return true;
    run.terminate();
    run.waitForFinished(30000);
    return false;
}

} // namespace

class TestDemoScript : public DemoRunFixture
{
    Q_OBJECT

private slots:
    void everythingStopsWithTheScript_data();
    void everythingStopsWithTheScript();
    void secondRunLeavesTheRunningDemoWhole();
    void secondRunDuringTheBuildLeavesItWhole();
    void clientAloneKeepsToItsOwnProfile();
    void refusedClientIsReported();
};

void TestDemoScript::everythingStopsWithTheScript_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the client crashes") << "client SEGV" << 139;
    QTest::newRow("the script is interrupted") << "script INT" << 130;
    QTest::newRow("the script is told to stop") << "script TERM" << 143;
}

// However the demo ends, nothing it started stays behind.
void TestDemoScript::everythingStopsWithTheScript()
{
    QFETCH(QString, ending);
    QFETCH(int, exitCode);
    startScript();
    QVERIFY2(!findWindow(QStringLiteral("用户登录")).isEmpty(), "no login window");
    const QList<qint64> pids = startedPids();
    QCOMPARE(pids.size(), 5);
    for (qint64 pid : pids)
        QVERIFY2(!processGone(pid), qPrintable(QString::number(pid)));
    const qint64 target = ending.startsWith(QLatin1String("client")) ? pids.last() : script->processId();
    QVERIFY(run("kill", {"-" + ending.section(QLatin1Char(' '), 1), QString::number(target)}, 5000).isEmpty());
    QVERIFY(script->waitForFinished(30000));
    QCOMPARE(script->exitStatus(), QProcess::NormalExit);
    QCOMPARE(script->exitCode(), exitCode);
    for (qint64 pid : pids)
        QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
    QVERIFY(!isVisibleWindow(QStringLiteral("用户登录")));
}

// A second scripts/run while a demo runs says so and fails; the running demo's folder (its
// database, its served files, its log) stays as it was, and its client runs on.
void TestDemoScript::secondRunLeavesTheRunningDemoWhole()
{
    startScript();
    QVERIFY2(!findWindow(QStringLiteral("用户登录")).isEmpty(), "no login window");
    const QList<qint64> pids = startedPids();
    QCOMPARE(pids.size(), 5);
    // The files by their place on the disk: removed and made again, a file has another one.
    const QStringList files = {dataFolder() + QStringLiteral("/REderavData2"),
                               demoFolder() + QStringLiteral("/servers/www/files/801_1.zip"),
                               demoFolder() + QStringLiteral("/logs/client.log")};
    const auto identity = [](const QString &path) {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qMakePair(quint64(st.st_dev), quint64(st.st_ino))
                                                                      : qMakePair(quint64(0), quint64(0));
    };
    QList<QPair<quint64, quint64>> before;
    for (const QString &file : files) {
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 30000), qPrintable(file));
        before << identity(file);
    }

    const std::unique_ptr<QProcess> second = scriptProcess();
    QVERIFY(second->waitForStarted(10000));
    const bool ended = endsAtOnce(*second);
    const QString output = QString::fromUtf8(second->readAll());
    QVERIFY2(ended, qPrintable(output));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() != 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("a demo is already running")), qPrintable(output));

    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(identity(files.at(i)) == before.at(i), qPrintable(files.at(i)));
    QCOMPARE(startedPids(), pids);
    for (qint64 pid : pids)
        QVERIFY2(!processGone(pid), qPrintable(QString::number(pid)));
    QVERIFY(isVisibleWindow(QStringLiteral("用户登录")));
}

// A second scripts/run while the first builds says so and fails before it installs or builds
// anything; the first's build goes on, and its demo then starts as usual, refusing a run with
// arguments in turn (it would build in the same folder). Once the demo has ended, nothing holds
// the folder's lock. The build is a stand-in (tests/demo/standins/cmake) that waits for the
// test, then gives this build tree as the one built.
void TestDemoScript::secondRunDuringTheBuildLeavesItWhole()
{
    const QString runBuild = QDir::homePath() + QStringLiteral("/run-build");
    QVERIFY(QDir(runBuild).removeRecursively());
    const QString calls = QDir::homePath() + QStringLiteral("/standin-calls");
    const QString go = QDir::homePath() + QStringLiteral("/standin-go");
    QFile::remove(calls);
    QFile::remove(go);
    QProcessEnvironment env = scriptEnvironment();
    env.remove("TUTORA_DEMO_BUILD");
    env.insert("RUN_BUILD_DIR", runBuild);
    env.insert("STANDIN_CMAKE", QStandardPaths::findExecutable(QStringLiteral("cmake")));
    env.insert("STANDIN_CALLS", calls);
    env.insert("STANDIN_GO", go);
    env.insert("STANDIN_BUILT", build);
    env.insert("PATH", TestEnv::sourceDir() + QStringLiteral("/tests/demo/standins:") + env.value("PATH"));
    const auto callsMade = [&calls] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                              : QStringList();
    };
    script = scriptProcess({}, env);
    QVERIFY(script->waitForStarted(10000));
    // The install finds everything there; the build then waits.
    QTRY_VERIFY_WITH_TIMEOUT(callsMade().contains(QStringLiteral("build")), 120000);

    const std::unique_ptr<QProcess> second = scriptProcess({}, env);
    QVERIFY(second->waitForStarted(10000));
    const bool ended = endsAtOnce(*second);
    const QString output = QString::fromUtf8(second->readAll());
    QVERIFY2(ended, qPrintable(output));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 1);
    QCOMPARE(output, QStringLiteral("demo: a demo is starting in %1: building (log: %1/build.log); end it first\n").arg(runBuild));
    QCOMPARE(callsMade(), QStringList({"configure", "build"}));

    // The first builds on and starts its demo.
    QCOMPARE(script->state(), QProcess::Running);
    QFile goFile(go);
    QVERIFY(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    QVERIFY2(!findWindow(QStringLiteral("用户登录")).isEmpty(), "no login window");
    const QString demo = runBuild + QStringLiteral("/demo");
    const QList<qint64> pids = startedPids(demo);
    QCOMPARE(pids.size(), 5);
    for (qint64 pid : pids)
        QVERIFY2(!processGone(pid), qPrintable(QString::number(pid)));
    // Only the script holds the locks: nothing a started process leaves behind could hold one
    // once the demo has ended.
    for (qint64 pid : pids) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            QVERIFY2(target != runBuild + QStringLiteral("/run.lock") && target != demo + QStringLiteral("/lock"),
                     qPrintable(QStringLiteral("%1 holds %2").arg(pid).arg(target)));
        }
    }

    const std::unique_ptr<QProcess> clientAlone = scriptProcess({"--version"}, env);
    QVERIFY(clientAlone->waitForStarted(10000));
    QVERIFY(endsAtOnce(*clientAlone));
    QCOMPARE(clientAlone->exitCode(), 1);
    QCOMPARE(QString::fromUtf8(clientAlone->readAll()),
             QStringLiteral("client: a demo is already running in %1 (its processes: %1/pids); end it first\n").arg(demo));
    QCOMPARE(callsMade().size(), 2);

    QVERIFY(run("kill", {"-TERM", QString::number(script->processId())}, 5000).isEmpty());
    QVERIFY(script->waitForFinished(30000));
    const QString firstOutput = QString::fromUtf8(script->readAll());
    QCOMPARE(script->exitCode(), 143);
    QVERIFY2(firstOutput.startsWith(QStringLiteral("demo: building in %1 (log: %1/build.log)\n").arg(runBuild)),
             qPrintable(firstOutput));
    QVERIFY2(firstOutput.contains(QStringLiteral("demo: log in as")), qPrintable(firstOutput));
    for (qint64 pid : pids)
        QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
    QCOMPARE(QProcess::execute(QStringLiteral("flock"), {"-n", runBuild + QStringLiteral("/run.lock"), "true"}), 0);
}

// scripts/run with arguments: the client alone, with a profile of its own in the build tree
// (the user's data folder gets nothing) and its output in a file; the terminal shows where.
void TestDemoScript::clientAloneKeepsToItsOwnProfile()
{
    const QString own = build + QStringLiteral("/client");
    QVERIFY(QDir(own).removeRecursively());
    const QString userLogs = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Tutora/log");
    const QStringList userLogsBefore = QDir(userLogs).entryList(QDir::Files);
    // No class server answers there: the client waits at its login window.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    script = scriptProcess({"--host-socket-addr", "127.0.0.1", "--host-socket-port", port});
    QVERIFY(script->waitForStarted(10000));
    QVERIFY2(!findWindow(QStringLiteral("用户登录")).isEmpty(), "no login window");

    const QString ownData = own + QStringLiteral("/profile/Tutora");
    QTRY_VERIFY_WITH_TIMEOUT(TestEnv::readLogs(ownData).contains(QStringLiteral("CommandLineManager::initial")), 20000);
    QCOMPARE(QDir(userLogs).entryList(QDir::Files), userLogsBefore);
    QFile output(own + QStringLiteral("/client.log"));
    QVERIFY(output.open(QIODevice::ReadOnly));
    QVERIFY(output.readAll().contains("CommandLineManager::initial"));

    // The client told to end (by its process id, the script's child) ends the script with it.
    const QString client = run("pgrep", {"-P", QString::number(script->processId())}).trimmed();
    QVERIFY2(!client.isEmpty() && !client.contains(QLatin1Char('\n')), qPrintable(client));
    QVERIFY(run("kill", {"-TERM", client}).isEmpty());
    QVERIFY(script->waitForFinished(30000));
    const QString terminal = QString::fromUtf8(script->readAll());
    QCOMPARE(script->exitCode(), 0);
    QCOMPARE(terminal, QStringLiteral("client: data in %1, its output in %2/client.log\n").arg(ownData, own));
}

// The demo's client refused because another client of the user runs already (not a demo's):
// the script says so and fails, and stops what it started.
void TestDemoScript::refusedClientIsReported()
{
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/other"));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.setStandardOutputFile(QProcess::nullDevice());
    other.start(TestEnv::programPath("TUTORA_BIN"), QStringList());
    QVERIFY(other.waitForStarted(10000));
    QVERIFY2(!findWindow(QStringLiteral("用户登录")).isEmpty(), "the other client shows no login window");

    startScript();
    const QString box = findWindow(QStringLiteral("提示"));
    QVERIFY2(!box.isEmpty(), "no refusal box");
    const QList<qint64> pids = startedPids();
    QVERIFY(keys(box, {{"key", "Return"}}));
    QVERIFY(script->waitForFinished(30000));
    const QString output = QString::fromUtf8(script->readAll());
    QVERIFY2(script->exitCode() != 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("demo: the client was refused")), qPrintable(output));
    for (qint64 pid : pids)
        QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
    QCOMPARE(other.state(), QProcess::Running);
    TestEnv::stopProcess(other);
}

QTEST_GUILESS_MAIN(TestDemoScript)
#include "tst_demoscript.moc"
