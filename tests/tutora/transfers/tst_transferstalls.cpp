// Transfers whose server goes silent, against the loopback HTTP peer with a real SQLite file and
// real folders (the course file downloads at the process's real stall limit, the rest at one
// shortened to a few seconds): downloads of course files from the class
// server's answer to the tile and the transfer row, and the uploads of a recording, a course file
// and a chat picture added to the courseware. Each stalled transfer ends by itself once nothing
// has moved for the limit, says its failure, frees its place and can be started again; a server
// that keeps trickling is never cut.
#include "httppeer.h"
#include "modalhelper.h"
#include "transferfixture.h"
#include "uploadpeer.h"

#include "chat/picturebrowserwidget.h"
#include "class/transferrecordview.h"
#include "container/userinfohash.h"
#include "course/centerview.h"
#include "course/coursefilebutton.h"
#include "course/coursefileview.h"
#include "transferfile/transferfilemanager.h"
#include "transferfile/transferfileview.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using TransferFixture::courseTab;

// The shortened limit of the tests that need not wait half a minute for a stall.
constexpr int kShortLimit = 3000;
// What a loaded machine may add between the limit and the failure reaching the window.
constexpr int kMargin = 20000;
// A trickle's piece goes out far more often than the limit.
constexpr int kTrickleMs = kShortLimit / 12;

// The stall limit of the test function, set at its start.
int limit()
{
    return NetworkEngine::stallLimitMs();
}

// The toolkit's coarse timers may fire up to a twentieth early.
int earliest()
{
    return limit() - limit() / 20;
}

QByteArray body(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i % 97);
    return data;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uploads of the file of that name the peer has read.
int uploadsOf(const HttpPeer &peer, const QString &fileName)
{
    int n = 0;
    for (const HttpPeer::Request &r : peer.requests(UploadPeer::path()))
        n += !r.parts.isEmpty() && r.parts.first().fileName == fileName ? 1 : 0;
    return n;
}

// When each transfer id reached a status, on a clock started by the test.
struct Timeline
{
    QElapsedTimer clock;
    QHash<QString, qint64> at;

    void watch(TransferFileManager *manager, TransferInfo::TransferStatus status)
    {
        QObject::connect(manager, &TransferFileManager::signalTransferStatus, manager,
                         [this, status](const QString &id, TransferInfo::TransferStatus s) {
                             if (s == status && !at.contains(id))
                                 at.insert(id, clock.elapsed());
                         });
    }
    bool waitFor(const QStringList &ids, int timeoutMs)
    {
        return QTest::qWaitFor([&] {
            for (const QString &id : ids)
                if (!at.contains(id))
                    return false;
            return true;
        }, timeoutMs);
    }
};

} // namespace

class TstTransferStalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void stalledDownloadsFailAndComeAgain();
    void tricklingDownloadIsNotCut();
    void stalledUploadsFailAndGoAgain();

private:
    QString lineUrl(const QString &path) const { return m_http.url(path).toString(); }

    TransferFixture::Surroundings m_env;
    HttpPeer m_http;
    // A disk with 5 GB or less free warns at every listing of the recordings; the tests go on.
    ModalHelper m_lowDiskWarning{QStringLiteral("OK"), QStringLiteral("警告")};
};

void TstTransferStalls::initTestCase()
{
    QVERIFY(m_env.start(m_http.port()));
    g_classId = QStringLiteral("c1");
    g_classType = 1;
    g_userType = 0;
    UserInfo sender("s1", "张三", "1");
    g_userInfoHash.insertUserInfo(sender);
}

void TstTransferStalls::cleanupTestCase()
{
    m_http.dropConnections();
    m_env.stop();
}

void TstTransferStalls::init()
{
    m_http.dropConnections();
    m_http.clearReplies();
    m_http.clearRequests();
    m_env.session->peer.clearReceived();
    m_env.session->peer.clearReplies();
    // Heartbeats answered: the tests outlast the link's patience with unanswered beats.
    m_env.session->peer.setReply(1, [](const QStringList &f) -> QList<QStringList> {
        return {{"1", f.value(1), "1"}};
    });
}

// Three course files whose server goes silent hold the three download places: cut after part of
// the body, after the headers, and never answered. A fourth waits for a place. Each silent one
// fails at the limit as its row's transfer error, its tile leaves the strip, nothing of it is
// left on disk, the fourth gets its place and completes, and the same answers sent again fetch
// the three whole.
void TstTransferStalls::stalledDownloadsFailAndComeAgain()
{
    // The one test of a stall at the real limit, end to end.
    QVERIFY(NetworkEngine::setStallLimitMs(NetworkEngine::defaultStallLimitMs));
    struct Row
    {
        QString fileIdAll;
        QString name;
        HttpPeer::Reply silent;
    };
    const QByteArray big = body(5000000, 'a');
    const QList<Row> rows{
        {"881_1", "cut.pdf", HttpPeer::Reply::file(big).withStallAfter(300000)},
        {"882_1", "headers.pdf", HttpPeer::Reply::file(big).withStallAfter(0)},
        {"883_1", "never.pdf", HttpPeer::Reply::stall()},
    };
    const QString waiting = QStringLiteral("884_1");
    const QByteArray small = body(200000, 'w');
    m_http.setReply("/files/" + waiting + ".pdf", HttpPeer::Reply::file(small));

    CenterView view;
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    CourseFileView *panel = view.courseFileView();
    TransferFileView *transfers = panel->transferFileView();
    Timeline failed;
    failed.watch(transfers->manager(), TransferInfo::DownloadFailed);
    QSignalSpy finished(panel, &CourseFileView::signalFileDownloadFinish);

    failed.clock.start();
    for (const Row &row : rows) {
        const QString path = "/files/" + row.fileIdAll + ".pdf";
        m_http.setReply(path, row.silent);
        QVERIFY(m_env.session->peer.sendLine(
            {"4", "1", row.name, row.fileIdAll, lineUrl(path), "1"}));
    }
    QVERIFY(m_http.waitForRequests(3, 10000));
    QVERIFY(m_env.session->peer.sendLine(
        {"4", "1", "waits.pdf", waiting, lineUrl("/files/" + waiting + ".pdf"), "1"}));
    QTRY_VERIFY(courseTab(view, waiting));
    for (const Row &row : rows) {
        QVERIFY2(courseTab(view, row.fileIdAll), qPrintable(row.fileIdAll));
        QVERIFY(!courseTab(view, row.fileIdAll)->isEnabled());
    }
    QCOMPARE(transfers->manager()->runningDownloads(), 3);
    QCOMPARE(TransferFixture::treeRow(transfers->treeView(), waiting).status(),
             TransferInfo::DownloadWaiting);

    QStringList ids;
    for (const Row &row : rows)
        ids << row.fileIdAll;
    QVERIFY2(failed.waitFor(ids, limit() + kMargin), "a silent download is still running");
    for (const Row &row : rows) {
        const qint64 at = failed.at.value(row.fileIdAll);
        QVERIFY2(at >= earliest() && at <= limit() + kMargin,
                 qPrintable(QString("%1 failed at %2 ms").arg(row.fileIdAll).arg(at)));
        const TransferInfo info = TransferFixture::treeRow(transfers->treeView(), row.fileIdAll);
        QCOMPARE(info.status(), TransferInfo::DownloadFailed);
        QCOMPARE(info.statusText(), QString("下载错误:\n文件传输错误"));
        QTRY_VERIFY(!courseTab(view, row.fileIdAll));
        const QString base = "fileRecv/u1/" + row.fileIdAll;
        QVERIFY(!QFileInfo::exists(base + ".pdf_tmp"));
        QVERIFY(!QFileInfo::exists(base + ".pdf"));
        QVERIFY(!QFileInfo::exists(base));
    }
    // The place freed lets the waiting file through.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toString(), waiting);
    QCOMPARE(contents("fileRecv/u1/" + waiting + "/waits.pdf"), small);
    QTRY_COMPARE(transfers->manager()->runningDownloads(), 0);

    // The server answers again, and so does the file server.
    m_http.dropConnections();
    finished.clear();
    for (const Row &row : rows) {
        const QString path = "/files/" + row.fileIdAll + ".pdf";
        m_http.setReply(path, HttpPeer::Reply::file(big));
        QVERIFY(m_env.session->peer.sendLine(
            {"4", "1", row.name, row.fileIdAll, lineUrl(path), "1"}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), rows.size(), 30000);
    for (const Row &row : rows) {
        QCOMPARE(contents("fileRecv/u1/" + row.fileIdAll + "/" + row.name), big);
        QVERIFY(courseTab(view, row.fileIdAll) && courseTab(view, row.fileIdAll)->isEnabled());
        QCOMPARE(TransferFixture::treeRow(transfers->treeView(), row.fileIdAll).status(),
                 TransferInfo::Downloaded);
    }
}

// A body that keeps coming a few bytes at a time for twice the limit is a slow link, not a
// stalled one: it arrives whole.
void TstTransferStalls::tricklingDownloadIsNotCut()
{
    QVERIFY(NetworkEngine::setStallLimitMs(kShortLimit));
    const QString fileIdAll = QStringLiteral("885_1");
    const int pieces = 2 * limit() / kTrickleMs;
    const QByteArray slow = body(4 * pieces, 't');
    const QString path = "/files/" + fileIdAll + ".pdf";
    m_http.setReply(path, HttpPeer::Reply::file(slow).withTrickle(4, kTrickleMs));
    CenterView view;
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    CourseFileView *panel = view.courseFileView();
    QSignalSpy finished(panel, &CourseFileView::signalFileDownloadFinish);
    QSignalSpy status(panel->transferFileView()->manager(),
                      &TransferFileManager::signalTransferStatus);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_env.session->peer.sendLine({"4", "1", "slow.pdf", fileIdAll, lineUrl(path), "1"}));
    QVERIFY(finished.wait(pieces * kTrickleMs + kMargin));
    QVERIFY2(clock.elapsed() > limit(), "the trickle did not outlast the limit");
    QCOMPARE(contents("fileRecv/u1/" + fileIdAll + "/slow.pdf"), slow);
    for (const auto &report : qAsConst(status))
        QVERIFY(report.at(1).value<TransferInfo::TransferStatus>() != TransferInfo::DownloadFailed);
}

// A recording (its second range), a course file and a picture added to the courseware whose
// requests the file server reads and never answers, side by side with a course file whose
// answer trickles: the three silent ones fail at the limit, each as its path says it, the
// trickling one completes; started again, each completes, the recording from its stored range
// with the file server's copy the file byte for byte and the class server's check passed.
void TstTransferStalls::stalledUploadsFailAndGoAgain()
{
    QVERIFY(NetworkEngine::setStallLimitMs(kShortLimit));
    QDir().mkpath("media");
    UploadPeer server(m_http);
    const QString record = QStringLiteral("1_s9_u1_20210306080910.ts");
    const QByteArray recordData = UploadPeer::pattern(3 * 1048576 + 1000);
    QVERIFY(UploadPeer::writeFile("media/" + record, recordData));
    QVERIFY(TransferFixture::saveRecorderRow(record, g_userId));
    server.stallRequest(record, 2);
    const QString md5 = QString::fromLatin1(UploadPeer::md5(recordData));
    ClassServerPeer &classServer = m_env.session->peer;
    classServer.setReply(27, [md5](const QStringList &f) {
        return QList<QStringList>{{"27", "x", f.value(3), f.value(4) == md5 ? "1" : "0"}};
    });
    classServer.setReply(8, [](const QStringList &f) {
        return QList<QStringList>{{"8", "x", "0", f.value(3)}};
    });

    QTemporaryDir dir;
    const QString course = dir.filePath("notes.pdf");
    const QString slowCourse = dir.filePath("slow.pdf");
    const QByteArray courseData = body(700000, 'c');
    QVERIFY(UploadPeer::writeFile(course, courseData));
    QVERIFY(UploadPeer::writeFile(slowCourse, courseData));
    server.stallRequest("notes.pdf", 1);
    // An answer of about 70 bytes, 2 at a time: some 35 pieces.
    server.trickleAnswers("slow.pdf", 2, kTrickleMs);
    const QString picture = dir.filePath("board.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    server.stallRequest("board.png", 1);
    g_coursePictureList.clear();

    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    TransferFileView courseView;
    courseView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&courseView));
    PictureBrowserWidget browser;
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    auto *tip = browser.findChild<QLabel *>("pictureTipLabel");
    QVERIFY(tip);

    Timeline failed;
    Timeline done;
    QObject::connect(&page, &TransferRecordView::signalTransferFailed, &page,
                     [&](const QString &id) { failed.at.insert(id, failed.clock.elapsed()); });
    failed.watch(courseView.manager(), TransferInfo::UploadFailed);
    done.watch(courseView.manager(), TransferInfo::Uploaded);
    failed.clock.start();
    done.clock.start();
    // The class manager's page starts the recording's upload by itself.
    page.setAutoUpload(true);
    QVERIFY(courseView.manager()->pushPostFileQueue("notesId", course, 1));
    QVERIFY(courseView.manager()->pushPostFileQueue("slowId", slowCourse, 1));
    browser.onOpenImage(picture);
    QTest::mouseClick(browser.findChild<QPushButton *>("addToSubjectBtn"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return uploadsOf(m_http, "board.png") == 1; }, 30000));
    QVERIFY(m_http.waitForRequests(5, 20000, UploadPeer::path()));
    // Sent, not yet ended: no success is told.
    QVERIFY(tip->text() != QString("已成功添加至课件！"));

    QVERIFY2(failed.waitFor({record, "notesId"}, limit() + kMargin), "a silent upload still runs");
    QVERIFY(QTest::qWaitFor([&] { return tip->text() == QString("添加至课件失败！"); }, kMargin));
    const qint64 pictureAt = failed.clock.elapsed();
    for (const QString &id : {record, QStringLiteral("notesId")}) {
        const qint64 at = failed.at.value(id);
        QVERIFY2(at >= earliest() && at <= limit() + kMargin,
                 qPrintable(QString("%1 failed at %2 ms").arg(id).arg(at)));
    }
    QVERIFY2(pictureAt <= limit() + kMargin,
             qPrintable(QString("the picture failed at %1 ms").arg(pictureAt)));
    const TransferInfo recordRow = TransferFixture::treeRow(page.treeView(), record);
    QCOMPARE(recordRow.status(), TransferInfo::UploadFailed);
    QCOMPARE(recordRow.statusText(), QString("上传失败"));
    const TransferInfo courseRow = TransferFixture::treeRow(courseView.treeView(), "notesId");
    QCOMPARE(courseRow.status(), TransferInfo::UploadFailed);
    QCOMPARE(courseRow.statusText(), QString("上传失败"));
    QVERIFY(g_coursePictureList.isEmpty());
    QCOMPARE(browser.transferManager()->runningUploads(), 0);
    QCOMPARE(classServer.receivedOfType(27).size(), 0);

    // The trickling answer outlasts the limit and the upload completes.
    QVERIFY(done.waitFor({"slowId"}, 60 * kTrickleMs + kMargin));
    QVERIFY2(done.at.value("slowId") > limit(), "the trickle did not outlast the limit");
    QVERIFY(!failed.at.contains("slowId"));
    QCOMPARE(server.assembled("slow.pdf"), courseData);
    QTRY_COMPARE(courseView.manager()->runningUploads(), 0);

    // Started again the user's way, against a file server that answers late but answers, well
    // within the limit.
    server.setDelay(limit() / 3);
    QVERIFY(TransferFixture::selectTreeRow(page.treeView(), record));
    auto *upload = page.findChild<QToolButton *>("uploadButton");
    QVERIFY(upload->isEnabled());
    upload->click();
    QVERIFY(courseView.manager()->pushPostFileQueue("notesAgain", course, 1));
    QTest::mouseClick(browser.findChild<QPushButton *>("addToSubjectBtn"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return uploadsOf(m_http, "board.png") == 2; }, 30000));
    QVERIFY(tip->text() != QString("已成功添加至课件！"));
    QVERIFY(QTest::qWaitFor([&] { return tip->text() == QString("已成功添加至课件！"); }, 20000));
    QCOMPARE(g_coursePictureList, QStringList{picture});
    QCOMPARE(server.assembled("board.png"), contents(picture));
    QVERIFY(done.waitFor({"notesAgain"}, 20000));
    QCOMPARE(server.assembled("notes.pdf"), courseData);

    QVERIFY(classServer.waitForType(8, 1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(TransferFixture::treeRow(page.treeView(), record).status(),
                              TransferInfo::Uploaded, 10000);
    QCOMPARE(classServer.receivedOfType(27).first().fields.value(4), md5);
    // The second try resumed after the range the server had taken.
    QList<QByteArray> recordRanges;
    for (const QByteArray &range : server.ranges())
        if (range.startsWith("bytes "))
            recordRanges << range;
    QCOMPARE(recordRanges, QList<QByteArray>({"bytes 0-1048575/3146728",
                                              "bytes 1048576-2097151/3146728",
                                              "bytes 1048576-2097151/3146728",
                                              "bytes 2097152-3145727/3146728",
                                              "bytes 3145728-3146728/3146728"}));
    QCOMPARE(UploadPeer::md5(server.assembled(record)), md5.toLatin1());
}

QTEST_MAIN(TstTransferStalls)
#include "tst_transferstalls.moc"
