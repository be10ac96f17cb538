/*
 * Holds the data of one transfer row and derives its shown texts: the file type from the name's
 * suffix, the size text from the byte count, and the status text from the status. Copies go
 * through copyFrom. Copying sets the file type and size text through the setters instead of taking
 * them from the source.
 */
#include "transferfile/transferinfo.h"

#include <QStringList>

TransferInfo::TransferInfo() = default;

TransferInfo::TransferInfo(const TransferInfo &other)
{
    copyFrom(other);
}

TransferInfo &TransferInfo::operator=(const TransferInfo &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

TransferInfo::~TransferInfo() = default;

// m_fileType is never copied directly. Copying a row named "talk.mp4" gives type 1 whatever the
// source held, while "notes.txt" leaves this row's own type. m_sizeText is rebuilt by setSize, so
// a text set on the source with setSizeText is not carried over.
void TransferInfo::copyFrom(const TransferInfo &other)
{
    m_id = other.m_id;
    m_statusText = other.m_statusText;
    m_time = other.m_time;
    m_progress = other.m_progress;
    m_status = other.m_status;
    // The type follows the name; an unknown suffix keeps what this row had.
    setFileName(other.m_fileName);
    setSize(other.m_size);
}

bool TransferInfo::operator==(const TransferInfo &other) const
{
    return m_id.contains(other.m_id, Qt::CaseSensitive);
}

void TransferInfo::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    static const QStringList documents = {QStringLiteral("ppt"), QStringLiteral("pptx"),
                                          QStringLiteral("pdf"), QStringLiteral("doc"),
                                          QStringLiteral("docx"), QStringLiteral("png"),
                                          QStringLiteral("jpg")};
    static const QStringList media = {QStringLiteral("mpg"), QStringLiteral("avi"),
                                      QStringLiteral("mp4"), QStringLiteral("wmv"),
                                      QStringLiteral("rmvb"), QStringLiteral("flv"),
                                      QStringLiteral("3gp"), QStringLiteral("ts"),
                                      QStringLiteral("wav"), QStringLiteral("mp3"),
                                      QStringLiteral("m4a")};
    // Only the text after the last dot counts. "a.b.PDF" gives "PDF", which matches
    // case-insensitively and sets type 0. A name with no dot, an empty suffix as in "file.", or an
    // unlisted suffix leaves the type unchanged.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    const QString suffix = fileName.mid(dot + 1);
    if (documents.contains(suffix, Qt::CaseInsensitive))
        m_fileType = 0;
    else if (media.contains(suffix, Qt::CaseInsensitive))
        m_fileType = 1;
}

void TransferInfo::setStatusText(const QString &message)
{
    // Reads m_status, so the status must be set first. Unknown, and any value not listed, leave
    // the previous text in place. Only DownloadFailed puts a prefix before the message;
    // UploadFailed and MessageOnly show it as it stands.
    switch (m_status) {
    case DownloadWaiting:
        m_statusText = QStringLiteral("等待下载");
        break;
    case DownloadPreparing:
        m_statusText = QStringLiteral("准备下载");
        break;
    case Downloading:
        m_statusText = QStringLiteral("正在下载");
        break;
    case DownloadPaused:
        m_statusText = QStringLiteral("下载暂停");
        break;
    case Downloaded:
        m_statusText = QStringLiteral("文件已下载");
        break;
    case DownloadFailed:
        m_statusText = QStringLiteral("下载错误:\n") + message;
        break;
    case UploadWaiting:
        m_statusText = QStringLiteral("等待上传");
        break;
    case UploadPreparing:
        m_statusText = QStringLiteral("准备上传");
        break;
    case Uploading:
        m_statusText = QStringLiteral("正在上传");
        break;
    case UploadPaused:
        m_statusText = QStringLiteral("上传暂停");
        break;
    case Uploaded:
        m_statusText = QStringLiteral("文件已上传");
        break;
    case UploadFailed:
    case MessageOnly:
        m_statusText = message;
        break;
    case Converting:
        m_statusText = QStringLiteral("正在转换");
        break;
    case Deleting:
        m_statusText = QStringLiteral("正在删除");
        break;
    default:
        break;
    }
}

void TransferInfo::setSize(qint64 size)
{
    m_size = size;
    m_sizeText = sizeToText(size);
}

// Steps by 1024 and truncates, never rounds. 1048575 bytes gives "1023KB". 5767168 gives kb 5632,
// mb 5 and 512*100/1024 = 50, so "5.50MB". 1610612736 gives mb 1536 and 153600/1024 = 150
// hundredths, so "1.50GB".
QString TransferInfo::sizeToText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    const qint64 kb = bytes / 1024;
    if (kb <= 1023)
        return QString::number(kb) + QStringLiteral("KB");
    const qint64 mb = kb / 1024;
    if (mb <= 1023) {
        return QStringLiteral("%1.%2MB").arg(mb).arg((kb % 1024) * 100 / 1024, 2, 10,
                                                     QLatin1Char('0'));
    }
    const qint64 hundredths = mb * 100 / 1024;
    return QStringLiteral("%1.%2GB").arg(hundredths / 100).arg(hundredths % 100, 2, 10,
                                                               QLatin1Char('0'));
}
