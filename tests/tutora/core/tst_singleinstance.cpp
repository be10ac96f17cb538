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
    void lockOfAGoneProcessIsTaken_data();
    void lockOfAGoneProcessIsTaken();
    void oldLockOfALiveProcessHolds();
    void programStartedByTheOwnerDoesNotKeepIt();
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

void TestSingleInstance::lockOfAGoneProcessIsTaken_data()
{
    QTest::addColumn<QByteArray>("lockText");
    QTest::addColumn<QByteArray>("removalLockText");
    QProcess gone;
    gone.start("true", QStringList());
    QVERIFY(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    QTest::newRow("its process id") << QByteArray::number(pid) + "\ntst_singleinstance\n" << QByteArray();
    // Killed after making the file and before writing it, as a crash at start-up may.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("empty, beside an empty removal lock") << QByteArray() << QByteArray("");
}

void TestSingleInstance::lockOfAGoneProcessIsTaken()
{
    QFETCH(QByteArray, lockText);
    QFETCH(QByteArray, removalLockText);
    // A client that crashed left its lock file (and, killed while clearing an older one, the
    // file that guarded the clearing): the next start takes over.
    const QString id = QStringLiteral("guard-c-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    SingleInstanceGuard probe(id);
    const auto leave = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    QVERIFY(leave(probe.lockFilePath(), lockText));
    if (!removalLockText.isNull())
        QVERIFY(leave(probe.lockFilePath() + ".rmlock", removalLockText));
    QVERIFY(!probe.isRunning());
    SingleInstanceGuard later(id);
    QVERIFY(later.isRunning());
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

void TestSingleInstance::programStartedByTheOwnerDoesNotKeepIt()
{
    // The client starts the updater and ends; the updater starts the client again.
    auto owner = std::make_unique<SingleInstanceGuard>("guard-e");
    QVERIFY(!owner->isRunning());
    QProcess child;
    child.start("sleep", {"30"});
    QVERIFY(child.waitForStarted(5000));
    owner.reset();
    SingleInstanceGuard next("guard-e");
    const bool refused = next.isRunning();
    child.kill();
    child.waitForFinished(5000);
    QVERIFY2(!refused, "the program started by the instance that ended kept the instance");
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
