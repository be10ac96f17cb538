#include "platform/displayloss.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// Only Qt's own two warnings of a broken X11 connection end the client, as Qt writes them; and
// the end they start runs before exit has destroyed anything of the thread that calls it.
class TestDisplayLossMessage : public QObject
{
    Q_OBJECT

private slots:
    void isLossMessage_data();
    void isLossMessage();
    void endRunsBeforeTheThreadsObjectsGo();
};

void TestDisplayLossMessage::isLossMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("lost");
    QTest::newRow("event dispatcher") << "The X11 connection broke (error 1). Did the X11 server die?" << true;
    QTest::newRow("event dispatcher, other error") << "The X11 connection broke (error 12). Did the X11 server die?" << true;
    QTest::newRow("Xlib I/O error") << "The X11 connection broke: I/O error (code 1)" << true;
    QTest::newRow("Xlib, unknown error") << "The X11 connection broke: Unknown error (code 42)" << true;
    QTest::newRow("cut short") << "The X11 connection broke (error 1)." << false;
    QTest::newRow("inside another message") << "peer said: The X11 connection broke (error 1). Did the X11 server die?" << false;
    QTest::newRow("no code") << "The X11 connection broke: I/O error" << false;
    QTest::newRow("other warning") << "QXcbConnection: XCB error: 3 (BadWindow)" << false;
}

void TestDisplayLossMessage::isLossMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, lost);
    QCOMPARE(DisplayLoss::isLossMessage(message), lost);
}

void TestDisplayLossMessage::endRunsBeforeTheThreadsObjectsGo()
{
    // exit destroys the calling thread's thread_local objects before its exit handlers; the
    // database keeps the thread's connection in such objects.
    const QString folder = TestEnv::freshHome();
    const QString log = folder + QStringLiteral("/probe.log");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/displayloss_probe"), {folder, log});
    QVERIFY(probe.waitForFinished(30000));
    const QString output = QString::fromUtf8(probe.readAll());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == DisplayLoss::exitCode, qPrintable(output));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(file.readAll());
    QVERIFY2(lines.contains(QStringLiteral("the thread's object at the end, alive: true")), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("the upload row removed: true")), qPrintable(lines));
    QVERIFY2(lines.trimmed().endsWith(QStringLiteral("the client ended: the display was lost")), qPrintable(lines));
    // The removal reached the file.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), folder + QStringLiteral("/REderavData2"),
                                             QStringLiteral("SELECT count(*) FROM TransferFile")});
    QVERIFY(sqlite.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestDisplayLossMessage)
#include "tst_displaylossmessage.moc"
