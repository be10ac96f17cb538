#pragma once

// The course area of the real client's school-class board as the screen shows it: where it and
// the strip of course-file tabs under it lie in the board's frame, colours counted in it, and a
// course file opened from its tab by the pointer.
#include "desktopinput.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QTest>

#include <functional>

namespace CourseScreen {

inline bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The bounding box of the pixels of about that colour inside the area, and how many there are.
inline QRect boxOf(const QImage &shot, const QRect &area, QRgb colour, int *count = nullptr)
{
    QRect box;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(shot.pixel(x, y), colour)) {
                box |= QRect(x, y, 1, 1);
                ++n;
            }
    if (count)
        *count = n;
    return box;
}

// The course area (the centre column above the tabs) in a board's frame.
inline QRect courseAreaOf(const QRect &board)
{
    return QRect(board.left() + 85, board.top() + 42, 958, 615);
}

// The strip of course-file tabs under the course area.
inline QRect tabStrip(const QRect &board)
{
    return QRect(board.left() + 90, board.top() + 450, 900, board.height() - 450);
}

// Clicks the tab with that icon until the screen shows the file opened; that screen, or a null
// picture when it never did. Under load the tab may come after its file: a click that opened
// nothing is repeated.
inline QImage openFromTab(const QRect &board, QRgb icon, const std::function<bool(const QImage &)> &opened)
{
    using namespace DesktopInput;
    QImage shot;
    for (int attempt = 0; attempt < 4; ++attempt) {
        QRect tab;
        const bool found = QTest::qWaitFor(
            [&] { return (tab = firstBoxOfColour(screenshot(), tabStrip(board), icon, 40)).width() > 10; }, 10000);
        if (!found || !clickAt(tab.center()))
            return QImage();
        if (QTest::qWaitFor([&] { return opened(shot = screenshot()); }, 10000))
            return shot;
    }
    return QImage();
}

} // namespace CourseScreen
