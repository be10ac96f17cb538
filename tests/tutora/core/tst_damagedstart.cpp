// The real Tutora with a damaged local database: offscreen it moves the file aside and starts;
// in a database folder that cannot be written (a read-only bind in a private mount namespace,
// since tests run as root) it fails to start as before and leaves every file as it was.
#include "sntpresponder.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

const QString kDb = QStringLiteral("REderavData2");

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sqlite(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestDamagedStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void damagedDatabaseIsMovedAsideAndTheClientStarts();
    void unwritableFolderStaysAStartFailure_data();
    void unwritableFolderStaysAStartFailure();
    void plainFileInPlaceOfTheDataFolderFailsTheStart();
    void signalDuringTheStartEndsPromptly_data();
    void signalDuringTheStartEndsPromptly();

private:
    QProcess *start(const QString &platform, const QStringList &wrapper = {});
    // Waits until the process output holds the text.
    bool waitForOutput(QProcess *p, const QString &text, int timeoutMs = 20000);
    QString dataFolder() const { return home + "/.local/share/Tutora"; }
    QString logText() const;
    // The start-up failure is told in a box; the user closes it with the keyboard and the client
    // ends with code 1.
    bool closeFailureBoxAndEnd(QProcess *tutora);

    QString home;
    std::vector<std::unique_ptr<QProcess>> processes;
    QHash<QProcess *, QString> output;
    // The client's time servers; its own list when empty.
    QString timeServers;
};

void TestDamagedStart::init()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    home = TestEnv::freshHome();
    QVERIFY(QDir().mkpath(dataFolder()));
}

void TestDamagedStart::cleanup()
{
    for (auto &p : processes)
        TestEnv::stopProcess(*p);
    processes.clear();
    output.clear();
    timeServers.clear();
}

QProcess *TestDamagedStart::start(const QString &platform, const QStringList &wrapper)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("HOME", home);
    if (!timeServers.isEmpty())
        env.insert("TUTORA_TIME_SERVERS", timeServers);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(home);
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcess *p = process.get();
    connect(p, &QProcess::readyRead, this, [this, p] { output[p] += QString::fromUtf8(p->readAll()); });
    const QString program = TestEnv::programPath("TUTORA_BIN");
    if (wrapper.isEmpty())
        p->start(program, QStringList());
    else
        p->start(wrapper.first(), wrapper.mid(1) << program);
    p->waitForStarted(10000);
    processes.push_back(std::move(process));
    return p;
}

bool TestDamagedStart::waitForOutput(QProcess *p, const QString &text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (output.value(p).contains(text))
            return true;
        QTest::qWait(50);
    }
    return false;
}

QString TestDamagedStart::logText() const
{
    QString text;
    const QDir dir(dataFolder() + "/log");
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        text += QString::fromUtf8(readFile(dir.filePath(name)));
    return text;
}

bool TestDamagedStart::closeFailureBoxAndEnd(QProcess *tutora)
{
    QProcess box;
    box.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^提示$", "windowfocus",
                          "--sync", "%1", "key", "Return"});
    if (!box.waitForFinished(20000))
        return false;
    if (!QTest::qWaitFor([tutora] { return tutora->state() == QProcess::NotRunning; }, 10000))
        return false;
    return tutora->exitStatus() == QProcess::NormalExit && tutora->exitCode() == 1;
}

void TestDamagedStart::damagedDatabaseIsMovedAsideAndTheClientStarts()
{
    const QByteArray damaged = TestEnv::randomBytes(20000, 11);
    QFile file(dataFolder() + "/" + kDb);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    QProcess *first = start("offscreen");
    // The set-up went through and the login window was shown.
    QVERIFY2(waitForOutput(first, "ORVAApplication::run"), qPrintable(output.value(first)));
    QVERIFY(!output.value(first).contains("initial fail"));
    QCOMPARE(first->state(), QProcess::Running);

    const QStringList copies = QDir(dataFolder()).entryList({kDb + ".damaged-*"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QVERIFY(QRegularExpression("^REderavData2\\.damaged-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d$")
                .match(copies.first()).hasMatch());
    QCOMPARE(readFile(dataFolder() + "/" + copies.first()), damaged);
    // A fresh database with the client's tables, readable by another SQLite user.
    QCOMPARE(sqlite(dataFolder() + "/" + kDb,
                    "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
             QString("TransferFile\nUserFile"));
    // The warning names both files.
    const QString log = logText();
    const QString line = log.split("\r\n").filter("moved aside").value(0);
    QVERIFY2(line.contains(" WARNING: ") && line.contains(dataFolder() + "/" + kDb + "\"")
                 && line.contains(dataFolder() + "/" + copies.first() + "\""),
             qPrintable(log));

    first->terminate();
    QVERIFY(first->waitForFinished(10000));

    // The next start finds a sound database: nothing is moved.
    QProcess *second = start("offscreen");
    QVERIFY2(waitForOutput(second, "ORVAApplication::run"), qPrintable(output.value(second)));
    QVERIFY(!output.value(second).contains("moved aside"));
    QCOMPARE(QDir(dataFolder()).entryList({kDb + ".damaged-*"}, QDir::Files), copies);
}

void TestDamagedStart::unwritableFolderStaysAStartFailure_data()
{
    QTest::addColumn<bool>("withDamagedFile");
    QTest::newRow("damaged database") << true;
    QTest::newRow("no database yet") << false;
}

void TestDamagedStart::unwritableFolderStaysAStartFailure()
{
    QFETCH(bool, withDamagedFile);
    // The log folder stays writable through a bind of its own, so the failure is still logged.
    const QString logFolder = home + "/writable-log";
    QVERIFY(QDir().mkpath(logFolder));
    QVERIFY(QDir().mkpath(dataFolder() + "/log"));
    QVERIFY(QDir().mkpath(dataFolder() + "/fileRecv"));
    const QByteArray damaged = TestEnv::randomBytes(9000, 11);
    if (withDamagedFile) {
        QFile file(dataFolder() + "/" + kDb);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const QStringList before = entries(dataFolder());

    // The folder is bound read-only onto itself in a mount namespace of the client's own.
    const QString script = QStringLiteral(
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
        "mount --bind \"$2\" \"$1/log\" && shift 2 && exec \"$@\"");
    QProcess probe;
    probe.start("unshare", {"-m", "sh", "-c", script, "sh", dataFolder(), logFolder, "true"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        QSKIP("no private mount namespace with a read-only bind here");

    QProcess *tutora = start("xcb", {"unshare", "-m", "sh", "-c", script, "sh", dataFolder(), logFolder});
    QVERIFY2(waitForOutput(tutora, "the DBManager initial fail!"), qPrintable(output.value(tutora)));
    QVERIFY(closeFailureBoxAndEnd(tutora));
    QVERIFY(!output.value(tutora).contains("moved aside"));
    QVERIFY(output.value(tutora).contains("the application initial fail!"));
    QVERIFY(QString::fromUtf8(readFile(logFolder + "/" + QDir(logFolder).entryList(QDir::Files).value(0)))
                .contains("the DBManager initial fail!"));

    // Nothing moved, made or deleted.
    QCOMPARE(entries(dataFolder()), before);
    if (withDamagedFile)
        QCOMPARE(readFile(dataFolder() + "/" + kDb), damaged);
}

void TestDamagedStart::plainFileInPlaceOfTheDataFolderFailsTheStart()
{
    // A plain file where the data folder should be: the client must not fall back to the
    // folder it was started from (the home here) for its database, log and settings.
    QVERIFY(QDir(dataFolder()).removeRecursively());
    const QByteArray content("not a folder");
    {
        QFile file(dataFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QStringList before;
    QDirIterator all(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (all.hasNext())
        before << all.next();
    before.sort();

    QProcess *tutora = start("xcb");
    QVERIFY2(waitForOutput(tutora, "the data folder cannot be made or entered!"), qPrintable(output.value(tutora)));
    QVERIFY(output.value(tutora).contains(dataFolder()));
    QVERIFY(closeFailureBoxAndEnd(tutora));

    // Nothing written anywhere under the home, the file left as it was.
    QStringList after;
    QDirIterator again(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (again.hasNext())
        after << again.next();
    after.sort();
    QCOMPARE(after, before);
    QCOMPARE(readFile(dataFolder()), content);
}

namespace {
enum StartPoint { DataFolderBox, ClockBox, TimeQuery };
}
Q_DECLARE_METATYPE(StartPoint)

void TestDamagedStart::signalDuringTheStartEndsPromptly_data()
{
    QTest::addColumn<StartPoint>("point");
    QTest::addColumn<int>("code");
    // The failed start keeps its failure's code; the others simply end.
    QTest::newRow("data folder failure box") << DataFolderBox << 1;
    QTest::newRow("clock warning box") << ClockBox << 0;
    // Three time servers that never answer hold the start for 15 s without an event loop.
    QTest::newRow("network time query") << TimeQuery << 0;
}

void TestDamagedStart::signalDuringTheStartEndsPromptly()
{
    QFETCH(StartPoint, point);
    QFETCH(int, code);
    std::vector<std::unique_ptr<SntpResponder>> responders;
    QStringList servers;
    for (int i = 0; i < (point == TimeQuery ? 3 : point == ClockBox ? 1 : 0); ++i) {
        responders.push_back(std::make_unique<SntpResponder>());
        QVERIFY(responders.back()->start());
        responders.back()->setOffsetMs(7200 * 1000);
        if (point == TimeQuery)
            responders.back()->setReplyKind(SntpResponder::ReplyKind::Silent);
        servers << responders.back()->address();
    }
    timeServers = servers.join(QLatin1Char(','));
    if (point == DataFolderBox) {
        QVERIFY(QDir(dataFolder()).removeRecursively());
        QFile file(dataFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QProcess *tutora = start("xcb");
    if (point == TimeQuery) {
        QTRY_VERIFY_WITH_TIMEOUT(responders.front()->requestCount() > 0, 20000);
    } else {
        QProcess box;
        box.start("xdotool", {"search", "--sync", "--onlyvisible", "--name",
                              point == ClockBox ? QStringLiteral("^警告$") : QStringLiteral("^提示$")});
        QVERIFY(box.waitForFinished(30000));
        QVERIFY2(box.exitCode() == 0, qPrintable(output.value(tutora)));
    }
    QCOMPARE(tutora->state(), QProcess::Running);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    tutora->terminate();
    // The process would otherwise wait for its end bound of 20 s.
    QVERIFY2(QTest::qWaitFor([tutora] { return tutora->state() == QProcess::NotRunning; }, 30000),
             qPrintable(output.value(tutora)));
    qInfo() << "ended" << sinceSignal.elapsed() << "ms after the signal";
    QVERIFY2(sinceSignal.elapsed() < 8000, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(tutora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tutora->exitCode(), code);
    if (point != TimeQuery)
        QVERIFY(output.value(tutora).contains("the client is asked to end by signal 15"));
    // The start went no further: the log (the step after the clock) was never opened.
    if (point != DataFolderBox)
        QVERIFY(!QDir(dataFolder() + "/log").exists());
}

QTEST_GUILESS_MAIN(TestDamagedStart)
#include "tst_damagedstart.moc"
