/*
 * Decides whether a chat picture may be decoded and decodes it. probe reads only the header's
 * format and size, and refuses other formats or too many pixels. read decodes a picture that
 * passed, with the reader itself scaling it to the asked box. readFile and readBytes hand a file
 * or bytes to read; a file that fails to open gives a default Picture, checked NotPicture.
 */
#include "chat/chatpictureimage.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>

namespace ChatPictureImage {

namespace {
bool takenFormat(const QByteArray &format)
{
    return format == "png" || format == "jpeg" || format == "gif" || format == "bmp";
}

// Decoded here only means the header passed; an unknown format, or a size that is missing or
// empty, leaves the default NotPicture.
Picture probe(QImageReader &reader)
{
    Picture out;
    out.format = reader.format();
    if (!out.format.isEmpty() && !takenFormat(out.format)) {
        out.check = Check::FormatNotTaken;
        return out;
    }
    out.size = reader.size();
    if (out.format.isEmpty() || !out.size.isValid() || out.size.isEmpty())
        return out;
    // Multiplied as 64-bit so large sides cannot overflow: 10000 x 6000 is 60,000,000, past
    // maxPixels, and is refused.
    if (qint64(out.size.width()) * qint64(out.size.height()) > maxPixels) {
        out.check = Check::TooManyPixels;
        return out;
    }
    out.check = Check::Decoded;
    return out;
}
} // namespace

Picture read(QIODevice *device, const QSize &fitInto, bool shrinkOnly)
{
    QImageReader reader(device);
    Picture out = probe(reader);
    if (out.check != Check::Decoded)
        return out;
    QSize target = out.size;
    // 4000 x 3000 fitted into the 200 x 2000 thumbnail box becomes 200 x 150. expandedTo keeps a
    // thin picture from vanishing: 10000 x 10 scales to 200 x 0, raised to 200 x 1.
    if (fitInto.isValid() && !fitInto.isEmpty()
        && !(shrinkOnly && out.size.width() <= fitInto.width()
             && out.size.height() <= fitInto.height()))
        target = out.size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (target != out.size)
        reader.setScaledSize(target);
    out.image = reader.read();
    if (out.image.isNull())
        out.check = Check::NotPicture;
    return out;
}

Picture readFile(const QString &path, const QSize &fitInto, bool shrinkOnly)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "open failure" << path;
        return Picture();
    }
    return read(&file, fitInto, shrinkOnly);
}

Picture readBytes(const QByteArray &bytes, const QSize &fitInto, bool shrinkOnly)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, fitInto, shrinkOnly);
}

Picture probeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Picture();
    QImageReader reader(&file);
    return probe(reader);
}

} // namespace ChatPictureImage
