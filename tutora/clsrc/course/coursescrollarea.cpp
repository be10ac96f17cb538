/*
 * Scrolls by the user's own mouse and wheel events. A left press anchors the pointer and the bar
 * values, and each move sets the bars relative to that anchor. One elapsed timer, shared by drag
 * and wheel, allows a report only every reportGapMs. A skipped drag report is flushed on release,
 * and setScrollArea moves the bars silently.
 */
#include "course/coursescrollarea.h"

#include "utils/logentry.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

CourseScrollArea::CourseScrollArea(QWidget *parent)
    : QScrollArea(parent), moveTimer(new QElapsedTimer)
{
    // The area filters its own events, so the drag logic sees them before the base class.
    installEventFilter(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Started at once, so a move within 50 ms of construction is held back like any other.
    moveTimer->start();
    setStyleSheet(QStringLiteral("QScrollArea{border: 0px;}"));
}

CourseScrollArea::~CourseScrollArea()
{
    delete moveTimer;
}

void CourseScrollArea::report()
{
    // The bars' values after clamping: the position the content really shows.
    emit signalScrollAreaMove(horizontalScrollBar()->value(), verticalScrollBar()->value(),
                              GlobalEnum::FromOwnUi);
    moveTimer->restart();
}

bool CourseScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            pressX = mouse->globalPos().x();
            pressY = mouse->globalPos().y();
            pressHorizontal = horizontalScrollBar()->value();
            pressVertical = verticalScrollBar()->value();
            dragging = true;
            dragUnreported = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || !dragging)
            break;
        // The content follows the pointer: moving it 10 px right lowers the horizontal value by
        // 10. The bars clamp values outside their range.
        horizontalScrollBar()->setValue(pressHorizontal + pressX - mouse->globalPos().x());
        verticalScrollBar()->setValue(pressVertical + pressY - mouse->globalPos().y());
        if (moveTimer->elapsed() < reportGapMs) {
            dragUnreported = true;
            // A held-back move returns at once, without the base filter.
            return false;
        }
        dragUnreported = false;
        report();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && dragging) {
            dragging = false;
            // The drag's last position always reaches the others, even inside the gap.
            if (dragUnreported) {
                dragUnreported = false;
                report();
            }
        }
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void CourseScrollArea::wheelEvent(QWheelEvent *event)
{
    // Handled here alone: passing it on as well would scroll a second time.
    event->accept();
    // A wheel turn inside the gap is accepted but neither scrolls nor reports.
    if (moveTimer->elapsed() < reportGapMs)
        return;
    const int horizontal = horizontalScrollBar()->value();
    // One wheel notch (y = 120) moves the view 240 px up.
    const int vertical = verticalScrollBar()->value() - 2 * event->angleDelta().y();
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
    report();
}

// Neither reports nor restarts the timer, so a move from outside is not echoed back.
void CourseScrollArea::setScrollArea(int horizontal, int vertical)
{
    LOG_ENTRY(Debug) << "h:" << horizontal << "v:" << vertical;
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
}
