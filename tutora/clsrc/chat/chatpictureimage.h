#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

class QIODevice;

// Reading a chat picture within bounds a teacher's machine can carry: the picture's size is read
// from its header first and a picture past the pixel limit is never decoded; what is decoded is
// decoded at the size it will be shown.
namespace ChatPictureImage {

// A picture download stops past this many bytes: a 48-megapixel photo as JPEG is 15 to 25 MB.
constexpr qint64 maxBytes = 32 * 1024 * 1024;
// Pictures of more pixels are refused before decoding (8660 x 5773; 200 MB when decoded).
constexpr qint64 maxPixels = 50000000;
// A chat row keeps its thumbnail no larger than this box (twice the row's widest thumbnail,
// for the largest UI scale); smaller pictures are kept as they are.
const QSize thumbnailBox(200, 2000);

// Only formats whose header gives the size that decodes are taken: PNG, JPEG, GIF and BMP. A
// container whose header may name another picture than the one it holds (an icon around a huge
// PNG) is refused undecoded as FormatNotTaken, whatever the size it names.
enum class Check { Decoded, NotPicture, TooManyPixels, FormatNotTaken };

struct Picture
{
    Check check = Check::NotPicture;
    QByteArray format; // the decoder's name of the format ("png", "jpeg", "gif", ...)
    QSize size;        // the picture's own size, from its header
    QImage image;      // decoded at the size asked for; null unless Decoded
};

// Decodes the picture scaled to fit fitInto keeping its aspect ratio (an invalid size: its own
// size); with shrinkOnly a picture already inside fitInto keeps its own size.
Picture read(QIODevice *device, const QSize &fitInto, bool shrinkOnly = false);
Picture readFile(const QString &path, const QSize &fitInto, bool shrinkOnly = false);
Picture readBytes(const QByteArray &bytes, const QSize &fitInto, bool shrinkOnly = false);
// The format and size from the header only, nothing decoded.
Picture probeFile(const QString &path);

} // namespace ChatPictureImage

// A received picture checked and shrunk off the GUI thread, with the bytes to save.
struct ChatPictureDecoded
{
    QString senderId;
    QByteArray body;
    ChatPictureImage::Picture picture;
};
Q_DECLARE_METATYPE(ChatPictureDecoded)
