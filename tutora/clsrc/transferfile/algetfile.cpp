/*
 * Downloads one file per job over HTTP into a temporary file under fileRecv/<user>/, then either
 * unpacks it (zip suffix) or moves it into fileRecv/<user>/<fileId>/ under its given name, and
 * reports the outcome through signalGetFileResult. start() checks the path parts and opens the
 * reply and the temporary file. replyRead moves bytes from the reply to the file in fixed blocks
 * as they arrive. replyFinish then drains, closes, checks and places the result. m_busy makes a
 * second start fail with Busy until finishWith or an early failure clears it, and the capped reply
 * buffer keeps memory flat whatever the file size.
 */
#include "transferfile/algetfile.h"

#include "socketclientmanager.h"
#include "utils/fileutil.h"
#include "utils/logentry.h"
#include "utils/networkengine.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

namespace {

// An archive entry name (with "/" separators) that stays inside the folder it is unpacked to.
bool isSafeEntryName(const QString &name)
{
    // Refuses empty and absolute names. Separators are already '/', so a leading '/' or a ':' in
    // second place, as in "C:x", would point outside the output folder.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false; // a drive letter
    // Any ".." part is refused wherever it appears, as in "a/../b" or "a/..", and a control
    // character such as NUL is refused in any part.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
        for (const QChar c : part) {
            if (c.category() == QChar::Other_Control)
                return false;
        }
    }
    return true;
}

bool isLinkEntry(const QuaZipFileInfo64 &info)
{
    // Zip tools that keep a Unix mode store it in the upper 16 bits of the external attributes.
    // The entry is a link when its file-type bits equal the symbolic-link type.
    const quint32 mode = info.externalAttr >> 16;
    return (mode & 0170000) == 0120000;
}

// Bytes moved from the reply to the file per read, and the most the reply may hold unread: the
// network layer stops reading from the socket when the buffer is full, so memory stays the same
// whatever the size of the file.
constexpr qint64 kBlockSize = 256 * 1024;
// 4 × 256 KiB, so at most 1 MiB sits unread in the reply.
constexpr qint64 kReplyBufferSize = 4 * kBlockSize;

} // namespace

ALGetFile::ALGetFile(const QString &userId, QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_userId(userId), m_manager(manager)
{
    LOG_ENTRY(Info) << "ui:" << userId << "qnam:" << manager << "parent:" << parent;
    qRegisterMetaType<ALGetFile::GetFileStatus>("ALGetFile::GetFileStatus");
}

ALGetFile::~ALGetFile()
{
    // Disconnects before aborting, because abort makes the reply emit finished. Without this,
    // replyFinish would run and emit a result from inside the destructor.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_tempFile) {
        m_tempFile->close();
        m_tempFile->deleteLater();
        m_tempFile = nullptr;
    }
}

void ALGetFile::moveThread(QThread *thread)
{
    qDebug() << "ALGetFile::moveThread thread:" << thread;
    moveToThread(thread);
}

QString ALGetFile::requestUrl(const QString &fileName, const QString &fileUrl)
{
    const QString baseName = fileName.section(QLatin1Char('.'), 0, 0);
    if (baseName.isEmpty() || fileUrl.indexOf(baseName) == 0)
        return fileUrl;
    QString url = fileUrl;
    return url.replace(baseName, QString::fromLatin1(QUrl::toPercentEncoding(baseName)));
}

void ALGetFile::start(const QString &fileId, const QString &fileName, const QString &fileUrl)
{
    qDebug() << "fia:" << fileId << "fileName:" << fileName << "fileUrl:" << fileUrl;
    // Only one download runs at a time. A start while busy reports Busy for the new id and leaves
    // the running job alone.
    if (m_busy) {
        emit signalGetFileResult(fileId, Busy);
        return;
    }
    const QString url = requestUrl(fileName, fileUrl);
    m_busy = true;
    m_writeFailed = false;
    m_received = 0;
    const QString lastSegment = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
    const int dot = lastSegment.lastIndexOf(QLatin1Char('.'));
    m_fileName = fileName;
    m_suffix = dot >= 0 ? lastSegment.mid(dot + 1) : QString();
    m_fileId = fileId;

    // Server-given names become parts of local paths only when they cannot leave their folder.
    const bool zip = m_suffix == QLatin1String("zip");
    // A zip's file name is not checked because it never becomes a path; unpackArchive checks the
    // archive's entry names instead.
    if (!SocketClientManager::isPlainToken(m_userId) || !SocketClientManager::isPlainToken(fileId)
        || (!m_suffix.isEmpty() && !SocketClientManager::isPlainToken(m_suffix))
        || (!zip && !SocketClientManager::isPlainToken(fileName))) {
        qWarning() << "the path part is not plain! fia:" << fileId << "fileName:" << fileName
                   << "suffix:" << m_suffix;
        m_busy = false;
        emit signalGetFileResult(fileId, StaleTempFile);
        return;
    }

    // The temporary path is fileRecv/<user>/<fileId>.<suffix> plus m_tempSuffix. A leftover from
    // an earlier run is removed first so that Append starts from an empty file.
    m_tempPath = QStringLiteral("fileRecv/%1/%2.%3").arg(m_userId, fileId, m_suffix) + m_tempSuffix;
    if (QFileInfo::exists(m_tempPath) && !FileUtil::fileRemove(m_tempPath)) {
        qWarning() << "the tempFile is exist and it's remove fail! fia:" << fileId;
        m_busy = false;
        emit signalGetFileResult(fileId, StaleTempFile);
        return;
    }

    QNetworkRequest request{QUrl(url)};
    // The reply is wired before the folder and file exist. Each early failure below releases it,
    // so no readyRead or finished reaches this object for a job that never started.
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(kReplyBufferSize);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ALGetFile::downloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &ALGetFile::replyFinish);
    connect(m_reply, &QNetworkReply::readyRead, this, &ALGetFile::replyRead);

    if (!FileUtil::dirMakePath(QStringLiteral("fileRecv/%1").arg(m_userId))) {
        releaseReply();
        m_busy = false;
        emit signalGetFileResult(fileId, CannotCreateFolder);
        return;
    }
    m_tempFile = new QFile(m_tempPath);
    qDebug() << "tempFilePath:" << m_tempPath;
    if (!m_tempFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "the zipFile open fail! tempFilePath:" << m_tempPath;
        releaseReply();
        m_busy = false;
        m_tempFile->close();
        m_tempFile->deleteLater();
        m_tempFile = nullptr;
        emit signalGetFileResult(fileId, CannotCreateFile);
    }
}

// Same teardown as the destructor: disconnect first so the abort's finished signal is not handled,
// then delete later and forget the pointer.
void ALGetFile::releaseReply()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void ALGetFile::replyRead()
{
    // Ignores readyRead when no job, file or reply is active, for example after the file failed to
    // open in start.
    if (!m_busy || !m_tempFile || !m_tempFile->isOpen() || !m_reply) {
        qWarning() << "the zipFile write error! ";
        return;
    }
    // The block buffer is allocated once per job; finishWith frees it.
    if (m_block.size() != int(kBlockSize))
        m_block.resize(int(kBlockSize));
    for (;;) {
        const qint64 n = m_reply->read(m_block.data(), kBlockSize);
        if (n <= 0)
            break;
        m_received += n;
        // After a write fails, reading and counting go on, so the reply keeps draining and
        // replyFinish sees the real byte total. The failure is reported there as CannotCreateFile.
        if (!m_writeFailed && m_tempFile->write(m_block.constData(), n) != n) {
            qWarning() << "the zipFile write error! " << m_tempFile->errorString();
            m_writeFailed = true;
        }
    }
}

// The common end of a job once the temporary file is closed: releases the reply, frees the job and
// its block buffer, and reports the status for the current file id.
void ALGetFile::finishWith(GetFileStatus status)
{
    releaseReply();
    m_busy = false;
    m_received = 0;
    m_block = QByteArray();
    emit signalGetFileResult(m_fileId, status);
}

void ALGetFile::replyFinish()
{
    // The bytes that arrived after the last read belong to the file too.
    if (m_reply && m_reply->error() == QNetworkReply::NoError && m_reply->bytesAvailable() > 0)
        replyRead();
    // The file is flushed and closed before any outcome is chosen. A flush failure therefore
    // counts as a write failure, and the rename below works on a closed file.
    if (m_tempFile) {
        if (!m_tempFile->flush())
            m_writeFailed = true;
        m_tempFile->close();
        m_tempFile->deleteLater();
        m_tempFile = nullptr;
    }
    if (!m_reply) {
        qWarning() << "the reply == NULL error! ";
        m_busy = false;
        emit signalGetFileResult(m_fileId, NoReply);
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        qWarning() << "the reply network error! errorType:" << m_reply->error()
                   << "errorString:" << m_reply->errorString();
        finishWith(TransferError);
        return;
    }
    // NetworkEngine::cameWhole checks the reply against m_received, the bytes counted in
    // replyRead. When it says no, the result is TransferError.
    if (!NetworkEngine::cameWhole(m_reply, m_received)) {
        finishWith(TransferError);
        return;
    }
    qDebug() << "replyString:" << m_reply->readAll();
    // With no temporary file on disk, nothing was written at all; this is reported as EmptyFile.
    if (!QFileInfo::exists(m_tempPath)) {
        finishWith(EmptyFile);
        return;
    }
    if (m_writeFailed) {
        finishWith(CannotCreateFile);
        return;
    }
    // Strips the trailing m_tempSuffix, giving fileRecv/<user>/<fileId>.<suffix>. An older file of
    // that name is removed so the rename can succeed.
    const QString finalPath = m_tempPath.left(m_tempPath.lastIndexOf(m_tempSuffix));
    if (QFileInfo::exists(finalPath))
        FileUtil::fileRemove(finalPath);
    if (!QFile::rename(m_tempPath, finalPath)) {
        qWarning() << "the rename fail! path:" << m_tempPath;
        finishWith(CannotCreateFile);
        return;
    }
    m_tempPath = finalPath;
    const QString outDir = QStringLiteral("fileRecv/%1/%2").arg(m_userId, m_fileId);
    // A zip is unpacked into fileRecv/<user>/<fileId>/, and the archive is removed whether
    // unpacking worked or not.
    if (m_suffix == QLatin1String("zip")) {
        const bool ok = exitract();
        FileUtil::fileRemove(finalPath);
        finishWith(ok ? Finished : UnpackError);
        return;
    }
    if (!FileUtil::dirMakePath(outDir)) {
        FileUtil::fileRemove(finalPath);
        finishWith(CannotCreateFolder);
        return;
    }
    // A new download of the same file replaces the old copy.
    const QString target = outDir + QLatin1Char('/') + m_fileName;
    bool ok = true;
    // exists() follows links, so a dangling symbolic link reports false. isSymLink catches that
    // case, so the rename never meets a link at the target.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        ok = QFile::remove(target);
    ok = ok && QFile::rename(finalPath, target);
    if (!ok) {
        qWarning() << "the copy file fail! target:" << target;
        FileUtil::fileRemove(finalPath);
        finishWith(CannotCreateFile);
        return;
    }
    finishWith(Finished);
}

bool ALGetFile::exitract()
{
    return unpackArchive(m_tempPath, QStringLiteral("fileRecv/%1/%2").arg(m_userId, m_fileId));
}

// Makes two passes over the archive. The first reads every entry's info and name, and any unsafe
// name or link entry fails the whole archive. The second writes the entries in the same order,
// taking names from the first pass by index.
bool ALGetFile::unpackArchive(const QString &zipPath, const QString &outDir)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) {
        qWarning() << "ALGetFile::exitract the open zipFile fail! tempFilePath:" << zipPath;
        return false;
    }
    // Every entry is checked before anything is written, so a refused package leaves no trace.
    QStringList names;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            qWarning() << "the entry info fail! ";
            return false;
        }
        // Backslashes become '/' before the check, so ..\x is refused just like ../x.
        const QString name = QString(info.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!isSafeEntryName(name) || isLinkEntry(info)) {
            qWarning() << "the entry leaves its folder! name:" << name;
            return false;
        }
        names.append(name);
    }
    // An error that ended the first walk early fails the whole unpack.
    if (zip.getZipError() != UNZ_OK) {
        qWarning() << "the zip read fail! error:" << zip.getZipError();
        return false;
    }
    if (!FileUtil::dirExists(outDir) && !FileUtil::dirMakePath(outDir)) {
        qWarning() << "the dirMake fail! ";
        return false;
    }
    int i = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++i) {
        const QString name = names.value(i);
        const QString path = outDir + QLatin1Char('/') + name;
        // Names ending in '/' are directory entries, so only the folder is made.
        if (name.endsWith(QLatin1Char('/'))) {
            if (!FileUtil::dirMakePath(path)) {
                qWarning() << "the dirMake fail! " << path;
                return false;
            }
            continue;
        }
        const QString parent = QFileInfo(path).path();
        if (!FileUtil::dirExists(parent) && !FileUtil::dirMakePath(parent)) {
            qWarning() << "the dirMake fail! " << parent;
            return false;
        }
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly)) {
            entry.close();
            qWarning() << "the qzFile open fail! ";
            return false;
        }
        // A link already at the target path is removed, so writing the entry never follows it out
        // of the folder.
        if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
            entry.close();
            qWarning() << "the dstFile open fail! link:" << path;
            return false;
        }
        QFile dst(path);
        if (!dst.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            entry.close();
            qWarning() << "the dstFile open fail! " << dst.errorString();
            return false;
        }
        // Entry by entry in blocks, so a large entry is never held whole in memory.
        QByteArray block(int(kBlockSize), Qt::Uninitialized);
        bool written = true;
        qint64 n = 0;
        while ((n = entry.read(block.data(), kBlockSize)) > 0) {
            if (dst.write(block.constData(), n) != n) {
                written = false;
                break;
            }
        }
        // A negative read, or a zip error before or after the entry is closed, fails the unpack.
        const bool readOk = n >= 0 && entry.getZipError() == UNZ_OK;
        entry.close();
        dst.close();
        if (!readOk || entry.getZipError() != UNZ_OK) {
            qWarning() << "the qzFile read fail! " << name;
            return false;
        }
        if (!written) {
            qWarning() << "the dstFile write fail! " << dst.errorString();
            return false;
        }
    }
    unsigned int count = 0;
    if (!FileUtil::dirFileCount(outDir, count)) {
        qWarning() << "the outFilePath fileCount fail! ";
        return false;
    }
    // An archive that left no files in the folder counts as a failure.
    if (count == 0) {
        qDebug() << "the outFilePath fileCount == 0 error! ";
        return false;
    }
    return true;
}

// Passes on the reply's progress, tagged with the current file id.
void ALGetFile::downloadProgress(qlonglong received, qlonglong total)
{
    emit signalDownloadProgress(m_fileId, received, total);
}
