#pragma once

// Generated frames and pixel checks shared by the picture-widget tests.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>

namespace Pictures {

// A frame whose left half and right half have two colours: stretching keeps the halves.
inline QImage halves(const QColor &left, const QColor &right, const QSize &size = QSize(320, 240))
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(right);
    QPainter(&frame).fillRect(0, 0, size.width() / 2, size.height(), left);
    return frame;
}

inline QImage solid(const QColor &colour, const QSize &size = QSize(320, 240))
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// A compiled-in picture stretched as the widgets stretch it.
inline QImage resourceAt(const QString &path, const QSize &size)
{
    return QImage(path).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Same size and, pixel by pixel, within a small mean difference (scaling paths may differ by
// rounding).
inline bool looksLike(const QImage &actual, const QImage &expected)
{
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || a.size() != b.size())
        return false;
    qint64 difference = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            difference += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return difference < qint64(a.width()) * a.height() * 3 * 3;
}

inline QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

inline bool near(QRgb a, const QColor &b, int tolerance = 24)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
           && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Pixels darker than 80 in every channel inside the rectangle.
inline int darkPixels(const QImage &image, const QRect &rect)
{
    int dark = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80)
                ++dark;
        }
    return dark;
}

const QString defaultPicture = QStringLiteral(":/image/media/defaultmedia.png");
const QString noCameraPicture = QStringLiteral(":/image/media/nocamera.png");
const QString tilePlaceholder = QStringLiteral(":/clsrc/image/mediaview2/defaultmedia.png");

} // namespace Pictures
