/*
 * Runs a file's uploads and downloads through per-direction queues, with at most maxRunning of
 * each in flight. A push creates the job, enters it in the TransferFileHash by file id and queues
 * it, then the matching pop starts jobs while the running count allows. Each job is started
 * through a signal that is connected to that one job only for the length of one emit. Result slots
 * remove the job from the hash, lower the count and pop again, so the queue drains as earlier jobs
 * finish. Ranged uploads resume from a position kept in the transfer table.
 */
#include "transferfile/transferfilemanager.h"

#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "transferfile/transferfilehash.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/networkengine.h"

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkAccessManager>

namespace {

// The function-local static runs its lambda once per process, even if several managers are built
// from different threads. The types must be registered so that queued connections can copy them as
// signal arguments between threads.
void registerTransferTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<TransferInfo>("TransferInfo");
        qRegisterMetaType<TransferInfo::TransferStatus>("TransferInfo::TransferStatus");
        qRegisterMetaType<ALPostFile::PostFileStatus>("ALPostFile::PostFileStatus");
        qRegisterMetaType<ALGetFile::GetFileStatus>("ALGetFile::GetFileStatus");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

// Types are registered before any job is connected. The network manager comes from the shared
// engine, so every job built here uses it and its thread.
TransferFileManager::TransferFileManager(QObject *parent)
    : QObject(parent), m_manager(g_networkEngine.getManager()), m_hash(nullptr)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    registerTransferTypes();
    uploadUrlInitial();
    m_hash = new TransferFileHash();
}

TransferFileManager::~TransferFileManager()
{
    // Jobs are released on their own thread; a request already sent completes unobserved.
    delete m_hash;
}

// The URL is built once, from the host and port globals as they stand when the manager is
// constructed. A later change to those globals does not reach an existing manager.
void TransferFileManager::uploadUrlInitial()
{
    m_uploadUrl = QStringLiteral("http://%1:%2/vSocket/socket/recevieClient/uploadFile")
                      .arg(g_fileHost, g_filePort);
}

// Done is clamped before dividing, so 1000 is returned only once done reaches total. Values in
// between truncate: 1 of 3 gives 333, and 250 of 1000 gives 250.
int TransferFileManager::perMille(qint64 done, qint64 total)
{
    if (total <= 0)
        return -1;
    if (done <= 0)
        return 0;
    if (done >= total)
        return 1000;
    return int(done * 1000 / total);
}

// Returns false without a new job when the id is still in the hash, so a repeated request for a
// running or queued download is dropped. Otherwise the download is queued and started at once if a
// slot is free.
bool TransferFileManager::pushGetFileQueue(const QString &fileId, const QString &fileName,
                                           const QString &fileUrl)
{
    LOG_ENTRY(Debug) << "fia:" << fileId << "fileName:" << fileName << "fileUrl:" << fileUrl;
    if (m_hash->containsGetFileNetworkHash(fileId)) {
        qWarning() << "fia already in hash fia:" << fileId;
        return false;
    }
    // The job is created without a parent and is moved to the network manager's thread. Its slots
    // then run there and not on the GUI thread.
    auto *job = new ALGetFile(g_userId, m_manager, nullptr);
    if (m_manager)
        job->moveThread(m_manager->thread());
    connect(job, &ALGetFile::signalGetFileResult, this, &TransferFileManager::slotGetFileResult);
    connect(job, &ALGetFile::signalDownloadProgress, this,
            &TransferFileManager::slotDownloadProgress);
    // The job goes into the hash before its id enters the queue, because popGetFileQueue looks the
    // job up by id and skips any id it cannot find.
    m_hash->insertGetFileNetworkHash(fileId, job);
    m_downloadQueue.push(fileId, fileName, fileUrl, 0);
    emit signalTransferStatus(fileId, TransferInfo::DownloadWaiting);
    popGetFileQueue();
    return true;
}

// If the result table already records this file for the current user, the upload is reported as
// Uploaded at 1000 and true is returned, with no job and no row insert.
bool TransferFileManager::pushPostFileQueue(const QString &fileId, const QString &filePath,
                                            const unsigned int postType)
{
    LOG_ENTRY(Debug) << "fi:" << fileId << "fp:" << filePath << "postType:" << postType;
    if (m_hash->containsPostFileNetworkHash(fileId)) {
        qWarning() << "fi already in hash" << fileId;
        return false;
    }
    TransferFile row;
    row.composeId(fileId, g_userId);
    TransferFileDao dao;
    if (dao.selectTransferResultById(row.id())) {
        qDebug() << "file is upload";
        emit signalTransferStatus(fileId, TransferInfo::Uploaded, QString(), 1000);
        return true;
    }
    auto *job = new ALPostFile(g_userId, m_manager, nullptr);
    job->setServerAddrBase(m_uploadUrl);
    if (m_manager)
        job->moveThread(m_manager->thread());
    connect(job, &ALPostFile::signalUploadProgress, this, &TransferFileManager::slotUploadProgress);
    connect(job, &ALPostFile::signalPostFileResult, this, &TransferFileManager::slotPostFileResult);
    // Saved on the job's own thread: each acknowledged range is several database periods, which
    // must not stall the windows.
    connect(job, &ALPostFile::signalPostRangeFinish, job, &TransferFileManager::saveRangeProgress);
    m_hash->insertPostFileNetworkHash(fileId, job);
    // The queue keeps both the bare file name and the full path; the row emitted below shows the
    // name, the current time and the file size.
    const QFileInfo file(filePath);
    m_uploadQueue.push(fileId, file.fileName(), filePath, postType);

    TransferInfo info;
    info.setId(fileId);
    info.setFileName(file.fileName());
    info.setTime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    info.setSize(file.size());
    info.setStatus(TransferInfo::UploadWaiting);
    info.setStatusText(QString());
    emit signalInsertTransferInfo(info);
    popPostFileQueue();
    return true;
}

// A failed pop ends the loop. An id with no job in the hash is skipped without counting, so it
// never takes a running slot.
void TransferFileManager::popGetFileQueue()
{
    while (m_runningDownloads < maxRunning && !m_downloadQueue.isEmpty()) {
        QString fileId, name, url;
        unsigned int type = 0;
        if (!m_downloadQueue.pop(fileId, name, url, type))
            return;
        ALGetFile *job = nullptr;
        if (!m_hash->selectGetFileNetworkHash(fileId, &job) || !job)
            continue;
        ++m_runningDownloads;
        emit signalTransferStatus(fileId, TransferInfo::DownloadPreparing);
        // Connecting only for one emit delivers the start to this job alone. When the job lives on
        // another thread the call is queued, and the disconnect that follows does not cancel it.
        connect(this, &TransferFileManager::signalStartAlGetFile, job, &ALGetFile::start);
        emit signalStartAlGetFile(fileId, name, url);
        disconnect(this, &TransferFileManager::signalStartAlGetFile, job, &ALGetFile::start);
    }
}

// The file's last-modified time, to the millisecond, is stored in the md5 field as a change stamp.
// A matching stamp resumes one byte before the saved range: a range of 5000 gives 4999, and a
// range of 0 stays at 0. A changed stamp keeps the position at 0 and stores the new stamp. A new
// row starts at range 0. The row is saved in every case, and the result is false if the save
// fails.
bool TransferFileManager::prepareRangeUpload(const QString &fileId, const QString &name,
                                             const QString &path, qint64 &position)
{
    position = 0;
    TransferFile row;
    row.composeId(fileId, g_userId);
    TransferFileDao dao;
    bool exist = false;
    if (!dao.verifyTransferFileById(row.id(), exist))
        return false;
    const QString stamp = QFileInfo(path).lastModified().toString(
        QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    if (exist) {
        if (!dao.selectTransferFileById(row))
            return false;
        if (row.fileMd5() == stamp) {
            position = row.fileRange() > 0 ? row.fileRange() - 1 : row.fileRange();
        } else {
            row.setFileMd5(stamp);
        }
    } else {
        row.setFileName(name);
        row.setFileUrl(path);
        row.setFileRange(0);
        row.setFileMd5(stamp);
    }
    return dao.saveTransferFile(row);
}

// Only postType 2 reads a resume position; every other type starts at 0.
void TransferFileManager::popPostFileQueue()
{
    while (m_runningUploads < maxRunning && !m_uploadQueue.isEmpty()) {
        QString fileId, name, path;
        unsigned int postType = 0;
        if (!m_uploadQueue.pop(fileId, name, path, postType))
            return;
        ALPostFile *job = nullptr;
        if (!m_hash->selectPostFileNetworkHash(fileId, &job) || !job)
            continue;
        qint64 position = 0;
        if (postType == 2 && !prepareRangeUpload(fileId, name, path, position)) {
            // Without its row the upload could not resume: it fails now instead of hanging.
            qWarning() << "the transfer row error! fi:" << fileId;
            // The job is removed before it is counted as running, so the count stays unchanged
            // here.
            m_hash->deletePostFileNetworkHash(fileId);
            emit signalTransferStatus(fileId, TransferInfo::UploadFailed,
                                      QStringLiteral("上传失败"), 0);
            continue;
        }
        ++m_runningUploads;
        emit signalTransferStatus(fileId, TransferInfo::UploadPreparing);
        connect(this, &TransferFileManager::signalStartAlPostFile, job, &ALPostFile::start);
        emit signalStartAlPostFile(fileId, path, postType, position);
        disconnect(this, &TransferFileManager::signalStartAlPostFile, job, &ALPostFile::start);
    }
}

// An unknown id returns false. An empty id reaches every job still in the hash, started or not.
// Each job receives the flag through its own brief connection, in the same way as the start
// signals.
bool TransferFileManager::setPostFilePause(bool pause, const QString &fileId)
{
    LOG_ENTRY(Debug) << "pause:" << pause << "fi:" << fileId;
    QList<ALPostFile *> jobs;
    if (!fileId.isEmpty()) {
        ALPostFile *job = nullptr;
        if (!m_hash->selectPostFileNetworkHash(fileId, &job) || !job)
            return false;
        jobs.append(job);
    } else {
        jobs = m_hash->selectPostFileNetworkList();
    }
    for (ALPostFile *job : qAsConst(jobs)) {
        connect(this, &TransferFileManager::signalPausePostFile, job,
                &ALPostFile::setIsPostFilePause);
        emit signalPausePostFile(pause);
        disconnect(this, &TransferFileManager::signalPausePostFile, job,
                   &ALPostFile::setIsPostFilePause);
    }
    return true;
}

// A total of zero or less gives -1, and such progress is dropped so the row keeps its last value.
void TransferFileManager::slotUploadProgress(const QString &fileId, qlonglong done,
                                             qlonglong total)
{
    const int progress = perMille(done, total);
    if (progress < 0)
        return;
    emit signalTransferStatus(fileId, TransferInfo::Uploading, QString(), progress);
}

void TransferFileManager::slotDownloadProgress(const QString &fileId, qlonglong received,
                                               qlonglong total)
{
    // An unannounced size (-1) shows no progress rather than a negative one.
    const int progress = perMille(received, total);
    if (progress < 0)
        return;
    emit signalTransferStatus(fileId, TransferInfo::Downloading, QString(), progress);
}

// Forwards to the static saver on the calling thread, for callers that connect this slot and not
// the static function directly.
void TransferFileManager::slotPostRangeFinish(const QString &fileId, qlonglong end,
                                              qlonglong total)
{
    saveRangeProgress(fileId, end, total);
}

// Each call opens its own DAO, so the function holds no state of the manager. It needs the row
// that prepareRangeUpload created. For example, end 4096 of 8192 stores progress 500 and range
// 4096.
void TransferFileManager::saveRangeProgress(const QString &fileId, qlonglong end, qlonglong total)
{
    const int progress = perMille(end, total);
    if (progress < 0)
        return;
    TransferFile row;
    row.composeId(fileId, g_userId);
    TransferFileDao dao;
    bool exist = false;
    if (!dao.verifyTransferFileById(row.id(), exist) || !exist || !dao.selectTransferFileById(row)) {
        qWarning() << "the transfer row error! fi:" << fileId;
        return;
    }
    row.setFileProgress(progress);
    row.setFileRange(end);
    if (!dao.saveTransferFile(row))
        qWarning() << "the transfer row save error! fi:" << fileId;
}

// Code 9 maps to Uploaded and code 25 to UploadPaused, both with empty text. Every other code is a
// failure with a text, and a code with no case also logs a warning.
TransferInfo::TransferStatus TransferFileManager::postResultStatus(ALPostFile::PostFileStatus result,
                                                                   QString &text)
{
    text.clear();
    switch (int(result)) {
    case 0:
        text = QStringLiteral("正在上传文件,稍后再试");
        break;
    case 1:
        text = QStringLiteral("文件路径错误");
        break;
    case 2:
        text = QStringLiteral("文件服务地址错误");
        break;
    case 3:
        text = QStringLiteral("文件名错误");
        break;
    case 4:
        text = QStringLiteral("文件打开错误");
        break;
    case 5:
        text = QStringLiteral("空文件错误");
        break;
    case 6:
        text = QStringLiteral("文件过大错误,大小不能超过200M");
        break;
    case 7:
        text = QStringLiteral("上传失败");
        break;
    case 9:
        return TransferInfo::Uploaded;
    case 10:
    case 11:
    case 12:
        text = QStringLiteral("文件上传失败，服务器错误");
        break;
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
        text = QStringLiteral("上传失败");
        break;
    case 21:
        text = QStringLiteral("用户网盘空间不足");
        break;
    case 22:
        text = QStringLiteral("服务端未知错误");
        break;
    case 23:
        text = QStringLiteral("转换失败");
        break;
    case 24:
        text = QStringLiteral("服务端返回错误");
        break;
    case 25:
        return TransferInfo::UploadPaused;
    default:
        qWarning() << "the pfs type unknown error!";
        text = QStringLiteral("网络错误");
        break;
    }
    return TransferInfo::UploadFailed;
}

// Code 0 maps to Unknown with empty text, which the result slot does not forward. Code 9 maps to
// Downloaded, and every other code is DownloadFailed with a text.
TransferInfo::TransferStatus TransferFileManager::getResultStatus(ALGetFile::GetFileStatus result,
                                                                  QString &text)
{
    text.clear();
    switch (int(result)) {
    case 0:
        return TransferInfo::Unknown;
    case 1:
        text = QStringLiteral("正在下载文件，稍后再试");
        break;
    case 2:
        text = QStringLiteral("文件路径错误");
        break;
    case 3:
        text = QStringLiteral("新建文件错误");
        break;
    case 4:
        text = QStringLiteral("新建文件夹错误");
        break;
    case 5:
        text = QStringLiteral("下载文件错误");
        break;
    case 6:
        text = QStringLiteral("空文件错误");
        break;
    case 7:
        text = QStringLiteral("文件传输错误");
        break;
    case 8:
        text = QStringLiteral("文件解压错误");
        break;
    case 9:
        return TransferInfo::Downloaded;
    default:
        qWarning() << "the gfs type unknown error! ";
        text = QStringLiteral("网络错误");
        break;
    }
    return TransferInfo::DownloadFailed;
}

// The count is lowered only when an entry was actually removed, so a second result for the same id
// cannot lower it twice. Popping afterwards fills the freed slot.
void TransferFileManager::slotPostFileResult(const QString &fileId,
                                             ALPostFile::PostFileStatus result)
{
    qDebug() << "fi:" << fileId << "pfs:" << int(result);
    QString text;
    const TransferInfo::TransferStatus status = postResultStatus(result, text);
    if (m_hash->deletePostFileNetworkHash(fileId))
        --m_runningUploads;
    emit signalTransferStatus(fileId, status, text, 0);
    popPostFileQueue();
}

void TransferFileManager::slotGetFileResult(const QString &fileId, ALGetFile::GetFileStatus result)
{
    qDebug() << "fi:" << fileId << "gfs:" << int(result);
    QString text;
    const TransferInfo::TransferStatus status = getResultStatus(result, text);
    if (m_hash->deleteGetFileNetworkHash(fileId))
        --m_runningDownloads;
    // An Unknown result still frees the job and its slot, but no row status is sent for it.
    if (status != TransferInfo::Unknown)
        emit signalTransferStatus(fileId, status, text, 0);
    popGetFileQueue();
}
