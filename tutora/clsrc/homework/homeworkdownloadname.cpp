/*
 * Turns a homework download link into file names and gives the save-path pieces the download
 * dialog needs. Each name passes through safeBaseName so that it stays inside the chosen folder.
 */
#include "homework/homeworkdownloadname.h"

#include <QRegularExpression>

namespace HomeworkDownloadName {

namespace {

QString safeBaseName(const QString &name)
{
    // Slashes of either kind: the name is joined to a folder of ours.
    const QString base = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1).trimmed();
    // Example: "a/b\c.pdf " gives "c.pdf"; "dir/" leaves an empty last part and takes the
    // fallback.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return fallbackName;
    return base;
}

} // namespace

QStringList fileNames(const QUrl &link)
{
    QStringList names;
    const QString query = link.query(QUrl::FullyDecoded);
    for (const QString &part : query.split(QLatin1Char('&'))) {
        if (!part.contains(QLatin1String("downLoadOssFile")))
            continue;
        // Only the text between the first and second "=" is kept: "downLoadOssFile=a=b" gives "a",
        // and a part without "=" gives an empty name, hence the fallback.
        QString name = part.split(QLatin1Char('=')).value(1);
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        names << safeBaseName(name);
    }
    return names;
}

QString extension(const QString &fileName)
{
    return fileName.split(QLatin1Char('.')).last();
}

QString completedPath(const QString &chosen, const QString &extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    return chosen.endsWith(suffix, Qt::CaseInsensitive) ? chosen : chosen + suffix;
}

QString folderOf(const QString &path)
{
    // Without any "/", lastIndexOf gives -1, so the result is empty; backslashes are not treated
    // as folder separators here.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace HomeworkDownloadName
