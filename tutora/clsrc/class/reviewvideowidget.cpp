/*
 * Shows the latest frame of a ReviewMediaPlayer. Each frameReady signal copies the player's
 * currentFrame, counts it and schedules a repaint. paintEvent then draws the image centred on
 * black.
 */
#include "class/reviewvideowidget.h"

#include "platform/reviewmediaplayer.h"

#include <QPainter>

ReviewVideoWidget::ReviewVideoWidget(QWidget *parent) : QWidget(parent)
{
    // Allowed because paintEvent fills every pixel with black before drawing, so Qt need not erase
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 9);
}

ReviewVideoWidget::~ReviewVideoWidget() = default;

void ReviewVideoWidget::setPlayer(ReviewMediaPlayer *player)
{
    // Drops only this widget's connections to the old player, so after a switch no frame from it
    // reaches slotFrameReady.
    if (source)
        disconnect(source, nullptr, this, nullptr);
    source = player;
    if (source)
        connect(source, &ReviewMediaPlayer::frameReady, this, &ReviewVideoWidget::slotFrameReady);
}

void ReviewVideoWidget::clear()
{
    frame = QImage();
    update();
}

void ReviewVideoWidget::slotFrameReady()
{
    frame = source->currentFrame();
    ++frames;
    update();
}

void ReviewVideoWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame.isNull())
        return;
    // Example: a 1280 x 720 frame in a 400 x 400 widget scales to 400 x 225 and is drawn from y
    // 87.
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}
