/*
 * Tests LogFileManager. While it is alive it installs a message handler that appends formatted
 * lines to g_logFilePath, and g_logFile is null once it is gone. Each slot runs in a fresh
 * temporary folder made the working directory, so the relative log path lands there. readLines
 * reads the file back split on CR LF. kLine is the shape every line must have: timestamp, thread
 * name in brackets, level, dash, then function and message. The thread tests check that lines stay
 * whole when several threads log, when the manager is torn down mid-log, or when exit ends a
 * process.
 */
#include "logfilemanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Supplies functions whose signatures the formatter must cut down: a plain parameter list, one
// with a function-pointer parameter, and one that logs through LOG_ENTRY.
struct A
{
    void b(int, char **) { qDebug() << "inside b"; }
    void nested(int (*)(int), const QString &) { qInfo() << "nested"; }
    void entry(int value) { LOG_ENTRY(Debug) << "value:" << value; }
};

// Group 1 is the timestamp with milliseconds after a colon, 2 the thread name (which may be
// empty), 3 the level with its colon, and 4 the function text and message.
const QRegularExpression kLine(QStringLiteral(
    R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}) \[([^\]]*)\] (\S+) - (.*)$)"));

} // namespace

class TestLogFileManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formatLine_data();
    void formatLine();
    void writesFileLines();
    void linesFromThreads();
    void teardownWhileAnotherThreadLogs();
    void exitWhileThreadsLog();
    void openFailure();

private:
    QStringList readLines() const;
    std::unique_ptr<QTemporaryDir> tmp;
    QString savedCwd;
    QtMessageHandler testHandler = nullptr;
};

void TestLogFileManager::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp->path()));
    // The log object puts Qt's default handler back; the test framework's own is restored after.
    testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);
    // Every slot logs to this one relative path, which readLines opens under the temporary folder.
    g_logFilePath = QStringLiteral("./log/log_2026_01_02_03_04_05.txt");
    // The thread name in each line comes from the current thread's object name, so the expected
    // lines say Main Thread.
    QThread::currentThread()->setObjectName(QStringLiteral("Main Thread"));
}

void TestLogFileManager::cleanup()
{
    qInstallMessageHandler(testHandler);
    // The working directory is restored before the temporary folder is deleted, so the process
    // never sits in a removed directory.
    QDir::setCurrent(savedCwd);
    tmp.reset();
}

QStringList TestLogFileManager::readLines() const
{
    QFile file(tmp->path() + "/log/log_2026_01_02_03_04_05.txt");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // Every line ends in CR LF.
    if (!text.endsWith("\r\n"))
        return {QStringLiteral("<no CRLF at end>")};
    QStringList lines = text.split("\r\n");
    // Splitting on the final CR LF leaves an empty last element; dropping it makes the count equal
    // the number of lines.
    lines.removeLast();
    return lines;
}

void TestLogFileManager::formatLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("functionText");

    QTest::newRow("debug") << int(QtDebugMsg) << "void A::b(int, char**)" << "DEBUG:"
                           << "void A::b";
    QTest::newRow("info") << int(QtInfoMsg) << "int f()" << "INFO:" << "int f";
    QTest::newRow("warning") << int(QtWarningMsg) << "X::X(QObject*)" << "WARNING:" << "X::X";
    QTest::newRow("critical") << int(QtCriticalMsg) << "void g()" << "CRITICAL:" << "void g";
    QTest::newRow("fatal") << int(QtFatalMsg) << "void h()" << "FATAL:" << "void h";
    // From the first "(" to the last ")" goes, parameters holding parentheses included.
    QTest::newRow("nested parentheses")
        << int(QtDebugMsg) << "void A::nested(int (*)(int), const QString&)" << "DEBUG:"
        << "void A::nested";
    QTest::newRow("no function") << int(QtDebugMsg) << "" << "DEBUG:" << "";
}

void TestLogFileManager::formatLine()
{
    QFETCH(int, type);
    QFETCH(QString, function);
    QFETCH(QString, level);
    QFETCH(QString, functionText);

    const QByteArray fn = function.toUtf8();
    // An empty function name is passed as nullptr, the case with no function information.
    const QMessageLogContext context("file.cpp", 12, function.isEmpty() ? nullptr : fn.constData(),
                                     "default");
    const QString line = LogFileManager::formatLine(QtMsgType(type), context, "message text");
    const QRegularExpressionMatch m = kLine.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    QCOMPARE(m.captured(2), QStringLiteral("Main Thread"));
    QCOMPARE(m.captured(3), level);
    // The parameter list is cut off, so "void A::b(int, char**)" gives "void A::b message text".
    // With no function, group 4 is " message text" with its leading space.
    QCOMPARE(m.captured(4), functionText + " message text");
}

void TestLogFileManager::writesFileLines()
{
    {
        LogFileManager log;
        QVERIFY(g_logFile);
        A a;
        a.b(1, nullptr);
        a.nested(nullptr, QString());
        a.entry(5);
        qWarning() << QStringLiteral("中文") << 3;
        qCritical("critical %d", 7);
    }
    // The handler is gone: this line is not in the file.
    qDebug() << "after uninstall";
    QVERIFY(!g_logFile);
    QVERIFY(!g_logFile);

    const QStringList lines = readLines();
    // One line per message: b, nested, entry, the warning and the critical.
    QCOMPARE(lines.size(), 5);
    // The LOG_ENTRY line carries the full signature inside its message as well as the cut name in
    // front of it.
    const QStringList expected = {
        "[Main Thread] DEBUG: - void {anonymous}::A::b inside b",
        "[Main Thread] INFO: - void {anonymous}::A::nested nested",
        "[Main Thread] DEBUG: - void {anonymous}::A::entry void {anonymous}::A::entry(int) value: 5",
        "[Main Thread] WARNING: - void TestLogFileManager::writesFileLines \"中文\" 3",
        "[Main Thread] CRITICAL: - void TestLogFileManager::writesFileLines critical 7",
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = kLine.match(lines.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
        // mid(24) skips the 23-character timestamp (10 for the date, 1 space, 12 for hh:mm:ss:zzz)
        // and the space after it.
        QCOMPARE(lines.at(i).mid(24), expected.at(i));
    }

    // A second start within the same second appends to the same file.
    {
        LogFileManager log;
        qDebug() << "second start";
    }
    // The five earlier lines plus the one from the second start.
    QCOMPARE(readLines().size(), 6);
}

void TestLogFileManager::linesFromThreads()
{
    {
        LogFileManager log;
        // 300 messages per thread, 600 in all. Each ends in 50 filler characters, so a torn or
        // interleaved write breaks the suffix check below.
        constexpr int perThread = 300;
        QThread *named = QThread::create([] {
            for (int i = 0; i < perThread; ++i)
                qDebug().noquote() << "named" << i << QString(50, QLatin1Char('n'));
        });
        named->setObjectName(QStringLiteral("Socket Client"));
        // This thread gets no object name, so its bracket is empty (checked further down).
        QThread *unnamed = QThread::create([] {
            for (int i = 0; i < perThread; ++i)
                qDebug().noquote() << "unnamed" << i << QString(50, QLatin1Char('u'));
        });
        named->start();
        unnamed->start();
        QVERIFY(named->wait(10000));
        QVERIFY(unnamed->wait(10000));
        // Both threads have finished and are deleted before the log goes out of scope, so every
        // message reaches the file.
        delete named;
        delete unnamed;
    }
    const QStringList lines = readLines();
    QCOMPARE(lines.size(), 600);
    int namedCount = 0;
    int unnamedCount = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = kLine.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // Whole lines only: each carries exactly one message.
        if (m.captured(2) == QLatin1String("Socket Client")) {
            QVERIFY2(line.endsWith(QString(50, QLatin1Char('n'))), qPrintable(line));
            ++namedCount;
        } else {
            QCOMPARE(m.captured(2), QString());
            QVERIFY2(line.endsWith(QString(50, QLatin1Char('u'))), qPrintable(line));
            ++unnamedCount;
        }
    }
    QCOMPARE(namedCount, 300);
    QCOMPARE(unnamedCount, 300);
}

void TestLogFileManager::openFailure()
{
    // The log folder is taken by a file: the warning goes to Qt's default output, no file.
    QFile blocker("log");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The expected warning quotes the path exactly as set in init.
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: globalLogFile open fail! dir: "
                         "\"./log/log_2026_01_02_03_04_05.txt\"");
    LogFileManager log;
    QVERIFY(!g_logFile);
    QVERIFY(!g_logFile);
}


// The socket thread logs as its link closes at shutdown: the log going away at that moment
// must neither crash nor leave a torn line.
void TestLogFileManager::teardownWhileAnotherThreadLogs()
{
    // Thirty rounds vary where the teardown lands among the logger's writes.
    for (int round = 0; round < 30; ++round) {
        auto log = std::make_unique<LogFileManager>();
        std::atomic<int> written{0};
        std::atomic<bool> stop{false};
        QThread *logger = QThread::create([&] {
            while (!stop.load()) {
                // A message is sent only while g_logFile is set. The manager can still go away
                // between this check and the write, which is the case under test.
                if (g_logFile)
                    qDebug().noquote() << "closing" << QString(80, QLatin1Char('c'));
                ++written;
            }
        });
        logger->start();
        // Waits for 20 passes while the log exists. Every pass before the reset logs a line, so
        // each round writes at least 20.
        while (written.load() < 20)
            QThread::yieldCurrentThread();
        // The log is destroyed while the logger keeps writing; stop is set only afterwards.
        log.reset();
        stop = true;
        QVERIFY(logger->wait(10000));
        delete logger;
    }
    const QStringList lines = readLines();
    // Twenty lines per round at least, so 300 over 30 rounds is a lower bound with room to spare.
    QVERIFY(lines.size() >= 30 * 10);
    for (const QString &line : lines)
        QVERIFY2(kLine.match(line).hasMatch() && line.endsWith(QString(80, QLatin1Char('c'))), qPrintable(line));
}

// A process ended by exit() (the X11 layer's end when its display is lost) runs its exit handlers
// while other threads still log: the handler must use nothing they destroy. Each run ends with
// the code given and leaves only whole lines: the lines of the threads it kills mid-write too.
void TestLogFileManager::exitWhileThreadsLog()
{
    const QString path = tmp->path() + QStringLiteral("/log/exit.txt");
    int lines = 0;
    for (int run = 0; run < 20; ++run) {
        // Removed before each run so the file holds that run's lines only.
        QFile::remove(path);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // The probe gets the log path and 3, the exit code it must end with.
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/logexit_probe"), {path, QStringLiteral("3")});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 3);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList written = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        // Each run must leave more than 400 lines. Each line ends in 12000 'x' characters or in
        // the closing message, so a line cut short by exit would fail.
        QVERIFY(written.size() > 400);
        // A file ending in CR LF splits into a last empty element. Anything else there is a torn
        // last line.
        QCOMPARE(written.last(), QString());
        for (int i = 0; i < written.size() - 1; ++i) {
            QVERIFY2(kLine.match(written.at(i)).hasMatch(), qPrintable(written.at(i)));
            QVERIFY2(written.at(i).endsWith(QString(12000, QLatin1Char('x'))) || written.at(i).endsWith(QStringLiteral("the process ends by exit")),
                     qPrintable(written.at(i)));
        }
        lines += written.size() - 1;
    }
    qInfo() << lines << "lines in 20 runs";
}

QTEST_GUILESS_MAIN(TestLogFileManager)
#include "tst_logfilemanager.moc"
