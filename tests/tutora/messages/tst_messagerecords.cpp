/*
 * Unit tests for the packing and copy rules of the message records, run without a GUI. DrawSignal
 * is checked for its point, colour and shape-type encodings, including range clamping, and for
 * conversion to and from PointSet. PPtMessage is checked for its type change, and for which
 * members its copy constructor and assignment keep for each message kind; ChatMessage for copy
 * independence. Each slot builds its records locally, so the tests share no state and can run in
 * any order.
 */
#include "message/chatmessage.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "paint/pointset.h"

#include <QtTest>

class TestMessageRecords : public QObject
{
    Q_OBJECT

private slots:
    void pointPacking_data();
    void pointPacking();
    void pointPackingClampsOutOfRange();
    void colorPacking_data();
    void colorPacking();
    void shapeTypeNumbers();
    void drawSignalFromPointSet();
    void pointSetFromDrawSignalCollectsPieces();
    void drawSignalCopyAppendsPoints();
    void pptOnlineToOffline();
    void pptCopyTakesOnlyTheKindsMembers();
    void pptAssignmentLeavesNoLeftovers();
    void chatCopyIsIndependent();
};

// A point packs as (x + 5000) * 10000 + (y + 5000), so each axis covers -5000..4999 in four
// decimal digits; for (-12, 40) that is 4988 * 10000 + 5040 = 49885040, and the two extremes give
// 0 and 99999999.
void TestMessageRecords::pointPacking_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<quint32>("packed");
    QTest::newRow("lowest") << QPoint(-5000, -5000) << quint32(0);
    QTest::newRow("origin") << QPoint(0, 0) << quint32(50005000);
    QTest::newRow("highest") << QPoint(4999, 4999) << quint32(99999999);
    QTest::newRow("line end") << QPoint(10, 20) << quint32(50105020);
    QTest::newRow("negative x, positive y") << QPoint(-12, 40) << quint32(49885040);
    QTest::newRow("positive x, negative y") << QPoint(7, -1) << quint32(50074999);
    QTest::newRow("y at zero") << QPoint(-1, 0) << quint32(49995000);
}

// The same value is checked through the free pack and unpack helpers and through the start and end
// setters, so the member encodings are held to the same formula.
void TestMessageRecords::pointPacking()
{
    QFETCH(QPoint, point);
    QFETCH(quint32, packed);
    DrawSignal signal;
    QCOMPARE(signal.packPoint(point), packed);
    QCOMPARE(signal.unpackPoint(packed), QPointF(point));
    QVERIFY(signal.isPackedPointValid(packed));

    signal.setStartPoint(point);
    signal.setEndPoint(point);
    QCOMPARE(signal.packStartPoint(), packed);
    QCOMPARE(signal.packEndPoint(), packed);
    DrawSignal back;
    back.setStartPointPacked(packed);
    back.setEndPointPacked(packed);
    QCOMPARE(back.getStartPoint(), point);
    QCOMPARE(back.getEndPoint(), point);
}

// 6000 is clamped to 4999 and -7000 to -5000, with one warning; 100000000, one past the largest
// packed value, is rejected.
void TestMessageRecords::pointPackingClampsOutOfRange()
{
    DrawSignal signal;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the point out of range error!"));
    QCOMPARE(signal.unpackPoint(signal.packPoint(QPoint(6000, -7000))), QPointF(4999, -5000));
    QVERIFY(!signal.isPackedPointValid(100000000));
}

// Colours pack as ARGB with alpha in the top byte: QColor(18, 52, 86, 120) gives 0x78, 0x12, 0x34,
// 0x56, that is 0x78123456, and opaque red gives 0xFFFF0000, which is 4294901760.
void TestMessageRecords::colorPacking_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<quint32>("packed");
    QTest::newRow("opaque red") << QColor(255, 0, 0, 255) << quint32(4294901760u);
    QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << quint32(0);
    QTest::newRow("half blue") << QColor(0, 0, 255, 128) << quint32(0x800000ffu);
    QTest::newRow("mixed") << QColor(18, 52, 86, 120) << quint32(0x78123456u);
}

void TestMessageRecords::colorPacking()
{
    QFETCH(QColor, color);
    QFETCH(quint32, packed);
    DrawSignal signal;
    signal.setColor(color);
    QCOMPARE(signal.packColor(), packed);
    DrawSignal back;
    back.setColorPacked(packed);
    // rgba() is compared rather than the QColor objects, so only the four channels count and not
    // the colour spec.
    QCOMPARE(back.getColor().rgba(), color.rgba());
}

// A fresh signal reports 0. Numbers 9 and 10 both read back as Eraser, and a ShapeType of 12 set
// directly reads back as 0 with a warning.
void TestMessageRecords::shapeTypeNumbers()
{
    DrawSignal signal;
    QCOMPARE(signal.getShapeTypeUInt(), 0u);
    signal.setShapeTypeUInt(9);
    QCOMPARE(signal.getShapeType(), DrawSignal::Eraser);
    signal.setShapeTypeUInt(10);
    QCOMPARE(signal.getShapeType(), DrawSignal::Eraser);
    signal.setShapeType(DrawSignal::ShapeType(12));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the shape type error! shape: 12"));
    QCOMPARE(signal.getShapeTypeUInt(), 0u);
}

// Conversion from a PointSet rounds each coordinate to the nearest integer: (1.4, 2.6) becomes (1,
// 3), (-3.6, 8.49) becomes (-4, 8) and (-10.6, 4999.2) becomes (-11, 4999). Of the two-part id
// only the first part is kept, and an empty text is sent as "0".
void TestMessageRecords::drawSignalFromPointSet()
{
    PointSet drawing;
    drawing.setId(42, 0x12345678u);
    drawing.setColor(QColor(0, 128, 0, 200));
    drawing.setPenWidth(3);
    drawing.setShape(DrawSignal::Irreg);
    drawing.setStartPoint(QPointF(1.4, 2.6));
    drawing.setEndPoint(QPointF(-3.6, 8.49));
    drawing.appendPoint(QPointF(0.2, 0.7));
    drawing.appendPoint(QPointF(-10.6, 4999.2));

    const DrawSignal signal(drawing);
    QCOMPARE(signal.getId(), 42u);
    QCOMPARE(signal.getText(), QStringLiteral("0"));
    QCOMPARE(signal.getTemp(), 0u);
    QCOMPARE(signal.getStartPoint(), QPoint(1, 3));
    QCOMPARE(signal.getEndPoint(), QPoint(-4, 8));
    QCOMPARE(signal.getColor().rgba(), QColor(0, 128, 0, 200).rgba());
    QCOMPARE(signal.getPenWidth(), 3);
    QCOMPARE(signal.getShapeType(), DrawSignal::Irreg);
    const QList<quint32> expected{signal.packPoint(QPoint(0, 1)),
                                  signal.packPoint(QPoint(-11, 4999))};
    QCOMPARE(signal.getPoints(), expected);

    drawing.setText(QStringLiteral("写字"));
    // A non-empty text passes through unchanged.
    QCOMPARE(DrawSignal(drawing).getText(), QStringLiteral("写字"));
}

// In the other direction, the 32-bit id lands in the low half of the PointSet id and the high half
// is non-zero; a set built without a colour is red.
void TestMessageRecords::pointSetFromDrawSignalCollectsPieces()
{
    DrawSignal piece;
    piece.setId(6);
    piece.setShapeType(DrawSignal::Irreg);
    piece.setStartPoint(QPoint(-5, 9));
    piece.appendPoint(QPoint(0, 0));
    piece.appendPoint(QPoint(-1, 1));

    PointSet received(piece);
    QCOMPARE(quint64(received.getId()) & 0xffffffffu, quint64(6));
    QVERIFY((quint64(received.getId()) >> 32) != 0);
    QCOMPARE(received.getStartPoint(), QPointF(-5, 9));
    QCOMPARE(received.getColor(), QColor(Qt::red));

    DrawSignal more;
    more.appendPoint(QPoint(4999, -5000));
    // setFromDrawSignal appends a later piece's points after those already held, so one stroke
    // collects across several signals.
    received.setFromDrawSignal(more);
    const QList<QPointF> expected{QPointF(0, 0), QPointF(-1, 1), QPointF(4999, -5000)};
    QCOMPARE(received.getPoints(), expected);
}

void TestMessageRecords::drawSignalCopyAppendsPoints()
{
    DrawSignal source;
    source.setId(9);
    source.setText(QStringLiteral("src"));
    source.appendPackedPoint(1);
    source.appendPackedPoint(2);

    DrawSignal target;
    target.appendPackedPoint(7);
    target.appendPackedPoint(8);
    target.appendPackedPoint(9);
    // copy() takes id and text from the source but appends its points after the target's own, so
    // three plus two gives five; clearing the points first gives an exact copy.
    target.copy(source);
    QCOMPARE(target.getPoints().size(), 5);
    QCOMPARE(target.getId(), 9u);
    QCOMPARE(target.getText(), QStringLiteral("src"));

    target.clearPoints();
    QVERIFY(target.isPointsEmpty());
    target.copy(source);
    QCOMPARE(target.getPoints(), source.getPoints());
}

void TestMessageRecords::pptOnlineToOffline()
{
    // The first call turns an online message into allTrans and succeeds; a second call on the
    // result fails with a warning and leaves the type unchanged.
    PPtMessage live(PPtMessage::online);
    QVERIFY(live.pptOnlineToOffline());
    QCOMPARE(live.getPpmType(), int(PPtMessage::allTrans));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Wanring: PPtMessage::pptOnlineToOffline"));
    QVERIFY(!live.pptOnlineToOffline());
    QCOMPARE(live.getPpmType(), int(PPtMessage::allTrans));
}

// The copy constructor copies only the members that belong to the message kind. A scroll keeps its
// point and draw control but drops stroke and rate, a board stroke keeps stroke and control, and
// an unknown kind such as 12 keeps only its type and warns.
void TestMessageRecords::pptCopyTakesOnlyTheKindsMembers()
{
    DrawControl position;
    position.setFileId(QStringLiteral("f1"));
    position.setPageId(4);
    DrawSignal stroke;
    stroke.setId(77);
    stroke.appendPackedPoint(5);

    PPtMessage scroll(PPtMessage::scrollAreaMove);
    scroll.setDrawControl(position);
    scroll.setDrawSignal(stroke);
    scroll.setPoint(QPoint(-12, 40));
    scroll.setRate(150);
    const PPtMessage scrollCopy(scroll);
    QCOMPARE(scrollCopy.getPoint(), QPoint(-12, 40));
    QCOMPARE(scrollCopy.getDrawControl(), position);
    QCOMPARE(scrollCopy.getDrawSignal().getId(), 0u);
    QVERIFY(scrollCopy.getDrawSignal().isPointsEmpty());
    QCOMPARE(scrollCopy.getRate(), 0);

    PPtMessage unknown(12);
    unknown.setDrawControl(position);
    unknown.setPoint(QPoint(3, 3));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^PPtMessage::setPPtMessage the pptType unknown"));
    const PPtMessage unknownCopy(unknown);
    QCOMPARE(unknownCopy.getPpmType(), 12);
    QCOMPARE(unknownCopy.getDrawControl(), DrawControl());
    QCOMPARE(unknownCopy.getPoint(), QPoint(0, 0));

    PPtMessage strokeMessage(PPtMessage::boardDraw);
    strokeMessage.setDrawSignal(stroke);
    strokeMessage.setDrawControl(position);
    const PPtMessage strokeCopy(strokeMessage);
    QCOMPARE(strokeCopy.getDrawSignal(), stroke);
    QCOMPARE(strokeCopy.getDrawControl(), position);
}

// Unlike DrawSignal::copy, assignment replaces the stroke instead of adding to it. Members of the
// old kind are gone after a rate change is assigned, and assigning the same live stroke twice
// leaves one point.
void TestMessageRecords::pptAssignmentLeavesNoLeftovers()
{
    DrawSignal stroke;
    stroke.appendPackedPoint(5);
    PPtMessage target(PPtMessage::online);
    target.setDrawSignal(stroke);

    PPtMessage zoom(PPtMessage::rateChange);
    zoom.setRate(-30);
    target = zoom;
    QCOMPARE(target.getPpmType(), int(PPtMessage::rateChange));
    QCOMPARE(target.getRate(), -30);
    QVERIFY(target.getDrawSignal().isPointsEmpty());

    // A stroke assigned twice holds its points once.
    PPtMessage live(PPtMessage::online);
    live.setDrawSignal(stroke);
    target = live;
    target = live;
    QCOMPARE(target.getDrawSignal().getPoints().size(), 1);
}

// Changing the copy's content leaves the source's content as it was, while send time and kind stay
// equal.
void TestMessageRecords::chatCopyIsIndependent()
{
    ChatMessage source;
    source.setCmType(ChatMessage::Class);
    source.setContent(QStringLiteral("原文"));
    source.setSendTime(QDateTime::fromSecsSinceEpoch(1700000000));
    ChatMessage copy(source);
    copy.setContent(QStringLiteral("changed"));
    QCOMPARE(source.getContent(), QStringLiteral("原文"));
    QCOMPARE(copy.getSendTime(), source.getSendTime());
    QCOMPARE(copy.getCmType(), int(ChatMessage::Class));
}

QTEST_GUILESS_MAIN(TestMessageRecords)
#include "tst_messagerecords.moc"
