// Reconciliation of the course-file cache folder with the table and the server's list.
#include "course/coursefilemanager.h"

#include "container/coursefilehash.h"
#include "dao/userfiledao.h"
#include "socketclientmanager.h"
#include "utils/fileutil.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDir>
#include <QHash>
#include <QSet>

// Deletes the table rows of files the server no longer lists, then reconciles the folder. The rows
// go first: verifyLocalFile then finds their folders without a row and removes them too, unless a
// download still owns them.
void CourseFileManager::slotLocalFileUpdate(const QList<UserFile> &serverFiles)
{
    LOG_ENTRY(Debug) << "size:" << serverFiles.size();
    if (!isUserIdUsable())
        return;
    // A set, so each membership test below is a hash lookup and duplicate ids collapse.
    QSet<QString> onServer;
    for (const UserFile &file : serverFiles)
        onServer.insert(file.fileIdAll());
    QList<UserFile> local;
    {
        UserFileDao dao;
        // If the rows cannot be read, nothing is removed and the folder is not reconciled.
        if (!dao.selectUserFileList(g_userId, local, -1)) {
            qCritical() << "the select error! ";
            return;
        }
    }
    for (const UserFile &file : qAsConst(local)) {
        // Files of course type 0 are not on the server's list and stay.
        if (file.fileIdAll().endsWith(QLatin1String("_0")) || onServer.contains(file.fileIdAll()))
            continue;
        removeDBGetFileRecord(file.id());
        emit signalRemoveLocalFileOut(file.fileIdAll());
    }
    verifyLocalFile();
}

void CourseFileManager::verifyLocalFile()
{
    LOG_ENTRY(Debug);
    if (!isUserIdUsable())
        return;
    QList<UserFile> rows;
    {
        UserFileDao dao;
        if (!dao.selectUserFileList(g_userId, rows, -1)) {
            qCritical() << "the select error! ";
            return;
        }
    }
    QHash<QString, UserFile> stored;
    for (const UserFile &row : qAsConst(rows))
        stored.insert(row.fileIdAll(), row);

    const QString root = QStringLiteral("fileRecv/%1").arg(g_userId);
    if (!FileUtil::dirExists(root)) {
        if (!FileUtil::dirMakePath(root))
            qWarning() << "the pathMakeRel fail! path:" << root;
    } else {
        // Partial downloads left by an earlier run or a failed one: "<fid>.<suffix>_tmp".
        const QStringList temps = QDir(root).entryList({QStringLiteral("*_tmp")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : temps) {
            // The id is the text before the first dot, e.g. "12_3.zip_tmp" gives "12_3". A partial
            // file of a download still running is kept.
            if (!isDownloading(name.section(QLatin1Char('.'), 0, 0)) && !FileUtil::fileRemove(root + QLatin1Char('/') + name))
                qWarning() << "the tempRemove fail! path:" << name;
        }
        const QStringList names = QDir(root).entryList(
            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            // A download still running or unpacking owns its folder and packages.
            if (isDownloading(name))
                continue;
            const QString path = root + QLatin1Char('/') + name;
            // A folder deleted here fails the dirExists test below, so its row is dropped as well.
            if (m_folderAge.isAtLeastDaysOld(path, maxFolderAgeDays) && FileUtil::dirDelete(path))
                qInfo() << "delete history files!";
            UserFile file;
            file.composeId(name, g_userId);
            const auto row = stored.find(name);
            const bool known = row != stored.end();
            if (known)
                file = row.value();
            unsigned int count = 0;
            // A folder is valid only with a row, a successful count and exactly the row's file
            // count; e.g. a row of 5 files with 4 on disk sends the folder to removeFileAndDir.
            if (known && FileUtil::dirExists(path) && FileUtil::dirFileCount(path, count)
                && count == file.fileCount()) {
                addCourseFile(file);
                // Erasing keeps in stored only the rows that still lack a valid folder, for the
                // final loop.
                stored.erase(row);
            } else {
                removeFileAndDir(name);
            }
        }
    }
    // Rows left have no valid folder.
    for (const UserFile &file : qAsConst(stored))
        removeDBGetFileRecord(file.id());
}

// Marks the file local and inserts it only on its first arrival. The course area is told every
// time, even for a file already in the map.
void CourseFileManager::addCourseFile(UserFile &file)
{
    LOG_ENTRY(Debug) << "fia:" << file.fileIdAll();
    if (!g_courseFileHash.containsCourseFile(file.fileIdAll())) {
        file.setLocal(true);
        g_courseFileHash.insertCourseFile(file);
        // The class hears of a file once per run, from the lecturer only.
        const QStringList parts = file.fileIdAll().split(QLatin1Char('_'));
        // Only an id with exactly one underscore is announced, by its first part: "17_2" sends
        // "17".
        if (GlobalFunc::isCurrentUserLect() && parts.size() == 2 && g_socketClientManager)
            g_socketClientManager->sendTFile(parts.first(), QStringLiteral("0"), g_classId);
    }
    emit signalAddCourseFileOut(file.fileIdAll(), file.fileName());
}
