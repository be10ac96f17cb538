// The blank drawing page shares its strokes: a stroke drawn on one page reaches the class as
// board lines, those lines drawn on a second page rebuild it, and a late joiner's catch-up
// carries every stroke.
#include "coursefixture.h"

#include "course/coursetoolview.h"
#include "course/drawcoursemanager.h"
#include "course/drawcourseview.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"

#include <QPushButton>
#include <QtTest>

using namespace CourseFixture;

namespace {
// The points of the page's only stroke.
QList<quint32> strokePoints(DrawCourseView &view)
{
    GraphSet *set = view.drawBoard()->graphSet();
    return set->count() == 1 ? DrawSignal(*set->pointSets().first()).getPoints() : QList<quint32>();
}
} // namespace

class TestDrawCourseView : public QObject
{
    Q_OBJECT

private slots:
    void strokesAreShared();
    void fitTable_data();
    void fitTable();
};

void TestDrawCourseView::strokesAreShared()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    DrawCourseView teacher;
    QVERIFY(showView(teacher));
    DrawCourseView mirror;
    QVERIFY(showView(mirror));
    QObject::connect(&lesson.session.manager, &SocketClientManager::readPPtMessage, &mirror,
                     [&mirror](const PPtMessage &m, GlobalEnum::PPMFromType from) {
                         if (m.getPpmType() == PPtMessage::boardOnline)
                             emit mirror.signalDrawDrawGraph(m.getDrawSignal(), from);
                         else if (m.getPpmType() == PPtMessage::boardDraw)
                             emit mirror.signalDrawDrawGraphAll(m);
                     });
    // The drawing page has no page tools.
    QVERIFY(teacher.toolView()->findChild<QPushButton *>("pullButton")->isHidden());
    QVERIFY(!teacher.toolView()->findChild<QPushButton *>("penButton")->isHidden());

    QWidget *board = teacher.drawBoard();
    QPoint at(50, 50);
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 20; ++i) {
        at += QPoint(8, 3);
        QMouseEvent move(QEvent::MouseMove, at, board->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(board, &move);
        QTest::qWait(15);
    }
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(!sentPackets(lesson.session.peer).isEmpty()
                && decode(sentPackets(lesson.session.peer).last()).getDrawSignal().getTemp() == 0);
    QCOMPARE(teacher.drawBoard()->graphSet()->count(), 1);
    QList<quint32> wirePoints;
    for (const QString &packet : sentPackets(lesson.session.peer)) {
        wirePoints += decode(packet).getDrawSignal().getPoints();
        QVERIFY(packet.startsWith("0$6$"));
        QVERIFY(packet.endsWith("@:0:0:1"));
        QVERIFY(lesson.session.peer.sendLine({"11", "0", packet}));
    }
    QTRY_COMPARE(mirror.drawBoard()->graphSet()->count(), 1);
    QVERIFY(!wirePoints.isEmpty());
    // Every point that travelled is on the mirrored stroke (the board adds the start point).
    const QList<quint32> mirrored = strokePoints(mirror);
    for (quint32 point : wirePoints)
        QVERIFY(mirrored.contains(point));

    // Catch-up: one kind-7 line per stroke to the joiner; a fresh page shows them at once.
    lesson.session.peer.clearReceived();
    quint32 count = 99;
    emit teacher.signalSendBoardLate("u9", count);
    QCOMPARE(count, 1u);
    QVERIFY(lesson.waitForPackets(1));
    const ClassServerPeer::Received line = lesson.session.peer.receivedOfType(11).first();
    QCOMPARE(line.fields.mid(0, 3), QStringList({"11", "1", "u9"}));
    QVERIFY(mirror.clearDrawState());
    QCOMPARE(mirror.drawBoard()->graphSet()->count(), 0);
    QVERIFY(lesson.session.peer.sendLine({"11", "0", line.fields.at(3)}));
    QTRY_COMPARE(mirror.drawBoard()->graphSet()->count(), 1);
    QCOMPARE(strokePoints(mirror), strokePoints(teacher));

    // An empty page announces nothing.
    QVERIFY(teacher.clearDrawState());
    emit teacher.signalSendBoardLate("u9", count);
    QCOMPARE(count, 0u);
}

void TestDrawCourseView::fitTable_data()
{
    QTest::addColumn<QSize>("centre");
    QTest::addColumn<double>("scale");
    QTest::newRow("height ratio") << QSize(1874, 704) << 1.0;
    QTest::newRow("width ratio") << QSize(937, 2000) << 1.0;
    QTest::newRow("half") << QSize(1000, 352) << 0.5;
}

void TestDrawCourseView::fitTable()
{
    QFETCH(QSize, centre);
    QFETCH(double, scale);
    DrawBoard board;
    DrawCourseManager manager(&board);
    QCOMPARE(manager.getScale(), 1.0); // before the first resize
    manager.slotCenterWidgetResize(QSize(0, 0));
    QCOMPARE(manager.getScale(), 1.0);
    QSignalSpy spacer(&manager, &DrawCourseManager::signalCenterSpacerChange);
    manager.slotCenterWidgetResize(centre);
    QCOMPARE(manager.getScale(), scale);
    QCOMPARE(spacer.first().at(1).toSize(), DrawCourseManager::pageSize * scale);
}

QTEST_MAIN(TestDrawCourseView)
#include "tst_drawcourseview.moc"
