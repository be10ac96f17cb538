// The drawing board driven by mouse and keyboard events in an offscreen window. Board A's
// every signal goes to board B, whose committed image must match A's after every action.
#include "container/graphtoidhash.h"
#include "logcapture.h"
#include "message/drawsignal.h"
#include "paint/drawboard.h"
#include "paint/drawtextedit.h"
#include "paint/graphset.h"
#include "paint/pointset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {
// A widget under the board that records the mouse events the pan tool passes on.
class Below : public QWidget
{
public:
    using QWidget::QWidget;
    // Each mouse event that reaches this widget, with its type and local position. The pan tool
    // test reads it to see what the board passed through.
    QList<QPair<QEvent::Type, QPoint>> seen;

protected:
    void mousePressEvent(QMouseEvent *e) override { seen.append({e->type(), e->pos()}); }
    void mouseMoveEvent(QMouseEvent *e) override { seen.append({e->type(), e->pos()}); }
    void mouseReleaseEvent(QMouseEvent *e) override { seen.append({e->type(), e->pos()}); }
};

// Compares all four channels, alpha included, within the tolerance. This absorbs small blending
// differences in half-transparent ink.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Counts the pixels for which the predicate holds by visiting every pixel. A full 1000×750 image
// takes 750,000 calls.
int countPixels(const QImage &image, const std::function<bool(const QColor &)> &test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

// An image is blank when no pixel has any alpha, so a transparent board with nothing drawn counts
// as blank.
bool isBlank(const QImage &image)
{
    return countPixels(image, [](const QColor &c) { return c.alpha() != 0; }) == 0;
}

// The board's starting pen colour as the tests read it back: pure red at alpha 128. Text, by
// contrast, is checked as opaque red.
const QColor HalfRed(255, 0, 0, 128);
} // namespace

// Board a sits in the window over the Below widget and receives the input. Board b has no window
// and only receives a's drawGraphOut signals. The spy records everything a sends.
class TestDrawBoard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void toolsDrawWhatTheyShow_data();
    void toolsDrawWhatTheyShow();
    void typedAndDraggedTextLandsWhereTheEditorIs();
    void mirrorAfterUndoEraserAndClear();
    void toolCases_data();
    void toolCases();
    void boardDropsAGraphSetItsRegistryReleased();
    void widthScaleAndReceivedWidthCap();
    void fitAtAnUnchangedScaleKeepsTheImages();
    void erasingRedrawsWhatAWholeRedrawDraws_data();
    void erasingRedrawsWhatAWholeRedrawDraws();

private:
    // Mouse input with the buttons held, as a pointer sends it.
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The pressed button is remembered so that the following moves carry it and release()
        // knows which button to let go.
        held = button;
        QTest::mousePress(a, button, {}, at);
    }
    void move(QPoint at)
    {
        // The event is built by hand so that the held buttons travel with each move, as during a
        // real drag, while the event's own button stays NoButton.
        QMouseEvent event(QEvent::MouseMove, at, a->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(a, &event);
    }
    void release(QPoint at)
    {
        // This converts the held flags back to one button. That works because press() only ever
        // holds a single button.
        const Qt::MouseButton button = Qt::MouseButton(int(held));
        held = Qt::NoButton;
        QTest::mouseRelease(a, button, {}, at);
    }
    // A drag in steps, each after the 50 ms step time, with a few moves in between.
    void drag(QPoint from, QPoint to, int steps = 3, Qt::MouseButton button = Qt::LeftButton)
    {
        press(from, button);
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(60);
            // QPoint arithmetic with a double rounds each coordinate. For example, from (100,100)
            // to (400,100) in 3 steps, step 1 moves to (150,100) and then (200,100), and step 3
            // ends at (400,100).
            const QPoint mid = from + (to - from) * (i - 0.5) / steps;
            move(mid);
            move(from + (to - from) * i / steps);
        }
        release(to);
    }
    // Unpacks the first argument of each recorded drawGraphOut emission, in the order they were
    // sent.
    QList<DrawSignal> sent() const
    {
        QList<DrawSignal> list;
        for (const QList<QVariant> &args : *spy)
            list.append(args.at(0).value<DrawSignal>());
        return list;
    }
    // The mirror holds only if b's committed image equals a's pixel for pixel. Both boards take
    // their image size from the same default, as neither is given a page size here.
    void verifyMirror() { QCOMPARE(b->getCommittedImage(), a->getCommittedImage()); }

    QWidget *host = nullptr;
    Below *below = nullptr;
    DrawBoard *a = nullptr;
    DrawBoard *b = nullptr;
    // The pages created by createGraphSet(). The test deletes them itself in cleanup().
    GraphSet *pageA = nullptr;
    GraphSet *pageB = nullptr;
    QSignalSpy *spy = nullptr;
    Qt::MouseButtons held = Qt::NoButton;
};

void TestDrawBoard::init()
{
    qRegisterMetaType<DrawSignal>();
    host = new QWidget;
    host->resize(1000, 750);
    below = new Below(host);
    below->setGeometry(0, 0, 1000, 750);
    a = new DrawBoard(host);
    a->setGeometry(0, 0, 1000, 750);
    // Mouse tracking lets moves without a button reach the board, which the laser hover case
    // needs.
    a->setMouseTracking(true);
    b = new DrawBoard;
    a->createGraphSet();
    b->createGraphSet();
    pageA = a->graphSet();
    pageB = b->graphSet();
    // Board b redraws whatever a sends. This direct connection is what every verifyMirror() call
    // checks.
    connect(a, &DrawBoard::drawGraphOut, b, &DrawBoard::drawGraphIn);
    spy = new QSignalSpy(a, &DrawBoard::drawGraphOut);
    host->show();
    QApplication::setActiveWindow(host);
    QVERIFY(QTest::qWaitForWindowActive(host));
}

// The spy is deleted before the host, which deletes board a. Board b has no parent and the pages
// are held outside the boards, so all three are deleted here by hand.
void TestDrawBoard::cleanup()
{
    delete spy;
    delete host;
    delete b;
    delete pageA;
    delete pageB;
}

void TestDrawBoard::toolsDrawWhatTheyShow_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<QPoint>>("inked");
    QTest::addColumn<QList<QPoint>>("clean");
    // The board's starting pen: width 2, width scale 1 until a page size is set.
    QTest::newRow("freehand") << int(DrawSignal::Irreg) << QPoint(100, 100) << QPoint(400, 100)
                              << QList<QPoint>{{150, 100}, {250, 100}, {399, 100}}
                              << QList<QPoint>{{250, 106}, {450, 100}};
    QTest::newRow("line") << int(DrawSignal::Line) << QPoint(100, 200) << QPoint(400, 500)
                          << QList<QPoint>{{250, 350}, {300, 400}} << QList<QPoint>{{250, 300}, {100, 500}};
    // The rectangle is dragged from bottom-right to top-left, so a rectangle given by reversed
    // corners must still cover the same edges.
    QTest::newRow("rectangle") << int(DrawSignal::Rectangle) << QPoint(400, 500) << QPoint(100, 200)
                               << QList<QPoint>{{100, 350}, {400, 350}, {250, 200}, {250, 500}}
                               << QList<QPoint>{{250, 350}, {90, 350}};
    QTest::newRow("ellipse") << int(DrawSignal::Ellipse) << QPoint(100, 200) << QPoint(400, 500)
                             << QList<QPoint>{{100, 350}, {400, 350}, {250, 200}, {250, 500}}
                             << QList<QPoint>{{250, 350}, {110, 210}};
    // Dragging with the laser stores an ordinary freehand stroke. The test therefore expects Irreg
    // as the shape of the final signal.
    QTest::newRow("laser drag draws freehand") << int(DrawSignal::Laser) << QPoint(600, 100) << QPoint(900, 100)
                                               << QList<QPoint>{{700, 100}, {850, 100}}
                                               << QList<QPoint>{{700, 110}};
}

void TestDrawBoard::toolsDrawWhatTheyShow()
{
    QFETCH(int, tool);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<QPoint>, inked);
    QFETCH(QList<QPoint>, clean);
    // The clean points include the rectangle's and ellipse's centres, so only outlines may be
    // inked. The line's clean point (250,300) lies off its diagonal.
    a->onShapeChange(uint(tool));
    drag(from, to);
    const QImage image = a->getCommittedImage();
    for (const QPoint &p : inked)
        QVERIFY2(near(image.pixelColor(p), HalfRed), qPrintable(QStringLiteral("ink at %1,%2").arg(p.x()).arg(p.y())));
    for (const QPoint &p : clean)
        QVERIFY2(image.pixelColor(p).alpha() == 0, qPrintable(QStringLiteral("clean at %1,%2").arg(p.x()).arg(p.y())));
    // After the release nothing temporary may remain on screen, so the work image must equal the
    // committed one.
    QCOMPARE(a->getWorkImage(), image);
    const QList<DrawSignal> signals_ = sent();
    QVERIFY(signals_.size() >= 2);
    // Every signal sent during the drag is marked temporary (1), and only the release sends the
    // final one (0).
    QCOMPARE(signals_.constLast().getTemp(), 0u);
    for (int i = 0; i + 1 < signals_.size(); ++i)
        QCOMPARE(signals_.at(i).getTemp(), 1u);
    const quint32 expected = tool == DrawSignal::Laser ? quint32(DrawSignal::Irreg) : quint32(tool);
    QCOMPARE(signals_.constLast().getShapeTypeUInt(), expected);
    QCOMPARE(signals_.constLast().getPenWidth(), 2);
    // A whole drag stores exactly one stroke on a's page.
    QCOMPARE(pageA->count(), 1);
    verifyMirror();
}

void TestDrawBoard::typedAndDraggedTextLandsWhereTheEditorIs()
{
    a->onTextPushButtonClicked();
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(100, 100));
    DrawTextEdit *editor = a->getTextEdit();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("Hi"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("Ho"));
    // Drag the editor 50 right and 30 down before committing.
    QWidget *view = editor->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent drag(QEvent::MouseMove, QPoint(55, 35), view->mapToGlobal(QPoint(55, 35)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(55, 35));
    // The editor opened at (100,100), and the drag moved it 50 right and 30 down.
    QCOMPARE(editor->pos(), QPoint(150, 130));
    QVERIFY(spy->isEmpty());
    // A click elsewhere takes the focus; its release commits the text, and opens nothing.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(700, 600));
    // The click outside closes the editor and sends exactly one final Text signal. It carries both
    // typed lines joined by a newline and the editor's moved position.
    QVERIFY(!a->getTextEdit());
    QCOMPARE(spy->size(), 1);
    const DrawSignal text = sent().at(0);
    QCOMPARE(text.getShapeTypeUInt(), quint32(DrawSignal::Text));
    QCOMPARE(text.getText(), QStringLiteral("Hi\nHo"));
    QCOMPARE(text.getStartPoint(), QPoint(150, 130));
    QCOMPARE(text.getTemp(), 0u);
    const QImage image = a->getCommittedImage();
    // Text is committed as fully opaque red, unlike the half-transparent strokes, so more than 30
    // such pixels must be present.
    const int opaqueRed = countPixels(image, [](const QColor &c) { return c == QColor(255, 0, 0, 255); });
    QVERIFY(opaqueRed > 30);
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha())
                inked |= QRect(x, y, 1, 1);
    // The bounding box of all inked pixels must lie inside an 80×90 box at the editor's place.
    // This shows the text was drawn where the editor ended up, not where it was opened.
    QVERIFY2(QRect(150, 130, 80, 90).contains(inked), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inked.x()).arg(inked.y()).arg(inked.width()).arg(inked.height())));
    QVERIFY(inked.height() > 40); // two lines
    verifyMirror();
    // The next click opens a new editor.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(700, 600));
    // The earlier click at the same point committed the text without opening an editor. Only this
    // second click opens one.
    QVERIFY(a->getTextEdit());
}

void TestDrawBoard::mirrorAfterUndoEraserAndClear()
{
    const QList<int> tools{DrawSignal::Irreg, DrawSignal::Line, DrawSignal::Rectangle, DrawSignal::Ellipse, DrawSignal::Irreg};
    for (int i = 0; i < tools.size(); ++i) {
        a->onShapeChange(uint(tools.at(i)));
        // Stroke i spans x 100+150i to 200+150i and y 100 to 300. The five strokes lie side by
        // side, and the last is a second freehand stroke at x 700 to 800.
        drag(QPoint(100 + 150 * i, 100), QPoint(200 + 150 * i, 300));
        verifyMirror();
    }
    QCOMPARE(pageB->count(), 5);
    spy->clear();
    // Undo removes the last stroke and sends a single Undo signal. Board b applies that signal to
    // its own page.
    a->onUndoPushButtonClicked();
    QCOMPARE(spy->size(), 1);
    QCOMPARE(sent().at(0).getShapeTypeUInt(), quint32(DrawSignal::Undo));
    QCOMPARE(pageA->count(), 4);
    QCOMPARE(pageB->count(), 4);
    verifyMirror();
    // An eraser sweep across the line and the rectangle removes both on both boards.
    spy->clear();
    a->onEraserPushButtonClicked();
    drag(QPoint(200, 200), QPoint(450, 200), 4);
    // The sweep along y = 200 from x 200 to 450 crosses the line (x 250 to 350) and the
    // rectangle's left edge (x 400). It misses the first freehand stroke, which crosses y 200 at x
    // 150, and the ellipse at x 550 to 650. Two strokes remain, and two Eraser signals were sent.
    QCOMPARE(pageA->count(), 2);
    QCOMPARE(pageB->count(), 2);
    QCOMPARE(spy->size(), 2);
    for (const DrawSignal &s : sent())
        QCOMPARE(s.getShapeTypeUInt(), quint32(DrawSignal::Eraser));
    verifyMirror();
    // Clear empties b's page as well, so clearing travels as a signal like the other actions.
    a->onClearPushButtonClicked();
    QCOMPARE(pageB->count(), 0);
    QVERIFY(isBlank(a->getCommittedImage()));
    verifyMirror();
}

using BoardCase = std::function<void(TestDrawBoard *)>;
Q_DECLARE_METATYPE(BoardCase)

void TestDrawBoard::toolCases_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("re-editing a text sends an eraser then a new text with a new id") << QStringLiteral("reedit");
    QTest::newRow("a colour change while typing commits in the old colour") << QStringLiteral("colour");
    QTest::newRow("the pan tool passes the drag to the widget below") << QStringLiteral("pan");
    QTest::newRow("laser: hover leaves no trace, right drag erases") << QStringLiteral("laser");
    QTest::newRow("a click without movement sends nothing") << QStringLiteral("click");
    QTest::newRow("one step per 50 ms, a 50 ms rest sends the tail") << QStringLiteral("steps");
    QTest::newRow("a stroke from (0, 0) along row 0 works like any") << QStringLiteral("origin");
    QTest::newRow("an unfinished received stroke is dropped when another id starts") << QStringLiteral("unfinished");
    QTest::newRow("bad tools, colours and orders are ignored") << QStringLiteral("ignored");
}

// One data-driven test whose rows each name a branch below. Every branch starts from the fresh
// boards built by init().
void TestDrawBoard::toolCases()
{
    QFETCH(QString, name);
    // Text is committed by switching tools. Reopening the text tool and clicking on that text
    // reopens it for editing, which sends an Eraser with the old id and removes the old text from
    // a's page.
    if (name == QLatin1String("reedit")) {
        a->onTextPushButtonClicked();
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::keyClicks(a->getTextEdit(), QStringLiteral("WWW"));
        a->onIrregPushButtonClicked(); // commits
        QCOMPARE(spy->size(), 1);
        const quint32 firstId = sent().at(0).getId();
        a->onTextPushButtonClicked();
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(310, 315)); // on the text
        QVERIFY(a->getTextEdit());
        QCOMPARE(a->getTextEdit()->toPlainText(), QStringLiteral("WWW"));
        QCOMPARE(spy->size(), 2);
        QCOMPARE(sent().at(1).getShapeTypeUInt(), quint32(DrawSignal::Eraser));
        QCOMPARE(sent().at(1).getId(), firstId);
        QCOMPARE(pageA->count(), 0);
        QTest::keyClicks(a->getTextEdit(), QStringLiteral("X"));
        a->onLineWidthChange(2); // commits too
        QCOMPARE(spy->size(), 3);
        const DrawSignal again = sent().at(2);
        QCOMPARE(again.getShapeTypeUInt(), quint32(DrawSignal::Text));
        // The re-edited text comes back under a new id but at its old start point. b ends with one
        // stroke, as its old text was erased.
        QVERIFY(again.getId() != firstId);
        QCOMPARE(again.getStartPoint(), QPoint(300, 300));
        QVERIFY(again.getText().contains(QStringLiteral("WWW")));
        QCOMPARE(pageB->count(), 1);
        verifyMirror();
    } else if (name == QLatin1String("colour")) {
        a->onTextPushButtonClicked();
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::keyClicks(a->getTextEdit(), QStringLiteral("Ab"));
        a->onColorChange(QStringLiteral("#385AD3"));
        QCOMPARE(spy->size(), 1);
        // The text typed before the change is committed in the old half-transparent red. The
        // board's pen then takes the new colour at alpha 128.
        QCOMPARE(sent().at(0).getColor(), HalfRed);
        QCOMPARE(a->getPenColor(), QColor(0x38, 0x5A, 0xD3, 128));
        verifyMirror();
    } else if (name == QLatin1String("pan")) {
        a->onNonePushButtonClicked();
        drag(QPoint(100, 100), QPoint(300, 200), 2);
        QTRY_VERIFY(below->seen.size() >= 4);
        QCOMPARE(below->seen.first(), qMakePair(QEvent::MouseButtonPress, QPoint(100, 100)));
        QCOMPARE(below->seen.last(), qMakePair(QEvent::MouseButtonRelease, QPoint(300, 200)));
        QVERIFY(spy->isEmpty());
        QVERIFY(isBlank(a->getWorkImage()));
    } else if (name == QLatin1String("laser")) {
        a->onIrregPushButtonClicked();
        drag(QPoint(100, 400), QPoint(500, 400));
        QCOMPARE(pageA->count(), 1);
        const QImage before = a->getCommittedImage();
        a->onLaserPushButtonClicked();
        spy->clear();
        QTest::qWait(60);
        // A move without a button after the 50 ms step time sends one temporary Laser signal. It
        // draws a dot at alpha 150 on both work images and leaves committed images and pages
        // unchanged.
        move(QPoint(700, 200)); // hover, no button
        QCOMPARE(spy->size(), 1);
        QCOMPARE(sent().at(0).getShapeTypeUInt(), quint32(DrawSignal::Laser));
        QCOMPARE(sent().at(0).getTemp(), 1u);
        QVERIFY(near(a->getWorkImage().pixelColor(700, 200), QColor(255, 0, 0, 150)));
        QVERIFY(near(b->getWorkImage().pixelColor(700, 200), QColor(255, 0, 0, 150)));
        QCOMPARE(a->getCommittedImage(), before);
        QCOMPARE(b->getCommittedImage(), before);
        QCOMPARE(pageA->count(), 1);
        QCOMPARE(pageB->count(), 1);
        // The right button erases what it crosses.
        spy->clear();
        // A right-button drag with the laser crosses the freehand stroke at y = 400 and erases it
        // on both boards.
        drag(QPoint(300, 300), QPoint(300, 500), 3, Qt::RightButton);
        QCOMPARE(pageA->count(), 0);
        QCOMPARE(pageB->count(), 0);
        QCOMPARE(sent().constLast().getShapeTypeUInt(), quint32(DrawSignal::Eraser));
        verifyMirror();
        QVERIFY(isBlank(a->getCommittedImage()));
        QVERIFY(isBlank(b->getWorkImage())); // the received dot went with the next restore
        // Choosing another tool drops the dot from the screen.
        QTest::qWait(60);
        move(QPoint(800, 300));
        a->onIrregPushButtonClicked();
        QVERIFY(isBlank(a->getWorkImage()));
    } else if (name == QLatin1String("click")) {
        for (int tool : {DrawSignal::Irreg, DrawSignal::Line, DrawSignal::Rectangle, DrawSignal::Ellipse}) {
            a->onShapeChange(uint(tool));
            QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(200, 200));
        }
        QVERIFY(spy->isEmpty());
        QCOMPARE(pageA->count(), 0);
    } else if (name == QLatin1String("steps")) {
        QElapsedTimer clock;
        clock.start();
        QList<qint64> times;
        // The lambda records the time of every emission from a, so the spacing between sent steps
        // can be measured.
        connect(a, &DrawBoard::drawGraphOut, this, [&times, &clock] { times.append(clock.elapsed()); });
        press(QPoint(100, 100));
        QTest::qWait(60);
        for (int x = 110; x <= 200; x += 10)
            move(QPoint(x, 100)); // the first is a step, the rest gather until a step or a rest
        QVERIFY(spy->size() >= 1);
        // The rest sends what was gathered since the last step, ending where the mouse is.
        QTRY_VERIFY(!sent().isEmpty() && sent().constLast().getEndPoint() == QPoint(200, 100));
        const int afterRest = spy->size();
        QTest::qWait(80);
        QCOMPARE(spy->size(), afterRest); // nothing more while resting
        // At most one step per 50 ms (with room for a loaded machine's late timers): sending a
        // step per move would give about ten signals within a few milliseconds.
        const qint64 span = times.constLast() - times.constFirst();
        // For example, a span of 0 ms allows 2 signals and a span of 90 ms allows 4.
        QVERIFY2(times.size() <= span / 45 + 2, qPrintable(QStringLiteral("%1 signals in %2 ms").arg(times.size()).arg(span)));
        int gathered = 0;
        for (const DrawSignal &step : sent()) {
            QCOMPARE(step.getTemp(), 1u);
            gathered += step.getPoints().size();
        }
        QVERIFY(gathered >= 1);
        release(QPoint(200, 100));
        QCOMPARE(sent().constLast().getTemp(), 0u);
        verifyMirror();
        // The receiver rebuilt the whole stroke from the pieces.
        pageA->lock();
        const QList<QPointF> drawn = pageA->pointSets().first()->getPoints();
        pageA->unlock();
        pageB->lock();
        const QList<QPointF> received = pageB->pointSets().first()->getPoints();
        pageB->unlock();
        QCOMPARE(received, drawn);
        QCOMPARE(drawn.constLast(), QPointF(200, 100));
    } else if (name == QLatin1String("origin")) {
        press(QPoint(0, 0));
        QTest::qWait(60);
        move(QPoint(20, 0));
        move(QPoint(40, 0));
        // The first move after 60 ms sends a step, and the second is gathered. A rest then sends
        // it, making two signals, and the release adds the third.
        QTRY_COMPARE(spy->size(), 2);
        release(QPoint(40, 0));
        QCOMPARE(spy->size(), 3);
        QCOMPARE(pageA->count(), 1);
        // The board is not stuck: the next stroke works.
        drag(QPoint(100, 100), QPoint(200, 100));
        QCOMPARE(pageA->count(), 2);
        verifyMirror();
    } else if (name == QLatin1String("unfinished")) {
        DrawSignal first;
        first.setId(10);
        first.setShapeType(DrawSignal::Irreg);
        first.setStartPoint(QPoint(100, 100));
        first.setEndPoint(QPoint(300, 100));
        first.setTemp(1);
        LogCapture log;
        // A temporary stroke with id 10 reaches b and is drawn on its work image only. No final
        // signal for id 10 ever follows.
        b->drawGraphIn(first);
        QVERIFY(!isBlank(b->getWorkImage()));
        DrawSignal second = first;
        second.setId(12);
        second.setStartPoint(QPoint(100, 300));
        second.setEndPoint(QPoint(300, 300));
        second.setTemp(0);
        b->drawGraphIn(second);
        // When final stroke 12 arrives while 10 is still open, b logs this warning and drops 10.
        // Only stroke 12, on row 300, ends up stored and committed.
        QVERIFY(log.warned(QStringLiteral("the pre graph does not end! recvPointId: 10 dsId: 12")));
        QCOMPARE(pageB->count(), 1);
        pageB->lock();
        QCOMPARE(pageB->pointSets().first()->getPointId(), 12u);
        pageB->unlock();
        QCOMPARE(b->getCommittedImage().pixelColor(200, 100).alpha(), 0);
        QVERIFY(b->getCommittedImage().pixelColor(200, 300).alpha() > 0);
    } else if (name == QLatin1String("ignored")) {
        LogCapture log;
        // Shape index 10 is out of range. The board logs it and keeps its current tool, Irreg.
        a->onShapeChange(10);
        QVERIFY(log.warned(QStringLiteral("(quint32 index) the indexNum error! index: 10")));
        QCOMPARE(a->getTool(), int(DrawSignal::Irreg));
        a->onColorChange(QStringLiteral("not a colour"));
        QCOMPARE(a->getPenColor(), HalfRed);
        a->onUndoPushButtonClicked(); // empty page
        QVERIFY(spy->isEmpty());
        DrawSignal undo;
        undo.setShapeType(DrawSignal::Undo);
        undo.setId(99);
        // A received undo for id 99, which is on no page, only logs a failure.
        b->drawGraphIn(undo);
        QVERIFY(log.warned(QStringLiteral("the undo fail!")));
        DrawSignal none;
        // A default-built DrawSignal has type None, and b rejects it with a warning. After all
        // these inputs b's committed image is still blank.
        b->drawGraphIn(none);
        QVERIFY(log.warned(QStringLiteral("the dsType None error!")));
        QVERIFY(isBlank(b->getCommittedImage()));
    }
}

void TestDrawBoard::boardDropsAGraphSetItsRegistryReleased()
{
    GraphToIdHash registry;
    auto *page = new GraphSet;
    // The page is registered under its own id. Clearing the registry then makes the board report
    // no page at all.
    registry.insertGraphSet(page->getId(), page);
    a->setGraphSet(page);
    drag(QPoint(100, 100), QPoint(300, 100));
    QCOMPARE(page->count(), 1);
    registry.clearAll();
    QCOMPARE(a->graphSet(), nullptr);
    // Drawing, undo and clear go on without touching the freed page.
    drag(QPoint(100, 200), QPoint(300, 200));
    a->onUndoPushButtonClicked();
    a->onClearPushButtonClicked();
    a->setGraphSet(pageA);
    QCOMPARE(a->graphSet(), pageA);
}

void TestDrawBoard::widthScaleAndReceivedWidthCap()
{
    a->setDefaultSize(QSize(1600, 900));
    a->onLineWidthChange(2);
    // At the 1600×900 page size a chosen width of 2 is stored as 6.
    QCOMPARE(a->getPenWidth(), 6u);
    a->onRateChange(2.0);
    // The work image is the page size times the rate: 1600×900 at rate 2 gives 3200×1800.
    QCOMPARE(a->getWorkImage().size(), QSize(3200, 1800));
    a->onShapeChange(DrawSignal::Line);
    drag(QPoint(100, 400), QPoint(900, 400));
    // At rate 2 the 6-unit pen is 12 pixels wide: rows 394..405 around y = 400 (board 200).
    const QImage image = a->getCommittedImage();
    QVERIFY(near(image.pixelColor(500, 395), HalfRed));
    QVERIFY(near(image.pixelColor(500, 404), HalfRed));
    QCOMPARE(image.pixelColor(500, 391).alpha(), 0);
    QCOMPARE(image.pixelColor(500, 408).alpha(), 0);
    // A received pen far wider than the page is drawn at the page's size.
    DrawSignal huge;
    huge.setShapeType(DrawSignal::Line);
    huge.setId(40);
    // A received pen width of 2,000,000,000 must neither take long to draw nor be stored as sent.
    // The stroke is kept with width 1000.
    huge.setPenWidth(2000000000);
    huge.setStartPoint(QPoint(10, 10));
    huge.setEndPoint(QPoint(20, 10));
    QElapsedTimer clock;
    clock.start();
    b->drawGraphIn(huge);
    QVERIFY(clock.elapsed() < 5000);
    pageB->lock();
    QCOMPARE(pageB->pointSets().last()->getPointId(), 40u);
    QCOMPARE(pageB->pointSets().last()->getPenWidth(), 1000u);
    pageB->unlock();
}

// A page switch draws the page; the fit that follows at the same scale and page size must not
// build the images and draw every stroke once more. A new scale or page size does.
void TestDrawBoard::fitAtAnUnchangedScaleKeepsTheImages()
{
    a->setDefaultSize(QSize(1600, 900));
    a->onRateChange(0.5);
    drag(QPoint(100, 100), QPoint(300, 200));
    // Equal cache keys after the repeated rate call show that neither image was rebuilt.
    const qint64 work = a->getWorkImage().cacheKey();
    const qint64 committed = a->getCommittedImage().cacheKey();
    a->onRateChange(0.5);
    QCOMPARE(a->getWorkImage().cacheKey(), work);
    QCOMPARE(a->getCommittedImage().cacheKey(), committed);
    // A new page size at the same rate does rebuild the images. 1600×1000 at 0.5 gives 800×500.
    a->setDefaultSize(QSize(1600, 1000));
    a->onRateChange(0.5);
    QCOMPARE(a->getWorkImage().size(), QSize(800, 500));
    QVERIFY(a->getCommittedImage().cacheKey() != committed);
    // Rate 0.75 on the 1600×1000 page gives 1200×750, with the earlier stroke drawn again into the
    // new image.
    a->onRateChange(0.75);
    QCOMPARE(a->getCommittedImage().size(), QSize(1200, 750));
    QVERIFY(!isBlank(a->getCommittedImage())); // the stroke is drawn at the new scale
}

void TestDrawBoard::erasingRedrawsWhatAWholeRedrawDraws_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("undrawnStroke");
    QTest::newRow("rate 1, transparent") << 1.0 << QColor(Qt::transparent) << false;
    QTest::newRow("rate 0.75, white") << 0.75 << QColor(Qt::white) << false;
    QTest::newRow("rate 1.3, half-transparent grey") << 1.3 << QColor(90, 90, 90, 100) << false;
    // Covers a stroke added to the page after setGraphSet(), which the board has therefore not
    // drawn yet.
    QTest::newRow("a stored stroke never drawn yet") << 1.0 << QColor(Qt::transparent) << true;
}

// The eraser redraws only where the removed strokes lay: after every step the board's images
// hold, pixel for pixel, what a whole redraw of the page over the background draws.
void TestDrawBoard::erasingRedrawsWhatAWholeRedrawDraws()
{
    QFETCH(double, rate);
    QFETCH(QColor, background);
    QFETCH(bool, undrawnStroke);
    a->setBackgroundColor(background);
    a->setDefaultSize(QSize(1000, 750));
    a->onRateChange(rate);
    // Half-transparent strokes of every kind crossing each other, so that an area redrawn in
    // the wrong order or with a stroke missing shows in the blend.
    const QList<unsigned int> shapes{DrawSignal::Irreg, DrawSignal::Line, DrawSignal::Rectangle,
                                     DrawSignal::Ellipse, DrawSignal::Text};
    auto makeStroke = [&](int i) {
        auto *p = new PointSet;
        // The 64-bit id from the page is split into its low and high 32-bit halves for setId().
        const quint64 id = quint64(pageA->nextPointId());
        p->setId(quint32(id & 0xffffffffu), quint32(id >> 32));
        p->setShape(shapes.at(i % shapes.size()));
        // For stroke i the hue steps by 47 degrees, the width runs from 1 to 9, and the start
        // spreads over x 40 to 919 and y 40 to 679. For example, i = 1 is a Line of width 2 from
        // (123,99) to (196,168) at hue 47.
        p->setColor(QColor::fromHsv((i * 47) % 360, 220, 200, 128));
        p->setPenWidth(unsigned(1 + i % 9));
        const QPointF at(40 + (i * 83) % 880, 40 + (i * 59) % 640);
        p->setStartPoint(at);
        p->setEndPoint(at + QPointF(60 + (i * 13) % 120, 40 + (i * 29) % 90));
        // Freehand strokes get six more points that zigzag 35 pixels up and down, 17 pixels apart.
        if (p->getShape() == DrawSignal::Irreg) {
            for (int k = 1; k <= 6; ++k)
                p->appendPoint(at + QPointF(k * 17, (k % 2) * 35));
        }
        if (p->getShape() == DrawSignal::Text)
            p->setText(QStringLiteral("ab\n字"));
        return p;
    };
    for (int i = 0; i < 80; ++i)
        pageA->addPointSet(makeStroke(i));
    // Setting the page draws its 80 strokes, and these become the starting images.
    a->setGraphSet(pageA);
    if (undrawnStroke) // as a catch-up stroke lands on the page shown
        pageA->addPointSet(makeStroke(80));
    // The reference image is built from nothing: a fresh ARGB32 image the size of the committed
    // image, filled with the background, with every stroke on the page drawn at the rate.
    auto wholeRedraw = [&] {
        QImage image(a->getCommittedImage().size(), QImage::Format_ARGB32);
        image.fill(background);
        pageA->drawAll(&image, rate);
        return image;
    };
    a->onEraserPushButtonClicked();
    const int before = pageA->count();
    for (int y : {150, 330, 520}) {
        // The sweep's end x scales with the rate. For example, at rate 0.75 it ends at x 712.
        drag(QPoint(30, y), QPoint(int(950 * rate), y + 40), 3);
        const QImage expected = wholeRedraw();
        QCOMPARE(a->getCommittedImage(), expected);
        QCOMPARE(a->getWorkImage(), expected);
    }
    // At least one stroke must have been erased, so the comparisons above really covered a partial
    // redraw.
    QVERIFY(pageA->count() < before);
}

QTEST_MAIN(TestDrawBoard)
#include "tst_drawboard.moc"
