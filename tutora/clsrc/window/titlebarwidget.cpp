#include "window/titlebarwidget.h"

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
    if (active && doubleClickMaximize)
        emit signalShowMax();
    QWidget::mouseDoubleClickEvent(event);
}

void TitleBarWidget::mousePressEvent(QMouseEvent *event)
{
    if (active && pressMove && event->button() == Qt::LeftButton) {
        QWindow *top = window()->windowHandle();
        if (top)
            top->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

void TitleBarWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(fillColor);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(fillColor);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    QWidget::paintEvent(event);
}
