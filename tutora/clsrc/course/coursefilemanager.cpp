#include "course/coursefilemanager.h"

#include "container/coursefilehash.h"
#include "dao/userfiledao.h"
#include "socketclientmanager.h"
#include "utils/fileutil.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QFileInfo>

CourseFileManager::CourseFileManager(QObject *parent) : QObject(parent)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    qRegisterMetaType<QList<UserFile>>("QList<UserFile>");
}

CourseFileManager::~CourseFileManager() = default;

void CourseFileManager::slotGetFileStart(const QString &fileIdAll, const QString &fileName,
                                         const QString &fileUrl)
{
    LOG_ENTRY(Debug) << "fia:" << fileIdAll << "fileName:" << fileName << "fileUrl:" << fileUrl;
    UserFile file;
    file.composeId(fileIdAll, g_userId);
    UserFileDao dao;
    bool exist = false;
    if (!dao.verifyUserFileById(file.id(), exist) || exist)
        return;
    file.setFileName(fileName);
    file.setCourseType(fileName);
    file.setFileUrl(fileUrl);
    file.setStatus(1);
    if (!dao.saveUserFile(file))
        return;
    g_courseFileHash.insertCourseFile(file);
    emit signalAddCourseFileOut(fileIdAll, fileName);
    emit signalCourseFileProgress(fileIdAll, 0);
}

void CourseFileManager::slotGetFileResult(const QString &fileIdAll, bool ok)
{
    LOG_ENTRY(Debug) << "fia:" << fileIdAll << "ok:" << ok;
    if (!ok) {
        slotRemoveLocalFile(fileIdAll);
        return;
    }
    UserFile file;
    if (!g_courseFileHash.selectCourseFile(fileIdAll, file))
        return;
    file.setStatus(2);
    file.setLocal(true);
    g_courseFileHash.insertCourseFile(file);
    UserFileDao dao;
    if (dao.selectUserFileById(file)) {
        unsigned int count = 0;
        if (FileUtil::dirFileCount(QStringLiteral("fileRecv/%1/%2").arg(g_userId, fileIdAll), count)) {
            file.setFileCount(count);
            file.setStatus(2);
            dao.saveUserFile(file);
        }
    }
    emit signalLateCountInc(CtrlMessage::LateCourseFile);
    emit signalFileDownloadFinish(fileIdAll);
}

void CourseFileManager::slotRemoveLocalFile(const QString &fileIdAll)
{
    LOG_ENTRY(Debug) << "fia:" << fileIdAll;
    if (fileIdAll.isEmpty())
        return;
    UserFile file;
    QString recordId;
    if (g_courseFileHash.selectCourseFile(fileIdAll, file)) {
        file.setLocal(false);
        g_courseFileHash.insertCourseFile(file);
        recordId = file.id();
    }
    removeDBGetFileRecord(recordId);
    removeFileAndDir(fileIdAll);
    emit signalRemoveLocalFileOut(fileIdAll);
}

void CourseFileManager::removeDBGetFileRecord(const QString &id)
{
    UserFileDao dao;
    if (id.isEmpty() || !dao.deleteUserFile(id))
        qWarning() << "the dataBase remove fail! dbfid:" << id;
}

void CourseFileManager::removeFileAndDir(const QString &fileIdAll)
{
    // Only a plain id may name a folder to delete.
    if (fileIdAll.isEmpty() || !SocketClientManager::isPlainToken(fileIdAll))
        return;
    const QString dir = QStringLiteral("fileRecv/%1/%2").arg(g_userId, fileIdAll);
    if (FileUtil::dirExists(dir) && !FileUtil::dirRemove(dir))
        qWarning() << "the dirRemove fail! fia:" << fileIdAll << "dirString:" << dir;
    const QString zip = dir + QStringLiteral(".zip");
    if (QFileInfo::exists(zip) && !FileUtil::fileRemove(zip))
        qWarning() << "the fileRemove fail! fia:" << fileIdAll << "fileString:" << zip;
    const QString temp = zip + QStringLiteral("_tmp");
    if (QFileInfo::exists(temp) && !FileUtil::fileRemove(temp))
        qWarning() << "the tempRemove fail! fia:" << fileIdAll << "tempString:" << temp;
}
