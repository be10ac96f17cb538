#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// The pictures of a picture course file and their decoding, apart from any widget.
namespace PictureFiles {

// "./fileRecv/<user id>/<fileIdAll>".
QString folderOf(const QString &fileIdAll);
// The number after the last "_" of the name without its last suffix (the whole name when
// there is no "_"); 0 when that is not a decimal number.
int pictureIndex(const QString &path);
// Every file of the folder (hidden ones too, no symbolic links) as absolute paths, by picture
// index; equal indices keep name order.
QStringList pictureFileList(const QString &folder);
// Decodes by the first bytes (JPEG, PNG) or else by Qt's own detection. Returns false and
// leaves image as it was when the file cannot be read, is shorter than four bytes or does
// not decode.
bool loadPicture(const QString &path, QImage &image);
// The picture's size, 0 x 0 when it cannot be decoded.
QSize pictureSize(const QString &path);

} // namespace PictureFiles
