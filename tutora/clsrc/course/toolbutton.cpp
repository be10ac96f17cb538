/*
 * Emits rightClicked when the right button is released, then lets QToolButton handle the release
 * as usual.
 */
#include "course/toolbutton.h"

#include <QMouseEvent>

ToolButton::ToolButton(QWidget *parent) : QToolButton(parent) {}

void ToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit rightClicked();
    QToolButton::mouseReleaseEvent(event);
}
