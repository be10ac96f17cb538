/*
 * Uploads one file per run as a multipart/form-data POST built in memory, either whole (post type
 * 1) or as a chain of Content-Range requests (post type 2) where each server JSON answer starts
 * the next range. start checks the input and the file, readFileData fills the body, and post sends
 * it. The reply's error and finished signals lead to onReplyError, replyFinish and, for ranges,
 * postFileFinish. Every end passes through report, which emits the one result of a run and frees
 * the object for the next start; m_position, m_chunkLength and m_fileSize carry the range state
 * between replies.
 */
#include "transferfile/alpostfile.h"

#include "utils/logentry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

namespace {

// Fixed boundary shared by the Content-Type header in post and the delimiters in multipartBody;
// the two must match or the server cannot split the body.
const QByteArray kBoundary = QByteArrayLiteral("*****");

} // namespace

ALPostFile::ALPostFile(const QString &userId, QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_userId(userId), m_manager(manager)
{
    LOG_ENTRY(Info) << "ui:" << userId << "qnam:" << manager << "parent:" << parent;
    // Registers the status type by name so signalPostFileResult can be delivered over queued
    // connections between threads.
    qRegisterMetaType<ALPostFile::PostFileStatus>("ALPostFile::PostFileStatus");
}

ALPostFile::~ALPostFile()
{
    // A request in flight completes unobserved; its reply then goes away by itself.
    if (m_reply) {
        m_reply->disconnect(this);
        // A finished reply will emit nothing more, so it is scheduled for deletion now; otherwise
        // deletion waits for its own finished signal.
        if (m_reply->isFinished())
            m_reply->deleteLater();
        else
            connect(m_reply, &QNetworkReply::finished, m_reply, &QObject::deleteLater);
        m_reply = nullptr;
    }
}

void ALPostFile::setServerAddrBase(const QString &base)
{
    m_serverAddrBase = base;
}

void ALPostFile::moveThread(QThread *thread)
{
    qDebug() << "thread:" << thread;
    // Queued slot calls then run on the target thread; Qt refuses to move an object that has a
    // parent.
    moveToThread(thread);
}

void ALPostFile::setIsPostFilePause(bool pause)
{
    // Read only between ranges in postFileFinish, so the range in flight completes before the
    // upload stops with Paused.
    m_pause = pause;
}

void ALPostFile::getIsPostFileStart(bool &start)
{
    start = m_busy;
}

void ALPostFile::report(PostFileStatus status)
{
    // The first result of a run is final: when onReplyError reports and replyFinish reports again,
    // only one signal goes out.
    if (m_reported) {
        qDebug() << "already reported fi:" << m_fileId << "pfs:" << int(status);
        return;
    }
    m_reported = true;
    m_busy = false;
    emit signalPostFileResult(m_fileId, status);
}

void ALPostFile::start(const QString &fileId, const QString &filePath, uint postType,
                       qlonglong position)
{
    qDebug() << fileId << "fp" << filePath << "postType:" << postType << "r " << position
             << "thread:" << thread();
    if (m_busy) {
        // The running upload keeps going; only the caller hears of the refusal.
        emit signalPostFileResult(fileId, Busy);
        return;
    }
    // Busy and reported are set before any check so each early failure below goes through report,
    // which clears m_busy again.
    m_busy = true;
    m_reported = false;
    m_filePath = filePath;
    m_fileId = fileId;
    if (filePath.isEmpty()) {
        report(NoFilePath);
        return;
    }
    if (m_serverAddrBase.isEmpty()) {
        report(NoServerAddress);
        return;
    }
    if (!setFileName(filePath)) {
        report(BadFileName);
        return;
    }
    // QFileInfo gives 0 for a missing file too, so a missing file ends as EmptyFile here.
    m_fileSize = QFileInfo(filePath).size();
    qDebug() << "fileSize :" << m_fileSize;
    if (m_fileSize == 0) {
        report(EmptyFile);
        return;
    }
    m_position = position;
    m_postType = postType;
    if (postType == 1) {
        postFile();
    } else if (postType == 2) {
        // The first range is capped at one chunk: a 300000-byte file from position 0 goes as one
        // 300000-byte range, a 3145728-byte file as a first range of 1048576.
        m_chunkLength = qMin(m_fileSize - m_position, m_chunkSize);
        postFileRange();
    } else {
        qWarning() << "the postType unknown error! postType:" << postType;
        m_busy = false;
    }
}

bool ALPostFile::setFileName(const QString &path)
{
    // Only '/' separates parts, so a path ending in '/' yields an empty name and fails.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.isEmpty()) {
        qWarning() << "fileName is null";
        return false;
    }
    m_fileName = parts.last();
    return !m_fileName.isEmpty();
}

bool ALPostFile::readFileData(QByteArray &out)
{
    QFile file(m_filePath);
    // An empty file fails here as well, matching the EmptyFile check in start.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        qWarning() << "file open error.";
        return false;
    }
    if (m_postType == 1) {
        const qint64 size = file.size();
        // The reservation is capped because QByteArray::reserve takes an int.
        out.reserve(int(qMin<qint64>(size, INT_MAX)));
        while (out.size() < size) {
            // Reads in m_chunkSize pieces until the size measured at open is in memory; the whole
            // file then goes out as one body.
            const QByteArray piece = file.read(qMin(m_chunkSize, size - out.size()));
            if (piece.isEmpty()) {
                // Shortened or unreadable while read: sending part of a file would be worse.
                qWarning() << "file read error. read:" << out.size() << "size:" << size;
                return false;
            }
            out.append(piece);
        }
        return true;
    }
    // Range mode: postFileRange has already advanced m_position, so this seeks to the first byte
    // of the range.
    if (!file.seek(m_position)) {
        qWarning() << "file seek error. position:" << m_position;
        return false;
    }
    out = file.read(qMax<qint64>(0, m_chunkLength));
    return true;
}

QByteArray ALPostFile::multipartBody(const QString &fileName, const QByteArray &data)
{
    // Quotes and line ends would end the header early: written the way browsers write them.
    QByteArray name = fileName.toUtf8();
    // For example a name a"b.pdf is written as a%22b.pdf.
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    QByteArray body;
    // The 160 covers the boundary lines and header text so the appends below need no reallocation.
    body.reserve(data.size() + 160 + name.size());
    body += "--" + kBoundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file0\";filename=\"" + name + "\"\r\n";
    body += "\r\n";
    body += data;
    body += "\r\n";
    // The closing delimiter ends with '--'; everything here except data is what post stores as
    // m_framingSize.
    body += "--" + kBoundary + "--" + "\r\n";
    return body;
}

// uploadType is "1" for whole files and "2" for ranges, and clientWidth is the fixed m_clientWidth
// of 3000; an id such as a&b is sent as a%26b.
QString ALPostFile::requestUrl(const char *uploadType) const
{
    // Plain ids come out unchanged; anything else cannot add or alter query items.
    return m_serverAddrBase + QStringLiteral("?userId=")
           + QString::fromLatin1(QUrl::toPercentEncoding(m_userId))
           + QStringLiteral("&uploadType=") + QLatin1String(uploadType)
           + QStringLiteral("&clientWidth=") + QString::number(m_clientWidth)
           + QStringLiteral("&fileId=") + QString::fromLatin1(QUrl::toPercentEncoding(m_fileId));
}

void ALPostFile::post(const QByteArray &data, const QByteArray &contentRange)
{
    // Tolerant parsing keeps the percent-encoded query items from requestUrl as they are.
    QNetworkRequest request(QUrl(m_requestUrl, QUrl::TolerantMode));
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Charset", "UTF-8");
    request.setRawHeader("Content-Type", "multipart/form-data;boundary=" + kBoundary);
    if (!contentRange.isEmpty())
        request.setRawHeader("Content-Range", contentRange);
    const QByteArray body = multipartBody(m_fileName, data);
    // Body bytes that are not file data, used by uploadProgress to turn sent bytes into file
    // bytes: a 1000-byte chunk in a 1150-byte body gives 150.
    m_framingSize = body.size() - data.size();
    QNetworkReply *reply = m_manager->post(request, body);
    // Each POST makes a new reply; m_reply tracks only the latest, and replyFinish clears it.
    m_reply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &ALPostFile::uploadProgress,
            Qt::UniqueConnection);
    connect(reply, &QNetworkReply::finished, this, &ALPostFile::replyFinish);
    // The lambda passes the failing reply itself, so onReplyError reads the error text of that
    // reply.
    connect(reply, &QNetworkReply::errorOccurred, this,
            [this, reply](QNetworkReply::NetworkError code) { onReplyError(reply, int(code)); },
            Qt::DirectConnection);
}

void ALPostFile::postFile()
{
    QByteArray data;
    if (!readFileData(data)) {
        report(FileUnreadable);
        return;
    }
    m_requestUrl = requestUrl("1");
    post(data, QByteArray());
}

void ALPostFile::postFileRange()
{
    // m_position holds the last byte already sent, so a nonzero value steps to the next one: after
    // the first 1048576-byte range it is 1048575 and this range starts at 1048576.
    if (m_position != 0)
        m_position += 1;
    QByteArray data;
    if (!readFileData(data)) {
        report(FileUnreadable);
        return;
    }
    m_requestUrl = requestUrl("2");
    // For that second range of a 3145728-byte file the header is "bytes 1048576-2097151/3145728",
    // both ends inclusive.
    const QByteArray range = "bytes " + QByteArray::number(m_position) + "-"
                             + QByteArray::number(m_position + m_chunkLength - 1) + "/"
                             + QByteArray::number(m_fileSize);
    post(data, range);
}

void ALPostFile::onReplyError(QNetworkReply *reply, int code)
{
    // Whole-file mode: any error ends the run here; replyFinish then sees the error and reports
    // nothing more.
    if (m_postType == 1) {
        qWarning() << "ALPostFile::replyError errorType:" << code << "errorString:"
                   << reply->errorString();
        // The manager's connections are left alone: clearing them stopped every other transfer
        // of the process in the middle, which then hung until the stall limit failed it.
        if (code != QNetworkReply::NoError)
            report(NetworkError);
        return;
    }
    // Range mode: any other error ends the run now, and because report keeps the first result,
    // postFileFinish stops the range chain at its m_reported check.
    qWarning() << "errorType:" << reply->errorString() << "errorCode:" << code;
    // An unknown server error may still carry the server's JSON answer: replyFinish reads it.
    if (code != QNetworkReply::NoError && code != QNetworkReply::UnknownServerError)
        report(NetworkError);
}

void ALPostFile::replyFinish()
{
    if (!m_reply) {
        qDebug() << "reply is nullptr";
        return;
    }
    QNetworkReply *reply = m_reply;
    // Body and error are taken before deleteLater; clearing m_reply keeps the destructor away from
    // this reply.
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    m_reply = nullptr;

    if (m_postType == 2) {
        if (body.isEmpty()) {
            // An error already reported stays the one result; a silent empty answer is a failure.
            report(error == QNetworkReply::NoError ? BadServerReply : NetworkError);
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // Accepted only as an object whose "result" array holds exactly one object, e.g.
        // {"result":[{"fileId":"f1","fileName":"a.pdf","status":"success"}]}; anything else
        // becomes BadServerReply.
        const QJsonArray result = doc.object().value(QStringLiteral("result")).toArray();
        if (doc.isObject() && result.size() == 1 && result.at(0).isObject()) {
            const QJsonObject item = result.at(0).toObject();
            if (item.contains(QStringLiteral("fileId")) && item.contains(QStringLiteral("fileName"))
                && item.contains(QStringLiteral("status"))) {
                postFileFinish(item.value(QStringLiteral("fileId")).toString(),
                               item.value(QStringLiteral("fileName")).toString(),
                               item.value(QStringLiteral("status")).toString());
                return;
            }
        }
        qWarning() << "ba:" << body;
        report(BadServerReply);
        return;
    }
    // Whole-file mode reads no answer body: a transfer without network error counts as Finished,
    // and an error was already reported by onReplyError.
    if (error == QNetworkReply::NoError)
        report(Finished);
}

ALPostFile::PostFileStatus ALPostFile::statusOf(const QString &status)
{
    // Exact, case-sensitive text match; the first equal entry wins and any unlisted text gives
    // UnknownServerStatus.
    static const QList<QPair<QString, PostFileStatus>> table = {
        {QStringLiteral("success"), Finished},
        {QStringLiteral("No transmission of user information was obtained"), NoUserInformation},
        {QStringLiteral("User information does not exist"), UserNotExist},
        {QStringLiteral("Invalid upload type"), InvalidUploadType},
        {QStringLiteral("Upload failure"), UploadFailure},
        {QStringLiteral("The upload file type is incorrect"), WrongFileType},
        {QStringLiteral("Failed to transfer PDF file"), PdfTransferFailed},
        {QStringLiteral("Converting SWF failed"), SwfFailed},
        {QStringLiteral("file does not exist"), FileNotExist},
        {QStringLiteral("Not a PDF file"), NotPdf},
        {QStringLiteral("Turn picture failure"), PictureFailed},
        {QStringLiteral("Turn PDF file timeout"), PdfTimeout},
        {QStringLiteral("Insufficient space"), InsufficientSpace}};
    for (const auto &entry : table) {
        if (entry.first == status)
            return entry.second;
    }
    qWarning() << "the status error! status:" << status;
    return UnknownServerStatus;
}

void ALPostFile::postFileFinish(const QString &fileId, const QString &fileName,
                                const QString &status)
{
    Q_UNUSED(fileName)
    if (fileId != m_fileId) {
        qWarning() << "the fi != fileId! fi:" << fileId << "fileId:" << m_fileId;
        // An answer about another file says nothing about this range: the upload cannot go on.
        report(BadServerReply);
        return;
    }
    // Any status other than "success" ends the run with its own result, e.g. "Insufficient space"
    // gives InsufficientSpace.
    const PostFileStatus result = statusOf(status);
    if (result != Finished) {
        report(result);
        return;
    }
    if (m_reported)
        return; // an error of this range was reported already
    // The end sent here is exclusive: after a first range of 1048576 bytes from 0 it reports
    // 1048576.
    emit signalPostRangeFinish(m_fileId, m_position + m_chunkLength, m_fileSize);
    // Back to the inclusive last byte sent, 1048575 after that first range; postFileRange adds the
    // one again.
    m_position = m_position + m_chunkLength - 1;
    if (m_position >= m_fileSize) {
        report(Finished);
    } else if (m_pause) {
        report(Paused);
    } else {
        // The next range is one chunk, or only the rest of the file when a full chunk would pass
        // its end.
        m_chunkLength = (m_position + m_chunkSize > m_fileSize) ? m_fileSize - m_position
                                                                 : m_chunkSize;
        postFileRange();
    }
}

void ALPostFile::uploadProgress(qlonglong sent, qlonglong total)
{
    // A 0/0 report carries no progress and is dropped.
    if (sent == 0 && total == 0)
        return;
    // Framing is subtracted so progress counts file bytes: with framing 150 and 650 bytes sent,
    // done is m_position plus 500; until the framing is passed, done stays at m_position.
    const qint64 done = sent >= m_framingSize ? m_position + (sent - m_framingSize) : m_position;
    emit signalUploadProgress(m_fileId, done, m_fileSize);
}
