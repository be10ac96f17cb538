/*
 * Passes each resize's new size on to the manager before the base widget handles the event.
 */
#include "course/coursecenterwidget.h"

#include <QResizeEvent>

CourseCenterWidget::CourseCenterWidget(QWidget *parent) : QWidget(parent) {}

void CourseCenterWidget::resizeEvent(QResizeEvent *event)
{
    emit signalCenterWidgetResize(event->size());
    QWidget::resizeEvent(event);
}
