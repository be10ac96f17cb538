#pragma once

#include <QPixmap>
#include <QString>

// Draws a text as a square QR picture (black modules on white with a quiet zone), for the tablet
// to scan the tablet server's address from the screen.
class QRCodeBuild
{
public:
    // False, with pixmap unchanged, when the text cannot be encoded or size is too small to give
    // every module at least one pixel.
    static bool stringToPixmap(const QString &code, int size, QPixmap &pixmap);
};
