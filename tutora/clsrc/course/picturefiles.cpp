/*
 * Finds, orders and decodes the pictures of a received picture course file. folderOf gives the
 * file's folder under the user's receive directory, pictureFileList orders that folder's files by
 * the number in their names, and loadPicture and pictureSize decode one picture. They are free
 * functions that keep no state.
 */
#include "course/picturefiles.h"

#include "utils/globalvalues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>

namespace PictureFiles {

QString folderOf(const QString &fileIdAll)
{
    // The path is relative, so it resolves against the process's working directory.
    return QStringLiteral("./fileRecv/") + g_userId + QLatin1Char('/') + fileIdAll;
}

int pictureIndex(const QString &path)
{
    const QString base = QFileInfo(path).completeBaseName();
    // With no '_', lastIndexOf gives -1 and mid(0) takes the whole name: "slide_12" gives 12,
    // "cover" gives 0, and "a.b_3.jpg" gives 3.
    const int underscore = base.lastIndexOf(QLatin1Char('_'));
    bool ok = false;
    const int index = base.mid(underscore + 1).toInt(&ok, 10);
    return ok ? index : 0;
}

QStringList pictureFileList(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    QList<QPair<int, QString>> indexed;
    for (const QFileInfo &entry : entries)
        indexed.append({pictureIndex(entry.absoluteFilePath()), entry.absoluteFilePath()});
    std::stable_sort(indexed.begin(), indexed.end(),
                     [](const QPair<int, QString> &a, const QPair<int, QString> &b) {
                         return a.first < b.first;
                     });
    QStringList out;
    for (const auto &entry : indexed)
        out.append(entry.second);
    return out;
}

bool loadPicture(const QString &path, QImage &image)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "the picture file does not open! path:" << path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 4) {
        qWarning().noquote() << "the picture file is too short! path:" << path;
        return false;
    }
    // The first four bytes are read big-endian, each cast through quint8 so that no sign extension
    // spills into the higher bits.
    const quint32 head = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
                         | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    // number() drops leading zeros, so a file whose first byte is zero gives a shorter string,
    // matches neither check and falls to Qt's detection.
    const QString magic = QString::number(head, 16).left(6);
    QImage decoded;
    if (magic == QLatin1String("ffd8ff"))
        decoded.loadFromData(bytes, "jpg");
    else if (magic == QLatin1String("89504e"))
        decoded.loadFromData(bytes, "png");
    else
        decoded.load(path);
    if (decoded.isNull()) {
        qWarning().noquote() << "the picture does not decode! path:" << path;
        return false;
    }
    // The caller's image is assigned only here, after a successful decode.
    image = decoded;
    return true;
}

QSize pictureSize(const QString &path)
{
    QImage image;
    // The whole picture is decoded just to read its size.
    return loadPicture(path, image) ? image.size() : QSize(0, 0);
}

} // namespace PictureFiles
