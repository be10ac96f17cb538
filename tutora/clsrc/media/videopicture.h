#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class QGridLayout;
class QLabel;
class QStackedLayout;
class QWidget;

// Geometry and drawing rules shared by the picture widgets that show a main picture with a
// small sub picture in the lower-right third.
namespace VideoPicture {

// Nearest integer, halves rounded up.
int roundHalfUp(double value);

// Each side divided by 3 and rounded: the size of the sub picture.
QSize oneThird(const QSize &size);

// Whether a point of a widget of the given size lies in the lower-right third that swaps the
// two pictures (strictly right of and below the two-thirds lines).
bool inSwapRegion(const QSize &widgetSize, const QPoint &point);

// Smallest pixel size of the name drawn on a sub frame: the wide-label formula would go to
// zero or below on a full-screen picture.
constexpr int minimumNamePixelSize = 8;

// Pixel size of the name drawn on a sub frame, from the width of the main label: larger on the
// small picture than on a swapped (full-size) one.
int namePixelSize(bool flipped, int mainLabelWidth);

// Draws the name in black at the top-left corner of the frame.
void drawName(QImage &frame, const QString &name, int pixelSize);

// Stretched to the size (no letterbox).
QImage stretched(const QImage &image, const QSize &size,
                 Qt::TransformationMode mode = Qt::SmoothTransformation);

// The stacked labels of a main-and-sub picture widget, built on the form's host widget: the
// overlay (above) carries the sub label in the lower-right third of a 2:1 grid, the main label
// fills the host under it.
struct Layers
{
    explicit Layers(QWidget *host);

    // The large picture stretched to size in the main label and, when withSmall, the small one
    // at a third of it in the sub label.
    void showPair(const QImage &large, const QImage &small, bool withSmall, const QSize &size);
    // What a label shows now; null when it shows no picture.
    QImage mainLabelImage() const;
    QImage subLabelImage() const;

    QStackedLayout *stack;
    QWidget *overlay;
    QGridLayout *overlayGrid;
    QLabel *subLabel;
    QLabel *mainLabel;
};

// The press-move-release rule of the swap region: a left press in the region arms, any move
// disarms, a left release in the region while armed swaps.
class SwapClick
{
public:
    void press(bool leftHeld, bool subPresent, const QSize &widgetSize, const QPoint &point);
    void move() { armed = false; }
    // True when the release completes a swap click.
    bool release(bool leftReleased, bool subPresent, const QSize &widgetSize, const QPoint &point);
    bool isArmed() const { return armed; }

private:
    bool armed = false;
};

} // namespace VideoPicture
