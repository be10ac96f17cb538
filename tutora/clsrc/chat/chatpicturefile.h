#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// Where a received chat picture is saved: "<working folder>/fileRecv/<own id>/picture/", named
// "<sender name>_<hhmmss>.<suffix>". Every part of the name is a plain token (letters, digits,
// "-" and "_"), so nothing from outside can point the file elsewhere, and a name already taken
// gets "_2", "_3", ... so two pictures of one sender in one second are both kept.
namespace ChatPictureFile {

QString folder(const QString &ownUserId);
// Letters, digits, "-" and "_" of the text kept, anything else becomes "_"; at most 40
// characters; "user" when nothing is left.
QString token(const QString &text);
// The format the decoder found ("png", "jpeg", "gif", ...), never anything from the address: a
// link ending in ".bat" still gives a picture file.
QString suffix(const QByteArray &format);
// Writes the body under a name not yet taken in the folder (created when missing) and gives the
// path, or an empty text when nothing could be written.
QString save(const QString &folder, const QString &senderName, const QTime &time,
             const QString &suffix, const QByteArray &body);

} // namespace ChatPictureFile
