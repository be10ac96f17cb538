#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Sizes both main boards share: the start size before the board is maximised, the right
// column's width, the students/chat tab bar's style, and where the tip line stands.
class BoardGeometry final
{
public:
    BoardGeometry() = delete;

    // 75 % of the available width and 85 % of its height, but at least the board's minimum
    // width + 60 and its minimum height.
    static QSize startSize(const QRect &available, const QSize &minimum);
    // The right column: screen width x 200 / divisor (1100 on the school-class board, 1000 on
    // the meeting board).
    static int rightColumnWidth(int screenWidth, int divisor);
    // The video panel's height in a right column of that width.
    static int mediaPanelHeight(int rightWidth) { return rightWidth * 750 / 1000 + 28; }
    // The students/chat tab bar's style for a right column of that width.
    static QString tabBarStyle(int rightWidth, double scaleFactor);
    // The tip line centred at the top of the board.
    static void centreTip(QWidget *tip, int boardWidth);
};
