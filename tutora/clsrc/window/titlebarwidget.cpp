/*
 * Paints the bar in one colour and, while active, turns a left drag into a window-system move of
 * its top-level window and a double click into signalShowMax. A press only arms the move, which
 * starts at the first move event past the drag distance; a double click or a release disarms it,
 * so a double click still arrives as one. setActive gates both behaviours, and
 * setDoubleClickMaximize and setPressMove pick which of them apply.
 */
#include "window/titlebarwidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TitleBarWidget::TitleBarWidget(QWidget *parent) : QWidget(parent)
{
}

void TitleBarWidget::setActive(bool on)
{
    active = on;
}

void TitleBarWidget::setDoubleClickMaximize(bool on)
{
    doubleClickMaximize = on;
}

void TitleBarWidget::setPressMove(bool on)
{
    pressMove = on;
}

void TitleBarWidget::setBarColor(const QColor &color)
{
    fillColor = color;
    update();
}

void TitleBarWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    movePending = false;
    if (active && doubleClickMaximize)
        emit signalShowMax();
    QWidget::mouseDoubleClickEvent(event);
}

void TitleBarWidget::mousePressEvent(QMouseEvent *event)
{
    // The move starts after the drag distance, so that a double click still reaches us.
    movePending = active && pressMove && event->button() == Qt::LeftButton;
    pressAt = event->globalPos();
    QWidget::mousePressEvent(event);
}

void TitleBarWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (movePending && (event->buttons() & Qt::LeftButton)
        && (event->globalPos() - pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        movePending = false;
        // The native window may not exist yet; with no handle the drag simply does nothing and the
        // move stays disarmed.
        QWindow *top = window()->windowHandle();
        if (top)
            top->startSystemMove();
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBarWidget::mouseReleaseEvent(QMouseEvent *event)
{
    movePending = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBarWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(fillColor);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(fillColor);
    // The cosmetic pen stays one pixel wide, so the outline plus fill cover every pixel from (0,0)
    // to (width-1,height-1).
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    QWidget::paintEvent(event);
}
