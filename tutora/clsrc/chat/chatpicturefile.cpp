/*
 * Turns outside texts into plain tokens for the folder and file names, then creates the picture
 * file with NewOnly, trying numbered names until one is free.
 */
#include "chat/chatpicturefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace {
constexpr int kTokenLength = 40;
// Far more than one sender can post in one second; beyond it the picture is dropped.
constexpr int kMaxTries = 1000;

// isLetterOrNumber also accepts letters and digits outside ASCII.
bool plainChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}
} // namespace

QString ChatPictureFile::folder(const QString &ownUserId)
{
    return QDir::currentPath() + QStringLiteral("/fileRecv/") + token(ownUserId)
           + QStringLiteral("/picture/");
}

QString ChatPictureFile::token(const QString &text)
{
    QString out;
    for (const QChar c : text.left(kTokenLength))
        out += plainChar(c) ? c : QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("user") : out;
}

QString ChatPictureFile::suffix(const QByteArray &format)
{
    return format.isEmpty() ? QStringLiteral("img")
                            : token(QString::fromLatin1(format).toLower());
}

QString ChatPictureFile::save(const QString &folder, const QString &senderName, const QTime &time,
                              const QString &suffix, const QByteArray &body)
{
    // mkpath also creates missing parent folders; if that fails, the empty path tells the caller
    // nothing was saved.
    if (!QDir().mkpath(folder)) {
        qWarning() << "the picture folder is not made:" << folder;
        return QString();
    }
    const QString stem = folder + token(senderName) + QLatin1Char('_')
                         + time.toString(QStringLiteral("hhmmss"));
    for (int i = 1; i <= kMaxTries; ++i) {
        // The first try is "stem.png", then "stem_2.png", "stem_3.png" and so on, up to "_1000".
        const QString path = stem + (i == 1 ? QString() : QStringLiteral("_%1").arg(i))
                             + QLatin1Char('.') + suffix;
        QFile file(path);
        // NewOnly: a name that exists, even as a link, is never opened.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // A short write removes the partial file and gives up, without trying another name.
        if (file.write(body) != body.size()) {
            file.remove();
            return QString();
        }
        return path;
    }
    return QString();
}
