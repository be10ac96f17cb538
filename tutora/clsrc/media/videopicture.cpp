/*
 * Supplies the geometry, name drawing, label stack and swap-click rule shared by the main-and-sub
 * picture widgets. Layers builds an overlay grid whose lower-right cell holds the sub label above
 * a full-size main label, and showPair refills both labels from source images at a given size.
 * SwapClick turns press, move and release into one swap decision through inSwapRegion, which uses
 * the same two-thirds lines as the grid.
 */
#include "media/videopicture.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QTextOption>
#include <QWidget>

#include <cmath>

namespace VideoPicture {

int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QSize oneThird(const QSize &size)
{
    return QSize(roundHalfUp(size.width() / 3.0), roundHalfUp(size.height() / 3.0));
}

bool inSwapRegion(const QSize &widgetSize, const QPoint &point)
{
    // The doubled side is rounded first, then divided by 3. For a width of 100, 200/3 = 66.67
    // rounds to 67, so x must be 68 or more.
    const int tx = roundHalfUp(roundHalfUp(2.0 * widgetSize.width()) / 3.0);
    const int ty = roundHalfUp(roundHalfUp(2.0 * widgetSize.height()) / 3.0);
    return point.x() > tx && point.y() > ty;
}

int namePixelSize(bool flipped, int mainLabelWidth)
{
    // Integer division throughout; unflipped, the width is first cut to a third. For width 780: 30
    // - 260/26 = 20 unflipped, and 30 - 780/35 = 30 - 22 = 8 flipped.
    const int size = flipped ? 30 - mainLabelWidth / 35 : 30 - (mainLabelWidth / 3) / 26;
    return qMax(size, minimumNamePixelSize);
}

void drawName(QImage &frame, const QString &name, int pixelSize)
{
    // A null frame or an empty name leaves the frame untouched.
    if (frame.isNull() || name.isEmpty())
        return;
    QPainter painter(&frame);
    painter.setPen(QPen(QColor(0, 0, 0, 255), 0));
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, frame.width(), frame.height()), name, QTextOption());
}

QImage stretched(const QImage &image, const QSize &size, Qt::TransformationMode mode)
{
    // An empty target size gives a null image instead of a scaled one.
    if (image.isNull() || size.isEmpty())
        return QImage();
    return image.scaled(size, Qt::IgnoreAspectRatio, mode);
}

namespace {

QLabel *pictureLabel(QWidget *host)
{
    auto *label = new QLabel(host);
    // The picture follows the widget, never the other way round.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    label->setMinimumSize(1, 1);
    return label;
}

} // namespace

Layers::Layers(QWidget *host)
    : stack(new QStackedLayout(host)), overlay(new QWidget(host)), overlayGrid(new QGridLayout(overlay)),
      subLabel(pictureLabel(host)), mainLabel(pictureLabel(host))
{
    // StackAll keeps the main label visible under the overlay, and index 0 makes the overlay the
    // raised, current widget.
    stack->setStackingMode(QStackedLayout::StackAll);
    overlayGrid->setContentsMargins(0, 0, 0, 0);
    overlayGrid->setSpacing(0);
    overlayGrid->addWidget(subLabel, 1, 1);
    // Stretches of 2 to 1 on both axes make cell (1,1) the lower-right third, matching
    // inSwapRegion.
    overlayGrid->setRowStretch(0, 2);
    overlayGrid->setRowStretch(1, 1);
    overlayGrid->setColumnStretch(0, 2);
    overlayGrid->setColumnStretch(1, 1);
    stack->addWidget(overlay);
    stack->addWidget(mainLabel);
    stack->setCurrentIndex(0);
}

void Layers::showPair(const QImage &large, const QImage &small, bool withSmall, const QSize &size)
{
    mainLabel->setPixmap(QPixmap::fromImage(stretched(large, size)));
    // Without withSmall, the sub label keeps what it showed before.
    if (withSmall)
        subLabel->setPixmap(QPixmap::fromImage(stretched(small, oneThird(size))));
}

QImage Layers::mainLabelImage() const
{
    return mainLabel->pixmap(Qt::ReturnByValue).toImage();
}

QImage Layers::subLabelImage() const
{
    return subLabel->pixmap(Qt::ReturnByValue).toImage();
}

void SwapClick::press(bool leftHeld, bool subPresent, const QSize &widgetSize, const QPoint &point)
{
    if (leftHeld && subPresent && inSwapRegion(widgetSize, point))
        armed = true;
}

bool SwapClick::release(bool leftReleased, bool subPresent, const QSize &widgetSize, const QPoint &point)
{
    if (!(leftReleased && subPresent && inSwapRegion(widgetSize, point) && armed))
        return false;
    armed = false;
    return true;
}

} // namespace VideoPicture
