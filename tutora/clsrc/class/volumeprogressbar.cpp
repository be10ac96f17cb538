/*
 * Draws 4-pixel blue bars every 8 pixels up to the filled width, then grey bars to the end.
 */
#include "class/volumeprogressbar.h"

#include <QPainter>

void VolumeProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QBrush filledBrush(QColor(106, 171, 217));
    const QBrush emptyBrush(QColor(229, 229, 229));
    const int w = width();
    const int h = height();
    // Example: width 80, maximum 100 and value 50 give 40 filled pixels, so there is blue at x 0
    // to 32 and grey from 40 to 72.
    const double unit = maximum() != 0 ? double(w) / maximum() : 0.0;
    const double filled = value() * unit;
    int x = 0;
    if (filled > 0) {
        painter.fillRect(0, 0, 4, h, filledBrush);
        for (x = 8; x < filled; x += 8)
            painter.fillRect(x, 0, 4, h, filledBrush);
    }
    for (; x < w; x += 8)
        painter.fillRect(x, 0, 4, h, emptyBrush);
}
