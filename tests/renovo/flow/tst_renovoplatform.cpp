// The updater's platform layer with real processes: the single-instance lock, starting the
// client by absolute path, and ending the old client by name within our own user.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clientstarter.h"
#include "platform/instancelock.h"
#include "platform/processlist.h"
#include "testenv.h"

namespace {

// A name of our own: every updater run on this machine ends the first "Mentora.exe" of the
// user, and tests of other builds may be running such updaters right now.
QString oldClientName()
{
    // The process id makes the name this process's own: pid 4242 puts 4242 before ".exe".
    // endsFirstMatchOnly builds its lower-case and shortened near-misses from this same string.
    return QStringLiteral("Mentora%1.exe").arg(::getpid());
}

// A pid whose /proc exe link cannot be read also counts as not alive, and that includes one that
// no longer exists. Polling this never reaps the process.
bool alive(qint64 pid)
{
    // A zombie has no executable left: it is gone for our purposes.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return !exe.isEmpty();
}

// Returns the non-empty lines of standin.log in the folder. A file not yet written gives an empty
// list, so callers polling the count keep waiting.
QStringList standinLines(const QString &folder)
{
    QFile file(folder + QStringLiteral("/standin.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestRenovoPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneInstanceAtATime();
    void startsByAbsolutePathWithoutOurDescriptors();
    void endsFirstMatchOnly();
    void leavesOtherUsersAlone();

private:
    QString copyStandin(const QString &folder, const QString &name);
};

void TestRenovoPlatform::initTestCase()
{
    TestEnv::freshHome();
    QVERIFY(QFile::exists(QStringLiteral(STANDIN_BIN)));
}

QString TestRenovoPlatform::copyStandin(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(STANDIN_BIN), path))
        return QString();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
}

void TestRenovoPlatform::oneInstanceAtATime()
{
    // Two objects with the same name in one process must exclude each other too.
    ZQ::InstanceLock first("Renova");
    ZQ::InstanceLock second("Renova");
    QVERIFY(QString::fromStdString(first.path())
                .startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/"));
    QCOMPARE(first.acquire(), ZQ::InstanceLock::Acquired);
    QCOMPARE(second.acquire(), ZQ::InstanceLock::HeldElsewhere);

    // Another process sees it taken as well.
    QProcess flock;
    // flock -n exits non-zero at once when the file is already locked, so that exit shows the lock
    // is seen from outside this process.
    flock.start(QStringLiteral("flock"),
                QStringList{QStringLiteral("-n"), QString::fromStdString(first.path()),
                            QStringLiteral("true")});
    QVERIFY(flock.waitForFinished(5000));
    QVERIFY(flock.exitCode() != 0);

    first.release();
    QCOMPARE(second.acquire(), ZQ::InstanceLock::Acquired);
    second.release();

    // A lock file that is a link is not followed.
    ZQ::InstanceLock linked("Linked");
    // Anything left at the path is removed so the link can be made. A lock path that is a symlink
    // must give Unavailable.
    QFile::remove(QString::fromStdString(linked.path()));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), QString::fromStdString(linked.path())));
    QCOMPARE(linked.acquire(), ZQ::InstanceLock::Unavailable);
}

void TestRenovoPlatform::startsByAbsolutePathWithoutOurDescriptors()
{
    QTemporaryDir dir;
    const QString client = copyStandin(dir.path(), QStringLiteral("Tutora.exe"));
    QVERIFY(!client.isEmpty());
    const QString oldCwd = QDir::currentPath();
    // With the folder as current directory, a bare name would be found here if relative names were
    // resolved. startProgram must refuse it, and must also refuse an absolute path to no file.
    QVERIFY(QDir::setCurrent(dir.path()));

    ZQ::InstanceLock lock("Renova");
    QCOMPARE(lock.acquire(), ZQ::InstanceLock::Acquired);
    QVERIFY(!ZQ::startProgram("Tutora.exe"));
    QVERIFY(!ZQ::startProgram((dir.path() + "/missing.exe").toStdString()));
    QVERIFY(ZQ::startProgram(client.toStdString()));
    QTRY_COMPARE(standinLines(dir.path()).size(), 1);
    const QString line = standinLines(dir.path()).first();
    QVERIFY2(line.startsWith(QStringLiteral("started Tutora.exe ")), qPrintable(line));
    // Neither the lock file nor anything else of ours reaches the client.
    QVERIFY2(line.endsWith(QStringLiteral(" fds=0 lock=0")), qPrintable(line));
    QDir::setCurrent(oldCwd);
}

void TestRenovoPlatform::endsFirstMatchOnly()
{
    QTemporaryDir dir;
    const QString old = copyStandin(dir.path(), oldClientName());
    QProcess first, second;
    first.setWorkingDirectory(dir.path());
    second.setWorkingDirectory(dir.path());
    first.start(old, QStringList());
    QVERIFY(first.waitForStarted());
    second.start(old, QStringList());
    QVERIFY(second.waitForStarted());
    QTRY_COMPARE(standinLines(dir.path()).size(), 2);
    // The first match is expected to be the lower pid, whichever copy started first.
    const qint64 low = std::min(first.processId(), second.processId());
    const qint64 high = std::max(first.processId(), second.processId());

    const std::string name = oldClientName().toStdString();
    // Near-misses end nothing: the lower-case name, and the name with its last four characters
    // (".exe") cut off.
    QVERIFY(!ZQ::killProcessByName(oldClientName().toLower().toStdString()));
    QVERIFY(!ZQ::killProcessByName(name.substr(0, name.size() - 4)));
    QVERIFY(ZQ::killProcessByName(name));
    QTRY_VERIFY(!alive(low));
    QVERIFY(alive(high));
    // Each call ends one process: this one ends the higher pid, and the next call finds no match.
    QVERIFY(ZQ::killProcessByName(name));
    QTRY_VERIFY(!alive(high));
    QVERIFY(!ZQ::killProcessByName(name));
    QTRY_COMPARE(first.state(), QProcess::NotRunning);
    QTRY_COMPARE(second.state(), QProcess::NotRunning);
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
}

void TestRenovoPlatform::leavesOtherUsersAlone()
{
    if (::geteuid() != 0)
        QSKIP("starting a process as another user needs root");
    // A folder every user may enter, since the other user must run the program from it.
    const QString folder = QStringLiteral("/tmp/renovo-other-user-%1").arg(::getpid());
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString old = copyStandin(folder, oldClientName());
    QVERIFY(!old.isEmpty());

    const QByteArray program = QFile::encodeName(old);
    const QByteArray name = oldClientName().toLocal8Bit();
    // The child takes group and user 65534, group first, since after setuid it could no longer
    // change its group. It then runs the copy with the bare name as argv[0]. Exit codes 3 and 4
    // tell a failed switch from a failed exec.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir("/") != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::execl(program.constData(), name.constData(), static_cast<char *>(nullptr));
        ::_exit(4);
    }
    QVERIFY(child > 0);
    // Right after fork the child's exe link still names this test binary, so this waits for the
    // exec.
    QTRY_VERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child))
                    .endsWith(QLatin1Char('/') + oldClientName()));
    QTest::qWait(50);
    // This process has the exact name but belongs to another user, so nothing may be ended and the
    // call returns false.
    QVERIFY(!ZQ::killProcessByName(oldClientName().toStdString()));
    QVERIFY(alive(child));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QDir(folder).removeRecursively();
}

QTEST_GUILESS_MAIN(TestRenovoPlatform)
#include "tst_renovoplatform.moc"
