// The guard every test runs under: a process the test leaves running fails the test, is named,
// and is killed with what it started; a test that leaves nothing keeps its own result, and a
// helper that ends shortly after the test is not held against it.
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

class TestLeftoverGuard : public QObject
{
    Q_OBJECT

private slots:
    void judgesWhatOutlivesTheTest_data();
    void judgesWhatOutlivesTheTest();
};

void TestLeftoverGuard::judgesWhatOutlivesTheTest_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("named");
    QTest::newRow("leaves nothing") << "exit 0" << 0 << false;
    QTest::newRow("fails by itself") << "exit 3" << 3 << false;
    QTest::newRow("a helper ends soon after") << "sleep 1 & exit 0" << 0 << false;
    // As a client's forked child did: detached, in a session of its own, deaf to a terminate.
    QTest::newRow("a child keeps running")
        << "setsid sh -c 'trap \"\" TERM; echo $$ >\"$PIDFILE\"; while :; do sleep 1; done' & sleep 1; exit 0" << 1
        << true;
    QTest::newRow("a failed test's child keeps running") << "sleep 300 & echo $! >\"$PIDFILE\"; exit 4" << 4 << true;
}

void TestLeftoverGuard::judgesWhatOutlivesTheTest()
{
    QFETCH(QString, test);
    QFETCH(int, exitCode);
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    QProcess guard;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PIDFILE"), pidFile);
    guard.setProcessEnvironment(env);
    guard.start(QStringLiteral(LEFTOVER_GUARD), {QStringLiteral("sh"), QStringLiteral("-c"), test});
    QVERIFY(guard.waitForFinished(60000));
    const QString errors = QString::fromUtf8(guard.readAllStandardError());
    QCOMPARE(guard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(guard.exitCode(), exitCode);
    QCOMPARE(errors.contains(QStringLiteral("outlived the test")), named);
    if (!named)
        return;
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pid = file.readAll().trimmed();
    QVERIFY2(errors.contains(QStringLiteral("process %1 outlived").arg(QString::fromLatin1(pid))), qPrintable(errors));
    // Killed by the guard, whoever reaps it: gone, or a zombie at most.
    QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid)));
    QVERIFY(!status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ"));
}

QTEST_GUILESS_MAIN(TestLeftoverGuard)
#include "tst_leftoverguard.moc"
