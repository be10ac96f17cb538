// The late joiner's catch-up over the class-server peer, both ways: the peer plays a joiner
// against the lecturer's course area, then the lecturer against a joiner's; stage order and
// counts, a repeated start, a request from someone absent, and a lecturer who falls silent.
#include "../courseware/coursefixture.h"
#include "areafixture.h"
#include "fakecourseviews.h"

#include "container/userinfohash.h"
#include "course/centerview.h"
#include "course/drawcourseview.h"
#include "course/latectrlmanager.h"
#include "course/latepersonhash.h"
#include "course/picturecoursemanager.h"
#include "course/picturecourseview.h"
#include "dao/dbmanager.h"
#include "dao/userfiledao.h"
#include "logcapture.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"
#include "message/drawcontrol.h"

#include <QtTest>

using namespace AreaFixture;
using namespace CourseFixture;

namespace {

// The packets of the personal forwards (type 11, kind 1) addressed to one user, in order.
QStringList packetsTo(const ClassServerPeer &peer, const QString &userId)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.value(1) == "1" && line.fields.value(2) == userId)
            out << line.fields.value(3);
    return out;
}

bool waitForPacketsTo(const ClassServerPeer &peer, const QString &userId, int count)
{
    QElapsedTimer clock;
    clock.start();
    while (packetsTo(peer, userId).size() < count && clock.elapsed() < 5000)
        QTest::qWait(10);
    return packetsTo(peer, userId).size() >= count;
}

// The packet of a stroke message for page of a file of two pages.
QString packetOf(int kind, const QString &fileIdAll, quint32 page, const DrawSignal &stroke)
{
    PPtMessage message(kind);
    DrawControl control;
    control.setFileId(fileIdAll);
    control.setPageId(page);
    control.setPageCount(2);
    message.setDrawControl(control);
    message.setDrawSignal(stroke);
    QString packet;
    TSProtocolAnalysis::sendPPtMessage(message, packet);
    return packet;
}

QString strokePacket(int kind, const QString &fileIdAll, quint32 id)
{
    DrawSignal line;
    line.setShapeType(DrawSignal::Line);
    line.setId(id);
    line.setStartPoint({10, 10});
    line.setEndPoint({100, 80});
    line.setPenWidth(4);
    return packetOf(kind, fileIdAll, 0, line);
}

// A freehand stroke (or a piece of one, when temp is set) along a row of points.
QString freehandPacket(int kind, const QString &fileIdAll, quint32 page, quint32 id,
                       const QList<QPoint> &points, quint32 temp = 0)
{
    DrawSignal stroke;
    stroke.setShapeType(DrawSignal::Irreg);
    stroke.setId(id);
    stroke.setStartPoint(points.first());
    stroke.setEndPoint(points.last());
    stroke.setPenWidth(4);
    stroke.setTemp(temp);
    for (const QPoint &point : points)
        stroke.appendPoint(point);
    return packetOf(kind, fileIdAll, page, stroke);
}

QList<QPoint> row(int count, int y)
{
    QList<QPoint> points;
    for (int i = 0; i < count; ++i)
        points.append({20 + 10 * i, y});
    return points;
}

// Stroke id and number of points of every stroke of a page, in drawing order.
QStringList strokesOf(GraphSet *set)
{
    QStringList out;
    if (!set)
        return out;
    set->lock();
    for (PointSet *stroke : set->pointSets())
        out << QString("%1:%2").arg(stroke->getPointId()).arg(stroke->getPoints().size());
    set->unlock();
    return out;
}

bool saveFile(const QString &fileIdAll, quint8 status)
{
    UserFile file;
    file.composeId(fileIdAll, g_userId);
    file.setFileName(fileIdAll + ".pdf");
    file.setStatus(status);
    return UserFileDao().saveUserFile(file);
}

} // namespace

class TestLateCtrlManager : public QObject
{
    Q_OBJECT
private slots:
    void lecturerAnswersAJoinerStageByStage();
    void joinerCountsEachStage();
    void silentLecturerEndsInTheTimeOut();
    void retriedCatchUpKeepsEveryPointOnce();
    void ctrlKindsOnEveryClient();
};

void TestLateCtrlManager::lecturerAnswersAJoinerStageByStage()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(DBManager::dbFileInitial() && UserFileDao::initial());
    QVERIFY(saveFile("812_1", 2));
    QVERIFY(saveFile("95_1", 1));
    QVERIFY(saveFile("77_0", 2)); // not a course file of the class: not sent
    setOnline("J1", "1");
    registerFile("812_1", "shown.pdf", true);
    CenterView view;
    auto *html = new FakeHtmlView;
    html->strokesToSend = 0;
    view.setHtmlCourseView(html);
    QSignalSpy status(&view, &CenterView::signalSendStatusLate);
    ClassServerPeer &peer = lesson.session.peer;

    // Strokes the lecturer holds: three on picture pages (kept for files not shown), two on
    // the drawing board.
    for (quint32 id : {2u, 4u, 6u})
        QVERIFY(peer.sendLine({"11", "0", strokePacket(PPtMessage::allTrans, "812_1", id)}));
    for (quint32 id : {8u, 10u}) {
        QString packet = strokePacket(PPtMessage::boardOnline, "AAAA_A", id);
        QVERIFY(peer.sendLine({"11", "0", packet}));
    }
    QTRY_COMPARE(view.drawView()->drawBoard()->graphSet() ? view.drawView()->drawBoard()->graphSet()->count() : 0, 2);

    // The joiner asks twice (the second while its catch-up runs) and a stranger asks once.
    LogCapture log;
    QVERIFY(peer.sendLine({"11", "0", "2$4:J1"}));
    QVERIFY(peer.sendLine({"11", "0", "2$4:J1"}));
    QVERIFY(peer.sendLine({"11", "0", "2$4:X9"}));
    QVERIFY(waitForPacketsTo(peer, "J1", 2));
    QVERIFY(peer.waitForType(4, 2));
    QTest::qWait(200);
    QCOMPARE(packetsTo(peer, "J1"), QStringList({"2$5:u1", "2$0:0:u1:2"}));
    QCOMPARE(packetsTo(peer, "X9"), QStringList());
    QVERIFY(log.anyContains("late request from a user not present! pid: X9"));
    QStringList files;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(4))
        files << line.fields.value(3) + "/" + line.fields.value(5) + "/" + line.fields.value(6);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains("812/1/J1") && files.contains("95/1/J1"));
    QCOMPARE(view.lateManager()->personTable()->personState("J1"), 0);

    // Files confirmed: the courseware strokes, counted as sent.
    peer.clearReceived();
    QVERIFY(peer.sendLine({"11", "0", "2$1:0:J1:2"}));
    QVERIFY(waitForPacketsTo(peer, "J1", 4));
    QStringList sent = packetsTo(peer, "J1");
    QCOMPARE(sent.size(), 4);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sent.at(i).startsWith("0$3$") && sent.at(i).endsWith("@812_1:0:0:2"), qPrintable(sent.at(i)));
    QCOMPARE(sent.at(3), QString("2$0:1:u1:3"));
    QCOMPARE(html->calls, QStringList({"boardLate J1"}));

    // The HTML5 strokes add to the picture strokes in the announced count.
    html->strokesToSend = 5;
    quint32 both = 0;
    view.slotSendDrawLate("J2", both);
    QCOMPARE(both, 8u);

    // Strokes confirmed: the board strokes.
    peer.clearReceived();
    QVERIFY(peer.sendLine({"11", "0", "2$1:1:J1:3"}));
    QVERIFY(waitForPacketsTo(peer, "J1", 3));
    sent = packetsTo(peer, "J1");
    QVERIFY(sent.at(0).startsWith("0$7$") && sent.at(1).startsWith("0$7$"));
    QCOMPARE(sent.at(2), QString("2$0:3:u1:2"));

    // Board confirmed: the rest of the class state is the board's to send.
    QVERIFY(peer.sendLine({"11", "0", "2$1:3:J1:2"}));
    QTRY_COMPARE(status.size(), 1);
    QCOMPARE(status.first().first().toString(), QString("J1"));
    QVERIFY(!view.lateManager()->personTable()->containsPerson("J1"));
}

void TestLateCtrlManager::joinerCountsEachStage()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    g_lectId = "L1";
    CenterView view;
    LateCtrlManager *late = view.lateManager();
    ClassServerPeer &peer = lesson.session.peer;

    // The lecturer is not online: no request.
    view.slotSendLateStart();
    QTest::qWait(100);
    QCOMPARE(packetsTo(peer, "L1"), QStringList());
    setOnline("L1", "0");
    view.slotSendLateStart();
    view.slotSendLateStart(); // a repeated start sends nothing more
    QVERIFY(waitForPacketsTo(peer, "L1", 1));
    QTest::qWait(100);
    QCOMPARE(packetsTo(peer, "L1"), QStringList({"2$4:u1"}));

    QVERIFY(peer.sendLine({"11", "0", "2$5:L1"}));
    QTRY_VERIFY(late->isCounting());
    QVERIFY(peer.sendLine({"11", "0", "2$5:L1"})); // accepted twice: still counted once per item
    // Stage 0 with nothing to send is confirmed at once.
    QVERIFY(peer.sendLine({"11", "0", "2$0:0:L1:0"}));
    QVERIFY(waitForPacketsTo(peer, "L1", 2));
    // Stage 1: the strokes arrive before their count.
    QVERIFY(peer.sendLine({"11", "0", strokePacket(PPtMessage::allTrans, "990_1", 2)}));
    QVERIFY(peer.sendLine({"11", "0", strokePacket(PPtMessage::allTrans, "990_1", 4)}));
    QTRY_COMPARE(late->getLateCount(), 2);
    QVERIFY(peer.sendLine({"11", "0", "2$0:1:L1:2"}));
    QVERIFY(waitForPacketsTo(peer, "L1", 3));
    QCOMPARE(late->getLateCount(), 0);
    // Stage 3: the count first, then the strokes; the last one completes it.
    QVERIFY(peer.sendLine({"11", "0", "2$0:3:L1:2"}));
    QTRY_COMPARE(late->getLateCountSum(), 2);
    QVERIFY(peer.sendLine({"11", "0", strokePacket(PPtMessage::boardDraw, "AAAA_A", 6)}));
    QTRY_COMPARE(late->getLateCount(), 1);
    QCOMPARE(packetsTo(peer, "L1").size(), 3);
    QVERIFY(peer.sendLine({"11", "0", strokePacket(PPtMessage::boardDraw, "AAAA_A", 8)}));
    QVERIFY(waitForPacketsTo(peer, "L1", 4));
    // The state follows and the lecturer closes: the joiner stops counting and says so.
    QVERIFY(peer.sendLine({"11", "0", "2$6:L1"}));
    QVERIFY(waitForPacketsTo(peer, "L1", 5));
    QCOMPARE(packetsTo(peer, "L1"),
             QStringList({"2$4:u1", "2$1:0:u1:0", "2$1:1:u1:2", "2$1:3:u1:2", "2$7:u1"}));
    QVERIFY(!late->isCounting());
    QCOMPARE(view.drawView()->drawBoard()->graphSet()->count(), 2);
    // After the end, strokes are no longer counted.
    QVERIFY(peer.sendLine({"11", "0", strokePacket(PPtMessage::boardDraw, "AAAA_A", 10)}));
    QTRY_COMPARE(view.drawView()->drawBoard()->graphSet()->count(), 3);
    QCOMPARE(late->getLateCount(), 0);
    g_lectId.clear();
}

void TestLateCtrlManager::silentLecturerEndsInTheTimeOut()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    g_lectId = "L2";
    setOnline("L2", "0");
    CenterView view;
    LateCtrlManager *late = view.lateManager();
    late->setTimeoutMs(400);
    QSignalSpy ended(late, &LateCtrlManager::signalLateTimeout);
    ClassServerPeer &peer = lesson.session.peer;
    LogCapture log;
    view.slotSendLateStart();
    QVERIFY(waitForPacketsTo(peer, "L2", 1));
    // Accepted, one stage announced, then silence.
    QVERIFY(peer.sendLine({"11", "0", "2$5:L2"}));
    QVERIFY(peer.sendLine({"11", "0", "2$0:0:L2:3"}));
    QTRY_COMPARE(late->getLateCountSum(), 3);
    // The time-out stops counting and asks once more; the second one ends it for good.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(ended.first().first().toInt(), 0);
    QVERIFY(!late->isCounting());
    QVERIFY(log.anyContains("late catch-up timed out! stage: 0"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 10000);
    QTest::qWait(1000);
    QCOMPARE(ended.size(), 2);
    QCOMPARE(packetsTo(peer, "L2"), QStringList({"2$4:u1", "2$4:u1"}));
    g_lectId.clear();
}

void TestLateCtrlManager::retriedCatchUpKeepsEveryPointOnce()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    g_lectId = "L3";
    setOnline("L3", "0");
    registerFile("812_1", "shown.pdf", true);
    for (int page = 1; page <= 2; ++page)
        QVERIFY(writePicture(lesson.folderOf("812_1"), QString("p_%1.png").arg(page), {400, 300},
                             Qt::white, "PNG"));
    CenterView view;
    view.slotAddCourseFile("812_1", "shown.pdf");
    LateCtrlManager *late = view.lateManager();
    late->setTimeoutMs(1500);
    QSignalSpy ended(late, &LateCtrlManager::signalLateTimeout);
    ClassServerPeer &peer = lesson.session.peer;

    // What the lecturer holds and sends in each attempt: a stroke on each page of the picture
    // file (the second one also drawn live, below), one on the drawing board.
    auto catchUp = [&](int attempt) {
        const int before = 4 * (attempt - 1) + 1; // the requests and confirmations so far
        QVERIFY(peer.sendLine({"11", "0", "2$5:L3"}));
        QVERIFY(peer.sendLine({"11", "0", "2$0:0:L3:0"}));
        QVERIFY(waitForPacketsTo(peer, "L3", before + 1));
        QVERIFY(peer.sendLine({"11", "0", freehandPacket(PPtMessage::allTrans, "812_1", 0, 6, row(4, 50))}));
        QVERIFY(peer.sendLine({"11", "0", freehandPacket(PPtMessage::allTrans, "812_1", 1, 10, row(5, 80))}));
        QVERIFY(peer.sendLine({"11", "0", "2$0:1:L3:2"}));
        QVERIFY(waitForPacketsTo(peer, "L3", before + 2));
        QVERIFY(peer.sendLine({"11", "0", freehandPacket(PPtMessage::boardDraw, "AAAA_A", 0, 8, row(3, 60))}));
        QVERIFY(peer.sendLine({"11", "0", "2$0:3:L3:1"}));
        QVERIFY(waitForPacketsTo(peer, "L3", before + 3));
    };

    view.slotSendLateStart();
    QVERIFY(waitForPacketsTo(peer, "L3", 1));
    // While the file is not shown, the lecturer draws on its second page: the stroke comes
    // live in pieces, and again whole in the catch-up.
    const QList<QPoint> live = row(5, 80);
    QVERIFY(peer.sendLine({"11", "0", freehandPacket(PPtMessage::online, "812_1", 1, 10, live.mid(0, 2), 1)}));
    QVERIFY(peer.sendLine({"11", "0", freehandPacket(PPtMessage::online, "812_1", 1, 10, live.mid(2, 2), 1)}));
    QVERIFY(peer.sendLine({"11", "0", freehandPacket(PPtMessage::online, "812_1", 1, 10, live.mid(4), 0)}));
    catchUp(1);
    if (QTest::currentTestFailed())
        return;
    // The state never comes: the catch-up times out and asks once more; the lecturer sends it
    // all again and ends it.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QVERIFY(waitForPacketsTo(peer, "L3", 5));
    catchUp(2);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(peer.sendLine({"11", "0", "2$6:L3"}));
    QVERIFY(waitForPacketsTo(peer, "L3", 9));
    QCOMPARE(packetsTo(peer, "L3"),
             QStringList({"2$4:u1", "2$1:0:u1:0", "2$1:1:u1:2", "2$1:3:u1:1", "2$4:u1",
                          "2$1:0:u1:0", "2$1:1:u1:2", "2$1:3:u1:1", "2$7:u1"}));
    QVERIFY(!late->isCounting());

    // Every stroke is there once, with its points once.
    QTRY_COMPARE(strokesOf(view.drawView()->drawBoard()->graphSet()), QStringList({"8:3"}));
    QVERIFY(peer.sendLine({"11", "0", "0$0$812_1:0:0:2"}));
    QTRY_COMPARE(view.getShownFileIdAll(), QString("812_1"));
    QCOMPARE(strokesOf(view.pictureView()->drawBoard()->graphSet()), QStringList({"6:4"}));
    QVERIFY(peer.sendLine({"11", "0", "0$1$812_1:1:0:2"}));
    QTRY_COMPARE(view.pictureView()->manager()->getPageId(), 1u);
    QCOMPARE(strokesOf(view.pictureView()->drawBoard()->graphSet()), QStringList({"10:5"}));
    g_lectId.clear();
}

void TestLateCtrlManager::ctrlKindsOnEveryClient()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    CenterView view;
    QSignalSpy ui(&view, &CenterView::signalChangeUIType);
    LogCapture log;
    LateCtrlManager *late = view.lateManager();
    CtrlMessage message;
    message.setCmType(CtrlMessage::UICtrl);
    message.setUiCtrlType(2);
    late->readCtrlMessage(message);
    message.setUiCtrlType(4);
    late->readCtrlMessage(message);
    message.setCmType(9);
    late->readCtrlMessage(message);
    message.setCmType(CtrlMessage::LateStageReceived);
    message.setLateCtrlType(CtrlMessage::LateCtrlType(2));
    message.setUserId("J3");
    late->readCtrlMessage(message);
    QCOMPARE(ui.size(), 1);
    QCOMPARE(ui.first().first().toInt(), 2);
    QVERIFY(log.anyContains("unknow UICtrlType: 4"));
    QVERIFY(log.anyContains("unknow ctType: 9"));
    QVERIFY(log.anyContains("unknow lctType: 2"));
    // A lecturer never asks for a catch-up.
    late->slotLateMessageStart();
    view.slotSendLateStart();
    QVERIFY(log.anyContains("late start lect!"));
    QVERIFY(log.anyContains("CenterView::slotSendLateStart isLect: true"));
    QTest::qWait(100);
    QCOMPARE(lesson.session.peer.receivedOfType(11).size(), 0);
}

QTEST_MAIN(TestLateCtrlManager)
#include "tst_latectrlmanager.moc"
