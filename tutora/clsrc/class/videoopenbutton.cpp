/*
 * Keeps a copy of its lesson from construction and sends it out through signalButtonClicked on
 * every click.
 */
#include "class/videoopenbutton.h"

VideoOpenButton::VideoOpenButton(const GroupInfo &info, QWidget *parent) : QPushButton(parent), info(info)
{
    connect(this, &QPushButton::clicked, this, &VideoOpenButton::slotButtonClicked);
}

VideoOpenButton::~VideoOpenButton() = default;

void VideoOpenButton::slotButtonClicked()
{
    emit signalButtonClicked(info);
}
