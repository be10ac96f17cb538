/*
 * Runs the whiteboard on two images: the work image is what paintEvent shows, and the committed
 * image holds the finished drawing. restore copies committed over work to drop previews, laser
 * dots and unfinished steps, and commit copies work back once a result is final. Mouse handlers
 * turn the pointer into segment steps at most every StepMs; paint draws each step on the work
 * image and announces it with temp 1, and a release turns the pending stroke into a final temp 0
 * step that storeStroke hands to the GraphSet. drawGraphIn replays peers' messages through
 * incoming the same way, while eraser, undo and clear remove strokes and announce their point ids.
 */
#include "paint/drawboard.h"

#include "paint/drawtextedit.h"
#include "paint/fontaliases.h"
#include "paint/graphset.h"
#include "paint/pointset.h"
#include "paint/strokeclock.h"
#include "utils/logentry.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {
// Pacing of drawing steps in milliseconds: moves that come sooner only collect points, and the
// flush timer paints what they collected once the pointer stops. At 50 ms a stroke announces at
// most about 20 steps per second.
constexpr int StepMs = 50;

// ARGB32 is a 32-bit format, which GraphSet::drawArea needs in order to refill only part of an
// image instead of all of it.
QImage blankImage(const QSize &size, const QColor &background)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}
} // namespace

// Both images start at imageSize, 1000x750 until the rate changes, filled with the background
// colour. moveClock starts here, so the first step is timed from construction.
DrawBoard::DrawBoard(QWidget *parent)
    : QWidget(parent),
      moveClock(new QElapsedTimer),
      segment(new PointSet),
      stroke(new PointSet),
      incoming(new PointSet),
      workImage(new QImage(blankImage(imageSize, backgroundColor))),
      committedImage(new QImage(blankImage(imageSize, backgroundColor))),
      flushTimer(new QTimer(this))
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // The aliases go in before the board builds any text font; a second board finds them already
    // installed.
    FontAliases::install();
    flushTimer->setInterval(StepMs);
    connect(flushTimer, &QTimer::timeout, this, &DrawBoard::onTimerOut);
    moveClock->start();
    // A click on the board takes the focus, so an open text editor learns it was left.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

// Frees the two images and the three PointSets the board owns; the GraphSet is only borrowed and
// is not freed, and flushTimer and an open editor are children of the widget.
DrawBoard::~DrawBoard()
{
    LOG_ENTRY(Info);
    delete moveClock;
    delete segment;
    delete stroke;
    delete incoming;
    delete workImage;
    delete committedImage;
}

// Checks the stored pointer against the live registry by id on every call, so a set freed
// elsewhere is dropped with a warning instead of being used; the pointer comparison also rejects a
// different set found under that id.
GraphSet *DrawBoard::graphSet()
{
    if (graphSetPtr && GraphSet::findLive(graphSetId) != graphSetPtr) {
        qWarning().noquote() << "the graph set was released! gsid:" << graphSetId;
        graphSetPtr = nullptr;
        graphSetId = 0;
    }
    return graphSetPtr;
}

// The set's 64-bit id is split into its low and high 32-bit halves, so 0x0000000700000005 gives
// halves 5 and 7. Without a set the segment keeps its old id but is still emptied.
void DrawBoard::freshSegmentId()
{
    if (GraphSet *set = graphSet()) {
        const quint64 id = quint64(set->nextPointId());
        segment->setId(quint32(id & 0xffffffffu), quint32(id >> 32));
    }
    segment->reset();
}

// widthScale is the longer page side over 500: for 1000x750 the scale is 2.0 and a chosen width of
// 2 becomes penWidth 4. A negative product clamps to 0. The images are not resized here.
void DrawBoard::setDefaultSize(const QSize &s)
{
    LOG_ENTRY(Debug) << "s:" << s;
    defaultSize = s;
    widthScale = float(qMax(s.width(), s.height())) / 500.0f;
    penWidth = unsigned(qMax(0, qRound(float(chosenWidth) * widthScale)));
}

// Applies the set's stored action records first, gives the segment an id from this set, then
// redraws both images from its strokes. The board borrows the set and never deletes it.
void DrawBoard::setGraphSet(GraphSet *set)
{
    LOG_ENTRY(Info) << "gsid:" << (set ? set->getId() : 0u);
    graphSetPtr = set;
    graphSetId = set ? set->getId() : 0;
    if (set)
        set->applyActions();
    freshSegmentId();
    redrawAll();
}

// Starts an empty page: both images become blank without any drawing. Only the pointer is kept;
// the board never deletes this set.
void DrawBoard::createGraphSet()
{
    graphSetPtr = new GraphSet;
    graphSetId = graphSetPtr->getId();
    LOG_ENTRY(Info) << "gsid:" << graphSetId;
    freshSegmentId();
    workImage->fill(backgroundColor);
    committedImage->fill(backgroundColor);
    update();
}

// Drops everything drawn on the work image since the last commit: previews, laser dots and
// unfinished steps.
void DrawBoard::restore()
{
    *workImage = committedImage->copy();
}

void DrawBoard::commit()
{
    *committedImage = workImage->copy();
}

// The whole page is drawn from the set into the work image and then committed, so both images
// match; with no set both end up blank.
void DrawBoard::redrawAll()
{
    workImage->fill(backgroundColor);
    if (GraphSet *set = graphSet())
        set->drawAll(workImage, rate);
    commit();
    update();
}

// The area is in image pixels and is repainted on the committed image. Without a set this falls
// back to a full redraw, which leaves the page blank.
void DrawBoard::redrawArea(const QRect &area)
{
    GraphSet *set = graphSet();
    if (!set) {
        redrawAll();
        return;
    }
    set->drawArea(committedImage, rate, area, backgroundColor);
    // The work image drops what was only drawn there, as after a full redraw.
    restore();
    update();
}

// While the laser is pressed the segment is freehand, so a laser drag is stored like an Irreg
// stroke. The text is cleared so that a drawn stroke never carries an earlier text.
void DrawBoard::prepareSegment()
{
    segment->setColor(penColor);
    segment->setPenWidth(penWidth);
    segment->setShape(laserDrawing ? unsigned(DrawSignal::Irreg) : unsigned(tool));
    segment->setText(QString());
}

// temp 1 marks a step of an unfinished stroke and 0 the final one; on 0 a peer commits and stores
// the stroke, as drawGraphIn does. The signal is built before stroke takes the segment, and the
// segment is emptied afterwards for the next step.
void DrawBoard::paint(unsigned int temp)
{
    qDebug().noquote() << Q_FUNC_INFO << "shape:" << segment->getShape() << "temp:" << temp;
    DrawSignal signal(*segment);
    signal.setTemp(temp);
    emit drawGraphOut(signal);
    stroke->copyFrom(*segment);
    stroke->drawImage(workImage, rate);
    // A hover dot is drawn once and then forgotten, so the next restore removes it.
    if (stroke->getShape() == DrawSignal::Laser && !laserDrawing)
        stroke->reset();
    segment->reset();
    update();
}

void DrawBoard::closeSegment()
{
    // A freehand step carries the point the pointer stands on in its point list, so the list
    // announced is exactly the stroke this board stores: the drawing never has to add the end
    // point as a point of its own, here or on a board that replays the messages.
    if (segment->getShape() != DrawSignal::Irreg)
        return;
    // If the pointer rests at (40, 12) and the last collected point is (40, 12), nothing is added;
    // if the points end at (38, 11), the end point is appended. When the segment holds no points
    // of its own, the last point of stroke is compared instead.
    const QPointF end = segment->getEndPoint();
    QPointF last;
    if (segment->lastPoint(last) || stroke->lastPoint(last)) {
        if (last == end)
            return;
    }
    segment->appendPoint(end);
}

// The release handler calls this only after a move, so a bare click stores nothing. The last step
// is drawn over the restored image, announced with temp 0, committed and stored.
void DrawBoard::finishStroke()
{
    restore();
    // A stroke shorter than one step was never prepared: it takes the pen now.
    prepareSegment();
    closeSegment();
    paint(0);
    commit();
    storeStroke();
}

// The set takes ownership of stroke, so a new PointSet replaces it. Without a set the stroke is
// only emptied, and its drawing stays on the images. A fresh id follows in both cases.
void DrawBoard::storeStroke()
{
    if (GraphSet *set = graphSet()) {
        set->addPointSet(stroke);
        stroke = new PointSet;
    } else {
        stroke->reset();
    }
    freshSegmentId();
}

// Peers learn of the removal as an Eraser message with temp 0 and the stroke's point id; the rest
// of the message is copied from the segment.
void DrawBoard::announceErased(unsigned int pointId)
{
    DrawSignal signal(*segment);
    signal.setShapeType(DrawSignal::Eraser);
    signal.setTemp(0);
    signal.setId(pointId);
    emit drawGraphOut(signal);
}

// Sweeps from the segment's start to its end point, both scaled to image pixels, so a fast move
// erases everything the pointer crossed. One message is announced for each removed stroke.
void DrawBoard::eraseAtCursor()
{
    GraphSet *set = graphSet();
    if (!set)
        return;
    const QPoint from = (segment->getStartPoint() * rate).toPoint();
    const QPoint to = (segment->getEndPoint() * rate).toPoint();
    QRect covered;
    const QList<unsigned int> erased = set->eraseAlong(from, to, &covered, rate);
    for (unsigned int pointId : erased)
        announceErased(pointId);
    // One redraw serves every stroke this step removed, and only where they lay: on a full
    // page a whole redraw per step makes the eraser lag behind the pointer.
    if (!erased.isEmpty())
        redrawArea(covered);
}

// An unknown point id, or having no set, changes nothing and announces nothing.
void DrawBoard::eraseStrokeById(unsigned int pointId)
{
    GraphSet *set = graphSet();
    if (!set || set->erasePointSet(pointId) == 0)
        return;
    announceErased(pointId);
    redrawAll();
}

// The hand tool passes the pointer on to the page below. The board turns transparent to mouse
// events just long enough for childAt to skip it, and the widget found there is sent a posted copy
// of the event in its own coordinates. If no widget is under the pointer, the event is dropped.
void DrawBoard::forwardMouseEvent(QMouseEvent *event)
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const QPoint inParent = mapToParent(event->pos());
    QWidget *target = parent->childAt(inParent);
    if (target) {
        const QPoint local = target->mapFrom(parent, inParent);
        QCoreApplication::postEvent(target,
                                    new QMouseEvent(event->type(), local, target->mapToGlobal(local),
                                                    event->button(), event->buttons(),
                                                    event->modifiers()));
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Segments keep page coordinates: at rate 2 a click at (200, 100) is stored as (100, 50), and
// drawing multiplies by rate again.
QPointF DrawBoard::boardPoint(const QMouseEvent *event) const
{
    return event->localPos() / rate;
}

// True once more than StepMs has passed since moveClock was last started.
bool DrawBoard::moveStepDue() const
{
    return moveClock->elapsed() > StepMs;
}

void DrawBoard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawImage(0, 0, *workImage);
}

// Start and end both take the press point, so a click without a move is a zero-length segment and
// the eraser sweeps a single spot. Only the first button pressed counts; a second one pressed
// while it is held starts nothing.
void DrawBoard::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = boardPoint(event);
    segment->setStartPoint(p);
    segment->setEndPoint(p);
    if ((event->buttons() & Qt::LeftButton) && !leftPressed && !rightPressed) {
        leftPressed = true;
        switch (tool) {
        case DrawSignal::None:
            setCursor(Qt::ClosedHandCursor);
            forwardMouseEvent(event);
            break;
        // Drops the hover dot and turns on laserDrawing, so the drag becomes a freehand stroke.
        case DrawSignal::Laser:
            restore();
            update();
            setCursor(Qt::CrossCursor);
            laserDrawing = true;
            break;
        // While textReady is false this press does nothing; the release that follows closes the
        // editor, and the next press opens a new one.
        case DrawSignal::Text:
            if (textReady)
                openTextEditor(event->pos());
            break;
        case DrawSignal::Eraser:
            eraseAtCursor();
            commit();
            break;
        default:
            break;
        }
    } else if ((event->buttons() & Qt::RightButton) && !leftPressed && !rightPressed) {
        rightPressed = true;
        if (tool == DrawSignal::Laser) {
            setCursor(Qt::CrossCursor);
            restore();
            update();
            eraseAtCursor();
            commit();
        }
    }
    // moved tells the release whether there is a stroke to store; started marks that this press
    // began on the board.
    moved = false;
    started = true;
    event->accept();
}

// Branch order matters. With the left button a due step is painted first; only when no step is due
// do freehand and laser collect the point and arm the flush timer. Line, rectangle and ellipse
// only update their end point between steps.
void DrawBoard::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = boardPoint(event);
    segment->setEndPoint(p);
    if (leftPressed) {
        if (tool == DrawSignal::None) {
            forwardMouseEvent(event);
        } else if (tool != DrawSignal::Eraser && tool != DrawSignal::Text && moveStepDue()) {
            // Restarting the clock and stopping the timer keeps the flush from painting these same
            // points a second time.
            moveClock->start();
            flushTimer->stop();
            restore();
            prepareSegment();
            closeSegment();
            paint(1);
        } else if (tool == DrawSignal::Irreg || tool == DrawSignal::Laser) {
            segment->appendPoint(p);
            flushTimer->start(StepMs);
        } else if (tool == DrawSignal::Eraser && moveStepDue()) {
            moveClock->start();
            eraseAtCursor();
            commit();
            segment->setStartPoint(p);
        }
    } else if (rightPressed && tool == DrawSignal::Laser) {
        if (moveStepDue()) {
            moveClock->start();
            restore();
            update();
            eraseAtCursor();
            commit();
            segment->setStartPoint(p);
        }
    } else if (tool == DrawSignal::Laser) {
        if (moveStepDue()) {
            moveClock->start();
            segment->setStartPoint(p);
            restore();
            segment->setColor(penColor);
            segment->setPenWidth(penWidth);
            segment->setShape(DrawSignal::Laser);
            paint(1);
        } else {
            flushTimer->start(StepMs);
        }
    }
    moved = true;
    event->accept();
}

// Paints the points collected after the last step once the pointer stops, then restarts the step
// clock. It paints only while a press on the board is active; for the eraser, or when nothing
// moved, it just stops the timer.
void DrawBoard::onTimerOut()
{
    qDebug().noquote() << Q_FUNC_INFO << "start:" << started;
    if (tool != DrawSignal::Eraser && moved) {
        flushTimer->stop();
        // A stroke starting on row or column 0 flushes like any other.
        if (started) {
            moveClock->start();
            restore();
            prepareSegment();
            closeSegment();
            paint(1);
        }
    } else {
        flushTimer->stop();
    }
}

void DrawBoard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a press on this board starts something to end; a press at (0, 0) counts like any.
    if (!started && !leftPressed && !rightPressed)
        return;
    segment->setEndPoint(boardPoint(event));
    // Only the release of the button that started the action ends it; any release clears moved and
    // started below.
    if (event->button() == Qt::LeftButton && leftPressed) {
        leftPressed = false;
        switch (tool) {
        case DrawSignal::None:
            setCursor(Qt::OpenHandCursor);
            forwardMouseEvent(event);
            break;
        // A laser drag is finished while laserDrawing is still on, so prepareSegment stores it as
        // a freehand stroke; only afterwards is laserDrawing turned off.
        case DrawSignal::Laser:
            setCursor(Qt::PointingHandCursor);
            if (moved)
                finishStroke();
            laserDrawing = false;
            break;
        // The release after the editor lost its focus closes the editor and stores its text, and
        // textReady lets the next press open a new one.
        case DrawSignal::Text:
            if (!textReady) {
                deleteTextEdit();
                textReady = true;
            }
            break;
        case DrawSignal::Eraser:
            break;
        default:
            if (moved)
                finishStroke();
            break;
        }
    } else if (event->button() == Qt::RightButton && rightPressed) {
        rightPressed = false;
    }
    moved = false;
    started = false;
    event->accept();
}

// Handles peers' messages. Laser only previews, Undo and Eraser remove a stroke by point id, and
// Clear empties the set; shape steps build up incoming until a temp 0 step stores it. None and
// unknown types are logged and dropped.
void DrawBoard::drawGraphIn(const DrawSignal &received)
{
    const quint32 shape = quint32(received.getShapeType());
    if (shape == DrawSignal::None) {
        qWarning().noquote() << "the dsType None error! ";
        return;
    }
    // A pen no wider than the page: a wider one shows nothing more and costs a lot.
    DrawSignal signal(received);
    // With a 1000x750 page the widest pen is 1000, so a message asking for 5000 draws at 1000; an
    // empty page still allows width 1.
    const int widest = qMax(1, qMax(defaultSize.width(), defaultSize.height()));
    if (signal.getPenWidth() > widest)
        signal.setPenWidth(widest);
    GraphSet *set = graphSet();
    switch (shape) {
    case DrawSignal::Laser:
        // A peer's laser dot replaces the previous preview on the work image and is never
        // committed.
        restore();
        incoming->setFromDrawSignal(signal);
        incoming->drawImage(workImage, rate);
        incoming->reset();
        update();
        break;
    case DrawSignal::Undo:
        if (set && set->erasePointSet(signal.getId()) != 0)
            redrawAll();
        else
            qWarning().noquote() << "the undo fail! gsid:" << graphSetId << "dsid:" << signal.getId();
        break;
    case DrawSignal::Clear:
        if (set)
            set->clearPointSets();
        redrawAll();
        break;
    case DrawSignal::Eraser:
        if (set && set->erasePointSet(signal.getId()) != 0)
            redrawAll();
        else
            qWarning().noquote() << "the erase fail! dsid:" << signal.getId();
        break;
    case DrawSignal::Irreg:
    case DrawSignal::Line:
    case DrawSignal::Rectangle:
    case DrawSignal::Ellipse:
    case DrawSignal::Text: {
        restore();
        // A new point id while incoming still holds one means the previous peer stroke never
        // received its temp 0 step; that stroke is dropped and the new one starts clean.
        if (incoming->getId() != 0 && incoming->getPointId() != signal.getId()) {
            qWarning().noquote() << "the pre graph does not end! recvPointId:"
                                 << incoming->getPointId() << "dsId:" << signal.getId();
            incoming->reset();
            incoming->setId(0, 0);
        }
        incoming->setFromDrawSignal(signal);
        // The first step of a peer stroke takes the signal's id as its low half and the local
        // clock as its high half, which fixes its place in the set's order.
        if (incoming->getId() == 0)
            incoming->setId(signal.getId(), StrokeClock::now());
        incoming->drawImage(workImage, rate);
        // temp 0 ends the peer stroke: it is committed and handed to the set, which owns it from
        // then on. Without a set it stays drawn but is not kept.
        if (signal.getTemp() == 0) {
            commit();
            if (set) {
                set->addPointSet(incoming);
                incoming = new PointSet;
            } else {
                incoming->reset();
                incoming->setId(0, 0);
            }
        }
        update();
        break;
    }
    default:
        qWarning().noquote() << "the dsType unknown error! dsType:" << signal.getShapeTypeUInt();
        break;
    }
    // Any incoming message closes an open editor, and its text is stored as a stroke.
    if (tool == DrawSignal::Text)
        deleteTextEdit();
}

void DrawBoard::finishText()
{
    if (tool == DrawSignal::Text)
        deleteTextEdit();
}

// The laser is the only tool that leaves a dot on the work image, and restore removes it.
void DrawBoard::dropDot()
{
    if (tool == DrawSignal::Laser) {
        restore();
        update();
    }
}

// Closing the editor and dropping the dot are exclusive: while the text tool is active only the
// editor is closed, since that tool leaves no dot.
void DrawBoard::selectTool(int newTool, const QCursor &cursor, bool keepText, bool keepDot)
{
    if (!keepText && tool == DrawSignal::Text)
        deleteTextEdit();
    else if (!keepDot)
        dropDot();
    tool = newTool;
    setCursor(cursor);
}

void DrawBoard::onNonePushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::None, Qt::OpenHandCursor, false, false);
}

void DrawBoard::onIrregPushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::Irreg, Qt::CrossCursor, false, false);
}

void DrawBoard::onLinePushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::Line, Qt::CrossCursor, false, false);
}

void DrawBoard::onRectanglePushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::Rectangle, Qt::CrossCursor, false, false);
}

void DrawBoard::onEllipsePushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::Ellipse, Qt::CrossCursor, false, false);
}

void DrawBoard::onEraserPushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::Eraser, Qt::CrossCursor, false, false);
}

void DrawBoard::onLaserPushButtonClicked()
{
    LOG_ENTRY(Debug);
    selectTool(DrawSignal::Laser, Qt::PointingHandCursor, false, true);
}

void DrawBoard::onTextPushButtonClicked()
{
    LOG_ENTRY(Debug);
    // Choosing the text tool again keeps the editor that is open.
    selectTool(DrawSignal::Text, Qt::IBeamCursor, true, false);
}

// Sets the tool without the clean-up selectTool does: no editor is closed, no dot is dropped and
// the cursor stays as it is.
void DrawBoard::onShapeChange(uint n)
{
    if (n > DrawSignal::ShapeTypeMax) {
        qWarning().noquote() << "(quint32 index) the indexNum error! index:" << n;
        return;
    }
    tool = int(n);
}

// Removes the stroke last in the set's order and tells peers its point id. A result of 0 means
// there was no set or no stroke, and then nothing is sent.
void DrawBoard::onUndoPushButtonClicked()
{
    LOG_ENTRY(Debug);
    if (tool == DrawSignal::Text)
        deleteTextEdit();
    else
        dropDot();
    GraphSet *set = graphSet();
    const unsigned int pointId = set ? set->removeLast() : 0;
    if (pointId == 0)
        return;
    DrawSignal signal;
    signal.setShapeType(DrawSignal::Undo);
    signal.setId(pointId);
    emit drawGraphOut(signal);
    redrawAll();
}

// The Clear message is sent even without a set, and the board goes blank either way.
void DrawBoard::onClearPushButtonClicked()
{
    LOG_ENTRY(Debug);
    finishText();
    if (GraphSet *set = graphSet())
        set->clearPointSets();
    DrawSignal signal;
    signal.setShapeType(DrawSignal::Clear);
    emit drawGraphOut(signal);
    redrawAll();
}

// A name that does not parse keeps the previous colour; a valid one is stored at alpha 128, half
// transparent.
void DrawBoard::onColorChange(QString color)
{
    LOG_ENTRY(Debug) << "color:" << color;
    QColor chosen;
    chosen.setNamedColor(color);
    if (chosen.isValid()) {
        chosen.setAlpha(128);
        penColor = chosen;
    }
    // The text being typed keeps the colour it was opened with.
    finishText();
}

// The editor is closed first, so open text keeps the width it was opened with. A negative width
// counts as 0, and at scale 2.0 a width of 3 gives penWidth 6.
void DrawBoard::onLineWidthChange(int width)
{
    LOG_ENTRY(Debug) << "width:" << width;
    finishText();
    chosenWidth = unsigned(qMax(0, width));
    penWidth = unsigned(qMax(0, qRound(float(chosenWidth) * widthScale)));
}

// Truncates instead of rounding: 1000x750 at rate 0.333 gives 333x249.
QSize DrawBoard::imageSizeAt(double atRate) const
{
    return QSize(int(std::trunc(defaultSize.width() * atRate)),
                 int(std::trunc(defaultSize.height() * atRate)));
}

// Both images become blank at the new size, and the caller has to redraw.
void DrawBoard::resizeImages()
{
    imageSize = imageSizeAt(rate);
    *workImage = blankImage(imageSize, backgroundColor);
    *committedImage = blankImage(imageSize, backgroundColor);
}

void DrawBoard::onRateChange(double newRate)
{
    LOG_ENTRY(Debug) << "rate:" << newRate;
    finishText();
    // Rejects zero, negative, infinite and NaN rates; NaN fails the greater-than test.
    if (!(newRate > 0.0) || !std::isfinite(newRate)) {
        qWarning().noquote() << "the rate error! rate:" << newRate;
        return;
    }
    // The images already show the page at this rate and size (a page switch has just drawn
    // it): a fit at an unchanged scale would only draw every stroke once more.
    if (newRate == rate && imageSizeAt(newRate) == imageSize)
        return;
    rate = newRate;
    resizeImages();
    redrawAll();
}

// Opens at most one editor. If the press lands on a stored text stroke, that stroke leaves the set
// (peers learn of it as erased) and the editor opens on its text at its start point, so closing
// the editor stores it again as a new stroke. Otherwise an empty editor opens at the press point,
// as wide as a line is high and 20 pixels tall, and grows with its text.
void DrawBoard::openTextEditor(const QPoint &pos)
{
    if (textEdit)
        return;
    QFont font(PointSet::textFamily());
    font.setPixelSize(PointSet::textPixelSize(penWidth, rate));
    QString text;
    QPointF start;
    QRect geometry(pos, QSize(QFontMetrics(font).height(), 20));
    GraphSet *set = graphSet();
    const QPoint at = (segment->getEndPoint() * rate).toPoint();
    const unsigned int found = set ? set->findText(at, text, start) : 0;
    if (found != 0) {
        eraseStrokeById(found);
        commit();
        geometry.moveTopLeft((start * rate).toPoint());
    } else {
        text.clear();
    }
    textEdit = new DrawTextEdit(this);
    connect(textEdit->document(), &QTextDocument::contentsChanged, this,
            &DrawBoard::textEditContentsChanged);
    connect(textEdit, &DrawTextEdit::focusChange, this, &DrawBoard::textEditFocusChange);
    QPalette palette = textEdit->palette();
    palette.setBrush(QPalette::Base, QBrush(Qt::transparent));
    textEdit->setPalette(palette);
    textEdit->setLineWrapMode(QTextEdit::NoWrap);
    textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEdit->setGeometry(geometry);
    textEdit->setFont(font);
    // The editor shows the pen colour fully opaque, while the stored stroke keeps the pen's alpha.
    QColor textColor = penColor;
    textColor.setAlpha(255);
    textEdit->setTextColor(textColor);
    textEdit->setPlainText(text);
    textEdit->setFocus();
    textEdit->show();
    // deleteTextEdit later paints with these settings, so a colour chosen while typing does not
    // reach this text.
    segment->setColor(penColor);
    segment->setPenWidth(penWidth);
    segment->setShape(DrawSignal::Text);
}

// Fits the editor to its text plus 10 pixels across and 6 down, so it never scrolls; trunc drops
// fractions, so a width of 123.7 gives 133.
void DrawBoard::textEditContentsChanged()
{
    if (!textEdit)
        return;
    QTextDocument *document = textEdit->document();
    document->adjustSize();
    textEdit->setFixedWidth(int(std::trunc(document->size().width() + 10)));
    textEdit->setFixedHeight(int(std::trunc(document->size().height() + 6)));
}

// The next release with the text tool will close the editor.
void DrawBoard::textEditFocusChange()
{
    textReady = false;
}

// Disconnects before deleteLater, so no signal from the closing editor reaches the board. Empty
// text stores nothing. Otherwise the editor's rectangle, divided by rate into page coordinates,
// becomes a Text stroke that is announced with temp 0, committed and stored like any finished
// drawing.
void DrawBoard::deleteTextEdit()
{
    if (!textEdit)
        return;
    const QString text = textEdit->toPlainText();
    const QRect geometry = textEdit->geometry();
    textEdit->disconnect(this);
    textEdit->document()->disconnect(this);
    textEdit->deleteLater();
    textEdit = nullptr;
    if (text.isEmpty())
        return;
    segment->setStartPoint(QPointF(geometry.topLeft()) / rate);
    segment->setEndPoint(QPointF(geometry.bottomRight()) / rate);
    segment->setText(text);
    restore();
    paint(0);
    commit();
    storeStroke();
}
