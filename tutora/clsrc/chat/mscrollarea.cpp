/*
 * Pans the area's content as the left button drags over it. The area filters its own events: the
 * first move of a drag only records the point, later moves shift both scroll bars by the pointer's
 * change, and a release ends the drag. Entering and leaving switch between an open-hand cursor and
 * an arrow.
 */
#include "chat/mscrollarea.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace {
// A move within this many pixels of the drag's start (both ways) is still a click.
constexpr int kStillPixels = 9;
} // namespace

MScrollArea::MScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    installEventFilter(this);
}

bool MScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return QScrollArea::eventFilter(watched, event);
        const QPoint global = mouse->globalPos();
        if (!dragging) {
            dragging = true;
            moved = false;
            lastX = global.x();
            lastY = global.y();
            return true;
        }
        const int dx = global.x() - lastX;
        const int dy = global.y() - lastY;
        // The start point is kept until the pointer leaves the square. For example, from
        // (100,100), a move to (105,104) passes on, while a move to (112,100) gives dx = 12 and
        // starts panning.
        if (!moved && qAbs(dx) <= kStillPixels && qAbs(dy) <= kStillPixels)
            return QScrollArea::eventFilter(watched, event);
        moved = true;
        // Subtracting makes the content follow the pointer: a drag 12 pixels right lowers the
        // horizontal value by 12.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dx);
        verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
        lastX = global.x();
        lastY = global.y();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease)
        dragging = false;
    return QScrollArea::eventFilter(watched, event);
}

void MScrollArea::enterEvent(QEvent *event)
{
    setCursor(Qt::OpenHandCursor);
    update();
    QScrollArea::enterEvent(event);
}

void MScrollArea::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    update();
    QScrollArea::leaveEvent(event);
}
