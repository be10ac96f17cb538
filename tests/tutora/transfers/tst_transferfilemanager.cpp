// The transfer manager on the real "Network Engine" thread, with a real SQLite file and the
// loopback HTTP peer: queues of three, row states and texts, resume from the transfer table,
// pause, uploads already done, and failures that must end a transfer.
#include "../storage/networkfixture.h"
#include "../storage/storagefixture.h"
#include "httppeer.h"
#include "transferfixture.h"
#include "uploadpeer.h"

#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "transferfile/transferfilemanager.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Name of the recorder file used by the resume test; the upload row for it is read back under this
// name plus "@u1", as the SQL query further down shows.
const QString kRecord = QStringLiteral("1_s9_u1_20200501102030.ts");

// One signalTransferStatus emission, with its four arguments in signal order: id, status, text and
// progress.
struct Report
{
    QString id;
    int status;
    QString text;
    int progress;
};

// Turns every captured signalTransferStatus emission into a Report, keeping the order of emission.
// An empty id keeps all of them; any other id keeps only that transfer's reports.
QList<Report> reports(const QSignalSpy &spy, const QString &id = QString())
{
    QList<Report> out;
    for (const auto &r : spy) {
        if (!id.isEmpty() && r.at(0).toString() != id)
            continue;
        out.append({r.at(0).toString(), int(r.at(1).value<TransferInfo::TransferStatus>()),
                    r.at(2).toString(), r.at(3).toInt()});
    }
    return out;
}

// True if any report for id carried this status. Tests poll it inside QTRY_ macros, so it rereads
// the spy on each call.
bool hasStatus(const QSignalSpy &spy, const QString &id, int status)
{
    for (const Report &r : reports(spy, id)) {
        if (r.status == status)
            return true;
    }
    return false;
}

// Formats the file's modification time to the millisecond. The tests compare it with the row's
// fileMd5 field, so this text is what a stored row holds for an unchanged file.
QString stamp(const QString &path)
{
    return QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
}

} // namespace

class TstTransferFileManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void recordingPausesAndResumes();
    void changedRecordingStartsOver();
    void smallFileStoresWholeProgress();
    void rangeSavesRunOffTheGuiThread();
    void fourDownloadsRunThreeAtATime();
    void downloadFailureTexts();
    void wholeFileUploadRows();
    void missingTableFailsTheUpload();
    void refusals();
    void perMille_data();
    void perMille();

private:
    // Stores a recorder upload row for g_userId. An empty stampText with range and progress at 0
    // stands for a recording that has not been sent yet.
    void saveRecorderRow(const QString &name, const QString &stampText = QString(),
                         qint64 range = 0, int progress = 0);
    TransferFile readRow(const QString &name);

    // Thread returned by the network-engine fixture; cleanupTestCase hands it back to be stopped.
    QThread *m_engine = nullptr;
    // Loopback HTTP server shared by every test; init clears its replies and recorded requests.
    HttpPeer m_peer;
};

void TstTransferFileManager::initTestCase()
{
    // Enters the app-data folder first, so the database file and the relative "media" and
    // "fileRecv" folders are created there.
    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    m_engine = NetworkFixture::startNetworkEngine();
    // Points uploads at the loopback peer; the first test checks that uploadUrl is built from
    // g_fileHost and g_filePort.
    g_userId = QStringLiteral("u1");
    g_fileHost = QStringLiteral("127.0.0.1");
    g_filePort = QString::number(m_peer.port());
    QDir().mkpath(QStringLiteral("media"));
}

void TstTransferFileManager::cleanupTestCase()
{
    NetworkFixture::stopNetworkEngine(m_engine);
}

void TstTransferFileManager::init()
{
    // Without this, a reply or a request count left by an earlier test would satisfy
    // waitForRequests or answer a path that should fail.
    m_peer.clearReplies();
    m_peer.clearRequests();
}

void TstTransferFileManager::saveRecorderRow(const QString &name, const QString &stampText,
                                            qint64 range, int progress)
{
    QVERIFY(TransferFixture::saveRecorderRow(name, g_userId, progress, range, stampText));
}

TransferFile TstTransferFileManager::readRow(const QString &name)
{
    return TransferFixture::readRow(name);
}

void TstTransferFileManager::recordingPausesAndResumes()
{
    UploadPeer server(m_peer);
    // Each range reply is held for 300 ms, so the pause can land while the second range is still
    // in flight.
    server.setDelay(300);
    // 2621440 bytes is 2.5 times 1048576, so with 1 MiB ranges the upload takes three ranges: two
    // full ones and one of 524288 bytes.
    const QByteArray data = UploadPeer::pattern(2621440);
    const QString path = QStringLiteral("./media/") + kRecord;
    QVERIFY(UploadPeer::writeFile(path, data));
    saveRecorderRow(kRecord);

    TransferFileManager manager;
    QCOMPARE(manager.uploadUrl(),
             QStringLiteral("http://127.0.0.1:%1/vSocket/socket/recevieClient/uploadFile")
                 .arg(m_peer.port()));
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    QSignalSpy inserted(&manager, &TransferFileManager::signalInsertTransferInfo);
    QVERIFY(manager.pushPostFileQueue(kRecord, path, 2));
    QCOMPARE(inserted.size(), 1);
    const TransferInfo row = inserted.first().first().value<TransferInfo>();
    QCOMPARE(row.id(), kRecord);
    QCOMPARE(row.status(), TransferInfo::UploadWaiting);
    QCOMPARE(row.statusText(), QString("等待上传"));
    QCOMPARE(row.size(), qint64(2621440));
    // A name passed with upload type 2 appears in the row as file type 1.
    QCOMPARE(row.fileType(), 1);

    // Pause while the second range is on its way: it completes, then the upload stops.
    QVERIFY(m_peer.waitForRequests(2, 5000, UploadPeer::path()));
    QVERIFY(manager.setPostFilePause(true, kRecord));
    // The pause takes effect only after the in-flight range is answered, so status 13 arrives with
    // exactly two ranges sent.
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, kRecord, 13), 5000);
    QCOMPARE(server.ranges().size(), 2);
    QCOMPARE(manager.runningUploads(), 0);
    const QList<Report> first = reports(status, kRecord);
    QCOMPARE(first.first().status, 11);
    for (const Report &r : first) {
        // Progress is per mille, and a status-12 report never shows 0.
        QVERIFY(r.progress >= 0 && r.progress <= 1000);
        if (r.status == 12)
            QVERIFY(r.progress > 0);
    }
    TransferFile stored = readRow(kRecord);
    // After two ranges: 2097152 / 2621440 = 0.8, which gives 800 per mille, and the stored range
    // is the next byte to send.
    QCOMPARE(stored.fileProgress(), 800);
    QCOMPARE(stored.fileRange(), qint64(2097152));
    QCOMPARE(stored.fileMd5(), stamp(path));
    // Another reader of the file sees the same.
    QCOMPARE(StorageFixture::sqlite(g_dbName, "SELECT fileProgress, fileRange FROM TransferFile "
                                              "WHERE id='" + kRecord + "@u1'"),
             QString("800|2097152"));

    // Resume from the stored offset.
    server.setDelay(0);
    status.clear();
    // Queuing the same name again reads the stored offset and sends only the third range.
    QVERIFY(manager.pushPostFileQueue(kRecord, path, 2));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, kRecord, 14), 5000);
    QCOMPARE(server.ranges().size(), 3);
    // The last range ends at 2621440, one past the final byte index 2621439.
    QCOMPARE(server.ranges().last(), QByteArray("bytes 2097152-2621440/2621440"));
    QCOMPARE(UploadPeer::md5(server.assembled()), UploadPeer::md5(data));
    stored = readRow(kRecord);
    QCOMPARE(stored.fileProgress(), 1000);
    // The stored range is the file size plus one, 2621441. Together with progress 1000 this marks
    // the row as fully uploaded.
    QCOMPARE(stored.fileRange(), qint64(2621441));

    // Uploaded already: at once 14 with 1000, no job, no row, no request.
    status.clear();
    inserted.clear();
    // The row is complete, so this call reports the result at once, before returning.
    QVERIFY(manager.pushPostFileQueue(kRecord, path, 2));
    QCOMPARE(reports(status).size(), 1);
    QCOMPARE(reports(status).first().status, 14);
    QCOMPARE(reports(status).first().progress, 1000);
    QCOMPARE(inserted.size(), 0);
    // Gives a stray request time to reach the peer before the range count is checked.
    QTest::qWait(100);
    QCOMPARE(server.ranges().size(), 3);
}

void TstTransferFileManager::changedRecordingStartsOver()
{
    UploadPeer server(m_peer);
    const QString name = QStringLiteral("1_s9_u1_20200502102030.ts");
    const QString path = QStringLiteral("./media/") + name;
    QVERIFY(UploadPeer::writeFile(path, UploadPeer::pattern(1500000)));
    // The stored stamp differs from the file's modification time. The saved range and progress
    // (1048576 / 1500000 is 699 per mille) are therefore discarded, and the upload starts again at
    // byte 0.
    saveRecorderRow(name, QStringLiteral("2000-01-01 00:00:00:000"), 1048576, 699);
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    QVERIFY(manager.pushPostFileQueue(name, path, 2));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, name, 14), 5000);
    QCOMPARE(server.ranges().first(), QByteArray("bytes 0-1048575/1500000"));
    // The restart stores the current modification time, so a later resume would accept the row.
    QCOMPARE(readRow(name).fileMd5(), stamp(path));
}

void TstTransferFileManager::smallFileStoresWholeProgress()
{
    UploadPeer server(m_peer);
    const QString name = QStringLiteral("small.ts");
    // 100 bytes fit in one range. That range ends at 100, one past the last byte, which still
    // counts as complete.
    QVERIFY(UploadPeer::writeFile(name, UploadPeer::pattern(100)));
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    QVERIFY(manager.pushPostFileQueue(name, name, 2));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, name, 14), 5000);
    // The last range ends one past the file: still 1000, so the upload counts as done.
    QCOMPARE(readRow(name).fileProgress(), 1000);
    TransferFileDao dao;
    // The DAO's result lookup uses the same "name@user" key and must find the finished row.
    QVERIFY(dao.selectTransferResultById(name + "@u1"));
}

// While the GUI thread holds the database, an acknowledged range waits for it on the engine
// thread (the upload goes no further) and the GUI thread runs on; once released, every range is
// recorded. Saved on the GUI thread, the held period would refuse the save and the upload would
// race on unrecorded.
void TstTransferFileManager::rangeSavesRunOffTheGuiThread()
{
    UploadPeer server(m_peer);
    const QString name = QStringLiteral("1_s9_u1_20200503102030.ts");
    const QString path = QStringLiteral("./media/") + name;
    const QByteArray data = UploadPeer::pattern(2621440);
    QVERIFY(UploadPeer::writeFile(path, data));
    saveRecorderRow(name, stamp(path));
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    QVERIFY(manager.pushPostFileQueue(name, path, 2));

    // Opening the database on the GUI thread holds it, so the engine thread's save of the first
    // acknowledged range has to wait.
    QVERIFY(DBManager::openDataBase(g_dbName));
    QVERIFY(m_peer.waitForRequests(1, 5000, UploadPeer::path()));
    // 500 ms is long enough for a second range to reach the peer if the upload went on without its
    // save.
    QTest::qWait(500);
    const int rangesWhileHeld = server.ranges().size();
    const bool finishedWhileHeld = hasStatus(status, name, 14);
    QVERIFY(DBManager::closeDataBase());
    QCOMPARE(rangesWhileHeld, 1);
    QVERIFY(!finishedWhileHeld);

    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, name, 14), 10000);
    QCOMPARE(server.ranges().size(), 3);
    QCOMPARE(UploadPeer::md5(server.assembled()), UploadPeer::md5(data));
    const TransferFile stored = readRow(name);
    QCOMPARE(stored.fileProgress(), 1000);
    // After the database is released, all three ranges are recorded and the final offset is the
    // size plus one.
    QCOMPARE(stored.fileRange(), qint64(data.size() + 1));
}

void TstTransferFileManager::fourDownloadsRunThreeAtATime()
{
    for (int i = 1; i <= 4; ++i) {
        // The 400 ms delay keeps the first three downloads busy while the fourth is queued.
        m_peer.setReply(QStringLiteral("/d%1.pdf").arg(i),
                        HttpPeer::Reply::file("pdf" + QByteArray::number(i)).withDelay(400));
    }
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(manager.pushGetFileQueue(QStringLiteral("%1_1").arg(i), QStringLiteral("d%1.pdf").arg(i),
                                         m_peer.url(QStringLiteral("/d%1.pdf").arg(i)).toString()));
    }
    // An id that is already queued or running is refused.
    QVERIFY(!manager.pushGetFileQueue("1_1", "d1.pdf", m_peer.url("/d1.pdf").toString()));
    QCOMPARE(manager.runningDownloads(), 3);
    for (int i = 1; i <= 3; ++i) {
        const QList<Report> r = reports(status, QStringLiteral("%1_1").arg(i));
        // Each of the first three reports status 0 and then status 1 before pushGetFileQueue
        // returns. The fourth only reports status 0 until a slot frees.
        QCOMPARE(r.size(), 2);
        QCOMPARE(r.at(0).status, 0);
        QCOMPARE(r.at(1).status, 1);
    }
    QCOMPARE(reports(status, "4_1").size(), 1);
    QCOMPARE(reports(status, "4_1").first().status, 0);
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, "4_1", 1), 5000);
    // The fourth starts only after one of the first three reported.
    int firstDone = -1, fourthStart = -1;
    // Finds the index of the first status-4 report of any id and of the fourth download's status-1
    // report, so the order of emission can be compared.
    for (int i = 0; i < status.size(); ++i) {
        const int s = int(status.at(i).at(1).value<TransferInfo::TransferStatus>());
        if (firstDone < 0 && s == 4)
            firstDone = i;
        if (status.at(i).at(0).toString() == "4_1" && s == 1)
            fourthStart = i;
    }
    QVERIFY(firstDone >= 0 && firstDone < fourthStart);
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, "4_1", 4), 5000);
    QCOMPARE(manager.runningDownloads(), 0);
    QVERIFY(QFileInfo::exists("fileRecv/u1/4_1/d4.pdf"));
}

void TstTransferFileManager::downloadFailureTexts()
{
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    // No reply is set for /gone.pdf, so the peer answers with an error and the download ends with
    // status 5.
    QVERIFY(manager.pushGetFileQueue("404_1", "gone.pdf", m_peer.url("/gone.pdf").toString()));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, "404_1", 5), 5000);
    const Report last = reports(status, "404_1").last();
    QCOMPARE(last.text, QString("文件传输错误"));
    TransferInfo row;
    row.setStatus(TransferInfo::DownloadFailed);
    row.setStatusText(last.text);
    // For a DownloadFailed row, setStatusText puts a prefix and a line break before the manager's
    // text.
    QCOMPARE(row.statusText(), QString("下载错误:\n文件传输错误"));
    // The id may be queued again once its result came.
    QVERIFY(manager.pushGetFileQueue("404_1", "gone.pdf", m_peer.url("/gone.pdf").toString()));
    QTRY_COMPARE_WITH_TIMEOUT(manager.runningDownloads(), 0, 5000);
}

void TstTransferFileManager::wholeFileUploadRows()
{
    // Upload type 1 sends the whole file in one request, and the peer's reply alone decides the
    // result.
    m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::text("ok"));
    QVERIFY(UploadPeer::writeFile("lesson.pptx", UploadPeer::pattern(4000)));
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    QVERIFY(manager.pushPostFileQueue("A1", "lesson.pptx", 1));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, "A1", 14), 5000);
    QCOMPARE(m_peer.requests(UploadPeer::path()).first().query.value("uploadType"), QString("1"));

    // A 500 answer ends the second upload with status 15 and frees its slot.
    m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::text("no", 500));
    QVERIFY(manager.pushPostFileQueue("A2", "lesson.pptx", 1));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, "A2", 15), 5000);
    QCOMPARE(reports(status, "A2").last().text, QString("上传失败"));
    QCOMPARE(manager.runningUploads(), 0);
}

void TstTransferFileManager::missingTableFailsTheUpload()
{
    UploadPeer server(m_peer);
    const QString name = QStringLiteral("notable.ts");
    QVERIFY(UploadPeer::writeFile(name, UploadPeer::pattern(2000)));
    bool ok = false;
    // With the table gone, the row cannot be stored, so the upload fails before any request is
    // sent.
    StorageFixture::sqlite(g_dbName, "DROP TABLE TransferFile", &ok);
    QVERIFY(ok);
    TransferFileManager manager;
    QSignalSpy status(&manager, &TransferFileManager::signalTransferStatus);
    QVERIFY(manager.pushPostFileQueue(name, name, 2));
    // Reported as failed instead of staying queued forever.
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, name, 15), 5000);
    QCOMPARE(reports(status, name).last().text, QString("上传失败"));
    QCOMPARE(manager.runningUploads(), 0);
    QCOMPARE(m_peer.requestCount(UploadPeer::path()), 0);
    // Recreating the table lets the same name upload successfully on the next push.
    QVERIFY(TransferFileDao::initial());
    status.clear();
    QVERIFY(manager.pushPostFileQueue(name, name, 2));
    QTRY_VERIFY_WITH_TIMEOUT(hasStatus(status, name, 14), 5000);
}

void TstTransferFileManager::refusals()
{
    // The stalled reply never finishes, so the download can only end once the engine's stall limit
    // passes.
    m_peer.setReply("/stall.pdf", HttpPeer::Reply::stall());
    // The stalled download must end inside this function: left running, it ended on the network
    // thread after the function and logged there, where a message from another thread can crash
    // the test library's logger.
    QVERIFY(NetworkEngine::setStallLimitMs(2000));
    TransferFileManager manager;
    // Pausing an id that is not known is refused, while an empty id is accepted.
    QVERIFY(!manager.setPostFilePause(true, "unknown"));
    QVERIFY(manager.setPostFilePause(true, QString()));
    QVERIFY(manager.pushGetFileQueue("s_1", "stall.pdf", m_peer.url("/stall.pdf").toString()));
    // The duplicate push logs this warning; ignoreMessage has to be set up before the push so the
    // warning does not fail the test.
    QTest::ignoreMessage(QtWarningMsg, "fia already in hash fia: \"s_1\"");
    QVERIFY(!manager.pushGetFileQueue("s_1", "stall.pdf", m_peer.url("/stall.pdf").toString()));
    QVERIFY(m_peer.waitForRequests(1, 5000, QStringLiteral("/stall.pdf")));
    // Restores the default once the request has reached the peer, so later code gets the default
    // limit. The wait below still expects the stalled download to end within 20 s.
    QVERIFY(NetworkEngine::setStallLimitMs(NetworkEngine::defaultStallLimitMs));
    QTRY_COMPARE_WITH_TIMEOUT(manager.runningDownloads(), 0, 20000);
}

void TstTransferFileManager::perMille_data()
{
    // Each row gives done bytes, total bytes and the expected per-mille value.
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("result");
    QTest::newRow("half") << qint64(500) << qint64(1000) << 500;
    // Integer division truncates: 1 * 1000 / 3 gives 333.
    QTest::newRow("truncated") << qint64(1) << qint64(3) << 333;
    // Values past the end are capped at 1000, and negative done values become 0.
    QTest::newRow("past the end") << qint64(101) << qint64(100) << 1000;
    QTest::newRow("negative done") << qint64(-5) << qint64(100) << 0;
    // A total of zero or less returns -1.
    QTest::newRow("unknown total") << qint64(5000) << qint64(-1) << -1;
    QTest::newRow("zero total") << qint64(0) << qint64(0) << -1;
    // 4000000000 * 1000 fits in qint64 but not in int, so this row expects the exact value 500.
    QTest::newRow("large") << qint64(4000000000LL) << qint64(8000000000LL) << 500;
}

void TstTransferFileManager::perMille()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, result);
    QCOMPARE(TransferFileManager::perMille(done, total), result);
}

QTEST_MAIN(TstTransferFileManager)
#include "tst_transferfilemanager.moc"
