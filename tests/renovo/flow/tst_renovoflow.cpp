// Whole runs of the built updater in a temporary install folder, against nginx serving the
// update folder, with a stand-in client: updates, failures that must leave the install as it
// was, a kill in the middle of the swap, a second instance, unsafe names, self-update.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include "faultyhttppeer.h"
#include "flowfixture.h"
#include "nginxrunner.h"
#include "testenv.h"

namespace {

// Returns size pseudo-random bytes fixed by index, so a test can rebuild any file's expected
// content; each index seeds the sequence differently, which gives each served file its own content
// and digest.
QByteArray content(int index, int size)
{
    // Left uninitialised because the loop below writes every byte.
    QByteArray data(size, Qt::Uninitialized);
    // Unsigned 32-bit arithmetic wraps modulo 2^32, so this multiplication and the step below
    // never overflow into undefined behaviour.
    quint32 x = 2654435761u * quint32(index + 1);
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Only the top eight bits of each state are kept, because the low bits of a linear
        // congruential sequence repeat with short periods.
        data[i] = char(x >> 24);
    }
    return data;
}

// Returns every snapshot key that ends in any of the suffixes, in the map's sorted key order; a
// key matching two suffixes is listed twice. Tests compare the result with an empty list to show
// that no working file was left behind.
QStringList withSuffix(const QMap<QString, QString> &snapshot, const QStringList &suffixes)
{
    QStringList found;
    for (const QString &key : snapshot.keys()) {
        for (const QString &suffix : suffixes) {
            if (key.endsWith(suffix))
                found << key;
        }
    }
    return found;
}

} // namespace

class TestRenovoFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void updatesChangedFiles();
    void downloadsThreeAtATime();
    void failedLengthQueryStartsNoDownload();
    void sameFileNameInTwoFolders();
    void upToDateStartsClientOnly();
    void wrongDigestChangesNothing();
    void moveFailureChangesNothing_data();
    void moveFailureChangesNothing();
    void unrestorableFileIsRestoredNextRun();
    void killedMidSwapLeavesWholeInstall_data();
    void killedMidSwapLeavesWholeInstall();
    void secondInstanceExitsAtOnce();
    void unsafeNamesChangeNothing_data();
    void unsafeNamesChangeNothing();
    void replacesItself();
    void aliasOrReservedNamesChangeNothing_data();
    void aliasOrReservedNamesChangeNothing();
    void updatesWithoutUsableDisplay_data();
    void updatesWithoutUsableDisplay();
    void unsyncedCommitIsRolledBack_data();
    void unsyncedCommitIsRolledBack();
    void selfUpdateHoldsTheLockUntilTheJournalIsGone();
    void commandLine_data();
    void commandLine();

private:
    // Five files to update in the install folder: a1, a3, a4 exist with old content, a2 and
    // new/deep/a5 are new. Also an unlisted library and a file the list does not touch.
    void prepareUpdate();
    void serve(const QString &fileName, const QByteArray &data);
    void serveList(const QByteArray &xml);
    QStringList arguments() const;
    // The built updater installed as "RenovoEtea.exe" and a newer build of it listed and
    // served (appended bytes leave it runnable and give it a new digest); returns the newer.
    QByteArray prepareSelfUpdate();
    // The content of every file of the update, "<absent>" for one not there.
    QMap<QString, QByteArray> listedState() const;

    // Serves the update folder for every test; it is started in initTestCase and stopped in
    // cleanupTestCase.
    NginxRunner m_nginx;
    // Replaced in init before every test, so no test sees another's install folder.
    std::unique_ptr<FlowFixture> m_fixture;
    QMap<QString, QByteArray> m_newFiles; // install-relative path -> new content
    QMap<QString, QByteArray> m_list;     // list name -> md5
};

// Starts from a fresh home and starts nginx once for all tests; fails at once if the updater
// binary was not built.
void TestRenovoFlow::initTestCase()
{
    TestEnv::freshHome();
    QVERIFY2(QFile::exists(FlowFixture::updaterPath()), "RENOVO_BIN not built");
    QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
}

void TestRenovoFlow::cleanupTestCase()
{
    m_nginx.stop();
}

void TestRenovoFlow::init()
{
    // A new fixture per test gives it its own install folder; the previous fixture is released
    // when the pointer is reassigned.
    m_fixture = std::make_unique<FlowFixture>();
    QVERIFY(m_fixture->isValid());
    // Emptying the served folder keeps a file served by an earlier test from being fetched by this
    // one.
    QDir files(m_nginx.wwwRoot() + QStringLiteral("/teacher/files"));
    files.removeRecursively();
    QVERIFY(files.mkpath(QStringLiteral(".")));
    // Each test's setup fills these maps again.
    m_newFiles.clear();
    m_list.clear();
}

void TestRenovoFlow::serve(const QString &fileName, const QByteArray &data)
{
    // Files are written flat into one served folder, so a listed path such as new/deep/a5.dll is
    // served under its base name only.
    QFile out(m_nginx.wwwRoot() + QStringLiteral("/teacher/files/") + fileName);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(data);
}

void TestRenovoFlow::serveList(const QByteArray &xml)
{
    serve(QStringLiteral("filelist.xml"), xml);
}

QStringList TestRenovoFlow::arguments() const
{
    // The empty path gives the server's base URL; logging is turned on so that log() has this
    // run's updatelog.txt to check.
    return {QStringLiteral("-url:") + m_nginx.httpUrl(QString()), QStringLiteral("-log:true")};
}

QByteArray TestRenovoFlow::prepareSelfUpdate()
{
    m_fixture->putProgram(FlowFixture::updaterPath(), QStringLiteral("RenovoEtea.exe"));
    QFile updater(FlowFixture::updaterPath());
    // If the built updater cannot be read, built stays empty and the served program holds only the
    // appended text.
    const QByteArray built = updater.open(QIODevice::ReadOnly) ? updater.readAll() : QByteArray();
    const QByteArray newUpdater = built + "\nnew updater build\n";
    serve("RenovoEtea.exe", newUpdater);
    // Listing the new digest makes the installed copy out of date, so the run must replace its own
    // program.
    m_list[FlowFixture::listName("RenovoEtea.exe")] = FlowFixture::md5(newUpdater);
    return newUpdater;
}

QMap<QString, QByteArray> TestRenovoFlow::listedState() const
{
    QMap<QString, QByteArray> state;
    // Walks only the paths of the update, so other files never affect a comparison. Before an
    // update, a2.dll and new/deep/a5.dll map to "<absent>"; after a full update every path maps to
    // its new content, so the result can be compared directly with m_newFiles.
    for (const QString &path : m_newFiles.keys())
        state[path] = QFile::exists(m_fixture->path(path)) ? m_fixture->read(path)
                                                            : QByteArray("<absent>");
    return state;
}

void TestRenovoFlow::prepareUpdate()
{
    const QStringList paths = {"a1.dll", "a2.dll", "a3.dll", "a4.dll", "new/deep/a5.dll"};
    const QList<int> sizes = {300000, 1, 70000, 1500000, 4096};
    for (int i = 0; i < paths.size(); ++i) {
        const QByteArray data = content(i, sizes[i]);
        m_newFiles[paths[i]] = data;
        // Sizes run from one byte to 1.5 MB. Their sum, 300000 + 1 + 70000 + 1500000 + 4096 =
        // 1874097, is the total size that updatesChangedFiles expects in the log.
        serve(QFileInfo(paths[i]).fileName(), data);
        m_list[FlowFixture::listName(paths[i])] = FlowFixture::md5(data);
    }
    // a3 and a4 get distinct modes so that updatesChangedFiles can check that a replaced file
    // keeps its bits; a1 gets the fixture's default mode.
    m_fixture->put(QStringLiteral("a1.dll"), "old a1");
    m_fixture->put(QStringLiteral("a3.dll"), "old a3", 0600);
    m_fixture->put(QStringLiteral("a4.dll"), "old a4", 0755);
    // An update must remove unlisted.dll, while notes.txt, which is not a library, must survive.
    m_fixture->put(QStringLiteral("unlisted.dll"), "not in the list");
    m_fixture->put(QStringLiteral("notes.txt"), "kept");
    // The client itself is listed with its current digest: compared, not fetched.
    m_list[FlowFixture::listName("Tutora")] =
        FlowFixture::fileMd5(m_fixture->path(QStringLiteral("Tutora")));
    // The list holds the five new files plus Tutora, and each entry maps a list name to an md5.
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("a1.dll")}));
}

void TestRenovoFlow::updatesChangedFiles()
{
    prepareUpdate();
    // An old client of our user is running: it is ended first.
    m_fixture->putProgram(QStringLiteral(STANDIN_BIN), QStringLiteral("old/Mentora.exe"));
    QProcess oldClient;
    oldClient.setWorkingDirectory(m_fixture->path(QStringLiteral("old")));
    oldClient.start(m_fixture->path(QStringLiteral("old/Mentora.exe")), QStringList());
    QVERIFY(oldClient.waitForStarted());

    // No environment is added here, so the run uses the fixture's defaults.
    const FlowFixture::Run run = m_fixture->runUpdater(arguments());
    QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());

    // Every file of the update now holds exactly the served bytes.
    for (auto it = m_newFiles.begin(); it != m_newFiles.end(); ++it)
        QCOMPARE(m_fixture->read(it.key()), it.value());
    const QMap<QString, QString> after = m_fixture->snapshot();
    // No downloaded copy, backup, partial list or journal may remain after a successful run.
    QCOMPARE(withSuffix(after, {"kvln", "delBak", "temp.xml", "swap.journal"}), QStringList());
    // Replaced files keep their permission bits; new ones get the default.
    QVERIFY(after.value("a3.dll").startsWith("600 "));
    QVERIFY(after.value("a4.dll").startsWith("755 "));
    // a2.dll did not exist before, so it gets mode 644.
    QVERIFY(after.value("a2.dll").startsWith("644 "));
    // A library the list does not name is gone, other files stay.
    QVERIFY(!after.contains("unlisted.dll"));
    QCOMPARE(m_fixture->read("notes.txt"), QByteArray("kept"));

    const QStringList starts = m_fixture->clientStarts();
    QCOMPARE(starts.size(), 1);
    QVERIFY2(starts.first().startsWith("started Tutora ") && starts.first().endsWith(" fds=0 lock=0"),
             qPrintable(starts.first()));
    // The updater ended the old client; CrashExit shows the client was terminated and did not exit
    // normally.
    QTRY_COMPARE(oldClient.state(), QProcess::NotRunning);
    QCOMPARE(oldClient.exitStatus(), QProcess::CrashExit);

    const QString log = m_fixture->log();
    // One completion line per fetched file. Only five files are fetched, because Tutora is listed
    // with its current digest and is only compared.
    QCOMPARE(log.count(QStringLiteral("]:finsh!0\n")), 5);
    // 1874097 is the sum of the five sizes set in prepareUpdate.
    QVERIFY(log.contains(QStringLiteral("]:  total files size:  1874097\n")));
    QVERIFY(log.contains(QStringLiteral("]:all duty finshs\n")));
    // Starting the client is the last step the log records.
    QVERIFY(log.endsWith(QStringLiteral("]:start run exe\n")));
}

void TestRenovoFlow::downloadsThreeAtATime()
{
    // This server reports the largest number of downloads open at once and the order in which they
    // were requested.
    SlowFileServer server;
    QVERIFY(server.start());
    QMap<QString, QByteArray> list;
    for (int i = 1; i <= 5; ++i) {
        // Five 1 MiB files; content(i, ...) with i from 1 to 5 gives each file its own digest.
        const QByteArray data = content(i, 1024 * 1024);
        const QString name = QStringLiteral("part%1.dll").arg(i);
        server.setResource("/teacher/files/" + name.toStdString(), data.toStdString());
        list[FlowFixture::listName(name)] = FlowFixture::md5(data);
    }
    server.setResource("/teacher/files/filelist.xml",
                       FlowFixture::updateList(list, {FlowFixture::listName("part1.dll")})
                           .toStdString());

    // No -log option is given, so the checks rely on the server's records.
    const FlowFixture::Run run = m_fixture->runUpdater({"-url:" + server.url()});
    QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
    // Three downloads were open together at some point, and never more than three.
    QCOMPARE(server.maxDownloads(), 3);
    // The first three in URL order go first; the other two follow in the freed slots.
    const std::vector<std::string> order = server.downloadOrder();
    QCOMPARE(order.size(), std::size_t(5));
    std::vector<std::string> firstThree(order.begin(), order.begin() + 3);
    // Sorted because the first three downloads start together and their exact order may vary.
    std::sort(firstThree.begin(), firstThree.end());
    QCOMPARE(firstThree, (std::vector<std::string>{"/teacher/files/part1.dll",
                                                   "/teacher/files/part2.dll",
                                                   "/teacher/files/part3.dll"}));
    // mid(3) drops the first three characters of the list name to get the install-relative path;
    // each downloaded file there must have the listed digest.
    for (auto it = list.begin(); it != list.end(); ++it)
        QCOMPARE(FlowFixture::fileMd5(m_fixture->path(it.key().mid(3))), it.value());
    QCOMPARE(m_fixture->clientStarts().size(), 1);
}

void TestRenovoFlow::failedLengthQueryStartsNoDownload()
{
    // This peer records each request it receives, so the order of the queries can be checked.
    FaultyHttpPeer peer;
    QVERIFY(peer.start());
    QMap<QString, QByteArray> list;
    for (int i = 1; i <= 5; ++i) {
        const QByteArray data = content(i, 5000);
        const QString name = QStringLiteral("f%1.dll").arg(i);
        // The third file, in URL order, is missing on the server.
        if (i != 3)
            peer.setResource("/teacher/files/" + name.toStdString(), data.toStdString());
        list[FlowFixture::listName(name)] = FlowFixture::md5(data);
    }
    peer.setResource("/teacher/files/filelist.xml",
                     FlowFixture::updateList(list, {FlowFixture::listName("f1.dll")}).toStdString());
    const auto before = m_fixture->snapshot();

    const FlowFixture::Run run = m_fixture->runUpdater(
        {"-url:" + QString::fromStdString(peer.url("")), "-log:true"});
    // Exit code 1 marks a failed update; the client is still started, as checked below.
    QVERIFY2(run.finished && run.exitCode == 1, run.output.constData());
    // The list, two length queries, the third one tried twice; nothing downloaded.
    QStringList paths;
    // section(' ', 1, 1) keeps the second space-separated field of each request line, which is the
    // path.
    for (const std::string &request : peer.requests())
        paths << QString::fromStdString(request).section(' ', 1, 1);
    // Lengths are queried one file at a time in URL order. After the missing f3 fails twice the
    // run stops, so f4 and f5 are never asked for and nothing is downloaded.
    QCOMPARE(paths, (QStringList{"/teacher/files/filelist.xml", "/teacher/files/f1.dll",
                                 "/teacher/files/f2.dll", "/teacher/files/f3.dll",
                                 "/teacher/files/f3.dll"}));
    // The install folder, modes included, is exactly as before the run.
    QCOMPARE(m_fixture->snapshot(), before);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    QVERIFY(m_fixture->log().contains("]:query the files lengs cautch error ;\n"));
}

void TestRenovoFlow::sameFileNameInTwoFolders()
{
    // The server keeps one folder: both names fetch the same file, each into its own place.
    const QByteArray data = content(9, 20000);
    serve("same.dll", data);
    m_list[FlowFixture::listName("one/same.dll")] = FlowFixture::md5(data);
    m_list[FlowFixture::listName("two/same.dll")] = FlowFixture::md5(data);
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("one/same.dll")}));
    // Only one/same.dll exists beforehand, so one name replaces a file and the other creates a
    // file in a new folder.
    m_fixture->put("one/same.dll", "old one");

    const FlowFixture::Run run = m_fixture->runUpdater(arguments());
    QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
    QCOMPARE(m_fixture->read("one/same.dll"), data);
    QCOMPARE(m_fixture->read("two/same.dll"), data);
    // Neither target leaves a downloaded copy or a backup behind.
    QCOMPARE(withSuffix(m_fixture->snapshot(), {"kvln", "delBak"}), QStringList());
}

void TestRenovoFlow::upToDateStartsClientOnly()
{
    prepareUpdate();
    // The first run brings the install up to date, so the second run has nothing to fetch.
    QVERIFY(m_fixture->runUpdater(arguments()).exitCode == 0);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    // The log is removed so that log() below holds only the second run's lines.
    QFile::remove(m_fixture->path("updatelog.txt"));
    const auto before = m_fixture->snapshot();

    const FlowFixture::Run run = m_fixture->runUpdater(arguments());
    QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
    // The second run changes nothing in the install, not even by leaving a leftover file.
    QCOMPARE(m_fixture->snapshot(), before);
    QCOMPARE(m_fixture->clientStarts().size(), 2);
    const QStringList lines = m_fixture->log().split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.first().endsWith("]:Infor:onXmldownloadFinsh:0"));
    // The version line is accepted either after the first line's leading 22 characters or anywhere
    // in the log text.
    QVERIFY(lines.contains(lines.first().left(22) + "xml version:  2.1.0")
            || m_fixture->log().contains("]:xml version:  2.1.0\n"));
    // The run ends on the no-update line and never starts a download.
    QVERIFY(lines.last().endsWith("]:no need update files"));
    QVERIFY(!m_fixture->log().contains("onDownloadFile"));
}

void TestRenovoFlow::wrongDigestChangesNothing()
{
    prepareUpdate();
    // The server's a4 is not what the list says.
    m_list[FlowFixture::listName("a4.dll")] = FlowFixture::md5("something else");
    // Only the list's digest for a4 changes; the served a4 bytes still match m_newFiles.
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("a1.dll")}));
    const auto before = m_fixture->snapshot();

    const FlowFixture::Run run = m_fixture->runUpdater(arguments());
    QVERIFY2(run.finished && run.exitCode == 1, run.output.constData());
    // Files whose downloads were correct are not installed either, because one download failed.
    QCOMPARE(m_fixture->snapshot(), before);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    QVERIFY(m_fixture->log().contains("]:the one of the file download  fail\n"));
}

void TestRenovoFlow::moveFailureChangesNothing_data()
{
    QTest::addColumn<QString>("failingTarget");
    // times is how many renames onto the target fail. A value of 1 fails only the first rename
    // onto a4.dll, so the roll-back can still move the old file back. A value of -1 sets no count,
    // as in unrestorableFileIsRestoredNextRun, where the old file cannot be put back.
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("logged");
    // a4 is the fourth name of the list in its order.
    QTest::newRow("moving the fourth copy in")
        << "/a4.dll" << 1 << ".\\\\a4.dllcan't rename to  realy files";
    QTest::newRow("moving the fourth file aside")
        << "/a4.dlldelBak" << -1 << "can't rename to  delbak files";
}

void TestRenovoFlow::moveFailureChangesNothing()
{
    QFETCH(QString, failingTarget);
    QFETCH(int, times);
    QFETCH(QString, logged);
    prepareUpdate();
    const auto before = m_fixture->snapshot();
    QProcessEnvironment env;
    // LD_PRELOAD loads the fault library into the updater, and the variables below choose which
    // rename it fails.
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_LIB));
    env.insert("RENOVO_FAULT_RENAME_FAIL", failingTarget);
    if (times > 0)
        env.insert("RENOVO_FAULT_RENAME_TIMES", QString::number(times));

    const FlowFixture::Run run = m_fixture->runUpdater(arguments(), env);
    QVERIFY2(run.finished && run.exitCode == 1, run.output.constData());
    // After the roll-back the snapshot, modes included, equals the one taken before the run.
    QCOMPARE(m_fixture->snapshot(), before);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    const QString log = m_fixture->log();
    QVERIFY2(log.contains(logged), qPrintable(log));
    // The log records both the start and the end of the roll-back.
    QVERIFY(log.contains("]:start back...!\n"));
    QVERIFY(log.contains("]:end back...!\n"));
}

void TestRenovoFlow::unrestorableFileIsRestoredNextRun()
{
    prepareUpdate();
    const QByteArray oldA4 = m_fixture->read("a4.dll");
    // Neither the new copy nor the old file can be moved to a4 in this run.
    QProcessEnvironment env;
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_LIB));
    env.insert("RENOVO_FAULT_RENAME_FAIL", "/a4.dll");
    const FlowFixture::Run run = m_fixture->runUpdater(arguments(), env);
    QVERIFY2(run.finished && run.exitCode == 1, run.output.constData());
    // Its backup is kept, never deleted, and everything else is back.
    QCOMPARE(m_fixture->read("a4.dlldelBak"), oldA4);
    // The journal is kept, and the next run uses it to finish the restore.
    QVERIFY(QFile::exists(m_fixture->path("swap.journal")));
    QCOMPARE(m_fixture->read("a1.dll"), QByteArray("old a1"));
    // a2.dll was new in this update, so the roll-back removed it again.
    QVERIFY(!QFile::exists(m_fixture->path("a2.dll")));
    QVERIFY(m_fixture->log().contains("]:can't restore .\\\\a4.dll\n"));

    // The next run restores it before anything else, even with no update folder to reach.
    m_fixture->runUpdater({"-url:"});
    // a4.dll is back from its backup before the run fails to reach any server.
    QCOMPARE(m_fixture->read("a4.dll"), oldA4);
    QCOMPARE(withSuffix(m_fixture->snapshot(), {"delBak", "swap.journal"}), QStringList());
    // Each of the two runs starts the client once, even though both fail.
    QCOMPARE(m_fixture->clientStarts().size(), 2);
}

void TestRenovoFlow::killedMidSwapLeavesWholeInstall_data()
{
    // killAt is passed to the fault library as RENOVO_FAULT_KILL_AT; the 18 rows cover steps 6 to
    // 23.
    QTest::addColumn<int>("killAt");
    // Each rename and remove of the run from the last leftover removed: journal, backups,
    // moves, commit, library and backup removal, clean-up; the last step is past the end.
    for (int step = 6; step <= 23; ++step)
        QTest::newRow(qPrintable(QStringLiteral("step %1").arg(step))) << step;
}

void TestRenovoFlow::killedMidSwapLeavesWholeInstall()
{
    QFETCH(int, killAt);
    prepareUpdate();
    // Taken before the run: a2 and a5 are absent and the others hold old content, so the state
    // after recovery can be compared with it.
    const auto oldState = listedState();
    const QByteArray client = m_fixture->read("Tutora");

    QProcessEnvironment env;
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_LIB));
    env.insert("RENOVO_FAULT_KILL_AT", QString::number(killAt));
    const FlowFixture::Run killed = m_fixture->runUpdater(arguments(), env);
    QVERIFY(killed.finished);
    // At the step past the end no kill happens and the run finishes on its own, so wasKilled is
    // false and the update must be complete.
    const bool wasKilled = killed.exitStatus == QProcess::CrashExit;

    // The next run has no update folder to reach: all it can do is put right what it finds.
    const FlowFixture::Run recovering = m_fixture->runUpdater({"-url:", "-log:true"});
    // Exit code 1 comes from the empty URL, after any repair of what the killed run left.
    QVERIFY2(recovering.finished && recovering.exitCode == 1, recovering.output.constData());
    const auto whole = listedState();
    // Recovery removes every backup, journal and partial list.
    QCOMPARE(withSuffix(m_fixture->snapshot(), {"delBak", "swap.journal", "temp.xml"}), QStringList());
    // The swap never touches the client program.
    QCOMPARE(m_fixture->read("Tutora"), client);
    // All old or all new: never a mix.
    if (wasKilled)
        QVERIFY2(whole == oldState || whole == m_newFiles, qPrintable(m_fixture->log()));
    else
        QCOMPARE(whole, m_newFiles);

    // A normal run then completes the update.
    const FlowFixture::Run finishing = m_fixture->runUpdater(arguments());
    QVERIFY2(finishing.finished && finishing.exitCode == 0, finishing.output.constData());
    // After the normal run, the result is the same whichever step was killed.
    QCOMPARE(listedState(), m_newFiles);
    QCOMPARE(withSuffix(m_fixture->snapshot(), {"kvln", "delBak", "swap.journal", "temp.xml"}),
             QStringList());
}

void TestRenovoFlow::secondInstanceExitsAtOnce()
{
    // The first updater hangs on a server that never finishes the list.
    FaultyHttpPeer stalling;
    QVERIFY(stalling.start());
    // 4000 bytes of list and the Stall fault keep the first updater waiting in the middle of the
    // download.
    stalling.setResource("/teacher/files/filelist.xml", std::string(4000, 'x'));
    stalling.setFault(FaultyHttpPeer::Fault::Stall);
    prepareUpdate();
    const auto before = m_fixture->snapshot();

    QProcess first;
    // Started directly, not through the fixture, so it keeps running while the second updater
    // runs.
    first.setWorkingDirectory(m_fixture->install());
    first.start(FlowFixture::updaterPath(),
                {QStringLiteral("-url:") + QString::fromStdString(stalling.url(""))});
    QVERIFY(first.waitForStarted());
    // A request reaching the server shows that the first updater is past its start-up.
    QTRY_VERIFY(!stalling.requests().empty());

    // 10000 ms is only the longest wait; the check below requires an exit within 3000 ms.
    const FlowFixture::Run second = m_fixture->runUpdater(arguments(), {}, {}, 10000);
    QVERIFY(second.finished);
    // Exit code 2 marks a run refused because another updater is running; it starts no client.
    QCOMPARE(second.exitCode, 2);
    QVERIFY2(second.elapsedMs < 3000, qPrintable(QString::number(second.elapsedMs)));
    QCOMPARE(m_fixture->clientStarts(500), QStringList());
    auto during = m_fixture->snapshot();
    // Only the list file the first updater was writing may differ from the earlier snapshot.
    during.remove("temp.xml"); // the first updater's list, half fetched
    QCOMPARE(during, before);

    // Killing the first updater must free the lock, as the third run shows.
    first.kill();
    first.waitForFinished(5000);
    stalling.stop();
    // The lock goes with its process: the next updater runs.
    const FlowFixture::Run third = m_fixture->runUpdater(arguments());
    QCOMPARE(third.exitCode, 0);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
}

void TestRenovoFlow::unsafeNamesChangeNothing_data()
{
    QTest::addColumn<QString>("name");
    // These names are used as list keys as written, without listName, so each row picks its own
    // prefix and separators.
    QTest::newRow("parent folder") << "../x.dll";
    QTest::newRow("parent after the prefix") << ".\\\\..\\x.dll";
    QTest::newRow("parent deeper") << ".\\\\sub\\..\\..\\x.dll";
    QTest::newRow("absolute") << "/etc/x.dll";
    QTest::newRow("root after the prefix") << ".\\\\\\x.dll";
    // outside is a link in the install folder that points to a temporary folder outside it.
    QTest::newRow("through a link out") << ".\\\\outside\\x.dll";
}

void TestRenovoFlow::unsafeNamesChangeNothing()
{
    QFETCH(QString, name);
    // QTemporaryDir removes this folder when the test ends.
    QTemporaryDir outside;
    prepareUpdate();
    // The link is made before the snapshot, so it is part of the state that must not change.
    QVERIFY(QFile::link(outside.path(), m_fixture->path("outside")));
    serve("x.dll", "payload");
    // x.dll is served with the right digest, so only the check on its name can stop the run.
    m_list[name] = FlowFixture::md5("payload");
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("a1.dll")}));
    const auto before = m_fixture->snapshot();

    const FlowFixture::Run run = m_fixture->runUpdater(arguments());
    QVERIFY2(run.finished && run.exitCode == 1, run.output.constData());
    // The five valid files are not installed either: one unsafe name refuses the whole run.
    QCOMPARE(m_fixture->snapshot(), before);
    QCOMPARE(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // These two checks cover the paths that the parent-folder and absolute rows would reach.
    QVERIFY(!QFile::exists(QDir(m_fixture->install()).absoluteFilePath("../x.dll")));
    QVERIFY(!QFile::exists("/etc/x.dll"));
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    QVERIFY(m_fixture->log().contains("file name out of the install folder: " + name));
}

void TestRenovoFlow::replacesItself()
{
    prepareUpdate();
    const QByteArray newUpdater = prepareSelfUpdate();
    // Appended bytes leave the program runnable and give it a new digest.
    QFile client(QStringLiteral(STANDIN_BIN));
    QVERIFY(client.open(QIODevice::ReadOnly));
    const QByteArray newClient = client.readAll() + "\nnew client build\n";
    // Tutora is listed with a new digest, so the client is replaced too.
    serve("Tutora", newClient);
    m_list[FlowFixture::listName("Tutora")] = FlowFixture::md5(newClient);
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("a1.dll")}));

    // The third argument is the installed RenovoEtea.exe, so the program that runs is the one the
    // update replaces.
    const FlowFixture::Run run =
        m_fixture->runUpdater(arguments(), {}, m_fixture->path("RenovoEtea.exe"));
    QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
    // The installed updater now holds the new build's bytes.
    QCOMPARE(m_fixture->read("RenovoEtea.exe"), newUpdater);
    QCOMPARE(m_fixture->read("Tutora"), newClient);
    const auto after = m_fixture->snapshot();
    QVERIFY(after.value("RenovoEtea.exe").startsWith("755 "));
    // Both replaced programs stay executable.
    QVERIFY(after.value("Tutora").startsWith("755 "));
    QCOMPARE(withSuffix(after, {"kvln", "delBak", "swap.journal", "temp.xml"}), QStringList());
    // The new client was the one started.
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    // The log records that the self-update path was taken.
    QVERIFY(m_fixture->log().contains("]:start update self....\n"));

    // The replaced updater runs and finds nothing to do.
    const FlowFixture::Run again =
        m_fixture->runUpdater(arguments(), {}, m_fixture->path("RenovoEtea.exe"));
    // The replaced updater must itself run cleanly.
    QCOMPARE(again.exitCode, 0);
    // The replaced updater's run ends on the no-update line.
    QVERIFY(m_fixture->log().endsWith("]:no need update files\n"));
}

void TestRenovoFlow::aliasOrReservedNamesChangeNothing_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("logged");
    // runtimeInInstall sets XDG_RUNTIME_DIR to the install folder for that row.
    QTest::addColumn<bool>("runtimeInInstall");

    // These are the log prefixes; the test appends the clashing or reserved name to them.
    const QString same = "two file names reach one file: ";
    const QString kept = "file name kept for the updater's own files: ";
    // Second name of each pair is the one found to clash (names are looked at in byte order).
    QTest::newRow("dot component") << QStringList{".\\\\.\\a1.dll", ".\\\\a1.dll"} << same << false;
    QTest::newRow("empty component")
        << QStringList{".\\\\sub\\\\a.dll", ".\\\\sub\\a.dll"} << same << false;
    QTest::newRow("forward slash")
        << QStringList{".\\\\sub/a.dll", ".\\\\sub\\a.dll"} << same << false;
    QTest::newRow("no prefix") << QStringList{".\\\\a1.dll", "a1.dll"} << same << false;
    QTest::newRow("folder link inside")
        << QStringList{".\\\\linked\\a.dll", ".\\\\sub\\a.dll"} << same << false;
    // Each of these working-file names is made into a list name, and none of them may be
    // installed.
    for (const char *name : {"swap.journal", "temp.xml", "updatelog.txt", "a1.dllkvln",
                             "a1.dlldelBak", "filelist.xml"})
        QTest::newRow(name) << QStringList{FlowFixture::listName(name)} << kept << false;
    // A downloaded-copy name under a subfolder is reserved as well.
    QTest::newRow("copy ending in a folder")
        << QStringList{".\\\\sub\\a.dllkvln"} << kept << false;
    // Only this row moves the lock file into the install folder.
    QTest::newRow("lock file") << QStringList{".\\\\Renova.lock"} << kept << true;
}

void TestRenovoFlow::aliasOrReservedNamesChangeNothing()
{
    QFETCH(QStringList, names);
    QFETCH(QString, logged);
    QFETCH(bool, runtimeInInstall);
    prepareUpdate();
    // sub/a.dll exists beforehand, and linked points to sub, so the linked and sub names reach one
    // file.
    m_fixture->put("sub/a.dll", "old sub a");
    // The target "sub" is relative, so the link resolves inside the install folder.
    QVERIFY(QFile::link("sub", m_fixture->path("linked")));
    // Every name is served, so a run that took the list would change the install.
    const QByteArray subA = content(20, 5000);
    serve("a.dll", subA);
    for (const QString &name : names) {
        // Splits on backslash or slash and keeps the last part, which is the name the file is
        // served under; for example, sub/a.dll gives a.dll.
        const QString fileName = name.split(QRegularExpression("[\\\\/]")).last();
        if (fileName == "a1.dll") {
            // Names that reach a1.dll carry a1's digest, so the digest check alone cannot reject
            // them.
            m_list[name] = m_list.value(FlowFixture::listName("a1.dll"));
        } else if (fileName == "a.dll") {
            m_list[name] = FlowFixture::md5(subA);
        } else {
            // Every other name is served with content that matches its digest, so only the name
            // check can stop it.
            serve(fileName, "payload");
            m_list[name] = FlowFixture::md5("payload");
        }
    }
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("a1.dll")}));
    QProcessEnvironment env;
    if (runtimeInInstall) {
        // The lock file then lives in the install folder; made first, so that it is no change.
        m_fixture->put("Renova.lock", QByteArray(), 0600);
        env.insert("XDG_RUNTIME_DIR", m_fixture->install());
    }
    const auto before = m_fixture->snapshot();

    const FlowFixture::Run run = m_fixture->runUpdater(arguments(), env);
    QVERIFY2(run.finished && run.exitCode == 1, run.output.constData());
    // The refused run leaves every file and mode as it was.
    QCOMPARE(m_fixture->snapshot(), before);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    // The message names the last entry of names, which is the one found to clash.
    QVERIFY2(m_fixture->log().contains(logged + names.last() + "\n"), qPrintable(m_fixture->log()));
}

void TestRenovoFlow::updatesWithoutUsableDisplay_data()
{
    // A display number no X server answers on.
    int free = 99;
    // Starting at 99, a number is skipped if a socket file for it exists under /tmp/.X11-unix or
    // its path appears in /proc/net/unix. For example, if X99 is taken, :100 is tried next.
    QFile unixSockets("/proc/net/unix");
    // If /proc/net/unix cannot be read, only the socket files are checked.
    const QString sockets = unixSockets.open(QIODevice::ReadOnly)
                                ? QString::fromLatin1(unixSockets.readAll())
                                : QString();
    while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(free))
           || sockets.contains(QString("/tmp/.X11-unix/X%1\n").arg(free)))
        ++free;
    const QString dead = QString(":%1").arg(free);

    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("clientPlatform");
    // An empty platform column sets no QT_QPA_PLATFORM.
    QTest::newRow("unreachable display") << dead << "" << "-";
    QTest::newRow("no display") << "" << "" << "-";
    QTest::newRow("X11 asked for, unreachable") << dead << "xcb" << "xcb";
    QTest::newRow("off screen asked for") << dead << "offscreen" << "offscreen";
}

void TestRenovoFlow::updatesWithoutUsableDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(QString, clientPlatform);
    prepareUpdate();
    QProcessEnvironment env;
    // An empty column leaves the variable out of env.
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    if (!platform.isEmpty())
        env.insert("QT_QPA_PLATFORM", platform);

    // 60000 ms is the time limit for this run.
    const FlowFixture::Run run = m_fixture->runUpdater(
        arguments(), env, {}, 60000, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
    // The update completes even though no display can be used.
    QCOMPARE(listedState(), m_newFiles);
    QVERIFY(m_fixture->log().contains("]:all duty finshs\n"));
    // The client gets the platform setting the updater was given, not the one it used.
    const QStringList starts = m_fixture->clientStarts();
    QCOMPARE(starts.size(), 1);
    QVERIFY2(starts.first().contains(" qpa=" + clientPlatform + " "), qPrintable(starts.first()));
}

void TestRenovoFlow::unsyncedCommitIsRolledBack_data()
{
    QTest::addColumn<QString>("fault");
    // killAfter 0 adds no kill; 1 to 3 kill the process at that roll-back step after the failed
    // sync.
    QTest::addColumn<int>("killAfter");
    // The second sync in the working folder is the commit's (the first is the journal's).
    QTest::newRow("killed between the commit write and its sync")
        << "RENOVO_FAULT_SYNC_KILL_AT" << 0;
    QTest::newRow("commit sync fails") << "RENOVO_FAULT_SYNC_FAIL_AT" << 0;
    for (int step = 1; step <= 3; ++step)
        QTest::newRow(qPrintable(QString("commit sync fails, killed at roll-back step %1").arg(step)))
            << "RENOVO_FAULT_SYNC_FAIL_AT" << step;
}

void TestRenovoFlow::unsyncedCommitIsRolledBack()
{
    QFETCH(QString, fault);
    QFETCH(int, killAfter);
    prepareUpdate();
    const auto oldState = listedState();
    const QByteArray client = m_fixture->read("Tutora");
    QProcessEnvironment env;
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_LIB));
    // "2" picks the second sync in the working folder, which the data comment names as the
    // commit's.
    env.insert(fault, "2");
    if (killAfter > 0)
        env.insert("RENOVO_FAULT_KILL_AFTER_SYNC_FAIL", QString::number(killAfter));
    const FlowFixture::Run faulty = m_fixture->runUpdater(arguments(), env);
    QVERIFY(faulty.finished);
    // Either the process was killed or it reported failure with code 1.
    QVERIFY2(faulty.exitStatus == QProcess::CrashExit || faulty.exitCode == 1,
             faulty.output.constData());

    // The next run restores: the commit was never on disk, so no backup may be deleted.
    const FlowFixture::Run recovering = m_fixture->runUpdater({"-url:", "-log:true"});
    QVERIFY2(recovering.finished && recovering.exitCode == 1, recovering.output.constData());
    // All old: the commit never reached disk, so recovery rolls back instead of forward.
    QCOMPARE(listedState(), oldState);
    QCOMPARE(m_fixture->read("Tutora"), client);
    // ".new" is added to the usual suffixes, since no file of that kind may remain either.
    QCOMPARE(withSuffix(m_fixture->snapshot(), {"delBak", "kvln", "swap.journal", ".new", "temp.xml"}),
             QStringList());
}

void TestRenovoFlow::selfUpdateHoldsTheLockUntilTheJournalIsGone()
{
    prepareUpdate();
    const QByteArray newUpdater = prepareSelfUpdate();
    // The list is served again, now with RenovoEtea.exe in it.
    serveList(FlowFixture::updateList(m_list, {FlowFixture::listName("a1.dll")}));

    // The updater stops itself just before it deletes the journal.
    QProcess first;
    // The system environment is kept and the fault library is added to it, because this process is
    // started directly rather than through the fixture.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", QStringLiteral(FAULT_LIB));
    // The fault library stops the process just before it removes swap.journal.
    env.insert("RENOVO_FAULT_STOP_AT_REMOVE", "swap.journal");
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(m_fixture->install());
    first.start(m_fixture->path("RenovoEtea.exe"), arguments());
    QVERIFY(first.waitForStarted());
    // Reads the state field of /proc/<pid>/stat, which follows the last ')' because the command
    // name in parentheses may itself hold ')' or spaces. For example, "123 (RenovoEtea.exe) T ..."
    // gives "T", a stopped process.
    const auto stopped = [&first] {
        QFile stat(QString("/proc/%1/stat").arg(first.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        return close > 0 && text.mid(close + 2, 1) == "T";
    };
    // Waits up to 60 s for the first updater to stop.
    QVERIFY(QTest::qWaitFor(stopped, 60000));
    QVERIFY(QFile::exists(m_fixture->path("swap.journal")));

    // Another updater meanwhile finds the lock held and touches nothing.
    const FlowFixture::Run second = m_fixture->runUpdater(arguments(), {}, {}, 10000);
    // The result is checked only after SIGCONT, so a failed check does not leave the first updater
    // stopped.
    const bool secondRefused = second.finished && second.exitCode == 2;
    ::kill(pid_t(first.processId()), SIGCONT);
    // SIGCONT lets it remove the journal, release the lock and finish.
    QVERIFY(first.waitForFinished(30000));
    QVERIFY2(secondRefused, second.output.constData());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(m_fixture->read("RenovoEtea.exe"), newUpdater);
    QCOMPARE(withSuffix(m_fixture->snapshot(), {"kvln", "delBak", "swap.journal", "temp.xml"}),
             QStringList());
    QCOMPARE(m_fixture->clientStarts().size(), 1);
}

void TestRenovoFlow::commandLine_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<QString>("logLine");
    // An empty URL cannot fetch the list, so the run exits with code 1.
    QTest::newRow("empty url") << QStringList{"-url:", "-log:true"} << 1 << true
                               << "]:can't download xml\n";
    // Port 1 serves nothing; the later "<url>" argument replaces it, so the run succeeds.
    QTest::newRow("later url wins") << QStringList{"-url:http://127.0.0.1:1/nothing", "<url>", "-log:true"}
                                    << 0 << true << "]:Infor:onXmldownloadFinsh:0\n";
    // Only a lower-case "-log:true" turns logging on, so these rows expect no updatelog.txt.
    QTest::newRow("log in capitals") << QStringList{"<url>", "-log:TRUE"} << 0 << false << "";
    QTest::newRow("log as a digit") << QStringList{"<url>", "-log:1"} << 0 << false << "";
    QTest::newRow("no log option") << QStringList{"<url>"} << 0 << false << "";
}

void TestRenovoFlow::commandLine()
{
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(bool, logged);
    QFETCH(QString, logLine);
    prepareUpdate();
    // "<url>" placeholders become the nginx base URL; all other arguments pass unchanged.
    for (QString &argument : extra) {
        if (argument == "<url>")
            argument = "-url:" + m_nginx.httpUrl(QString());
    }
    const FlowFixture::Run run = m_fixture->runUpdater(extra);
    QVERIFY2(run.finished, run.output.constData());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(m_fixture->clientStarts().size(), 1);
    // updatelog.txt exists only when logging was turned on.
    QCOMPARE(QFile::exists(m_fixture->path("updatelog.txt")), logged);
    if (logged)
        QVERIFY2(m_fixture->log().contains(logLine), qPrintable(m_fixture->log()));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRenovoFlow)
#include "tst_renovoflow.moc"
