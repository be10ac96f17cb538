// The real Tutora binary under Xvfb with a private HOME: its working folder, its log, the
// clock check against a loopback SNTP responder, the version and help options (with a display
// and without one) and the second start.
#include "sntpresponder.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

const QRegularExpression kLogName(QStringLiteral(R"(^log_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\.txt$)"));
const QRegularExpression kLogLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} \[[^\]]*\] (DEBUG|INFO|WARNING|CRITICAL|FATAL|UNKNOWN): - \S.*$)"));

// start()'s platform for a start with no display at all: none named, and no toolkit platform.
const QString kNoDisplay = QStringLiteral("no display");

QString closedPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return QStringLiteral("127.0.0.1:%1").arg(probe.localPort());
}

// Runs xdotool; the output's first line, empty on failure or after timeoutMs.
QString xdotool(const QStringList &args, int timeoutMs = 15000)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    if (p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString findWindow(const QString &title)
{
    return xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
}

bool pressReturn(const QString &window)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {"windowfocus", "--sync", window, "key", "Return"});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

} // namespace

class TestTutoraBinary : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsInItsDataFolderAndLogs();
    void printingOptions_data();
    void printingOptions();
    void secondStartIsRefused();
    void crashedInstanceDoesNotBlock();
    void clockSkew_data();
    void clockSkew();
    void noTimeServerAnswers();

private:
    QProcess *start(const QString &timeServers, const QStringList &args = {},
                    const QString &platform = QString());
    QString dataFolder() const { return home + "/.local/share/Tutora"; }
    QStringList logFiles() const;
    // Starts a fresh client and returns the milliseconds until its command-line step logged,
    // or -1.
    qint64 startUpMs(const QString &timeServers);
    // Waits until a log file holds a line of main's command-line step.
    bool waitForStartedLog(int timeoutMs = 20000) const;
    QString allLogs() const;

    QString home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

void TestTutoraBinary::init()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    home = TestEnv::freshHome();
}

void TestTutoraBinary::cleanup()
{
    for (auto &p : processes)
        TestEnv::stopProcess(*p);
    processes.clear();
}

QProcess *TestTutoraBinary::start(const QString &timeServers, const QStringList &args,
                                  const QString &platform)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (platform == kNoDisplay) {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
    } else if (!platform.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", platform);
    }
    env.insert("HOME", home);
    env.insert("TUTORA_TIME_SERVERS", timeServers);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(home);
    process->start(TestEnv::programPath("TUTORA_BIN"), args);
    process->waitForStarted(10000);
    processes.push_back(std::move(process));
    return processes.back().get();
}

QStringList TestTutoraBinary::logFiles() const
{
    return QDir(dataFolder() + "/log").entryList(QDir::Files, QDir::Name);
}

QString TestTutoraBinary::allLogs() const
{
    QString text;
    for (const QString &name : logFiles()) {
        QFile f(dataFolder() + "/log/" + name);
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

bool TestTutoraBinary::waitForStartedLog(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (allLogs().contains("CommandLineManager::initial"))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestTutoraBinary::startsInItsDataFolderAndLogs()
{
    SntpResponder responder;
    QVERIFY(responder.start());
    QProcess *tutora = start(responder.address(), {}, "offscreen");
    QVERIFY(waitForStartedLog());
    QCOMPARE(responder.requestCount(), 1);

    const QStringList files = logFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(kLogName.match(files.first()).hasMatch(), qPrintable(files.first()));
    const QString text = allLogs();
    QVERIFY(text.endsWith("\r\n"));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    for (const QString &line : lines)
        QVERIFY2(kLogLine.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(text.contains("[Main Thread] INFO: - static void CommandLineManager::initial "),
             qPrintable(text));
    // The data folder is the working folder: nothing was written where the client started.
    QVERIFY(!QDir(home + "/log").exists());
    QVERIFY(!text.contains("时间超出"));

    // Running in its event loop until told to end.
    QTest::qWait(300);
    QCOMPARE(tutora->state(), QProcess::Running);
}

void TestTutoraBinary::printingOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("has");
    QTest::newRow("version") << "--version" << true << "Tutora 2.1.0" << "";
    QTest::newRow("help") << "--help" << true << "Usage: " << "--host-socket-addr <host>";
    QTest::newRow("version without a display") << "--version" << false << "Tutora 2.1.0" << "";
    QTest::newRow("help without a display") << "--help" << false << "Usage: " << "--host-socket-addr <host>";
    QTest::newRow("-v without a display") << "-v" << false << "Tutora 2.1.0" << "";
    QTest::newRow("-help without a display") << "-help" << false << "Usage: " << "--disable-auto-record";
}

void TestTutoraBinary::printingOptions()
{
    QFETCH(QString, option);
    QFETCH(bool, display);
    QFETCH(QString, firstLine);
    QFETCH(QString, has);
    QProcess *tutora = start(QString(), {option}, display ? QString() : kNoDisplay);
    QVERIFY(tutora->waitForFinished(20000));
    const QString out = QString::fromUtf8(tutora->readAllStandardOutput());
    const QString errors = QString::fromUtf8(tutora->readAllStandardError());
    QCOMPARE(tutora->exitStatus(), QProcess::NormalExit);
    QVERIFY2(tutora->exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(tutora->exitCode()).arg(errors)));
    // The text asked for alone: no log line before it (the log echoes to the same output).
    QVERIFY2(out.startsWith(firstLine), qPrintable(out));
    QVERIFY2(out.contains(has), qPrintable(out));
    for (const QString &line : out.split(QLatin1Char('\n')))
        QVERIFY2(!kLogLine.match(line).hasMatch(), qPrintable(line));
    // Nor on the error output, where lines go before the log file takes them.
    QVERIFY2(errors.trimmed().isEmpty(), qPrintable(errors));
    // Nothing of the start was made for the text: no data folder, so no log file in it.
    QVERIFY2(!QFileInfo::exists(dataFolder()), qPrintable(logFiles().join(QLatin1Char(' '))));

    // The same text as the GUI application's own parse gives: a toolkit option before it leaves
    // the option to the command-line step of the start.
    QProcess *parsedInTheStart = start(QString(), {"-platform", "offscreen", option});
    QVERIFY(parsedInTheStart->waitForFinished(20000));
    QCOMPARE(parsedInTheStart->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(parsedInTheStart->readAllStandardOutput()), out);
    QVERIFY(QFileInfo::exists(dataFolder()));

    // It ends before the single-instance step: a normal start afterwards is not refused.
    start(QString());
    QVERIFY(waitForStartedLog());
    QVERIFY(!allLogs().contains("another instance is running"));
}

void TestTutoraBinary::secondStartIsRefused()
{
    QProcess *first = start(QString());
    QVERIFY(waitForStartedLog());
    QProcess *second = start(QString());
    const QString box = findWindow("提示");
    QVERIFY2(!box.isEmpty(), "no refusal box");
    QVERIFY(pressReturn(box));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The second start logged (its log step ran before the refusal); the first runs on.
    QVERIFY(allLogs().contains("another instance is running: \"您已运行晨帆学苑教师端，不能重复运行\""));
    QCOMPARE(first->state(), QProcess::Running);
}

void TestTutoraBinary::crashedInstanceDoesNotBlock()
{
    QProcess *first = start(QString());
    QVERIFY(waitForStartedLog());
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    QFile::remove(dataFolder() + "/log/" + logFiles().first());

    QProcess *next = start(QString());
    QVERIFY(waitForStartedLog());
    QTest::qWait(500);
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(!allLogs().contains("another instance is running"));
}

void TestTutoraBinary::clockSkew_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<bool>("warns");
    // Network time carries whole seconds; these offsets keep the 1800 s boundary clear of the
    // time between the reply and the comparison.
    QTest::newRow("1801 s ahead") << qint64(1801999) << true;
    QTest::newRow("1800 s ahead") << qint64(1800000) << false;
    QTest::newRow("1801 s behind") << qint64(-1801000) << true;
}

void TestTutoraBinary::clockSkew()
{
    QFETCH(qint64, offsetMs);
    QFETCH(bool, warns);

    SntpResponder responder;
    QVERIFY(responder.start());
    responder.setOffsetMs(offsetMs);
    QProcess *tutora = start(responder.address());
    if (warns) {
        const QString box = findWindow("警告");
        QVERIFY2(!box.isEmpty(), "no warning box");
        // The check comes before the log: nothing is logged while the warning is up.
        QVERIFY(logFiles().isEmpty());
        QString err;
        QTRY_VERIFY((err += QString::fromUtf8(tutora->readAllStandardError())).contains("时间超出"));
        QVERIFY(pressReturn(box));
    }
    // Start-up carries on in either case, and closing the box does not end the client.
    QVERIFY(waitForStartedLog());
    QTest::qWait(500);
    QCOMPARE(tutora->state(), QProcess::Running);
    if (!warns)
        QVERIFY(!QString::fromUtf8(tutora->readAllStandardError()).contains("时间超出"));
    QCOMPARE(responder.requestCount(), 1);
}

void TestTutoraBinary::noTimeServerAnswers()
{
    // Start-up alone takes seconds on a busy machine (more under a sanitizer), so each wait is
    // judged against a start without a time server made just before.
    const qint64 plain = startUpMs(QString());
    QVERIFY(plain >= 0);

    // One server that never answers: no warning, and the start waits no longer than the
    // 3 s + 5 s bound of one server.
    SntpResponder silent;
    QVERIFY(silent.start());
    silent.setReplyKind(SntpResponder::ReplyKind::Silent);
    const qint64 elapsed = startUpMs(silent.address());
    QVERIFY(elapsed >= 0);
    QVERIFY2(elapsed >= 4500 && elapsed - plain < 8000 + 2000,
             qPrintable(QStringLiteral("%1 ms, %2 ms without a server").arg(elapsed).arg(plain)));
    QCOMPARE(silent.requestCount(), 1);
    QVERIFY(!QString::fromUtf8(processes.back()->readAllStandardError()).contains("时间超出"));

    // A closed port is given up at once: well short of the 5 s wait for an answer.
    const qint64 closed = startUpMs(closedPort());
    QVERIFY(closed >= 0);
    QVERIFY2(closed - plain < 2500,
             qPrintable(QStringLiteral("%1 ms, %2 ms without a server").arg(closed).arg(plain)));
}

qint64 TestTutoraBinary::startUpMs(const QString &timeServers)
{
    cleanup();
    home = TestEnv::freshHome();
    QElapsedTimer timer;
    timer.start();
    start(timeServers);
    return waitForStartedLog(30000) ? timer.elapsed() : -1;
}

QTEST_GUILESS_MAIN(TestTutoraBinary)
#include "tst_tutorabinary.moc"
