/*
 * Shows one picture of the WebRTC panel in a single label that fills the widget with no margins,
 * stretching each non-null frame to the widget size. The placeholder is set as the widget's
 * border-image style on the first call and as a scaled pixmap in the label afterwards. paintEvent
 * draws the style's widget primitive so that style-sheet background appears.
 */
#include "media/videoshowwebrtc.h"

#include "media/videopicture.h"
#include "media/videoviewresources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

namespace {
const QString kDefaultPicture = QStringLiteral(":/image/media/defaultmedia.png");
} // namespace

VideoShowWebrtc::VideoShowWebrtc(QWidget *parent) : QWidget(parent)
{
    videoViewResourcesInitial();
    pictureLabel = new QLabel(this);
    // The picture follows the widget; it never makes the widget grow.
    pictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pictureLabel->setMinimumSize(1, 1);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pictureLabel);
}

VideoShowWebrtc::~VideoShowWebrtc() = default;

void VideoShowWebrtc::showImage(const QImage &image)
{
    // A null frame is ignored, so the label keeps its last picture.
    if (image.isNull())
        return;
    pictureLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(image, size())));
}

void VideoShowWebrtc::showDefaultImage()
{
    if (firstDefault) {
        setStyleSheet(QStringLiteral("border-image:url(%1)").arg(kDefaultPicture));
        firstDefault = false;
    } else {
        // Later placeholders are scaled to the current size, ignoring the aspect ratio like the
        // frames.
        pictureLabel->setPixmap(
            QPixmap(kDefaultPicture).scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    repaint();
}

void VideoShowWebrtc::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
