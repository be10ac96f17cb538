/*
 * Handles course-file lines from the class server and the downloads and removals that follow from
 * them. It keeps three stores in step: the shared g_courseFileHash, the user-file database and the
 * cache folder fileRecv/<user>/<fileIdAll>. A file's status is 1 while it downloads and 2 once its
 * unpacked folder holds files, and a removal sets it back to 0. signalLateCountInc is emitted when
 * a FileInfo answer is done, or when the download it began ends, so a late joiner that waits for
 * one count per file can go on. The file id and g_userId are checked before any path is built from
 * them.
 */
#include "course/coursefilemanager.h"

#include "container/coursefilehash.h"
#include "course/coursefileline.h"
#include "dao/userfiledao.h"
#include "socketclientmanager.h"
#include "utils/fileutil.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CourseFileManager::CourseFileManager(QObject *parent) : QObject(parent)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // Registering these types lets them travel through queued signal connections.
    qRegisterMetaType<QList<UserFile>>("QList<UserFile>");
    qRegisterMetaType<CtrlMessage::LateCtrlType>("CtrlMessage::LateCtrlType");
    initial();
}

CourseFileManager::~CourseFileManager() = default;

void CourseFileManager::initial()
{
    // Without the global socket manager nothing is connected and no lines arrive.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalFileInfoProtocol, this,
                &CourseFileManager::slotProtocolAnalysis);
}

void CourseFileManager::setClock(FolderAge::Clock now)
{
    m_folderAge = FolderAge(std::move(now));
}

QString CourseFileManager::courseFileDir(const QString &fileIdAll)
{
    // For example, user "u7" and file "ab_3" give the relative path "fileRecv/u7/ab_3".
    return QStringLiteral("fileRecv/%1/%2").arg(g_userId, fileIdAll);
}

bool CourseFileManager::isUserIdUsable()
{
    if (SocketClientManager::isPlainToken(g_userId))
        return true;
    // Only the id's length is logged, never its text.
    qWarning() << "the userId is refused! length:" << g_userId.size();
    return false;
}

bool CourseFileManager::isDownloading(const QString &fileIdAll)
{
    UserFile file;
    // Status 1 marks a download in progress; a file missing from the hash counts as not
    // downloading.
    return g_courseFileHash.selectCourseFile(fileIdAll, file) && file.status() == 1;
}

// ---------------------------------------------------------------------------------------------
// Lines of the class server

void CourseFileManager::slotProtocolAnalysis(const QString &line)
{
    LOG_ENTRY(Debug) << "msg:" << line.left(256);
    CourseFileLine parsed;
    const bool read = CourseFileLine::read(line, g_userId, parsed);
    if (!read || !isUserIdUsable()) {
        // A joiner counts one answer per file; a refused answer must not leave it waiting.
        if (parsed.kind == CourseFileLine::FileInfo)
            emit signalLateCountInc(CtrlMessage::LateCourseFile);
        return;
    }
    switch (parsed.kind) {
    case CourseFileLine::FileInfo:
        fileInfoAnswer(parsed);
        break;
    case CourseFileLine::FileList:
        // The local records are updated before listeners receive the list.
        slotLocalFileUpdate(parsed.files);
        emit signalReadFileList(parsed.files);
        break;
    case CourseFileLine::FilePushed:
        // A pushed file is requested at once through the socket manager, when there is one.
        if (g_socketClientManager)
            g_socketClientManager->sendWebFile(parsed.fileIdAll);
        break;
    case CourseFileLine::DeleteResult:
        emit signalDeleteFileResult(parsed.fileIdAll, parsed.number);
        break;
    case CourseFileLine::UploadConverted:
        emit signalCourseFileResult(parsed.transferId, parsed.fileIdAll, parsed.fileName,
                                    parsed.number);
        break;
    // read never returns true with Unknown, so this case only keeps the switch complete.
    case CourseFileLine::Unknown:
        break;
    }
}

void CourseFileManager::fileInfoAnswer(const CourseFileLine &line)
{
    UserFile file;
    // The record id is built the same way as in slotGetFileStart, so the lookup finds the record
    // that a started download saved.
    file.composeId(line.fileIdAll, g_userId);
    bool exists = false;
    {
        UserFileDao dao;
        // If the lookup itself fails, the answer is passed on as if the file were absent.
        if (dao.verifyUserFileById(file.id(), exists) && exists) {
            // Here already or on its way.
            emit signalLateCountInc(CtrlMessage::LateCourseFile);
            return;
        }
    }
    // A listener that starts the download through slotGetFileStart sets status 1 in the hash. The
    // check below sees that only if the start has run by the time emit returns, as it does with a
    // direct connection.
    emit signalGetFileResult(line.fileIdAll, line.fileName, line.fileUrl, line.number);
    // A download begun by this answer counts when it ends; any other answer ends here.
    if (!isDownloading(line.fileIdAll))
        emit signalLateCountInc(CtrlMessage::LateCourseFile);
}

// ---------------------------------------------------------------------------------------------
// Downloads of the transfer window

void CourseFileManager::slotGetFileStart(const QString &fileIdAll, const QString &fileName,
                                         const QString &fileUrl)
{
    LOG_ENTRY(Debug) << "fia:" << fileIdAll << "fileName:" << fileName;
    if (!CourseFileLine::isFileIdAll(fileIdAll) || !isUserIdUsable()) {
        qWarning() << "the fileIdAll is refused! fia:" << fileIdAll.left(64);
        return;
    }
    UserFile file;
    file.composeId(fileIdAll, g_userId);
    UserFileDao dao;
    bool exist = false;
    // A failed lookup or an existing record ends here, so a second start for a file already
    // recorded does nothing.
    if (!dao.verifyUserFileById(file.id(), exist) || exist)
        return;
    file.setFileName(fileName);
    file.setCourseType(fileName);
    file.setFileUrl(fileUrl);
    file.setStatus(1);
    // The hash and the listeners learn of the file only once its record is saved.
    if (!dao.saveUserFile(file))
        return;
    g_courseFileHash.insertCourseFile(file);
    emit signalAddCourseFileOut(fileIdAll, fileName);
    emit signalCourseFileProgress(fileIdAll, 0);
}

void CourseFileManager::slotGetFileResult(const QString &fileIdAll, bool ok)
{
    LOG_ENTRY(Debug) << "fia:" << fileIdAll << "ok:" << ok;
    if (!CourseFileLine::isFileIdAll(fileIdAll) || !isUserIdUsable()) {
        qWarning() << "the fileIdAll is refused! fia:" << fileIdAll.left(64);
        return;
    }
    // This is read before slotRemoveLocalFile resets the status to 0, so a failed download that
    // was running still lets the joiner go on.
    const bool wasRunning = isDownloading(fileIdAll);
    UserFile file;
    // On success the file must be in the hash; if it is not, nothing changes and no count is
    // emitted.
    if (ok && !g_courseFileHash.selectCourseFile(fileIdAll, file))
        return;
    // Only an unpacked folder with files in it makes the file local.
    unsigned int count = 0;
    const QString dir = courseFileDir(fileIdAll);
    // A folder that exists but is empty leaves count at 0 and turns a reported success into a
    // failure.
    if (ok && !(FileUtil::dirExists(dir) && FileUtil::dirFileCount(dir, count) && count > 0)) {
        qWarning() << "the unpacked folder is missing or empty! fia:" << fileIdAll;
        ok = false;
    }
    if (!ok) {
        // A failure removes the record, the folder, the archive and any partial downloads, just as
        // a user's removal does.
        slotRemoveLocalFile(fileIdAll);
        if (wasRunning)
            emit signalLateCountInc(CtrlMessage::LateCourseFile);
        return;
    }
    file.setStatus(2);
    file.setLocal(true);
    g_courseFileHash.insertCourseFile(file);
    UserFileDao dao;
    // The database record is read again and only its count and status are changed, so its other
    // fields stay as stored.
    if (dao.selectUserFileById(file)) {
        file.setFileCount(count);
        file.setStatus(2);
        dao.saveUserFile(file);
    }
    // A success always counts, whether or not the file was marked as running.
    emit signalLateCountInc(CtrlMessage::LateCourseFile);
    emit signalFileDownloadFinish(fileIdAll);
}

// ---------------------------------------------------------------------------------------------
// Removal

void CourseFileManager::slotRemoveLocalFile(const QString &fileIdAll)
{
    LOG_ENTRY(Debug) << "fia:" << fileIdAll.left(64);
    // An empty id returns without a warning; any other id must pass the checks.
    if (fileIdAll.isEmpty())
        return;
    if (!CourseFileLine::isFileIdAll(fileIdAll) || !isUserIdUsable()) {
        qWarning() << "the fileIdAll is refused! fia:" << fileIdAll.left(64);
        return;
    }
    UserFile file;
    QString recordId;
    // A file missing from the hash leaves recordId empty. The database step then only logs a
    // warning, but the folder and files are still removed and the signal is still sent.
    if (g_courseFileHash.selectCourseFile(fileIdAll, file)) {
        file.setLocal(false);
        file.setStatus(0);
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
    // A single plain name stays inside the cache root: only such a name may name what to delete.
    if (fileIdAll.isEmpty() || !SocketClientManager::isPlainToken(fileIdAll) || !isUserIdUsable())
        return;
    const QString dir = courseFileDir(fileIdAll);
    if (QFileInfo(dir).isSymLink()) {
        // A link is removed as a link; what it points to is not ours.
        if (!QFile::remove(dir))
            qWarning() << "the dirRemove fail! fia:" << fileIdAll << "dirString:" << dir;
    } else if (FileUtil::dirExists(dir) && !FileUtil::dirRemove(dir)) {
        qWarning() << "the dirRemove fail! fia:" << fileIdAll << "dirString:" << dir;
    }
    // The downloaded archive sits next to the folder as "<fileIdAll>.zip".
    const QString zip = dir + QStringLiteral(".zip");
    if (QFileInfo::exists(zip) && !FileUtil::fileRemove(zip))
        qWarning() << "the fileRemove fail! fia:" << fileIdAll << "fileString:" << zip;
    // The partial download of any kind of file: "<fid>.<suffix>_tmp".
    const QDir root(QFileInfo(dir).path());
    // Hidden and system files are listed too, so no partial download is missed.
    const QStringList temps = root.entryList({QStringLiteral("*_tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : temps) {
        // Only names that begin with the id and a dot match. For example, "ab_3.pdf_tmp" is
        // removed for "ab_3", but "ab_31.pdf_tmp" is not.
        if (!name.startsWith(fileIdAll + QLatin1Char('.')))
            continue;
        const QString temp = root.filePath(name);
        if (!FileUtil::fileRemove(temp))
            qWarning() << "the tempRemove fail! fia:" << fileIdAll << "tempString:" << temp;
    }
}
