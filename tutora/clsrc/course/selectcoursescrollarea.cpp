/*
 * Turns the vertical wheel into sideways scrolling: a notch forward (delta 120) moves the
 * horizontal bar 120 left.
 */
#include "course/selectcoursescrollarea.h"

#include <QScrollBar>
#include <QWheelEvent>

SelectCourseScrollArea::SelectCourseScrollArea(QWidget *parent) : QScrollArea(parent) {}

void SelectCourseScrollArea::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(bar->value() - event->angleDelta().y());
    QScrollArea::wheelEvent(event);
}
