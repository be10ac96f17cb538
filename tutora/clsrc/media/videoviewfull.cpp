/*
 * Lends another widget to this window's vertical layout and takes it back: setShow removes and
 * hides the widget held before, then adds the new one, while setHide only removes it. The minimum
 * size follows the height given at construction.
 */
#include "media/videoviewfull.h"

#include "ui_videoviewfull.h"
#include "utils/logentry.h"

VideoViewFull::VideoViewFull(const int h, QWidget *parent) : QWidget(parent), form(new Ui::VideoViewFull)
{
    LOG_ENTRY(Debug) << "h:" << h << "parent:" << parent;
    form->setupUi(this);
    setMinimumSize(minimumSizeFor(h));
}

VideoViewFull::~VideoViewFull()
{
    delete form;
}

QSize VideoViewFull::minimumSizeFor(int h)
{
    // For h = 400: 400 * 11 / 8 = 550 in integer math, so the least size is 825 by 600.
    return QSize(int(1.5 * (h * 11 / 8)), int(1.5 * h));
}

bool VideoViewFull::holds(QWidget *widget) const
{
    return widget && form->videoVerticalLayout->indexOf(widget) >= 0;
}

void VideoViewFull::setShow(QWidget *vv)
{
    LOG_ENTRY(Debug) << "vv:" << vv;
    if (held) {
        form->videoVerticalLayout->removeWidget(held);
        held->hide();
    }
    held = vv;
    if (vv)
        form->videoVerticalLayout->addWidget(vv);
    emit signalShowOut();
}

void VideoViewFull::setHide()
{
    LOG_ENTRY(Debug);
    if (held)
        form->videoVerticalLayout->removeWidget(held);
    held = nullptr;
}
