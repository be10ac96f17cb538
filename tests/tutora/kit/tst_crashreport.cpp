/*
 * Runs the crash helper as a separate process against an in-process HTTP peer, then inspects the
 * report folders it leaves in the crashreport subfolder of its working folder. Before each test,
 * init makes a work folder under the path TestEnv::freshHome returns and replaces the peer.
 * runHelper starts the helper with the peer's loopback address and port appended, waits for it,
 * and returns its exit state and merged output. A first run crashes and writes a report. A later
 * run in "idle" mode uploads pending reports and prints the counts, which the tests compare with
 * what the peer received and what stays on disk.
 */
#include "httppeer.h"
#include "platform/crashreportuploader.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Every reply setting and request lookup on the peer uses this path. The upload tests expect
// exactly one request here, so it must match the path the uploader posts to.
const QString kUploadPath = QStringLiteral("/crashfix/index.php/crashReport/uploadExternal");
// The helper's stall limit: far below the 30 s it waits for the uploads.
constexpr int kStallLimit = 3000;

// Turns the report's ordered name/value pairs into a lookup map. If a name appears twice, the
// later value wins, because QMap::insert replaces the earlier one.
QMap<QString, QString> fieldMap(const QList<QPair<QString, QString>> &fields)
{
    QMap<QString, QString> map;
    for (const auto &f : fields)
        map.insert(f.first, f.second);
    return map;
}

// Returns the first multipart part with this name, or null if there is none. The pointer points
// into r.parts, so it is valid only while r lives.
const HttpPeer::Part *findPart(const HttpPeer::Request &r, const QString &name)
{
    for (const HttpPeer::Part &p : r.parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

} // namespace

class TstCrashReport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void crashLeavesReport_data();
    void crashLeavesReport();
    void nextStartUploadsAndRemoves();
    void serverErrorKeepsReportForNextStart_data();
    void serverErrorKeepsReportForNextStart();
    void incompleteReportIsNotSent();

private:
    // If the helper fails to start within 10 s, the defaults of -1 and NormalExit are kept. Any
    // check expecting CrashExit then fails.
    struct Run
    {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::NormalExit;
        QByteArray output;
    };
    Run runHelper(const QStringList &args);
    // The helper's working folder. Reports are looked up in its crashreport subfolder, and logged
    // file paths must start with its log subfolder.
    QString work;
    // A non-owning alias of the object held by peerHolder.
    HttpPeer *peer = nullptr;
    QScopedPointer<HttpPeer> peerHolder;
};

void TstCrashReport::init()
{
    work = TestEnv::freshHome() + QStringLiteral("/work");
    QDir().mkpath(work);
    // Resetting deletes the previous test's peer, so replies and recorded requests never carry
    // over from one test to the next.
    peerHolder.reset(new HttpPeer);
    peer = peerHolder.data();
}

TstCrashReport::Run TstCrashReport::runHelper(const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(work);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The address and port go after the test's own arguments, so the mode stays the helper's first
    // argument.
    process.start(QStringLiteral(CRASH_HELPER),
                  args + QStringList{QStringLiteral("-host-crash-addr"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("-host-crash-port"),
                                     QString::number(peer->port())});
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    // The peer runs on its own thread, so blocking here is fine.
    process.waitForFinished(60000);
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    // Read only after the helper has finished. Because the channels are merged, this holds both
    // stdout and stderr.
    run.output = process.readAll();
    return run;
}

// Each row gives the helper mode, whether login values are set, the report kind, and the thread
// name expected in brackets in the log line.
void TstCrashReport::crashLeavesReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("thread");
    QTest::newRow("null write, logged in") << "crash" << true << "SIGSEGV" << "Main Thread";
    QTest::newRow("null write in a worker") << "crash-thread" << true << "SIGSEGV" << "Push Video";
    QTest::newRow("stack overflow") << "crash-overflow" << true << "SIGSEGV" << "Main Thread";
    QTest::newRow("abort before login") << "crash-abort" << false << "SIGABRT" << "Main Thread";
}

void TstCrashReport::crashLeavesReport()
{
    QFETCH(QString, mode);
    QFETCH(bool, user);
    QFETCH(QString, kind);
    QFETCH(QString, thread);
    QStringList args{mode};
    if (user)
        args << QStringLiteral("user");
    const Run run = runHelper(args);
    QCOMPARE(run.status, QProcess::CrashExit); // it dies of the signal, not of an exit call

    // Exactly one report is expected, because the work folder is new for each test and the helper
    // crashes once.
    const QStringList reports = CrashReportUploader::pendingReports(work + "/crashreport");
    QCOMPARE(reports.size(), 1);
    const QMap<QString, QString> report = fieldMap(CrashReportUploader::readReport(reports.first()));
    QCOMPARE(report.value("kind"), kind);
    QCOMPARE(report.value("appName"), QStringLiteral("Tutora"));
    QCOMPARE(report.value("appVersion"), QStringLiteral("2.1.0"));
    QCOMPARE(report.value("fileDescription"), QStringLiteral("日志文件"));
    const QString logPath = report.value("file");
    // The helper sets a relative ./log path, but the report must hold it resolved against the
    // working folder.
    QVERIFY2(logPath.startsWith(work + "/log/log_"), qPrintable(logPath));
    QVERIFY(QFileInfo(logPath).isAbsolute());

    const QStringList properties{"property.userId", "property.userName", "property.classId",
                                 "property.className"};
    for (const QString &p : properties)
        QVERIFY2(report.contains(p), qPrintable(p)); // present even when empty
    if (user) {
        QCOMPARE(report.value("property.userId"), QStringLiteral("u1001"));
        QCOMPARE(report.value("property.userName"), QStringLiteral("张老师 \\ 😀\n二"));
        QCOMPARE(report.value("property.classId"), QStringLiteral("C-77"));
        QCOMPARE(report.value("property.className"), QStringLiteral("三年级 二班 数学"));
        // All rows with "user" crash with a segmentation fault, so signal 11 is checked only
        // there. An overflow faults at a stack address rather than at 0x0, so the address check
        // skips it.
        QCOMPARE(report.value("signal"), QStringLiteral("11"));
        if (mode != QLatin1String("crash-overflow"))
            QCOMPARE(report.value("address"), QStringLiteral("0x0"));
    } else {
        for (const QString &p : properties)
            QVERIFY(report.value(p).isEmpty());
    }

    QFile backtrace(reports.first() + "/backtrace.txt");
    QVERIFY(backtrace.open(QIODevice::ReadOnly));
    QVERIFY(backtrace.readAll().count('\n') >= 3);

    // The crash line in the log, in the log's own line format, from the crashing thread.
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("helper started in mode"));
    // Matches the timestamp with milliseconds, the bracketed thread name, the level, and a CRLF
    // line ending. The thread name is escaped so any regex characters in it match literally.
    const QRegularExpression line(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} \\[%1\\] CRITICAL: - "
                       "int CrashCallback exeType: %2\r\n")
            .arg(QRegularExpression::escape(thread), kind));
    // On failure, the last 400 characters of the log are shown.
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text.right(400)));
}

void TstCrashReport::nextStartUploadsAndRemoves()
{
    peer->setReply(kUploadPath, HttpPeer::Reply::text("ok"));
    QCOMPARE(runHelper({"crash", "user"}).status, QProcess::CrashExit);
    const QStringList reports = CrashReportUploader::pendingReports(work + "/crashreport");
    QCOMPARE(reports.size(), 1);
    // The log is read before the upload run, so its bytes can be compared with the uploaded file
    // part.
    const QString logPath = fieldMap(CrashReportUploader::readReport(reports.first())).value("file");
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logContent = log.readAll();
    QVERIFY(!logContent.isEmpty());

    const Run next = runHelper({"idle"});
    QCOMPARE(next.status, QProcess::NormalExit);
    QVERIFY2(next.output.contains("uploaded 1 kept 0"), next.output.right(600).constData());
    // After a successful upload, the report folder itself is deleted, not just emptied.
    QVERIFY(!QFileInfo::exists(reports.first()));
    QVERIFY(CrashReportUploader::pendingReports(work + "/crashreport").isEmpty());

    const QList<HttpPeer::Request> requests = peer->requests(kUploadPath);
    QCOMPARE(requests.size(), 1);
    const HttpPeer::Request &r = requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));
    // A missing part yields "<missing>", so the failure shows a readable mismatch instead of
    // dereferencing null.
    auto text = [&r](const char *name) {
        const HttpPeer::Part *p = findPart(r, QString::fromLatin1(name));
        return p ? QString::fromUtf8(p->data) : QStringLiteral("<missing>");
    };
    QCOMPARE(text("userId"), QStringLiteral("u1001"));
    QCOMPARE(text("userName"), QStringLiteral("张老师 \\ 😀\n二"));
    QCOMPARE(text("classId"), QStringLiteral("C-77"));
    QCOMPARE(text("className"), QStringLiteral("三年级 二班 数学"));
    QCOMPARE(text("kind"), QStringLiteral("SIGSEGV"));
    QCOMPARE(text("appVersion"), QStringLiteral("2.1.0"));
    QCOMPARE(text("fileDescription"), QStringLiteral("日志文件"));
    const HttpPeer::Part *file = findPart(r, "file");
    QVERIFY(file);
    QCOMPARE(file->fileName, QFileInfo(logPath).fileName());
    QCOMPARE(file->data, logContent);
    const HttpPeer::Part *backtrace = findPart(r, "backtrace");
    QVERIFY(backtrace && !backtrace->data.isEmpty());
}

void TstCrashReport::serverErrorKeepsReportForNextStart_data()
{
    // Positive values are HTTP status codes, each sent with the body "busy".
    QTest::addColumn<int>("failure"); // 0: the peer drops the link; -1: it never answers
    QTest::newRow("500") << 500;
    QTest::newRow("404") << 404;
    QTest::newRow("dropped link") << 0;
    QTest::newRow("silent server") << -1;
}

void TstCrashReport::serverErrorKeepsReportForNextStart()
{
    QFETCH(int, failure);
    peer->setReply(kUploadPath, failure > 0 ? HttpPeer::Reply::text("busy", failure)
                                : failure == 0 ? HttpPeer::Reply::drop()
                                               : HttpPeer::Reply::stall());
    QCOMPARE(runHelper({"crash", "user"}).status, QProcess::CrashExit);
    const QStringList reports = CrashReportUploader::pendingReports(work + "/crashreport");
    QCOMPARE(reports.size(), 1);

    // At the stall limit a silent server gives the upload up, not before (the toolkit's coarse
    // timers may fire up to a twentieth early).
    QElapsedTimer clock;
    clock.start();
    // Lowering the stall limit to 3000 ms lets the silent-server row finish well inside the
    // helper's 30 s timeout.
    Run next = runHelper({"idle", QStringLiteral("stall-limit=%1").arg(kStallLimit)});
    QVERIFY2(next.output.contains("uploaded 0 kept 1"), next.output.right(600).constData());
    if (failure < 0)
        QVERIFY2(clock.elapsed() >= kStallLimit - kStallLimit / 20, qPrintable(QString::number(clock.elapsed())));
    // At least one request is required, which lets the uploader retry.
    QVERIFY(peer->requestCount(kUploadPath) >= 1);
    // The pending list must be identical to the one before, so a failed upload leaves the report
    // in place.
    QCOMPARE(CrashReportUploader::pendingReports(work + "/crashreport"), reports);

    // The start after that succeeds and removes it.
    peer->setReply(kUploadPath, HttpPeer::Reply::text("ok"));
    next = runHelper({"idle"});
    QVERIFY2(next.output.contains("uploaded 1 kept 0"), next.output.right(600).constData());
    QVERIFY(CrashReportUploader::pendingReports(work + "/crashreport").isEmpty());
}

void TstCrashReport::incompleteReportIsNotSent()
{
    // A handler that died while writing leaves no report.txt: nothing to send, nothing removed.
    const QString partial = work + "/crashreport/crash_20260101_000000_1";
    QDir().mkpath(partial);
    QFile part(partial + "/report.txt.part");
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write("kind=SIGSEGV\n");
    part.close();
    peer->setReply(kUploadPath, HttpPeer::Reply::text("ok"));
    const Run next = runHelper({"idle"});
    QVERIFY2(next.output.contains("uploaded 0 kept 0"), next.output.right(600).constData());
    QCOMPARE(peer->requestCount(kUploadPath), 0);
    // The partial folder is left in place, and the idle run counts it neither as uploaded nor as
    // kept.
    QVERIFY(QFileInfo::exists(partial));
}

QTEST_MAIN(TstCrashReport)
#include "tst_crashreport.moc"
