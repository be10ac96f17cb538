#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The homework page offers a file by a link whose query names it: "downLoadOssFile=<name>".
namespace HomeworkDownloadName {

// Name used when the offered one has no usable last part ("", "." or "..").
inline const QString fallbackName = QStringLiteral("homework_file");

// The offered file names of a link, in order, each with "-" turned into "_" and reduced to its
// last path part after the query is decoded (so "%2F" counts as a slash). Empty when the link
// offers none.
QStringList fileNames(const QUrl &link);

// The extension a save dialog filters on: the last "."-separated field (the whole name when
// there is no ".").
QString extension(const QString &fileName);

// The chosen path, completed with "." + extension when it does not end in it.
QString completedPath(const QString &chosen, const QString &extension);

// The folder of a chosen path, with its trailing "/".
QString folderOf(const QString &path);

} // namespace HomeworkDownloadName
