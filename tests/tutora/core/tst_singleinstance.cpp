#include "platform/singleinstanceguard.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>
#include <utime.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void oneOwnerAtATime();
    void messagesReachTheOwner();
    void lockOfAGoneProcessIsTaken();
    void oldLockOfALiveProcessHolds();
};

void TestSingleInstance::oneOwnerAtATime()
{
    auto first = std::make_unique<SingleInstanceGuard>("guard-a");
    SingleInstanceGuard second("guard-a");
    SingleInstanceGuard other("guard-b");
    QVERIFY(!first->isRunning());
    QVERIFY(!first->isRunning()); // asking again keeps ownership
    QVERIFY(second.isRunning());
    QVERIFY(!other.isRunning());
    // The runtime folder of the user holds the lock.
    QVERIFY(first->lockFilePath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    first.reset();
    QVERIFY(!second.isRunning());
}

void TestSingleInstance::messagesReachTheOwner()
{
    SingleInstanceGuard owner("guard-m");
    SingleInstanceGuard later("guard-m");
    QVERIFY(!later.sendMessage("nobody", 500));
    QVERIFY(!owner.isRunning());
    QSignalSpy received(&owner, &SingleInstanceGuard::messageReceived);
    QVERIFY(later.isRunning());
    QVERIFY(later.sendMessage(QStringLiteral("第二次启动\nsecond line")));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.first().first().toString(), QStringLiteral("第二次启动 second line"));
}

void TestSingleInstance::lockOfAGoneProcessIsTaken()
{
    // A client that crashed left its lock file: the next start takes over.
    QProcess gone;
    gone.start("true", QStringList());
    QVERIFY(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    SingleInstanceGuard probe("guard-c");
    QFile lock(probe.lockFilePath());
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(QByteArray::number(pid) + "\ntst_singleinstance\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QVERIFY(!probe.isRunning());
}

void TestSingleInstance::oldLockOfALiveProcessHolds()
{
    // A long-running client keeps its lock however old the file is.
    SingleInstanceGuard owner("guard-d");
    QVERIFY(!owner.isRunning());
    const QByteArray path = QFile::encodeName(owner.lockFilePath());
    struct utimbuf old {};
    old.actime = old.modtime = time(nullptr) - 3600;
    QCOMPARE(::utime(path.constData(), &old), 0);
    SingleInstanceGuard later("guard-d");
    QVERIFY(later.isRunning());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
