// Strokes, graph sets and the page registry: one table of cases, each a small scenario that
// checks what a caller of the model sees.
#include "container/filegraphsethash.h"
#include "container/graphtoidhash.h"
#include "container/pagegraphsetlist.h"
#include "logcapture.h"
#include "message/drawsignal.h"
#include "paint/fontaliases.h"
#include "paint/graphset.h"
#include "paint/pointset.h"
#include "paint/strokeclock.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QtTest>

#include <functional>

using Scenario = std::function<void()>;
Q_DECLARE_METATYPE(Scenario)

namespace {
// Builds a stroke on the heap without adding it to the set: only its 64-bit id comes from
// set.nextPointId(), split into the low 32 bits as the first setId argument and the high 32 bits
// as the second. For example, id 0x0000000500000002 becomes setId(2, 5). The caller owns the
// result until addPointSet or a unique_ptr takes it.
PointSet *makeStroke(GraphSet &set, DrawSignal::ShapeType shape, QPointF start, QPointF end,
                     const QList<QPointF> &points = {}, QColor color = Qt::blue, unsigned width = 2)
{
    auto *p = new PointSet;
    const quint64 id = quint64(set.nextPointId());
    p->setId(quint32(id & 0xffffffffu), quint32(id >> 32));
    p->setShape(shape);
    p->setStartPoint(start);
    p->setEndPoint(end);
    p->setColor(color);
    p->setPenWidth(width);
    for (const QPointF &point : points)
        p->appendPoint(point);
    return p;
}

// A transparent ARGB32 canvas, so any drawn pixel shows up as nonzero alpha, and two untouched
// canvases compare equal in QCOMPARE.
QImage blank(int w = 200, int h = 200)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Returns the stored strokes' point ids in the set's own order. Like every case that touches
// pointSets(), it reads the list only between lock() and unlock().
QList<unsigned> pointIds(GraphSet &set)
{
    QList<unsigned> ids;
    set.lock();
    for (PointSet *p : set.pointSets())
        ids.append(p->getPointId());
    set.unlock();
    return ids;
}

// Adds a stroke and draws it once so it has a path to hit.
unsigned addDrawn(GraphSet &set, PointSet *p, QImage &image)
{
    // The id is read before the hand-off, because after addPointSet the set holds the stroke and
    // may merge it into another.
    const unsigned pid = p->getPointId();
    // Drawn at scale 1.0, so the path is in the same coordinates as the eraser segments the cases
    // pass to eraseAlong.
    p->drawImage(&image, 1.0);
    set.addPointSet(p);
    return pid;
}
} // namespace

// Each data row carries one closure, and cases() runs it, so a failure is reported under that
// row's name.
class TestGraphSet : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any row. Alias installation must succeed first, because the text rows and
    // the font slot depend on the families resolving.
    void initTestCase() { QVERIFY(FontAliases::install()); }
    void cases_data();
    void cases();
    void fontAliasResolvesToShippedFont();
};

void TestGraphSet::cases_data()
{
    QTest::addColumn<Scenario>("scenario");

    // Two strokes made back to back get point ids 2 apart, both even and at least 2, e.g. pa 4 and
    // pb 6. Adding b before a still lists pa first, so the set orders by point id, not by
    // insertion.
    QTest::newRow("same millisecond: point ids 2 apart, ordered by point id") << Scenario([] {
        GraphSet set;
        PointSet *a = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        PointSet *b = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        const unsigned pa = a->getPointId(), pb = b->getPointId();
        QCOMPARE(pb, pa + 2);
        QCOMPARE(pa % 2, 0u);
        QVERIFY(pa >= 2);
        set.addPointSet(b);
        set.addPointSet(a);
        QCOMPARE(pointIds(set), (QList<unsigned>{pa, pb}));
    });

    QTest::newRow("same point id merges into the stored stroke") << Scenario([] {
        GraphSet set;
        // A freehand stroke with one point, so the merge below can show that points are appended
        // rather than replaced.
        PointSet *first = makeStroke(set, DrawSignal::Irreg, {1, 1}, {2, 2}, {{1, 2}});
        const qint64 id = first->getId();
        set.addPointSet(first);
        set.addPointSet(makeStroke(set, DrawSignal::Line, {9, 9}, {9, 9})); // a later stroke
        auto *again = new PointSet;
        // Same point id with a different high half. The set treats this as the same stroke, so the
        // count stays 2 instead of growing to 3.
        again->setId(first->getPointId(), 0xffffffffu);
        again->setShape(DrawSignal::Text);
        again->setColor(Qt::green);
        again->setPenWidth(7);
        again->setText(QStringLiteral("hi"));
        again->setStartPoint({3, 4});
        again->setEndPoint({5, 6});
        again->appendPoint({7, 8});
        set.addPointSet(again);
        QCOMPARE(set.count(), 2);
        set.lock();
        // The merged stroke is still first, ahead of the later line, because its id is unchanged.
        PointSet *stored = set.pointSets().first();
        set.unlock();
        QCOMPARE(stored->getId(), id); // keeps its place in the drawing order
        QCOMPARE(stored->getShape(), unsigned(DrawSignal::Text));
        QCOMPARE(stored->getColor(), QColor(Qt::green));
        QCOMPARE(stored->getPenWidth(), 7u);
        QCOMPARE(stored->getText(), QStringLiteral("hi"));
        QCOMPARE(stored->getStartPoint(), QPointF(3, 4));
        QCOMPARE(stored->getEndPoint(), QPointF(5, 6));
        // The old point {1, 2} stays and the incoming {7, 8} follows it, while every other field
        // is taken from the newcomer.
        QCOMPARE(stored->getPoints(), (QList<QPointF>{{1, 2}, {7, 8}}));
    });

    // removeLast returns the removed point id, or 0 when the set is empty. The newest is pb, the
    // higher point id, even though b was added before a.
    QTest::newRow("removeLast: empty gives 0; otherwise the newest goes") << Scenario([] {
        GraphSet set;
        QCOMPARE(set.removeLast(), 0u);
        PointSet *a = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        PointSet *b = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        const unsigned pa = a->getPointId(), pb = b->getPointId();
        set.addPointSet(b);
        set.addPointSet(a);
        QCOMPARE(set.removeLast(), pb);
        QCOMPARE(pointIds(set), QList<unsigned>{pa});
        // erasePointSet returns 0 for an id the set lacks, and the id itself when it removes a
        // stroke.
        QCOMPARE(set.erasePointSet(999), 0u);
        QCOMPARE(set.erasePointSet(pa), pa);
        QCOMPARE(set.count(), 0);
    });

    // Both shapes span (20,20) to (180,180). The segment (90,90) to (110,110) lies wholly inside
    // and erases nothing. The segment from (100,100) down to (100,195) crosses the bottom outline
    // at y 180 and removes the shape.
    QTest::newRow("eraser inside a closed shape keeps it, crossing the outline erases") << Scenario([] {
        for (auto shape : {DrawSignal::Rectangle, DrawSignal::Ellipse}) {
            GraphSet set;
            QImage image = blank();
            const unsigned pid = addDrawn(set, makeStroke(set, shape, {20, 20}, {180, 180}), image);
            QVERIFY(set.eraseAlong({90, 90}, {110, 110}).isEmpty());
            QCOMPARE(set.count(), 1);
            QCOMPARE(set.eraseAlong({100, 100}, {100, 195}), QList<unsigned>{pid});
            QCOMPARE(set.count(), 0);
        }
    });

    // The vertical eraser at x 100 from y 20 to 100 crosses the lines at y 50 and y 80 but not at
    // y 150. The result lists a then c, the order they were drawn in.
    QTest::newRow("eraser returns every crossed stroke in drawing order") << Scenario([] {
        GraphSet set;
        QImage image = blank();
        const unsigned a = addDrawn(set, makeStroke(set, DrawSignal::Line, {10, 50}, {190, 50}), image);
        const unsigned far = addDrawn(set, makeStroke(set, DrawSignal::Line, {10, 150}, {190, 150}), image);
        const unsigned c = addDrawn(set, makeStroke(set, DrawSignal::Irreg, {10, 80}, {190, 80}, {{100, 80}}), image);
        QCOMPARE(set.eraseAlong({100, 20}, {100, 100}), (QList<unsigned>{a, c}));
        QCOMPARE(pointIds(set), QList<unsigned>{far});
    });

    // The second rectangle swaps the corners and must produce identical pixels. Point (30,80) lies
    // on the left edge between y 40 and 120, and (90,80) lies inside it.
    QTest::newRow("rectangle dragged up-left draws the same outline") << Scenario([] {
        GraphSet set;
        QImage forward = blank(), backward = blank();
        std::unique_ptr<PointSet> a(makeStroke(set, DrawSignal::Rectangle, {30, 40}, {150, 120}));
        std::unique_ptr<PointSet> b(makeStroke(set, DrawSignal::Rectangle, {150, 120}, {30, 40}));
        a->drawImage(&forward, 1.0);
        b->drawImage(&backward, 1.0);
        QCOMPARE(backward, forward);
        QVERIFY(forward.pixelColor(30, 80).alpha() > 0); // the left edge is drawn
        QCOMPARE(forward.pixelColor(90, 80).alpha(), 0); // not filled
    });

    // The expected path puts the first baseline at ascent plus the start y of 10 and the third
    // baseline two line heights lower. This shows that the empty middle line still takes a full
    // height.
    QTest::newRow("three text lines, the middle one empty, on three baselines") << Scenario([] {
        GraphSet set;
        std::unique_ptr<PointSet> t(makeStroke(set, DrawSignal::Text, {10, 10}, {10, 10}));
        t->setText(QStringLiteral("H\n\nH"));
        QImage image = blank(300, 300);
        t->drawImage(&image, 1.0);
        QFont font(PointSet::textFamily());
        // Pen width 2 at scale 1.0 must give a 24-pixel font, as the next line asserts.
        font.setPixelSize(PointSet::textPixelSize(2, 1.0));
        QCOMPARE(font.pixelSize(), 24);
        const QFontMetrics metrics(font);
        QPainterPath expected;
        expected.addText(10, int(metrics.ascent() + 10), font, QStringLiteral("H"));
        expected.addText(10, int(metrics.ascent() + 10) + 2 * metrics.height(), font, QStringLiteral("H"));
        QCOMPARE(t->path().boundingRect(), expected.boundingRect());
        // Text is always opaque, whatever the pen's alpha.
        t->setColor(QColor(0, 0, 255, 100));
        QImage again = blank(300, 300);
        t->drawImage(&again, 1.0);
        int opaque = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                opaque += again.pixelColor(x, y) == QColor(0, 0, 255, 255);
        QVERIFY(opaque > 20);
    });

    // The green colour, width 9 and start (0,0) do not affect the dot. It sits at the end point
    // scaled by 2, i.e. (100,120). Pixels 6 and 7 away from it are red, and pixels 10 and 11 away
    // are untouched.
    QTest::newRow("laser dot: red, alpha 150, radius 8, whatever the colour") << Scenario([] {
        GraphSet set;
        std::unique_ptr<PointSet> dot(makeStroke(set, DrawSignal::Laser, {0, 0}, {50, 60}, {}, Qt::green, 9));
        QImage image = blank();
        dot->drawImage(&image, 2.0);
        QCOMPARE(image.pixelColor(100, 120), QColor(255, 0, 0, 150));
        QCOMPARE(image.pixelColor(106, 120), QColor(255, 0, 0, 150));
        QCOMPARE(image.pixelColor(111, 120).alpha(), 0);
        QCOMPARE(image.pixelColor(100, 113), QColor(255, 0, 0, 150));
        QCOMPARE(image.pixelColor(100, 110).alpha(), 0);
    });

    // The clear gets id (0, clock now). The 3 ms waits on either side make its clock value differ
    // from both strokes. applyActions drops the earlier stroke and the clear itself, and keeps
    // only the later stroke.
    QTest::newRow("applyActions: a clear removes what came before it only") << Scenario([] {
        GraphSet set;
        set.addPointSet(makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5}));
        auto *clear = new PointSet;
        clear->setShape(DrawSignal::Clear);
        QTest::qWait(3);
        clear->setId(0, StrokeClock::now());
        set.addPointSet(clear);
        QTest::qWait(3);
        PointSet *after = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        const unsigned kept = after->getPointId();
        set.addPointSet(after);
        set.applyActions();
        QCOMPARE(pointIds(set), QList<unsigned>{kept});
    });

    QTest::newRow("applyActions: a second clear still removes what came between") << Scenario([] {
        GraphSet set;
        // Each clear is followed by a 3 ms wait, so the next stroke's clock value is later than
        // the clear's.
        auto addClear = [&set] {
            auto *clear = new PointSet;
            clear->setShape(DrawSignal::Clear);
            clear->setId(0, StrokeClock::now());
            set.addPointSet(clear);
            QTest::qWait(3);
        };
        addClear();
        // This stroke sits between the two clears. It must be removed by the second clear even
        // though the first clear has already been applied.
        set.addPointSet(makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5}));
        QTest::qWait(3);
        addClear();
        PointSet *last = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        const unsigned kept = last->getPointId();
        set.addPointSet(last);
        set.applyActions();
        QCOMPARE(pointIds(set), QList<unsigned>{kept});
    });

    QTest::newRow("applyActions: undo, eraser and laser entries go, their targets too") << Scenario([] {
        GraphSet set;
        PointSet *a = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        PointSet *b = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        PointSet *c = makeStroke(set, DrawSignal::Line, {1, 1}, {5, 5});
        const unsigned pa = a->getPointId(), pb = b->getPointId(), pc = c->getPointId();
        set.addPointSet(a);
        set.addPointSet(b);
        set.addPointSet(c);
        // Builds an order entry from a DrawSignal whose id names the target stroke, then stores it
        // like any other stroke.
        auto order = [&set](DrawSignal::ShapeType shape, unsigned target) {
            DrawSignal signal;
            signal.setShapeType(shape);
            signal.setId(target);
            set.addPointSet(new PointSet(signal));
        };
        order(DrawSignal::Undo, pa);
        order(DrawSignal::Eraser, pc);
        // An order whose target is absent must still be dropped, and it leaves the other strokes
        // alone.
        order(DrawSignal::Undo, 4242); // a stroke this page never had
        order(DrawSignal::Laser, 777);
        set.applyActions();
        // Undo removed a, Eraser removed c, and neither of the order entries remains, so only b is
        // left.
        QCOMPARE(pointIds(set), QList<unsigned>{pb});
    });

    QTest::newRow("order shapes draw nothing and say so") << Scenario([] {
        GraphSet set;
        std::unique_ptr<PointSet> undo(makeStroke(set, DrawSignal::Undo, {1, 1}, {100, 100}));
        QImage image = blank();
        LogCapture log;
        undo->drawImage(&image, 1.0);
        QCOMPARE(image, blank());
        // The warning carries the numeric shape value of the stroke that could not be drawn.
        QVERIFY(log.warned(QStringLiteral("PointSet::drawImage the shapeType error! shape: 7")));
    });

    QTest::newRow("redrawing a freehand stroke never grows it") << Scenario([] {
        GraphSet set;
        // Two points are appended to this stroke. After the first draw it reports 3, and the later
        // five redraws must neither add to that nor change the pixels.
        set.addPointSet(makeStroke(set, DrawSignal::Irreg, {10, 10}, {60, 40}, {{20, 15}, {40, 30}}));
        QImage image = blank();
        set.drawAll(&image, 1.0);
        set.lock();
        PointSet *p = set.pointSets().first();
        set.unlock();
        const int afterFirst = p->pointCount();
        const QImage first = image;
        for (int i = 0; i < 5; ++i) {
            image = blank();
            set.drawAll(&image, 1.0);
        }
        QCOMPARE(p->pointCount(), afterFirst);
        QCOMPARE(afterFirst, 3);
        QCOMPARE(image, first);
    });

    // Over 50 rounds the clock must never decrease, and nextPointId must strictly increase when
    // compared as an unsigned 64-bit value.
    QTest::newRow("stroke ids follow creation order on a clock that never goes back") << Scenario([] {
        GraphSet set;
        quint32 previous = StrokeClock::now();
        qint64 previousId = 0;
        for (int i = 0; i < 50; ++i) {
            const quint32 now = StrokeClock::now();
            QVERIFY(now >= previous);
            previous = now;
            const qint64 id = set.nextPointId();
            QVERIFY(quint64(id) > quint64(previousId));
            previousId = id;
        }
    });

    QTest::newRow("page list of 3 pages holds positions 0 to 3") << Scenario([] {
        // A list made for 3 pages has 4 slots, positions 0 to 3 inclusive, and all of them start
        // at 0.
        PageGraphSetList list(3, QStringLiteral("f_1"));
        for (unsigned pos = 0; pos <= 3; ++pos)
            QCOMPARE(list.selectGraphSetId(pos), 0u);
        for (unsigned pos = 0; pos <= 3; ++pos)
            QVERIFY(list.insertGraphSetId(pos, 10 + pos));
        QCOMPARE(list.selectGraphSetId(3), 13u);
        LogCapture log;
        // Position 4 is outside the list. The insert fails and warns, and the lookup returns 0
        // with its own warning.
        QVERIFY(!list.insertGraphSetId(4, 99));
        QVERIFY(log.warned(QStringLiteral("the pos error! pos: 4")));
        QCOMPARE(list.selectGraphSetId(4), 0u);
        QVERIFY(log.warned(QStringLiteral("the pos does not exist! pos: 4")));
    });

    QTest::newRow("graph registry: unknown ids and clearAll") << Scenario([] {
        GraphToIdHash graphs;
        LogCapture log;
        // An unknown key yields the default file string and a warning, and selectGraphSet yields
        // null.
        QCOMPARE(graphs.selectUIntToFileIdAll(5), QStringLiteral("AAAA_A"));
        QVERIFY(log.warned(QStringLiteral("the k does not exist! k: 5")));
        QVERIFY(!graphs.selectGraphSet(5));
        auto *set = new GraphSet;
        const unsigned k = set->getId();
        // All four facts are keyed by the set's own id, which is the key the later lookups use.
        graphs.insertGraphSet(k, set);
        graphs.insertFileIdAll(k, QStringLiteral("f_1"));
        graphs.insertPageId(k, 2);
        graphs.insertPPtFileCount(k, 7);
        QCOMPARE(graphs.selectGraphSet(k), set);
        QCOMPARE(graphs.selectUIntToFileIdAll(k), QStringLiteral("f_1"));
        QCOMPARE(graphs.selectPageId(k), 2u);
        QCOMPARE(graphs.selectPPtFileCount(k), 7u);
        // While registered, the set is found by findLive. After clearAll returns 0 it is released
        // and findLive no longer finds it.
        QCOMPARE(GraphSet::findLive(k), set);
        QCOMPARE(graphs.clearAll(), 0);
        QCOMPARE(GraphSet::findLive(k), nullptr); // released, and known to be
        log.clear();
        QVERIFY(!graphs.selectGraphSet(k));
        QCOMPARE(graphs.selectUIntToFileIdAll(k), QStringLiteral("AAAA_A"));
        QCOMPARE(graphs.selectPageId(k), 0u);
        QCOMPARE(graphs.selectPPtFileCount(k), 0u);
        // The four lookups after clearAll return defaults and produce exactly three warnings
        // between them.
        QCOMPARE(log.warnings().size(), 3);
    });

    QTest::newRow("file registry: positions start at zero and survive a second open") << Scenario([] {
        FileGraphSetHash files;
        const QString f = QStringLiteral("42_1");
        LogCapture log;
        // Before any list exists, pause defaults to true and page to 0, with a warning naming the
        // file.
        QCOMPARE(files.selectIsPause(f), true);
        QCOMPARE(files.selectPageId(f), 0u);
        QVERIFY(log.warned(QStringLiteral("the pageIdHash don't exist fia: 42_1")));
        // A list for 5 pages has 6 positions. Creating it also adds page, step and time entries
        // and sets pause to false.
        PageGraphSetList *list = files.getPageGraphSetList(5, f);
        QCOMPARE(list->length(), 6);
        QCOMPARE(files.selectIsPause(f), false);
        QVERIFY(files.containsPageId(f) && files.containsStepId(f) && files.containsTimeId(f));
        files.insertPageId(f, 3);
        files.insertStepId(f, 4);
        files.insertTimeId(f, 5000);
        files.insertIsPause(f, true);
        // A second call with a larger count returns the existing list unchanged. The values stored
        // in between survive that second call.
        QCOMPARE(files.getPageGraphSetList(9, f), list); // same list, old length
        QCOMPARE(list->length(), 6);
        QCOMPARE(files.selectPageId(f), 3u);
        QCOMPARE(files.selectStepId(f), 4u);
        QCOMPARE(files.selectTimeId(f), 5000u);
        QCOMPARE(files.selectIsPause(f), true);
        QCOMPARE(files.clearAll(), 0);
        log.clear();
        QVERIFY(!files.containsPageId(f) && !files.containsIsPause(f));
        QCOMPARE(files.selectPageId(f), 0u);
        QCOMPARE(files.selectStepId(f), 0u);
        QCOMPARE(files.selectTimeId(f), 0u);
        // After clearAll every lookup falls back to its default (0, or true for pause), and the
        // four lookups give four warnings.
        QCOMPARE(files.selectIsPause(f), true);
        QCOMPARE(log.warnings().size(), 4);
    });

    QTest::newRow("a page beyond the list gets no graph set, not even an orphan") << Scenario([] {
        FileGraphSetHash files;
        GraphToIdHash graphs;
        PageGraphSetList *list = files.getPageGraphSetList(2, QStringLiteral("9_1"));
        LogCapture log;
        // The list for 2 pages holds positions 0 to 2, so page 3 returns null and registers
        // nothing in the hash.
        QVERIFY(!graphs.graphSetForPage(*list, 3, 2));
        QVERIFY(graphs.getGraphSetHash().isEmpty());
        // A valid page creates a set, writes its id into list slot 1, and records the file, page
        // and count under that id.
        GraphSet *page1 = graphs.graphSetForPage(*list, 1, 2);
        QVERIFY(page1);
        QCOMPARE(list->selectGraphSetId(1), page1->getId());
        QCOMPARE(graphs.selectUIntToFileIdAll(page1->getId()), QStringLiteral("9_1"));
        QCOMPARE(graphs.selectPageId(page1->getId()), 1u);
        QCOMPARE(graphs.selectPPtFileCount(page1->getId()), 2u);
        // A repeated request returns the same set rather than creating a second one, so the hash
        // still holds one entry.
        QCOMPARE(graphs.graphSetForPage(*list, 1, 2), page1);
        QCOMPARE(graphs.getGraphSetHash().size(), 1);
    });
}

void TestGraphSet::cases()
{
    // The closure returns void, so the return inside a failing QCOMPARE or QVERIFY ends the
    // closure, and QtTest records the failure for this row.
    QFETCH(Scenario, scenario);
    scenario();
}

void TestGraphSet::fontAliasResolvesToShippedFont()
{
    // With the aliases installed in initTestCase, each of the two family names must resolve to the
    // family named in the comparison.
    for (const QString &family : {QStringLiteral("微软雅黑"), QStringLiteral("黑体")}) {
        QFont font(family);
        font.setPixelSize(24);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
    }
}

// Supplies main and creates the Qt application object before running the slots, which font metrics
// and text drawing need.
QTEST_MAIN(TestGraphSet)
#include "tst_graphset.moc"
