// The recording upload page offscreen, with the class-server peer, the HTTP peer as file server,
// a real SQLite file and real folders: listing, ranged upload, MD5 check and registration lines,
// the move to the finished folder, failures, the clean-up of old recordings and of stale rows.
#include "httppeer.h"
#include "modalhelper.h"
#include "transferfixture.h"
#include "uploadpeer.h"

#include "class/transferrecordview.h"
#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "transferfile/transferfilemanager.h"
#include "transferfile/transfertreeview.h"
#include "utils/globalvalues.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// A failed QVERIFY here returns from this helper only; the calling test carries on with the
// failure already recorded.
void saveRow(const QString &name, int progress = 0, const QString &user = QStringLiteral("u1"))
{
    QVERIFY(TransferFixture::saveRecorderRow(name, user, progress));
}

TransferInfo row(TransferRecordView &page, const QString &id)
{
    return TransferFixture::treeRow(page.treeView(), id);
}

void select(TransferRecordView &page, const QString &id)
{
    QVERIFY(TransferFixture::selectTreeRow(page.treeView(), id));
}

using TransferFixture::readRow;

// The name is built as "1_", then the stream, the user and the start time as yyyyMMddhhmmss, then
// ".ts". For example, u1 at 2020-05-01 10:20:30 gives "1_s9_u1_20200501102030.ts".
QString recordName(const QString &user, const QDateTime &start, const QString &stream = "s9")
{
    return QStringLiteral("1_%1_%2_%3.ts").arg(stream, user, start.toString("yyyyMMddhhmmss"));
}

} // namespace

class TstTransferRecordView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void listing();
    void uploadCheckRegisterAndMove();
    void failedCheckResetsTheRow();
    void refusedRangeSaysSo_data();
    void refusedRangeSaysSo();
    void serverResults_data();
    void serverResults();
    void shortVerifyLineIsIgnored();
    void buttonsFollowTheSelection();
    void autoUploadOffPauses();
    void oldUploadedRecordingsGo();
    void deleteAsksFirst_data();
    void deleteAsksFirst();

private:

    // This session is taken from m_env once initTestCase has started it; it holds the class-server
    // peer the page talks to.
    ManagerFixture::Session *m_session = nullptr;
    // This local HTTP peer stands as the file server. Its port is handed to m_env at start, and
    // UploadPeer answers on it.
    HttpPeer m_http;
    TransferFixture::Surroundings m_env;
    // A disk with 5 GB or less free warns at every listing; the tests go on.
    ModalHelper m_lowDiskWarning{QStringLiteral("OK"), QStringLiteral("警告")};
};

void TstTransferRecordView::initTestCase()
{
    // The surroundings start against the HTTP peer's port; a failed start fails every test.
    QVERIFY(m_env.start(m_http.port()));
    m_session = m_env.session;
}

void TstTransferRecordView::cleanupTestCase()
{
    m_env.stop();
}

// Each test starts from empty recording folders, an empty TransferFile table and peers with no
// stored lines or replies. This is why receivedOfType and requestCount count only the current
// test's traffic.
void TstTransferRecordView::init()
{
    QDir("media").removeRecursively();
    QDir("mediaUploadFinish").removeRecursively();
    QDir().mkpath("media");
    QDir().mkpath("mediaUploadFinish");
    StorageFixture::sqlite(g_dbName, "DELETE FROM TransferFile");
    m_session->peer.clearReceived();
    m_session->peer.clearReplies();
    m_http.clearReplies();
    m_http.clearRequests();
}

void TstTransferRecordView::listing()
{
    const QDateTime t(QDate(2020, 5, 1), QTime(10, 20, 30));
    const QString ready = recordName("u1", t);
    const QString paused = recordName("u1", t.addDays(1));
    const QString done = recordName("u1", t.addDays(2));
    const QString otherUser = recordName("u2", t);
    const QString noRow = recordName("u1", t.addDays(3));
    const QString empty = recordName("u1", t.addDays(4));
    // Five recordings get 3000 bytes each. The empty one, a non-recording .ts and a name without a
    // time stamp are written apart.
    for (const QString &n : {ready, paused, done, otherUser, noRow})
        QVERIFY(UploadPeer::writeFile("media/" + n, UploadPeer::pattern(3000)));
    QVERIFY(UploadPeer::writeFile("media/" + empty, QByteArray()));
    QVERIFY(UploadPeer::writeFile("media/notarecording.ts", "x"));
    QVERIFY(UploadPeer::writeFile("media/1_s9_u1.ts", "x"));
    saveRow(ready, 0);
    saveRow(paused, 500);
    saveRow(done, 1000);
    saveRow(otherUser, 0, "u2");
    saveRow(empty, 0);
    // Rows whose recording is gone from both folders go; one in the finished folder stays.
    const QString gone = recordName("u1", t.addDays(5));
    const QString archived = recordName("u1", t.addDays(6));
    saveRow(gone, 300);
    saveRow(archived, 1000);
    QVERIFY(UploadPeer::writeFile("mediaUploadFinish/" + archived, "x"));

    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    TransferItemModel *model = page.treeView()->itemModel();
    // Only three rows appear: ready, paused and done. The u2 row is another user's, the file
    // without a row is skipped, the zero-byte recording is deleted, and files not named like
    // recordings are left on disk unlisted.
    QCOMPARE(model->rowCount(), 3);
    const TransferInfo r1 = row(page, ready);
    // A row at progress 0 or 1000 shows as status 30 with a text saying it can be uploaded.
    // Progress 500 shows as paused.
    QCOMPARE(r1.status(), TransferInfo::MessageOnly);
    QCOMPARE(r1.statusText(), QString("可以上传"));
    // The shown name is built from the row's class data and the start time in the file name, not
    // from the file name as stored.
    QCOMPARE(r1.fileName(), QString("数学课_张老师_2020-05-01 10:20:30.ts"));
    QCOMPARE(r1.time(), QString("2020-05-01 10:20:30"));
    QCOMPARE(r1.size(), qint64(3000));
    const TransferInfo r2 = row(page, paused);
    QCOMPARE(r2.status(), TransferInfo::UploadPaused);
    QCOMPARE(r2.progress(), 500);
    QCOMPARE(row(page, done).status(), TransferInfo::MessageOnly);
    QVERIFY(!QFileInfo::exists("media/" + empty));
    QVERIFY(QFileInfo::exists("media/notarecording.ts"));

    TransferFileDao dao;
    bool exist = true;
    // Rows are keyed by file name, "@" and user. The row whose recording is in neither folder is
    // deleted; the one found in the finished folder stays.
    QVERIFY(dao.verifyTransferFileById(gone + "@u1", exist));
    QVERIFY(!exist);
    QVERIFY(dao.verifyTransferFileById(archived + "@u1", exist));
    QVERIFY(exist);
    // Showing again adds nothing twice.
    page.hide();
    page.show();
    QCOMPARE(model->rowCount(), 3);
}

void TstTransferRecordView::uploadCheckRegisterAndMove()
{
    UploadPeer server(m_http);
    const QString name = recordName("u1", QDateTime(QDate(2021, 3, 4), QTime(8, 9, 10)));
    // 2621440 bytes is 2.5 MiB, so the upload needs three 1 MiB ranges, the last one partial.
    const QByteArray data = UploadPeer::pattern(2621440);
    QVERIFY(UploadPeer::writeFile("media/" + name, data));
    saveRow(name);
    const QString md5 = QString::fromLatin1(UploadPeer::md5(data));
    ClassServerPeer &peer = m_session->peer;
    // The verify reply (type 27) echoes the name and answers "1" only when the sent MD5 matches
    // the file's. The register reply (type 8) gives result 0 for the name.
    peer.setReply(27, [md5](const QStringList &f) {
        return QList<QStringList>{{"27", "x", f.value(3), f.value(4) == md5 ? "1" : "0"}};
    });
    peer.setReply(8, [](const QStringList &f) {
        return QList<QStringList>{{"8", "x", "0", f.value(3)}};
    });

    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy progress(&page, &TransferRecordView::signalTransferProgress);
    select(page, name);
    auto *upload = page.findChild<QToolButton *>("uploadButton");
    QVERIFY(upload->isEnabled());
    upload->click();

    // The upload, then the MD5 line, then the register line all run before this wait ends; it
    // allows up to 15 s for one type-8 line.
    QVERIFY(peer.waitForType(8, 1, 15000));
    const auto verify = peer.receivedOfType(27);
    QCOMPARE(verify.size(), 1);
    // The verify line carries the user, the stream, the file name and the MD5, in that order.
    QCOMPARE(verify.first().fields, QStringList({"27", "u1", "s9", name, md5}));
    const auto finish = peer.receivedOfType(8);
    QCOMPARE(finish.first().fields, QStringList({"8", "u1", "s9", name, "1"}));
    QTRY_COMPARE_WITH_TIMEOUT(row(page, name).status(), TransferInfo::Uploaded, 5000);
    QCOMPARE(row(page, name).statusText(), QString("文件已上传"));
    QVERIFY(!QFileInfo::exists("media/" + name));
    QVERIFY(QFileInfo::exists("mediaUploadFinish/" + name));
    // Ranges step by 1048576 bytes. The last range is expected to end at 2621440, the total
    // itself.
    QCOMPARE(server.ranges(), QList<QByteArray>({"bytes 0-1048575/2621440",
                                                 "bytes 1048576-2097151/2621440",
                                                 "bytes 2097152-2621440/2621440"}));
    QCOMPARE(UploadPeer::md5(server.assembled()), md5.toLatin1());
    bool sawUploading = false;
    // Every progress figure stays within 0 to 1000, at least one is above 0, and the last one is 0
    // once the upload is done.
    for (const auto &p : qAsConst(progress)) {
        QVERIFY(p.at(1).toInt() >= 0 && p.at(1).toInt() <= 1000);
        sawUploading = sawUploading || p.at(1).toInt() > 0;
    }
    QVERIFY(sawUploading);
    QCOMPARE(progress.last().at(1).toInt(), 0);
}

void TstTransferRecordView::failedCheckResetsTheRow()
{
    UploadPeer server(m_http);
    const QString name = recordName("u1", QDateTime(QDate(2021, 3, 5), QTime(8, 9, 10)));
    QVERIFY(UploadPeer::writeFile("media/" + name, UploadPeer::pattern(5000)));
    saveRow(name);
    ClassServerPeer &peer = m_session->peer;
    // This peer always answers that the MD5 does not match.
    peer.setReply(27, [](const QStringList &f) {
        return QList<QStringList>{{"27", "x", f.value(3), "0"}};
    });
    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy failed(&page, &TransferRecordView::signalTransferFailed);
    // Turning auto upload on starts the listed row without a click.
    page.setAutoUpload(true);
    QTRY_COMPARE_WITH_TIMEOUT(row(page, name).status(), TransferInfo::UploadFailed, 10000);
    QCOMPARE(row(page, name).statusText(), QString("上传失败"));
    QCOMPARE(failed.size(), 1);
    // A failed check sets the stored progress and range back to 0. No register line is sent, and
    // the recording stays in the media folder.
    QCOMPARE(readRow(name).fileProgress(), 0);
    QCOMPARE(readRow(name).fileRange(), qint64(0));
    QCOMPARE(peer.receivedOfType(8).size(), 0);
    QVERIFY(QFileInfo::exists("media/" + name));
}

void TstTransferRecordView::refusedRangeSaysSo_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    const QByteArray page("<html><head><title>refused</title></head><body>refused</body></html>\r\n");
    // A web server's own refusals, answered with its HTML page: a body past its limit, no such
    // address, a failure of its own, a gateway without its back end.
    QTest::newRow("413 body too large") << 413 << page;
    QTest::newRow("404 not found") << 404 << page;
    QTest::newRow("500 server error") << 500 << page;
    QTest::newRow("502 bad gateway") << 502 << page;
    QTest::newRow("502 without a body") << 502 << QByteArray();
}

// A range the web server refuses ends the upload as failed, and the row says so: the figure
// reached before stays, with the failure beside it, the page tells the review page's button,
// and the upload can be started again.
void TstTransferRecordView::refusedRangeSaysSo()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    const QString name = recordName("u1", QDateTime(QDate(2021, 3, 6), QTime(8, 9, 10)));
    // Five MiB plus 1000 bytes needs six ranges, so a refusal at the second range leaves work
    // unsent.
    QVERIFY(UploadPeer::writeFile("media/" + name, UploadPeer::pattern(5 * 1048576 + 1000)));
    saveRow(name);
    // The first range is taken, the second refused.
    UploadPeer server(m_http);
    // The first queued reply accepts a range as JSON; the second is the refusal with the row's
    // status and body.
    m_http.queueReply(UploadPeer::path(), HttpPeer::Reply::json(QStringLiteral(
        R"({"result":[{"fileId":"%1","fileName":"x.ts","status":"success"}]})").arg(name).toUtf8()));
    m_http.queueReply(UploadPeer::path(), HttpPeer::Reply::text(body, httpStatus, "text/html"));
    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy progress(&page, &TransferRecordView::signalTransferProgress);
    QSignalSpy failed(&page, &TransferRecordView::signalTransferFailed);
    page.setAutoUpload(true);
    QVERIFY(m_http.waitForRequests(2, 10000, UploadPeer::path()));
    QTRY_COMPARE_WITH_TIMEOUT(row(page, name).status(), TransferInfo::UploadFailed, 10000);
    QVERIFY2(!row(page, name).statusText().isEmpty(), "the failed row says nothing");
    // The progress reached by the first range stays on the row, while the page's last progress
    // signal falls back to 0.
    QVERIFY(row(page, name).progress() > 0);
    QCOMPARE(progress.last().at(1).toInt(), 0);
    // The review page's upload button hears of it too.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), name);
    select(page, name);
    QVERIFY(page.findChild<QToolButton *>("uploadButton")->isEnabled());
    // Nothing further was sent after the refusal.
    QTest::qWait(500);
    QCOMPARE(m_http.requestCount(UploadPeer::path()), 2);
    QCOMPARE(row(page, name).status(), TransferInfo::UploadFailed);
}

void TstTransferRecordView::serverResults_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("moved");
    // Result 0 means registered: status 14, and the recording moves. Result 1 is a server
    // conversion failure: status 15, and the file stays. When a copy already exists in the
    // finished folder, the move fails and the row shows status 15.
    QTest::newRow("registered") << 0 << false << 14 << "文件已上传" << true;
    QTest::newRow("conversion failed") << 1 << false << 15 << "服务端转换失败" << false;
    // The copy fails: reported as a failure, the recording stays where it was.
    QTest::newRow("finished copy exists") << 0 << true << 15 << "文件移动失败" << false;
}

void TstTransferRecordView::serverResults()
{
    QFETCH(int, result);
    QFETCH(bool, targetExists);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, moved);
    // Recent: the clean-up of old uploaded recordings leaves it alone.
    const QString name = recordName("u1", QDateTime::currentDateTime().addSecs(-3600));
    QVERIFY(UploadPeer::writeFile("media/" + name, "recording"));
    if (targetExists)
        QVERIFY(UploadPeer::writeFile("mediaUploadFinish/" + name, "older"));
    saveRow(name);
    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(m_session->peer.sendLine({"8", "x", QString::number(result), name}));
    QTRY_COMPARE_WITH_TIMEOUT(int(row(page, name).status()), status, 5000);
    QCOMPARE(row(page, name).statusText(), text);
    QCOMPARE(QFileInfo::exists("media/" + name), !moved);
    // The finished folder holds the recording after a move, or the older copy written beforehand.
    QCOMPARE(QFileInfo::exists("mediaUploadFinish/" + name), moved || targetExists);
}

void TstTransferRecordView::shortVerifyLineIsIgnored()
{
    const QString name = recordName("u1", QDateTime(QDate(2021, 3, 7), QTime(8, 9, 10)));
    QVERIFY(UploadPeer::writeFile("media/" + name, "recording"));
    saveRow(name, 400);
    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy progress(&page, &TransferRecordView::signalTransferProgress);
    // The first line has only three fields and no result. The second has a full set of fields but
    // names a file no row holds. Neither may change the row, the stored progress of 400 or the
    // progress signal, and neither may send a register line.
    page.slotVerifyRecordFileResult("27\tx\t" + name);
    page.slotVerifyRecordFileResult("27\tx\t../../etc/passwd\t1");
    QCOMPARE(row(page, name).status(), TransferInfo::UploadPaused);
    QCOMPARE(readRow(name).fileProgress(), 400);
    QCOMPARE(progress.size(), 0);
    QTest::qWait(100);
    QCOMPARE(m_session->peer.receivedOfType(8).size(), 0);
}

void TstTransferRecordView::buttonsFollowTheSelection()
{
    const QDateTime t(QDate(2021, 3, 8), QTime(8, 9, 10));
    const QString a = recordName("u1", t);
    const QString b = recordName("u1", t.addDays(1));
    QVERIFY(UploadPeer::writeFile("media/" + a, "a"));
    QVERIFY(UploadPeer::writeFile("media/" + b, "b"));
    saveRow(a);
    saveRow(b, 300);
    TransferRecordView page;
    auto *upload = page.findChild<QToolButton *>("uploadButton");
    auto *remove = page.findChild<QToolButton *>("deleteButton");
    // Before the page is shown and a row is selected, both buttons are disabled. Once shown, the
    // delete button is hidden and the upload button is 50 pixels wide.
    QVERIFY(!upload->isEnabled());
    QVERIFY(!remove->isEnabled());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!remove->isVisible());
    QCOMPARE(upload->width(), 50);
    select(page, a);
    QVERIFY(upload->isEnabled());
    QVERIFY(remove->isEnabled());
    // While a row uploads, its upload button is disabled; a failure enables it again.
    page.slotRecordStatus(a, TransferInfo::Uploading, QString(), 250);
    QVERIFY(!upload->isEnabled());
    QCOMPARE(row(page, a).progress(), 250);
    page.slotRecordStatus(a, TransferInfo::UploadFailed, QStringLiteral("上传失败"));
    QVERIFY(upload->isEnabled());
    select(page, b);
    QVERIFY(upload->isEnabled());
}

void TstTransferRecordView::autoUploadOffPauses()
{
    UploadPeer server(m_http);
    // A 300 ms delay per reply keeps the first range in flight while auto upload is switched off.
    server.setDelay(300);
    const QString name = recordName("u1", QDateTime(QDate(2021, 3, 9), QTime(8, 9, 10)));
    QVERIFY(UploadPeer::writeFile("media/" + name, UploadPeer::pattern(3 * 1048576)));
    saveRow(name);
    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setAutoUpload(true);
    QVERIFY(m_http.waitForRequests(1, 5000, UploadPeer::path()));
    page.setAutoUpload(false);
    QTRY_COMPARE_WITH_TIMEOUT(row(page, name).status(), TransferInfo::UploadPaused, 5000);
    QCOMPARE(server.ranges().size(), 1);
    // One range of 1048576 out of 3145728 bytes is a third of the file, stored as 333 out of 1000.
    QCOMPARE(readRow(name).fileRange(), qint64(1048576));
    QCOMPARE(readRow(name).fileProgress(), 333);
}

void TstTransferRecordView::oldUploadedRecordingsGo()
{
    const QDateTime now = QDateTime::currentDateTime();
    // All four files sit in the finished folder. Their stamps are about 30 days 2 minutes, 29 days
    // 3 hours and 28 days 2 minutes back, plus one 40 days ahead.
    const QString age31 = recordName("u1", now.addDays(-30).addSecs(-120));
    const QString age30 = recordName("u1", now.addDays(-29).addSecs(-3 * 3600));
    const QString age29 = recordName("u1", now.addDays(-28).addSecs(-120));
    const QString future = recordName("u2", now.addDays(40));
    for (const QString &n : {age31, age30, age29, future})
        QVERIFY(UploadPeer::writeFile("mediaUploadFinish/" + n, "x"));
    TransferRecordView page;
    // With 30, the two oldest go and the 28-day one stays; with 3 it goes too. The future stamp
    // stays under both limits. The call returns the free space, which is never negative.
    const double free = page.deleteFinishedRecordFile(30);
    QVERIFY(free >= 0.0);
    QVERIFY(!QFileInfo::exists("mediaUploadFinish/" + age31));
    QVERIFY(!QFileInfo::exists("mediaUploadFinish/" + age30));
    QVERIFY(QFileInfo::exists("mediaUploadFinish/" + age29));
    QVERIFY(QFileInfo::exists("mediaUploadFinish/" + future));
    page.deleteFinishedRecordFile(3);
    QVERIFY(!QFileInfo::exists("mediaUploadFinish/" + age29));
    QVERIFY(QFileInfo::exists("mediaUploadFinish/" + future));
    // Two decimals of the free gigabytes.
    QCOMPARE(QString::number(getDiskFreeGb(), 'f', 2).toDouble(), getDiskFreeGb());
}

void TstTransferRecordView::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("classTitle");
    QTest::addColumn<QString>("question");
    QTest::newRow("plain") << QString("数学课")
                           << QString("是否删除文件\"数学课_张老师_2021-03-10 08:09:10.ts\"?");
    // The shown name carries the server's class title: its tags are shown as typed.
    QTest::newRow("markup") << QString("<b>数学</b><br>课")
                            << QString("是否删除文件\"<b>数学</b><br>课_张老师_2021-03-10 08:09:10.ts\"?");
}

void TstTransferRecordView::deleteAsksFirst()
{
    QFETCH(QString, classTitle);
    QFETCH(QString, question);
    const QString name = recordName("u1", QDateTime(QDate(2021, 3, 10), QTime(8, 9, 10)));
    QVERIFY(UploadPeer::writeFile("media/" + name, "rec"));
    QVERIFY(TransferFixture::saveRecorderRow(name, "u1", 0, 0, QString(), classTitle));
    TransferRecordView page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    select(page, name);
    {
        // ModalHelper presses the named button on the next message box and records its count,
        // title, text and text format. Scoping the helper ends it before the second click.
        ModalHelper answer(QStringLiteral("取消"));
        page.slotDeletePushButtonClicked();
        QCOMPARE(answer.seen().count, 1);
        QCOMPARE(answer.seen().title, QString("提示"));
        QCOMPARE(answer.seen().text, question);
        // The box is set to plain text, so tags in the class title show as typed.
        QCOMPARE(answer.seen().format, Qt::PlainText);
    }
    QVERIFY(QFileInfo::exists("media/" + name));
    {
        // Confirming deletes the recording from the media folder and drops its row from the list.
        ModalHelper answer(QStringLiteral("确定"));
        page.slotDeletePushButtonClicked();
    }
    QVERIFY(!QFileInfo::exists("media/" + name));
    QCOMPARE(page.treeView()->itemModel()->rowCount(), 0);
}

QTEST_MAIN(TstTransferRecordView)
#include "tst_transferrecordview.moc"
