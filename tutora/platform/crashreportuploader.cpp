/*
 * Uploads crash report folders left by earlier runs, one at a time, as HTTP multipart form posts,
 * and deletes each folder the server accepts with a 2xx status. start() queues every crash_*
 * folder that holds report.txt. uploadNext() turns each report.txt line into a form field,
 * attaches the listed files and backtrace.txt, and posts them; onReplyFinished() counts the result
 * and moves on. finished(uploaded, kept) is emitted once the queue is empty. Only plain http URLs
 * are posted to; with any other URL, every report is kept.
 */
#include "platform/crashreportuploader.h"

#include "utils/stalllimitedmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Reverses SafeWriter::escaped: "\n" becomes a line feed, "\r" a carriage return, and a backslash
// followed by any other character stands for that character. A lone backslash at the end is kept.
QString unescape(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw.at(++i);
            out.append(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
        } else {
            out.append(c);
        }
    }
    return QString::fromUtf8(out);
}

QHttpPart textPart(const QString &name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

// Attaches a file as a streamed part (a log may be large); false when it cannot be read.
bool addFilePart(QHttpMultiPart *multi, const QString &name, const QString &path,
                 const QByteArray &contentType)
{
    // Parented to multi so the file is freed with the multipart, which is itself parented to the
    // reply once posted; a file that fails to open is deleted at once.
    auto *file = new QFile(path, multi);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return false;
    }
    QHttpPart part;
    QString fileName = QFileInfo(path).fileName();
    // Double quotes become '_' so that the quoted filename parameter stays closed.
    fileName.replace(QLatin1Char('"'), QLatin1Char('_'));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    part.setBodyDevice(file);
    multi->append(part);
    return true;
}

} // namespace

CrashReportUploader::CrashReportUploader(const QString &reportFolder, const QUrl &uploadUrl,
                                         QObject *parent)
    : QObject(parent), m_reportFolder(reportFolder), m_uploadUrl(uploadUrl),
      m_manager(new StallLimitedManager(this)) // a silent server keeps no report waiting
{
}

CrashReportUploader::~CrashReportUploader() = default;

QStringList CrashReportUploader::pendingReports(const QString &reportFolder)
{
    QStringList reports;
    const QFileInfoList dirs = QDir(reportFolder).entryInfoList(
        QStringList{QStringLiteral("crash_*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &dir : dirs) {
        // report.txt appears only once the crash handler has finished writing.
        if (QFileInfo::exists(dir.absoluteFilePath() + QStringLiteral("/report.txt")))
            reports << dir.absoluteFilePath();
    }
    return reports;
}

QList<QPair<QString, QString>> CrashReportUploader::readReport(const QString &reportDir)
{
    QList<QPair<QString, QString>> fields;
    QFile file(reportDir + QStringLiteral("/report.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const int eq = line.indexOf('=');
        // Skips lines with no '=' or an empty key; splitting at the first '=' leaves any later '='
        // in the value.
        if (eq <= 0)
            continue;
        fields << qMakePair(QString::fromUtf8(line.left(eq)), unescape(line.mid(eq + 1)));
    }
    return fields;
}

void CrashReportUploader::start()
{
    // The folder is read afresh on each start.
    m_queue = pendingReports(m_reportFolder);
    if (!m_queue.isEmpty())
        qInfo() << "pending crash reports:" << m_queue.size();
    // Let the caller connect to finished() even when there is nothing to send.
    QTimer::singleShot(0, this, &CrashReportUploader::uploadNext);
}

void CrashReportUploader::uploadNext()
{
    if (m_queue.isEmpty()) {
        emit finished(m_uploaded, m_kept);
        return;
    }
    // The report leaves the queue before it is posted, so each one is tried at most once per
    // start.
    m_current = m_queue.takeFirst();
    // With an unusable URL, the recursion marks each remaining report kept in turn and ends by
    // emitting finished; its depth equals the number of reports.
    if (!m_uploadUrl.isValid() || m_uploadUrl.scheme() != QLatin1String("http")) {
        qWarning() << "crash report kept, invalid upload url:" << m_uploadUrl.toString();
        ++m_kept;
        uploadNext();
        return;
    }

    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const auto fields = readReport(m_current);
    QString lastFile;
    for (const auto &field : fields) {
        const QString &key = field.first;
        if (key == QLatin1String("file")) {
            lastFile = field.second;
            // A file that cannot be opened is left out, and the report is still sent without it.
            if (!addFilePart(multi, QStringLiteral("file"), lastFile, "text/plain"))
                qWarning() << "crash report attachment missing:" << lastFile;
        } else if (key == QLatin1String("fileDescription")) {
            multi->append(textPart(QStringLiteral("fileDescription"), field.second));
        } else if (key.startsWith(QLatin1String("property."))) {
            // mid(9) strips "property.", so a callback property is posted under its own name.
            multi->append(textPart(key.mid(9), field.second));
        } else {
            multi->append(textPart(key, field.second));
        }
    }
    // A missing backtrace.txt is left out without a warning.
    addFilePart(multi, QStringLiteral("backtrace"), m_current + QStringLiteral("/backtrace.txt"),
                "text/plain");

    m_reply = m_manager->post(QNetworkRequest(m_uploadUrl), multi);
    // The multipart and its file devices now live as long as the reply and are freed with it.
    multi->setParent(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &CrashReportUploader::onReplyFinished);
}

void CrashReportUploader::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // deleteLater keeps the reply readable for the rest of this function.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        qInfo() << "crash report uploaded:" << QFileInfo(m_current).fileName();
        // Only an accepted upload removes the folder; a failed one stays for the next start.
        QDir(m_current).removeRecursively();
        ++m_uploaded;
    } else {
        qWarning() << "crash report kept for the next start:" << QFileInfo(m_current).fileName()
                   << "status:" << status << reply->errorString();
        ++m_kept;
    }
    // Each reply starts the next upload, so at most one post is in flight at a time.
    uploadNext();
}
