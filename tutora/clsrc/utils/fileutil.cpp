/*
 * Static folder and file helpers built on QDir and QFile. absolutePath resolves relative paths
 * against the working folder; dirCreate makes a single level and dirMakePath walks every level of
 * a path. Deletion has two routes: dirDelete empties the tree by hand and then removes the emptied
 * chain, while dirRemove uses removeRecursively. Results come back as bools, and several failures
 * are also logged.
 */
#include "utils/fileutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

QString FileUtil::absolutePath(const QString &path)
{
    // With a working folder of /home/u, "logs/a" becomes "/home/u/logs/a".
    if (QDir::isRelativePath(path))
        return QDir::currentPath() + QLatin1Char('/') + path;
    return path;
}

bool FileUtil::dirExists(const QString &path)
{
    return QDir(path).exists();
}

bool FileUtil::dirCreate(const QString &path)
{
    const QString absolute = absolutePath(path);
    QDir dir(absolute);
    if (dir.exists())
        return true;
    return dir.mkdir(absolute);
}

bool FileUtil::dirMakePath(const QString &path)
{
    // "/data/x" splits into "", "data" and "x", giving the prefixes "/", "/data/" and "/data/x/".
    // Because dirCreate is evaluated before result, a failed level does not stop the later ones.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    QString prefix;
    bool result = true;
    for (const QString &part : parts) {
        prefix += part + QLatin1Char('/');
        if (!dirExists(prefix))
            result = dirCreate(prefix) && result;
    }
    return result;
}

bool FileUtil::dirFileCount(const QString &path, unsigned int &count)
{
    if (path.isEmpty()) {
        qWarning() << "FileUtil::dirFileCount the path is empty error! ";
        return false;
    }
    QDir dir(path);
    if (!dir.exists()) {
        qWarning() << "FileUtil::dirFileCount the path does not exist! path:" << path;
        return false;
    }
    // Only the count is written; on an empty or missing path it is left untouched and false is
    // returned.
    count = unsigned(dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot).size());
    return true;
}

namespace {

// Empties a folder tree and removes its inner folders. A link is removed as a link: what it
// points to is never followed.
void deleteContent(QDir &dir)
{
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder goes to the else branch and is removed as an entry, never descended
        // into.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir sub(entry.absoluteFilePath());
            deleteContent(sub);
            // The folder is removed only after its contents, and a failed rmdir or remove is not
            // reported.
            dir.rmdir(entry.fileName());
        } else {
            dir.remove(entry.fileName());
        }
    }
}

} // namespace

bool FileUtil::dirDelete(const QString &path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    // A missing folder counts as already deleted.
    if (!dir.exists())
        return true;
    deleteContent(dir);
    // Removes the folder and every parent that has become empty.
    return dir.rmpath(dir.absolutePath());
}

bool FileUtil::dirRemove(const QString &path)
{
    if (path.isEmpty()) {
        qWarning() << "FileUtil::dirRemove the path is empty error! ";
        return false;
    }
    return QDir(path).removeRecursively();
}

bool FileUtil::fileMove(const QString &source, const QString &target)
{
    if (!QFile::copy(source, target)) {
        qWarning() << "FileUtil::fileMove the move file fail! path:" << source;
        return false;
    }
    return true;
}

bool FileUtil::fileRemove(const QString &path)
{
    if (!QFile::remove(path)) {
        qWarning() << "FileUtil::fileRemove the remove file fail! path:" << path;
        return false;
    }
    return true;
}
