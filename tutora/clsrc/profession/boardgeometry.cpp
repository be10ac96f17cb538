/*
 * Integer arithmetic for the board's start size, right column, tab bar and tip position; every
 * division truncates.
 */
#include "profession/boardgeometry.h"

#include <QWidget>

#include <algorithm>

QSize BoardGeometry::startSize(const QRect &available, const QSize &minimum)
{
    // Example: an available area of 1920 x 1040 gives 1921 * 750 / 1000 = 1440 and 1041 * 850 /
    // 1000 = 884.
    const int width = (available.width() + 1) * 750 / 1000;
    const int height = (available.height() + 1) * 850 / 1000;
    return QSize(std::max(width, minimum.width() + 60), std::max(height, minimum.height()));
}

int BoardGeometry::rightColumnWidth(int screenWidth, int divisor)
{
    // A zero or negative divisor gives width 0 instead of a division by zero.
    return divisor > 0 ? screenWidth * 200 / divisor : 0;
}

QString BoardGeometry::tabBarStyle(int rightWidth, double scaleFactor)
{
    // Two tabs share the column. Example: width 400 gives tabs 199 wide and 199 * 215 / 1000 = 42
    // high.
    const int tabWidth = rightWidth / 2 - 1;
    const int tabHeight = tabWidth * 215 / 1000;
    const QString font = scaleFactor > 1.2 ? QStringLiteral("20px") : QStringLiteral("14px");
    return QStringLiteral("QTabBar{border-bottom:2px solid #dfe4e9;}QTabBar::tab{width:%1px;height:%2px;"
                          "font:%3 微软雅黑;background-color:transparent;}QTabBar::tab:selected{color:#0081ff;"
                          "border-bottom:3px solid #0081ff;}")
        .arg(tabWidth)
        .arg(tabHeight)
        .arg(font);
}

void BoardGeometry::centreTip(QWidget *tip, int boardWidth)
{
    // Only the horizontal position is computed; the tip stays at the top edge.
    if (tip)
        tip->move((boardWidth - tip->width()) / 2, 0);
}
