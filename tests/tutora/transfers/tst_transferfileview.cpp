// The course-file transfer window offscreen with the class-server peer and the HTTP peer: the
// upload checks, the row life of uploads and downloads, button states, the server's answers and
// the delete questions.
#include "httppeer.h"
#include "modalhelper.h"
#include "transferfixture.h"
#include "uploadpeer.h"

#include "container/coursefilehash.h"
#include "course/coursefilemanager.h"
#include "course/coursefileview.h"
#include "window/titleview.h"
#include "dao/transferfiledao.h"
#include "model/userfile.h"
#include "transferfile/transferfilemanager.h"
#include "transferfile/transferfileview.h"
#include "transferfile/transfertreeview.h"
#include "utils/globalvalues.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TstTransferFileView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void uploadChecks_data();
    void uploadChecks();
    void uploadButtonRefusesLongNames();
    void uploadConvertAndConfirm();
    void conversionFailures_data();
    void conversionFailures();
    void fileListRowsAndShowClose();
    void buttonStates();
    void downloadAnswers();
    void deleteByStatus();
    void deleteAnswer();
    void deleteShowsMarkupLiterally();
    void courseFileWindow();

private:
    // Reads the tree view's row for id through the fixture.
    TransferInfo row(TransferFileView &view, const QString &id);
    void select(TransferFileView &view, const QString &id);
    // Adds a bare row with the given id and status, named id + ".pdf" and with an empty status
    // text.
    void addRow(TransferFileView &view, const QString &id, int status);
    // Collects every line of this message type received by the class-server peer, as UTF-8 text,
    // in order of arrival.
    QStringList linesOfType(uint type);

    // Class-server session owned by m_env; its peer records the tab-separated lines that the
    // window sends.
    ManagerFixture::Session *m_session = nullptr;
    HttpPeer m_http;
    // Starts the class-server peer and its surroundings, with file downloads pointed at the HTTP
    // peer's port.
    TransferFixture::Surroundings m_env;
};

void TstTransferFileView::initTestCase()
{
    QVERIFY(m_env.start(m_http.port()));
    m_session = m_env.session;
    g_classId = QStringLiteral("c1");
}

void TstTransferFileView::cleanupTestCase()
{
    m_env.stop();
}

void TstTransferFileView::init()
{
    // Clears lines received by the peer, replies and HTTP requests, so every count in a test
    // starts from zero.
    m_session->peer.clearReceived();
    m_http.clearReplies();
    m_http.clearRequests();
}

QStringList TstTransferFileView::linesOfType(uint type)
{
    QStringList lines;
    for (const auto &r : m_session->peer.receivedOfType(type))
        lines << QString::fromUtf8(r.raw);
    return lines;
}

TransferInfo TstTransferFileView::row(TransferFileView &view, const QString &id)
{
    return TransferFixture::treeRow(view.treeView(), id);
}

void TstTransferFileView::select(TransferFileView &view, const QString &id)
{
    QVERIFY(TransferFixture::selectTreeRow(view.treeView(), id));
}

void TstTransferFileView::addRow(TransferFileView &view, const QString &id, int status)
{
    TransferInfo info;
    info.setId(id);
    info.setFileName(id + ".pdf");
    info.setStatus(TransferInfo::TransferStatus(status));
    info.setStatusText(QString());
    QVERIFY(view.treeView()->addRow(info));
}

void TstTransferFileView::uploadChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("refusal");
    // 26 characters plus ".pdf" make 30, the longest name accepted. One more character gives the
    // "too long" refusal.
    QTest::newRow("30 characters") << QString(26, 'a') + ".pdf" << qint64(10) << "";
    QTest::newRow("31 characters") << QString(27, 'a') + ".pdf" << qint64(10) << "文件名太长";
    // The limit counts characters, not bytes: 30 CJK characters pass, even though each takes
    // several bytes in UTF-8.
    QTest::newRow("chinese 30") << QString(26, QChar(0x8bfe)) + ".pdf" << qint64(10) << "";
    // 200 * 1024 * 1024 = 209715200 bytes is still accepted; 209715201 is refused.
    QTest::newRow("exactly 200 MiB") << "big.mp4" << qint64(200) * 1024 * 1024 << "";
    QTest::newRow("one byte more") << "big.mp4" << qint64(200) * 1024 * 1024 + 1
                                   << "文件大小不能超过200M";
    // A name containing ".lnk" is refused even though it ends in ".pdf".
    QTest::newRow("shortcut") << "a.lnk.pdf" << qint64(10) << "文件名不支持！";
    QTest::newRow("comma") << "a,b.pdf" << qint64(10) << "文件名不允许包含特殊字符";
    // A comma is refused in the base name but accepted when it is only in the suffix.
    QTest::newRow("comma in suffix only") << "ab.p,df" << qint64(10) << "";
}

void TstTransferFileView::uploadChecks()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, refusal);
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(size)); // sparse: no real 200 MiB written
    file.close();
    // An empty refusal means the file passes the check.
    QCOMPARE(TransferFileView::checkUploadFile(QDir::current().filePath(name)), refusal);
    QFile::remove(name);
}

void TstTransferFileView::uploadButtonRefusesLongNames()
{
    // 27 characters plus ".pdf" make 31, one over the limit.
    const QString path = QDir::current().filePath(QString(27, 'b') + ".pdf");
    QVERIFY(UploadPeer::writeFile(path, "pdf"));
    TransferFileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy status(view.manager(), &TransferFileManager::signalTransferStatus);
    {
        // The button opens the file dialog; cancelled, nothing happens.
        ModalHelper answer(QStringLiteral("OK"));
        // The button opens the file dialog; ModalHelper answers it and records its title.
        view.findChild<QPushButton *>("uploadPushButton")->click();
        QCOMPARE(answer.seen().count, 1);
        QCOMPARE(answer.seen().title, QString("打开文件"));
    }
    {
        ModalHelper answer(QStringLiteral("OK"));
        view.uploadChosenFile(path);
        QCOMPARE(answer.seen().count, 1);
        QCOMPARE(answer.seen().title, QString("提示"));
        QCOMPARE(answer.seen().text, QString("文件名太长"));
    }
    // A refused file leaves no row and emits no transfer status.
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 0);
    QCOMPARE(status.size(), 0);
}

void TstTransferFileView::uploadConvertAndConfirm()
{
    m_http.setReply(UploadPeer::path(), HttpPeer::Reply::text("ok"));
    const QString path = QDir::current().filePath("lesson.pptx");
    QVERIFY(UploadPeer::writeFile(path, UploadPeer::pattern(200000)));
    TransferFileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Showing the window sends a type-4 list request; waiting for it first keeps that line out of
    // later checks.
    QVERIFY(m_session->peer.waitForType(4)); // the list request of the show
    view.uploadChosenFile(path);
    TransferItemModel *model = view.treeView()->itemModel();
    QCOMPARE(model->rowCount(), 1);
    const QString uploadId = model->index(0, 0).data().toString();
    // Before the server answers, the row is keyed by a 40-character id that the view generates.
    QCOMPARE(uploadId.size(), 40);
    QCOMPARE(model->index(0, 2).data().toString(), QString("lesson.pptx"));
    // All bytes sent: converting at 100 %; the upload's own "finished" leaves the row so.
    QTRY_COMPARE_WITH_TIMEOUT(row(view, uploadId).status(), TransferInfo::Converting, 5000);
    QTest::qWait(200);
    QCOMPARE(row(view, uploadId).status(), TransferInfo::Converting);
    QCOMPARE(row(view, uploadId).progress(), 1000);
    QCOMPARE(row(view, uploadId).statusText(), QString("正在转换"));
    QCOMPARE(m_http.requests(UploadPeer::path()).first().parts.first().data.size(), 200000);

    m_session->peer.clearReceived();
    // The server's result replaces the temporary id and name with the server's id and name. It
    // also sends two type-4 lines, checked below.
    view.slotCourseFileResult(uploadId, "812_2", "第一课.pptx", 1);
    QCOMPARE(model->index(0, 0).data().toString(), QString("812_2"));
    QCOMPARE(model->index(0, 2).data().toString(), QString("第一课.pptx"));
    QVERIFY(m_session->peer.waitForType(4, 2));
    QCOMPARE(linesOfType(4), QStringList({"4\tu1\t3\t812\t1\t0\tc1", "4\tu1\t1\t812_2\t1"}));
    // Only this update moves the row from Converting to Uploaded.
    view.slotUpdateFileStatus("812_2");
    QCOMPARE(row(view, "812_2").status(), TransferInfo::Uploaded);
    QCOMPARE(row(view, "812_2").statusText(), QString("文件已上传"));
}

void TstTransferFileView::conversionFailures_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    // Result 13 and result 0 each fail the row with their own text.
    QTest::newRow("no space") << 13 << "网盘空间不足";
    QTest::newRow("failed") << 0 << "转换失败";
}

void TstTransferFileView::conversionFailures()
{
    QFETCH(int, result);
    QFETCH(QString, text);
    TransferFileView view;
    // The row starts in status 20 before the conversion result arrives.
    addRow(view, "UP1", 20);
    view.slotCourseFileResult("UP1", "9_1", "x.pdf", result);
    QCOMPARE(row(view, "UP1").status(), TransferInfo::UploadFailed);
    QCOMPARE(row(view, "UP1").statusText(), text);
}

void TstTransferFileView::fileListRowsAndShowClose()
{
    UserFile local;
    local.composeId("100_1", "u1");
    local.setFileName("local.pdf");
    local.setLocal(true);
    // A local copy of 100_1 in g_courseFileHash makes its list row show as Downloaded. 101_3 has
    // no local copy and shows as Uploaded.
    g_courseFileHash.insertCourseFile(local);
    UserFile a, b;
    a.composeId("100_1", "u1");
    a.setFileName("local.pdf");
    a.setFileSize("2048");
    a.setUploadDate("2021-01-02 03:04");
    b.composeId("101_3", "u1");
    b.setFileName("clip.mp4");
    b.setFileSize("1048576");

    TransferFileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(m_session->peer.waitForType(4));
    QCOMPARE(linesOfType(4), QStringList({"4\tu1\t2"}));
    view.slotRecvFileList({a, b});
    // A second list without 101_3 neither removes that row nor duplicates 100_1, so two rows
    // remain.
    view.slotRecvFileList({a});
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 2);
    QCOMPARE(row(view, "100_1").status(), TransferInfo::Downloaded);
    // 2048 bytes are shown as "2KB".
    QCOMPARE(row(view, "100_1").sizeText(), QString("2KB"));
    QCOMPARE(row(view, "100_1").time(), QString("2021-01-02 03:04"));
    QCOMPARE(row(view, "101_3").status(), TransferInfo::Uploaded);
    QCOMPARE(row(view, "101_3").fileType(), 1);

    // A failed row disappears when the window closes; showing again asks for the list.
    view.slotCourseStatus("101_3", TransferInfo::DownloadFailed, QStringLiteral("文件传输错误"));
    QCOMPARE(row(view, "101_3").statusText(), QString("下载错误:\n文件传输错误"));
    // Closing removes the failed 101_3 row and keeps 100_1.
    view.close();
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 1);
    m_session->peer.clearReceived();
    view.show();
    QVERIFY(m_session->peer.waitForType(4));
}

void TstTransferFileView::buttonStates()
{
    TransferFileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *download = view.findChild<QPushButton *>("downloadPushButton");
    auto *remove = view.findChild<QPushButton *>("deletePushButton");
    QVERIFY(!download->isEnabled());
    QVERIFY(!remove->isEnabled());
    // The download button has a fixed size of 65 by 40.
    QCOMPARE(download->size(), QSize(65, 40));
    // A row in status 12 disables both buttons, while status 30 enables them.
    addRow(view, "busy", 12);
    addRow(view, "missing", 30);
    select(view, "busy");
    QVERIFY(!download->isEnabled());
    QVERIFY(!remove->isEnabled());
    select(view, "missing");
    QVERIFY(download->isEnabled());
    QVERIFY(remove->isEnabled());
    QCOMPARE(view.currentId(), QString("missing"));
    // The selected row changes state: the buttons follow.
    view.slotCourseStatus("missing", TransferInfo::DownloadPreparing, QString());
    QVERIFY(!download->isEnabled());
    // An Uploading or Uploaded report at progress 1000 shows the row as Converting.
    view.slotCourseStatus("missing", TransferInfo::Uploading, QString(), 1000);
    QCOMPARE(row(view, "missing").status(), TransferInfo::Converting);
    view.slotCourseStatus("missing", TransferInfo::Uploaded, QString(), 1000);
    QCOMPARE(row(view, "missing").status(), TransferInfo::Converting);
    // Unknown ids change nothing.
    view.slotCourseStatus("nobody", TransferInfo::Downloaded, QString());
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 2);
}

void TstTransferFileView::downloadAnswers()
{
    m_http.setReply("/files/a.pdf", HttpPeer::Reply::file(UploadPeer::pattern(300000)));
    TransferFileView view;
    QSignalSpy started(&view, &TransferFileView::signalGetFileStart);
    QSignalSpy progress(&view, &TransferFileView::signalGetFileProgress);
    QSignalSpy finished(&view, &TransferFileView::signalGetFileResult);

    // Result 0 adds a message-only row with the server's text and starts no download.
    view.slotGetFileResult("700_1", "gone.pdf", QString(), 0);
    QCOMPARE(row(view, "700_1").status(), TransferInfo::MessageOnly);
    QCOMPARE(row(view, "700_1").statusText(), QString("服务端不存在"));
    QCOMPARE(row(view, "700_1").fileName(), QString("gone.pdf"));
    QCOMPARE(started.size(), 0);

    // Result 1 emits signalGetFileStart and downloads from the URL. signalGetFileResult then
    // carries true and the file lands under fileRecv/u1/<id>/.
    view.slotGetFileResult("701_1", "a.pdf", m_http.url("/files/a.pdf").toString(), 1);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(0).toString(), QString("701_1"));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().at(0).toString(), QString("701_1"));
    QVERIFY(finished.first().at(1).toBool());
    QCOMPARE(row(view, "701_1").status(), TransferInfo::Downloaded);
    QVERIFY(!progress.isEmpty());
    QVERIFY(QFile::exists("fileRecv/u1/701_1/a.pdf"));

    // A missing file on the file server: the row fails, the manager hears "not ok".
    view.slotGetFileResult("702_1", "b.pdf", m_http.url("/files/b.pdf").toString(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
    QVERIFY(!finished.last().at(1).toBool());
    QCOMPARE(row(view, "702_1").status(), TransferInfo::DownloadFailed);

    // The download button asks the server for the selected file.
    m_session->peer.clearReceived();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(m_session->peer.waitForType(4)); // the list request of the show
    select(view, "700_1");
    m_session->peer.clearReceived();
    // The download button sends two type-4 lines for the selected id.
    view.findChild<QPushButton *>("downloadPushButton")->click();
    QVERIFY(m_session->peer.waitForType(4, 2));
    QCOMPARE(linesOfType(4), QStringList({"4\tu1\t3\t700\t1\t0\tc1", "4\tu1\t1\t700_1\t1"}));
}

void TstTransferFileView::deleteByStatus()
{
    TransferFileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(m_session->peer.waitForType(4)); // the list request of the show
    // Four rows in statuses 14, 12, 30 and 2 are used below to exercise the delete confirmation,
    // the two waiting messages and the cancel and confirm paths.
    addRow(view, "300_1", 14);
    addRow(view, "301_1", 12);
    addRow(view, "302_1", 30);
    addRow(view, "303_1", 2);
    auto remove = view.findChild<QPushButton *>("deletePushButton");

    m_session->peer.clearReceived();
    select(view, "300_1");
    {
        ModalHelper answer(QStringLiteral("确定"));
        remove->click();
        // Confirming sends a type-4 delete line with field 5; the 300_1 row itself stays in the
        // view.
        QCOMPARE(answer.seen().text, QString("是否删除\"300_1.pdf\"?"));
    }
    QVERIFY(m_session->peer.waitForType(4));
    QCOMPARE(linesOfType(4), QStringList({"4\tu1\t5\t300\t1"}));

    // A busy row's button is off; the slot itself still refuses.
    select(view, "301_1");
    QVERIFY(!remove->isEnabled());
    {
        ModalHelper answer(QStringLiteral("确定"));
        view.slotDeletePushButtonClicked();
        // The slot opens two dialogs, and the last one shows the upload wait text for status 12.
        QCOMPARE(answer.seen().count, 2);
        QCOMPARE(answer.seen().text, QString("正在上传，请等待"));
    }
    select(view, "303_1");
    {
        ModalHelper answer(QStringLiteral("确定"));
        view.slotDeletePushButtonClicked();
        // Status 2 gets the download wait text instead.
        QCOMPARE(answer.seen().text, QString("正在下载，请等待"));
    }
    select(view, "302_1");
    {
        // Cancelling keeps the row, and confirming removes it without a server answer, leaving
        // three rows.
        ModalHelper answer(QStringLiteral("取消"));
        remove->click();
    }
    QVERIFY(view.treeView()->containsRow(row(view, "302_1")));
    {
        ModalHelper answer(QStringLiteral("确定"));
        remove->click();
    }
    TransferInfo gone;
    gone.setId("302_1");
    QVERIFY(!view.treeView()->containsRow(gone));
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 3);
}

void TstTransferFileView::deleteShowsMarkupLiterally()
{
    // The name is the server's: a tag in it is shown as typed, never laid out.
    TransferFileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(m_session->peer.waitForType(4));
    TransferInfo info;
    info.setId("310_1");
    info.setFileName(QStringLiteral("<b>讲义</b><br><img src=\"x\">.pdf"));
    info.setStatus(TransferInfo::Downloaded);
    QVERIFY(view.treeView()->addRow(info));
    select(view, "310_1");
    {
        ModalHelper answer(QStringLiteral("取消"));
        view.findChild<QPushButton *>("deletePushButton")->click();
        QCOMPARE(answer.seen().count, 1);
        QCOMPARE(answer.seen().text,
                 QStringLiteral("是否删除\"<b>讲义</b><br><img src=\"x\">.pdf\"?"));
        // Plain-text format makes the tags in the file name show as typed.
        QCOMPARE(answer.seen().format, Qt::PlainText);
    }
    QVERIFY(view.treeView()->containsRow(row(view, "310_1")));
}

void TstTransferFileView::deleteAnswer()
{
    TransferFileView view;
    addRow(view, "400_1", 14);
    addRow(view, "401_1", 14);
    m_session->peer.clearReceived();
    {
        ModalHelper answer(QStringLiteral("OK"));
        // Result 0 shows the failure message and result 1 shows no dialog. Both rows are removed,
        // and each answer sends a new list request.
        view.slotDeleteFileResult("400_1", 0);
        QCOMPARE(answer.seen().text, QString("删除失败"));
    }
    {
        ModalHelper answer(QStringLiteral("OK"));
        view.slotDeleteFileResult("401_1", 1);
        QCOMPARE(answer.seen().count, 0);
    }
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 0);
    QVERIFY(m_session->peer.waitForType(4, 2));
    QCOMPARE(linesOfType(4), QStringList({"4\tu1\t2", "4\tu1\t2"}));
}

void TstTransferFileView::courseFileWindow()
{
    m_http.setReply("/files/c.pdf", HttpPeer::Reply::file(UploadPeer::pattern(100000)));
    // Class type 5 gives the frame the first title, and class type 1 gives the other one, checked
    // at the end.
    g_classType = 5;
    CourseFileView panel;
    TitleView *frame = panel.transferFrame();
    QCOMPARE(frame->title(), QString("资料上传"));
    // The frame is a frameless tool window whose center widget is the transfer view.
    QCOMPARE(frame->flags(), 0x46u);
    QCOMPARE(frame->centerWidget(), panel.transferFileView());
    QVERIFY(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(frame->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    panel.openCourseList();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QVERIFY(m_session->peer.waitForType(4));
    // Opening again while the frame is shown leaves it visible.
    panel.openCourseList();
    QVERIFY(frame->isVisible());

    // The server's answers reach the window; the window's downloads reach the manager.
    QSignalSpy progress(&panel, &CourseFileView::signalCourseFileStatus);
    // Emitting the manager's signal directly stands in for the server's answer; the view handles
    // it as in downloadAnswers.
    emit panel.manager()->signalGetFileResult("800_1", "missing.pdf", QString(), 0);
    QCOMPARE(row(*panel.transferFileView(), "800_1").status(), TransferInfo::MessageOnly);
    emit panel.manager()->signalGetFileResult("801_1", "c.pdf", m_http.url("/files/c.pdf").toString(), 1);
    UserFile file;
    QVERIFY(g_courseFileHash.selectCourseFile("801_1", file));
    // The hash entry shows status 1 while downloading and status 2 once the file is local. The
    // first signalCourseFileStatus reports 0 as its second argument.
    QCOMPARE(int(file.status()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(g_courseFileHash.selectCourseFile("801_1", file) && file.isLocal(), 5000);
    QCOMPARE(int(file.status()), 2);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first().at(1).toInt(), 0);
    panel.slotUpdateFileStatus("801_1");
    QCOMPARE(row(*panel.transferFileView(), "801_1").status(), TransferInfo::Uploaded);

    g_classType = 1;
    CourseFileView other;
    QCOMPARE(other.transferFrame()->title(), QString("文件上传"));
}

QTEST_MAIN(TstTransferFileView)
#include "tst_transferfileview.moc"
