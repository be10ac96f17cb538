/*
 * A horizontal seek slider that jumps straight to a clicked point instead of stepping a page, and
 * reports the pointer entering, leaving and hovering with the value under it. valueAt maps a pixel
 * to a value from the style's groove and handle rectangles. mousePressEvent uses it for left
 * clicks off the handle and leaves handle drags and other buttons to QSlider.
 */
#include "class/mediaslider.h"

#include <QDebug>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

MediaSlider::MediaSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Without tracking, move events arrive only while a button is held, so onHover would not fire
    // on plain hover.
    setMouseTracking(true);
    setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:5px;background:#0081ff;border:1px solid #4A708B;border-radius:4px;}"
        "QSlider::sub-page:horizontal{background:#0081ff;height:3px;}"
        "QSlider::add-page:horizontal{background:#bee1ff;height:3px;}"
        "QSlider::handle:horizontal{width:8px;height:8px;background:#1575b0;border-radius:4px;"
        "margin-top:-5px;margin-bottom:-5px;}"));
}

MediaSlider::~MediaSlider() = default;

void MediaSlider::enterEvent(QEvent *event)
{
    emit onEnter();
    QSlider::enterEvent(event);
}

void MediaSlider::leaveEvent(QEvent *event)
{
    emit onLeave();
    QSlider::leaveEvent(event);
}

int MediaSlider::valueAt(const QPoint &position) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int length;
    int first;
    int last;
    int p;
    // The handle's left edge sits half a handle before the pointer, and the usable span ends one
    // handle before the groove's end. Example: groove 0..199, handle 10 wide, range 0..100: last
    // is 190, a click at x 105 gives p 100, about value 53.
    if (orientation() == Qt::Horizontal) {
        length = handle.width();
        first = groove.x();
        last = groove.right() - length + 1;
        p = position.x() - length / 2;
    } else {
        length = handle.height();
        first = groove.y();
        last = groove.bottom() - length + 1;
        p = position.y() - length / 2;
    }
    return QStyle::sliderValueFromPosition(minimum(), maximum(), p - first, last - first, option.upsideDown);
}

void MediaSlider::mousePressEvent(QMouseEvent *event)
{
    qDebug("pressed (%d, %d)", event->pos().x(), event->pos().y());
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // A left press on the handle itself, or any other button, keeps QSlider's own drag and
    // page-step behaviour.
    if (event->button() != Qt::LeftButton || handle.contains(event->pos())) {
        QSlider::mousePressEvent(event);
        return;
    }
    qDebug("accept");
    event->accept();
    const int value = valueAt(event->pos());
    setSliderPosition(value);
    // SliderMove commits the new position as the value, as a drag would. Clearing the repeat
    // action keeps QSlider from auto-repeating a page step.
    triggerAction(SliderMove);
    setRepeatAction(SliderNoAction);
    // Emitted by hand because this path bypasses QSlider's own press handling, which would
    // otherwise send them.
    emit sliderMoved(value);
    emit sliderPressed();
}

void MediaSlider::mouseMoveEvent(QMouseEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Unlike valueAt, the hover value uses the whole widget width less one slider length, not the
    // groove, and always the x axis.
    const int length = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    const int value = QStyle::sliderValueFromPosition(minimum(), maximum(), event->pos().x() - (length - 1) / 2,
                                                      width() - length + 1);
    emit onHover(event->pos().x(), value);
    QSlider::mouseMoveEvent(event);
}
