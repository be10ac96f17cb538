// The course-file cache against real peers: the class-server peer sends the course-file lines,
// the HTTP peer serves the zip packages, the table is a real SQLite file read back with the
// sqlite3 tool. The whole road runs through the course-file panel as the course area builds it.
#include "../transfers/transferfixture.h"
#include "../transfers/ziptool.h"
#include "httppeer.h"
#include "logcapture.h"

#include "container/coursefilehash.h"
#include "course/coursefilemanager.h"
#include "course/coursefileview.h"
#include "dao/userfiledao.h"
#include "transferfile/algetfile.h"
#include "transferfile/transferfileview.h"
#include "utils/globalvalues.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TstCourseFileManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void fileInfoDownloadsAndUnpacks();
    void answersWithoutDownloadCountOnce_data();
    void answersWithoutDownloadCountOnce();
    void failedDownloadsLeaveNothing_data();
    void failedDownloadsLeaveNothing();
    void hostileIdsTouchNothing();
    void hostileUserIdTouchesNothing();
    void pushedFileIsRequestedAndOpened();
    void fileListPrunes();
    void reconciliation();
    void announcedOncePerRun();
    void fileListDuringDownloadKeepsIt();
    void otherKindsReachTheWindow();
    void removingAFileNeverHeld();
    void refusedPackageMakesNoFolder_data();
    void refusedPackageMakesNoFolder();

private:
    struct Spies;
    QString zipUrl(const QString &name, const QList<ZipTool::Entry> &entries);
    bool sendLine(const QStringList &fields);
    QString sql(const QString &query);
    // A downloaded course file as an earlier run left it: folder with n files, row with count.
    void plant(const QString &fileIdAll, int files, int rowCount, bool withRow = true);
    static QString dir(const QString &fileIdAll) { return "fileRecv/u1/" + fileIdAll; }
    QStringList fileLines();

    TransferFixture::Surroundings m_env;
    HttpPeer m_http;
    CourseFileView *m_panel = nullptr;
    QString m_db;
};

// One spy per panel signal that the tests check. Each test builds its own Spies, so its counts
// cover only that test.
struct TstCourseFileManager::Spies
{
    explicit Spies(CourseFileView *p)
        : added(p, &CourseFileView::signalAddCourseFileOut),
          removed(p, &CourseFileView::signalRemoveLocalFileOut),
          progress(p, &CourseFileView::signalCourseFileStatus),
          finished(p, &CourseFileView::signalFileDownloadFinish),
          late(p, &CourseFileView::signalLateCountInc)
    {
    }
    QSignalSpy added, removed, progress, finished, late;
};

// The panel is built once and shared by every test, as is the database. Each test therefore uses
// its own id range (801, 81x, 82x and so on) so that rows and folders from one test never meet
// another.
void TstCourseFileManager::initTestCase()
{
    QVERIFY(m_env.start(m_http.port()));
    // The same SQLite file the DAO writes. sql() reads it back through the sqlite3 tool, which
    // joins columns with "|" and rows with a newline, as in "2|3".
    m_db = QDir::current().absoluteFilePath(g_dbName);
    g_classId = QStringLiteral("c1");
    g_classType = 1;
    g_userType = 0;
    m_panel = new CourseFileView;
}

void TstCourseFileManager::cleanupTestCase()
{
    // The panel is deleted while the peers still run, then the surroundings are stopped.
    delete m_panel;
    m_env.stop();
}

// Reset what single tests change: reconciliation sets the listener user type and moves the clock.
// Received lines and HTTP requests are cleared so every count starts at zero.
void TstCourseFileManager::init()
{
    g_userType = 0;
    m_panel->manager()->setClock(FolderAge::systemNow);
    m_env.session->peer.clearReceived();
    m_http.clearRequests();
}

// The scratch zip is named with the process id and package name so that runs and packages do not
// overwrite each other. It is served at "/files/<name>", and the returned URL is what an info line
// carries.
QString TstCourseFileManager::zipUrl(const QString &name, const QList<ZipTool::Entry> &entries)
{
    const QByteArray zip = ZipTool::make(entries, QDir::temp().filePath("scratch-%1-%2.zip")
                                                      .arg(QCoreApplication::applicationPid())
                                                      .arg(name));
    m_http.setReply("/files/" + name, HttpPeer::Reply::file(zip));
    return m_http.url("/files/" + name).toString();
}

bool TstCourseFileManager::sendLine(const QStringList &fields)
{
    return m_env.session->peer.sendLine(fields);
}

QString TstCourseFileManager::sql(const QString &query)
{
    return StorageFixture::sqlite(m_db, query);
}

// The type-4 lines the manager sent to the class server, tab-joined, used to check file requests
// and announcements.
QStringList TstCourseFileManager::fileLines()
{
    QStringList lines;
    for (const auto &r : m_env.session->peer.receivedOfType(4))
        lines << r.fields.join('\t');
    return lines;
}

// The row gets status 2, the same status a finished download leaves (see the check "2|3" below).
// Each planted file is a one-byte "page_<i>.jpg".
void TstCourseFileManager::plant(const QString &fileIdAll, int files, int rowCount, bool withRow)
{
    QVERIFY(QDir().mkpath(dir(fileIdAll)));
    for (int i = 0; i < files; ++i) {
        QFile f(dir(fileIdAll) + QString("/page_%1.jpg").arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    if (!withRow)
        return;
    UserFile row;
    row.composeId(fileIdAll, "u1");
    row.setFileName(fileIdAll + ".pdf");
    row.setFileCount(quint32(rowCount));
    row.setStatus(2);
    UserFileDao dao;
    QVERIFY(dao.saveUserFile(row));
}

// The first entry is 300000 bytes, so the download reports several progress steps before reaching
// 1000.
void TstCourseFileManager::fileInfoDownloadsAndUnpacks()
{
    const QString url = zipUrl("lesson.zip", {{"1.jpg", QByteArray(300000, 'a')},
                                              {"2.jpg", "b"}, {"3.jpg", "c"}});
    Spies s(m_panel);
    QVERIFY(sendLine({"4", "1", "lesson.zip", "801_1", url, "1"}));
    // finished is the last panel signal of a good download, so waiting on it means the unpacking,
    // the row and the hash are all settled.
    QVERIFY(s.finished.wait(10000));
    QCOMPARE(s.finished.first().at(0).toString(), QString("801_1"));
    QCOMPARE(s.added.count(), 1);
    QCOMPARE(s.added.first(), QVariantList({"801_1", "lesson.zip"}));
    QCOMPARE(s.late.count(), 1);
    // The stage travels as its registered enumeration; its storage is the int it is based on.
    QCOMPARE(*static_cast<const int *>(s.late.first().at(0).constData()),
             int(CtrlMessage::LateCourseFile));

    // Progress in per mille from 0, never backwards, within 0..1000.
    QVERIFY(s.progress.count() >= 2);
    QCOMPARE(s.progress.first().at(1).toInt(), 0);
    int last = 0;
    for (const QVariantList &p : qAsConst(s.progress)) {
        QCOMPARE(p.at(0).toString(), QString("801_1"));
        QVERIFY(p.at(1).toInt() >= last && p.at(1).toInt() <= 1000);
        last = p.at(1).toInt();
    }
    QCOMPARE(last, 1000);

    // Three entries unpacked. The package and its partial download are gone, and the row's
    // fileCount equals the number of entries.
    QCOMPARE(QDir(dir("801_1")).entryList(QDir::Files).size(), 3);
    QVERIFY(!QFile::exists(dir("801_1") + ".zip"));
    QVERIFY(!QFile::exists(dir("801_1") + ".zip_tmp"));
    QCOMPARE(sql("SELECT status, fileCount FROM UserFile WHERE id = '801_1@u1'"), QString("2|3"));
    UserFile file;
    QVERIFY(g_courseFileHash.selectCourseFile("801_1", file));
    QVERIFY(file.isLocal());

    // The same file again: here already, one count and no second download.
    m_http.clearRequests();
    QVERIFY(sendLine({"4", "1", "lesson.zip", "801_1", url, "1"}));
    // The second late count marks the repeated line as handled. The 200 ms that follow leave time
    // for any download that would have been started.
    QTRY_COMPARE(s.late.count(), 2);
    QTest::qWait(200);
    QCOMPARE(m_http.requestCount(), 0);
    QCOMPARE(s.finished.count(), 1);
}

// Each row is answered without any download: an empty URL with flag 0, a flag of 7, an id with
// "..", an empty flag, and only four fields.
void TstCourseFileManager::answersWithoutDownloadCountOnce_data()
{
    QTest::addColumn<QStringList>("line");
    QTest::newRow("missing on the server") << QStringList{"4", "1", "gone.pdf", "810_1", "", "0"};
    QTest::newRow("unknown flag") << QStringList{"4", "0", "odd.pdf", "811_1", "http://127.0.0.1:1/x", "7"};
    QTest::newRow("refused id") << QStringList{"4", "1", "a.pdf", "../x", "http://127.0.0.1:1/x", "1"};
    QTest::newRow("empty flag") << QStringList{"4", "1", "a.pdf", "812_1", "http://127.0.0.1:1/x", ""};
    QTest::newRow("too few fields") << QStringList{"4", "1", "a.pdf", "813_1"};
}

void TstCourseFileManager::answersWithoutDownloadCountOnce()
{
    QFETCH(QStringList, line);
    Spies s(m_panel);
    QVERIFY(sendLine(line));
    // Each line counts exactly once. The wait afterwards catches a second count arriving late, and
    // "LIKE '81%'" covers every id of these rows.
    QTRY_COMPARE(s.late.count(), 1);
    QTest::qWait(300);
    QCOMPARE(s.late.count(), 1);
    QCOMPARE(s.added.count(), 0);
    QCOMPARE(m_http.requestCount(), 0);
    QCOMPARE(sql("SELECT count(*) FROM UserFile WHERE fileIdAll LIKE '81%'"), QString("0"));
}

void TstCourseFileManager::failedDownloadsLeaveNothing_data()
{
    QTest::addColumn<QString>("fileIdAll");
    QTest::addColumn<bool>("escaping");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("404") << "820_1" << false << "zip";
    QTest::newRow("zip entry ../") << "821_1" << true << "zip";
    // A file that is not a package: its partial download is "<fid>.pdf_tmp".
    QTest::newRow("404, not a package") << "822_1" << false << "pdf";
}

// The URL first points at a path answered with 404. For the escaping row it is replaced by a
// package holding an entry that climbs two folders up.
void TstCourseFileManager::failedDownloadsLeaveNothing()
{
    QFETCH(QString, fileIdAll);
    QFETCH(bool, escaping);
    QFETCH(QString, suffix);
    const QString path = "/files/none." + suffix;
    QString url = m_http.url(path).toString();
    m_http.setReply(path, HttpPeer::Reply::empty(404));
    if (escaping)
        url = zipUrl("evil.zip", {{"1.jpg", "a"}, {"../../escaped.txt", "evil"}});
    Spies s(m_panel);
    QVERIFY(sendLine({"4", "1", "f." + suffix, fileIdAll, url, "1"}));
    // The removed signal marks the end of the cleanup after a failed download. One late count and
    // no finished signal follow from the same run.
    QTRY_COMPARE_WITH_TIMEOUT(s.removed.count(), 1, 10000);
    QCOMPARE(s.removed.first().at(0).toString(), fileIdAll);
    QCOMPARE(s.late.count(), 1);
    QCOMPARE(s.finished.count(), 0);
    // Nothing may remain: no folder, no package or partial download of either suffix, and no
    // escaped file in fileRecv or in the working folder.
    QVERIFY(!QFileInfo::exists(dir(fileIdAll)));
    QVERIFY(!QFileInfo::exists(dir(fileIdAll) + ".zip"));
    QVERIFY(!QFileInfo::exists(dir(fileIdAll) + ".zip_tmp"));
    QVERIFY(!QFileInfo::exists(dir(fileIdAll) + "." + suffix + "_tmp"));
    QVERIFY(!QFileInfo::exists("fileRecv/escaped.txt"));
    QVERIFY(!QFileInfo::exists("escaped.txt"));
    QCOMPARE(sql(QString("SELECT count(*) FROM UserFile WHERE fileIdAll = '%1'").arg(fileIdAll)),
             QString("0"));
    // The file stays known in the hash after the failure, only not local, so a later info line can
    // download it again.
    UserFile file;
    QVERIFY(g_courseFileHash.selectCourseFile(fileIdAll, file));
    QVERIFY(!file.isLocal());
}

// A file is kept at each place the ids below would reach: "fileRecv/u1/../x" is "fileRecv/x", and
// "a/b_1" lies under "fileRecv/u1/a".
void TstCourseFileManager::hostileIdsTouchNothing()
{
    // Things just outside the cache that a hostile id would reach.
    QVERIFY(QDir().mkpath("fileRecv/x"));
    QVERIFY(QDir().mkpath("fileRecv/u1/a"));
    QFile sentinel("fileRecv/x/keep.txt");
    QVERIFY(sentinel.open(QIODevice::WriteOnly));
    sentinel.close();
    QFile inner("fileRecv/u1/a/keep.txt");
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.close();

    Spies s(m_panel);
    const QString url = m_http.url("/files/never.zip").toString();
    // The ids enter by every road: two info lines, a pushed line, two remove requests from the
    // panel, and direct start and result calls on the manager.
    QVERIFY(sendLine({"4", "1", "a.zip", "../x", url, "1"}));
    QVERIFY(sendLine({"4", "1", "a.zip", "a/b_1", url, "1"}));
    QVERIFY(sendLine({"4", "3", "../x", "a", "b", "1"}));
    emit m_panel->signalRemoveLocalFileIn("../x");
    emit m_panel->signalRemoveLocalFileIn("a");
    m_panel->manager()->slotGetFileStart("../x", "a.zip", url);
    m_panel->manager()->slotGetFileResult("../x", false);
    // Only the two info lines count. The pushed line and the direct calls add nothing, and the
    // wait afterwards makes sure no third count comes.
    QTRY_COMPARE(s.late.count(), 2);
    QTest::qWait(300);
    QCOMPARE(s.late.count(), 2);
    QCOMPARE(s.removed.count(), 0);
    QCOMPARE(s.added.count(), 0);
    QCOMPARE(m_http.requestCount(), 0);
    QVERIFY(QFile::exists("fileRecv/x/keep.txt"));
    QVERIFY(QFile::exists("fileRecv/u1/a/keep.txt"));
    // A folder without a row is the reconciliation's to delete, never a hostile line's.
    QCOMPARE(fileLines(), QStringList());
    QCOMPARE(sql("SELECT count(*) FROM UserFile WHERE fileIdAll LIKE '%/%' OR fileIdAll LIKE '..%'"),
             QString("0"));
    QVERIFY(!g_courseFileHash.containsCourseFile("../x"));
    QDir("fileRecv/x").removeRecursively();
    QDir("fileRecv/u1/a").removeRecursively();
}

void TstCourseFileManager::hostileUserIdTouchesNothing()
{
    // "fileRecv/../u9" is a folder beside the cache, holding what looks like a stale file.
    QVERIFY(QDir().mkpath("u9/900_1"));
    const QString url = zipUrl("u.zip", {{"1.jpg", "a"}});
    Spies s(m_panel);
    // With this user id the cache folder would be "fileRecv/../u9". It is restored before the
    // checks, because a failed QCOMPARE returns and would otherwise leave it for later tests.
    g_userId = "../u9";
    // Reconciliation would delete "u9/900_1" as a folder without a row if it followed this user
    // id.
    m_panel->manager()->verifyLocalFile();
    emit m_panel->signalRemoveLocalFileIn("900_1");
    m_panel->manager()->slotGetFileStart("900_1", "u.zip", url);
    m_panel->manager()->slotProtocolAnalysis("4\t1\tu.zip\t900_1\t" + url + "\t1");
    g_userId = "u1";
    // The info line is still answered once, but nothing is downloaded, removed, added or stored.
    QCOMPARE(s.late.count(), 1);
    QCOMPARE(s.removed.count(), 0);
    QCOMPARE(s.added.count(), 0);
    QVERIFY(QFileInfo::exists("u9/900_1"));
    QCOMPARE(m_http.requestCount(), 0);
    QCOMPARE(sql("SELECT count(*) FROM UserFile WHERE fileIdAll = '900_1'"), QString("0"));
    QDir("u9").removeRecursively();
}

// The pushed line names server id 805 and type 2. The manager must ask the class server for the
// file before any info line arrives.
void TstCourseFileManager::pushedFileIsRequestedAndOpened()
{
    const QString url = zipUrl("pushed.zip", {{"index.html", "<html/>"}, {"a.js", "1"}});
    Spies s(m_panel);
    QVERIFY(sendLine({"4", "3", "805", "0", "c1", "2"}));
    QVERIFY(m_env.session->peer.waitForType(4));
    // The request goes out as exactly one line carrying the user, the composed id "805_2" and a
    // trailing 1.
    QCOMPARE(fileLines(), QStringList({"4\tu1\t1\t805_2\t1"}));
    QVERIFY(sendLine({"4", "1", "pushed.zip", "805_2", url, "1"}));
    QVERIFY(s.finished.wait(10000));
    QCOMPARE(s.added.first(), QVariantList({"805_2", "pushed.zip"}));
    // The push, request and download together give one late count. The row holds the two unpacked
    // entries.
    QCOMPARE(s.late.count(), 1);
    QCOMPARE(sql("SELECT status, fileCount FROM UserFile WHERE id = '805_2@u1'"), QString("2|2"));
}

// Three cached files, only 832 on the server's list: 830_1 is pruned with its row. 831_0 survives
// though the list omits it, and 832_1 survives because it is listed.
void TstCourseFileManager::fileListPrunes()
{
    plant("830_1", 2, 2);
    plant("831_0", 1, 1);
    plant("832_1", 1, 1);
    Spies s(m_panel);
    // signalReadFileList carries the records read from the list line; there is one here.
    QSignalSpy listed(m_panel->manager(), &CourseFileManager::signalReadFileList);
    QVERIFY(sendLine({"4", "2", R"([{"id":"832","courseType":"1","fileName":"c.pdf","uploadDate":"2026-12-01 10:20:30"}])"}));
    QVERIFY(listed.wait(5000));
    QCOMPARE(listed.first().at(0).value<QList<UserFile>>().size(), 1);
    QVERIFY(s.removed.contains(QVariantList({"830_1"})));
    QVERIFY(!s.removed.contains(QVariantList({"831_0"})));
    QVERIFY(!s.removed.contains(QVariantList({"832_1"})));
    QVERIFY(!QFileInfo::exists(dir("830_1")));
    QVERIFY(QFileInfo::exists(dir("831_0")));
    QVERIFY(QFileInfo::exists(dir("832_1")));
    QCOMPARE(sql("SELECT fileIdAll FROM UserFile WHERE fileIdAll IN ('830_1','831_0','832_1') "
                 "ORDER BY fileIdAll"),
             QString("831_0\n832_1"));
    // The window lists the server's files.
    TransferInfo row = TransferFixture::treeRow(m_panel->transferFileView()->treeView(), "832_1");
    QCOMPARE(row.fileName(), QString("c.pdf"));

    // A list that is not an array prunes nothing.
    s.removed.clear();
    listed.clear();
    QVERIFY(sendLine({"4", "2", R"({"id":"1"})"}));
    QVERIFY(sendLine({"4", "1", "gone.pdf", "839_1", "", "0"})); // a marker that the line was read
    // The marker line is sent after the object line, so its count arriving shows the object line
    // was read, and that reading gave neither a list nor a removal.
    QTRY_COMPARE(s.late.count(), 1);
    QCOMPARE(listed.count(), 0);
    QCOMPARE(s.removed.count(), 0);
    QVERIFY(QFileInfo::exists(dir("832_1")));
}

// As a listener, reconciliation announces nothing, which the empty fileLines check below confirms.
void TstCourseFileManager::reconciliation()
{
    g_userType = 1; // a listener: nothing is announced
    // 11 files against a row saying 12: the folder, its package, its partial download and its row
    // all go.
    plant("840_1", 11, 12);            // count disagrees with its row
    QFile zip(dir("840_1") + ".zip");
    QVERIFY(zip.open(QIODevice::WriteOnly));
    zip.close();
    // Partial downloads left by an earlier run, of a package and of other files; a valid
    // folder beside one stays.
    for (const QString &left : {dir("840_1") + ".zip_tmp", dir("846_1") + ".mp4_tmp", dir("843_1") + ".pdf_tmp"}) {
        QFile tmp(left);
        QVERIFY(tmp.open(QIODevice::WriteOnly));
        tmp.write("partial");
    }
    // A folder without a row and a row without a folder are both removed, folder and row
    // respectively.
    plant("841_1", 2, 0, false);       // folder without a row
    UserFile orphan;                   // row without a folder
    orphan.composeId("842_1", "u1");
    orphan.setFileCount(1);
    orphan.setStatus(2);
    QVERIFY(UserFileDao().saveUserFile(orphan));
    plant("843_1", 3, 3);              // valid
    // The sub-folder does not count as a file, so 844_1 has one file against a row of 1 and stays
    // valid.
    QVERIFY(QDir().mkpath(dir("844_1") + "/sub")); // sub-folders do not count
    plant("844_1", 1, 1);
    // A link named 845_1 that points at the valid 843_1 folder is not treated as a cached folder.
    QVERIFY(QFile::link(QDir(dir("843_1")).absolutePath(), dir("845_1"))); // a link is no folder

    Spies s(m_panel);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two days after now the valid folders are kept and announced to the panel through added.
    // After three days and a minute (below), the same folders and their rows are removed.
    m_panel->manager()->setClock([now] { return now.addSecs(2 * 86400); });
    m_panel->manager()->verifyLocalFile();
    QVERIFY(!QFileInfo::exists(dir("840_1")));
    QVERIFY(!QFileInfo::exists(dir("840_1") + ".zip"));
    QVERIFY(!QFileInfo::exists(dir("840_1") + ".zip_tmp"));
    QVERIFY(!QFileInfo::exists(dir("846_1") + ".mp4_tmp"));
    QVERIFY(!QFileInfo::exists(dir("843_1") + ".pdf_tmp"));
    QVERIFY(!QFileInfo::exists(dir("841_1")));
    QVERIFY(QFileInfo::exists(dir("843_1") + "/page_2.jpg"));
    QVERIFY(QFileInfo::exists(dir("844_1")));
    QCOMPARE(sql("SELECT fileIdAll FROM UserFile WHERE fileIdAll LIKE '84%' ORDER BY fileIdAll"),
             QString("843_1\n844_1"));
    QVERIFY(s.added.contains(QVariantList({"843_1", "843_1.pdf"})));
    QVERIFY(s.added.contains(QVariantList({"844_1", "844_1.pdf"})));
    UserFile file;
    QVERIFY(g_courseFileHash.selectCourseFile("843_1", file) && file.isLocal());
    QCOMPARE(fileLines(), QStringList());

    // Three days later the same folders are history.
    m_panel->manager()->setClock([now] { return now.addSecs(3 * 86400 + 60); });
    m_panel->manager()->verifyLocalFile();
    QVERIFY(!QFileInfo::exists(dir("843_1")));
    QVERIFY(!QFileInfo::exists(dir("844_1")));
    // The link itself must survive its target's removal. A dangling link makes QFile::exists
    // false, hence the isSymLink alternative.
    QVERIFY(QFile::exists("fileRecv/u1/845_1") || QFileInfo("fileRecv/u1/845_1").isSymLink());
    QCOMPARE(sql("SELECT count(*) FROM UserFile WHERE fileIdAll LIKE '84%'"), QString("0"));
    // Removes the link left behind, as it would otherwise remain under fileRecv/u1.
    QFile::remove(dir("845_1"));
}

// Reconciliation runs twice. The panel hears of 850_1 each time, but the class server gets one
// announcement line naming class c1.
void TstCourseFileManager::announcedOncePerRun()
{
    plant("850_1", 1, 1);
    Spies s(m_panel);
    m_panel->manager()->verifyLocalFile();
    m_panel->manager()->verifyLocalFile();
    QCOMPARE(s.added.count(QVariantList({"850_1", "850_1.pdf"})), 2);
    // Wait for the first line, then 300 ms for a possible second before filtering the lines about
    // 850.
    QVERIFY(m_env.session->peer.waitForType(4));
    QTest::qWait(300);
    QCOMPARE(fileLines().filter("\t850\t"), QStringList({"4\tu1\t3\t850\t1\t0\tc1"}));
}

// The reply is delayed 1.5 s, so the empty file list arrives while 860_1 is still downloading.
void TstCourseFileManager::fileListDuringDownloadKeepsIt()
{
    const QByteArray zip = ZipTool::make({{"1.jpg", "a"}, {"2.jpg", "b"}},
                                         QDir::temp().filePath(QString("scratch-%1-slow.zip")
                                                                   .arg(QCoreApplication::applicationPid())));
    m_http.setReply("/files/slow.zip", HttpPeer::Reply::file(zip).withDelay(1500));
    Spies s(m_panel);
    QVERIFY(sendLine({"4", "1", "slow.zip", "860_1", m_http.url("/files/slow.zip").toString(), "1"}));
    QVERIFY(m_http.waitForRequests(1, 5000, "/files/slow.zip"));
    // The partial package on disk shows the download has begun. The folder and 1.jpg below stand
    // in for an unpacking that has started writing.
    QTRY_VERIFY(QFileInfo::exists(dir("860_1") + ".zip_tmp"));
    // The unpacking has begun writing the folder.
    QVERIFY(QDir().mkpath(dir("860_1")));
    QFile part(dir("860_1") + "/1.jpg");
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.close();

    QSignalSpy listed(m_panel->manager(), &CourseFileManager::signalReadFileList);
    QVERIFY(sendLine({"4", "2", "[]"}));
    QVERIFY(listed.wait(5000));
    QVERIFY(QFileInfo::exists(dir("860_1") + ".zip_tmp"));
    QVERIFY(QFileInfo::exists(dir("860_1") + "/1.jpg"));
    // Status 1 in the row while the download runs; the empty list removes neither the partial
    // files nor the row.
    QCOMPARE(sql("SELECT status FROM UserFile WHERE id = '860_1@u1'"), QString("1"));
    QVERIFY(!s.removed.contains(QVariantList({"860_1"})));

    QVERIFY(s.finished.wait(10000));
    // When the download completes, the row moves to status 2 with the two entries of the package.
    QCOMPARE(sql("SELECT status, fileCount FROM UserFile WHERE id = '860_1@u1'"), QString("2|2"));
    QCOMPARE(s.late.count(), 1);
}

// The delete and conversion results are passed from the manager's signals with their composed ids.
// The delete line is sent first, so waiting for the conversion covers both.
void TstCourseFileManager::otherKindsReachTheWindow()
{
    QSignalSpy deleted(m_panel->manager(), &CourseFileManager::signalDeleteFileResult);
    QSignalSpy converted(m_panel->manager(), &CourseFileManager::signalCourseFileResult);
    QVERIFY(sendLine({"4", "5", "870", "1", "1"}));
    QVERIFY(sendLine({"4", "6", "UP9", "871", "x", "2", "第二课.pptx", "13"}));
    QTRY_COMPARE(converted.count(), 1);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first(), QVariantList({"870_1", 1}));
    QCOMPARE(converted.first(), QVariantList({"UP9", "871_2", "第二课.pptx", 13}));
}

// A folder and a package with no row behind them: removal logs the failed database delete, still
// deletes both from disk and signals the removal once.
void TstCourseFileManager::removingAFileNeverHeld()
{
    plant("880_1", 2, 2, false);
    QFile zip(dir("880_1") + ".zip");
    QVERIFY(zip.open(QIODevice::WriteOnly));
    zip.close();
    Spies s(m_panel);
    LogCapture log;
    emit m_panel->signalRemoveLocalFileIn("880_1");
    QVERIFY(log.anyContains("the dataBase remove fail! dbfid:"));
    QVERIFY(!QFileInfo::exists(dir("880_1")));
    QVERIFY(!QFileInfo::exists(dir("880_1") + ".zip"));
    QCOMPARE(s.removed.count(), 1);
    QVERIFY(!g_courseFileHash.containsCourseFile("880_1"));
}

// Three rows: an entry climbing to a parent folder, an absolute path, and an entry with its link
// flag set.
void TstCourseFileManager::refusedPackageMakesNoFolder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("link");
    QTest::newRow("parent") << "../escaped.txt" << false;
    QTest::newRow("absolute") << "/tmp/escaped.txt" << false;
    QTest::newRow("link") << "l.txt" << true;
}

// The unpack step checks every entry first and only then makes the output folder.
void TstCourseFileManager::refusedPackageMakesNoFolder()
{
    // The package and the output folder of the previous row are removed first, so each row starts
    // from nothing.
    QFETCH(QString, entry);
    QFETCH(bool, link);
    const QString zip = QDir::current().absoluteFilePath("refused.zip");
    QFile::remove(zip);
    QDir(dir("890_1")).removeRecursively();
    ZipTool::make({{"1.jpg", "a"}, {entry, "/etc/passwd", link}}, zip);
    QVERIFY(QFile::exists(zip));
    // The refused package returns false, leaves no output folder, and writes nothing at
    // "fileRecv/u1/escaped.txt", where "../escaped.txt" would land from "fileRecv/u1/890_1".
    QVERIFY(!ALGetFile::unpackArchive(zip, dir("890_1")));
    QVERIFY(!QFileInfo::exists(dir("890_1")));
    QVERIFY(!QFileInfo::exists("fileRecv/u1/escaped.txt"));
    QFile::remove(zip);
}

QTEST_MAIN(TstCourseFileManager)
#include "tst_coursefilemanager.moc"
