#pragma once

#include <QSize>

// The sizes of a chat row, as pure functions of the panel's width, so every width (however
// narrow) gives a well-defined, positive layout.
namespace ChatBubbleGeometry {

struct TextBox
{
    int width = 0;  // fixed width of the message box
    int lines = 1;  // text lines the box is made high enough for
    int height = 0; // fixed height of the message box
};

// Width left to a text bubble in a row of rowWidth beside a head picture of headWidth.
int textAvailable(int rowWidth, int headWidth);
// The message box for text of textWidth pixels, laid out in a row of rowWidth; a text that holds
// line breaks passes the width of each of its lines.
TextBox textBox(const QList<int> &lineWidths, int rowWidth, int headWidth, double scale);
// The thumbnail for a picture of the given aspect ratio (width / height, 0 or less when the
// picture could not be decoded) in a row of rowWidth, from its current width.
QSize thumbnail(int currentWidth, int rowWidth, double aspectRatio);

} // namespace ChatBubbleGeometry
