#include "chat/chatbubblegeometry.h"

#include "chat/chatpictureimage.h"

#include <QList>
#include <QtMath>

namespace ChatBubbleGeometry {

namespace {
// Padding of the box around its text, and the part of it that counts against each line.
constexpr int kBoxPadding = 24;
constexpr int kLinePadding = 20;
// Below this the box keeps at least one pixel per text line: narrow panels still lay out.
constexpr int kLeastAvailable = kLinePadding + 1;
constexpr double kLineHeight = 14.6;
constexpr int kBoxExtra = 15;
constexpr int kPictureMargin = 12;
constexpr int kPictureExtra = 10;
} // namespace

int textAvailable(int rowWidth, int headWidth)
{
    return qMax(rowWidth - 60 - headWidth, kLeastAvailable);
}

TextBox textBox(const QList<int> &lineWidths, int rowWidth, int headWidth, double scale)
{
    const int available = textAvailable(rowWidth, headWidth);
    TextBox box;
    int widest = 0;
    int lines = 0;
    for (int width : lineWidths) {
        widest = qMax(widest, width);
        lines += qMax(1, int(qCeil(double(width) / double(available - kLinePadding))));
    }
    box.width = widest < available - kBoxPadding ? widest + kBoxPadding : available;
    box.lines = qMax(1, lines);
    box.height = int(box.lines * kLineHeight * scale + kBoxExtra);
    return box;
}

QSize thumbnail(int currentWidth, int rowWidth, double aspectRatio)
{
    int width = qMax(1, qMin(currentWidth, rowWidth - kPictureMargin - currentWidth));
    if (aspectRatio <= 0)
        return QSize(width, kPictureExtra);
    // A sliver of a picture (a few pixels wide, millions high) would ask for a row taller than
    // any widget can be: the row is no taller than the thumbnail it keeps, narrower instead.
    const int tallest = ChatPictureImage::thumbnailBox.height();
    if (width / aspectRatio > tallest) {
        width = qMax(1, int(tallest * aspectRatio));
        return QSize(width, tallest + kPictureExtra);
    }
    return QSize(width, int(width / aspectRatio + kPictureExtra));
}

} // namespace ChatBubbleGeometry
