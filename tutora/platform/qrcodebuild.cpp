#include "platform/qrcodebuild.h"

#include <QImage>
#include <QPainter>
#include <QtDebug>

#include <qrencode.h>

namespace {
// Modules of white around the symbol; readers need some to find the finder patterns.
constexpr int kQuietModules = 2;
} // namespace

bool QRCodeBuild::stringToPixmap(const QString &code, int size, QPixmap &pixmap)
{
    const QByteArray text = code.toUtf8();
    if (text.isEmpty() || size <= 0) {
        qWarning() << "QRCodeBuild::stringToPixmap nothing to draw, size:" << size;
        return false;
    }
    QRcode *symbol = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!symbol) {
        qWarning() << "QRCodeBuild::stringToPixmap encoding failed, length:" << text.size();
        return false;
    }
    const int modules = symbol->width + 2 * kQuietModules;
    const int scale = size / modules;
    if (scale < 1) {
        qWarning() << "QRCodeBuild::stringToPixmap size too small:" << size << "modules:" << modules;
        QRcode_free(symbol);
        return false;
    }
    // Whole pixels per module keep the edges sharp; the rest of the size is white border.
    const int offset = (size - scale * symbol->width) / 2;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < symbol->width; ++y) {
        for (int x = 0; x < symbol->width; ++x) {
            // Bit 0 of each byte: dark module.
            if (symbol->data[y * symbol->width + x] & 1)
                painter.fillRect(offset + x * scale, offset + y * scale, scale, scale, Qt::black);
        }
    }
    painter.end();
    QRcode_free(symbol);
    pixmap = QPixmap::fromImage(image);
    return true;
}
