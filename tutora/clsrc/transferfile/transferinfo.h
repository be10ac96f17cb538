#pragma once

#include <QMetaType>
#include <QString>

// One row of the transfer lists: a file being (or waiting to be) uploaded or downloaded, with the
// texts the list shows and its state.
class TransferInfo
{
public:
    enum TransferStatus {
        Unknown = -1,
        DownloadWaiting = 0,
        DownloadPreparing = 1,
        Downloading = 2,
        DownloadPaused = 3,
        Downloaded = 4,
        DownloadFailed = 5,
        UploadWaiting = 10,
        UploadPreparing = 11,
        Uploading = 12,
        UploadPaused = 13,
        Uploaded = 14,
        UploadFailed = 15,
        Converting = 20,
        Deleting = 21,
        MessageOnly = 30
    };

    TransferInfo();
    TransferInfo(const TransferInfo &other);
    TransferInfo &operator=(const TransferInfo &other);
    virtual ~TransferInfo();

    // True when this row's id contains the other's id (not symmetric; an empty id matches all).
    bool operator==(const TransferInfo &other) const;

    const QString &id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    const QString &fileName() const { return m_fileName; }
    // Also sets the file type from the name's suffix.
    void setFileName(const QString &fileName);
    const QString &statusText() const { return m_statusText; }
    // The text the current status shows with this message; call it after setStatus.
    void setStatusText(const QString &message);
    const QString &time() const { return m_time; }
    void setTime(const QString &time) { m_time = time; }
    const QString &sizeText() const { return m_sizeText; }
    void setSizeText(const QString &sizeText) { m_sizeText = sizeText; }
    qint64 size() const { return m_size; }
    // Also makes the size text.
    void setSize(qint64 size);
    int progress() const { return m_progress; }
    void setProgress(int progress) { m_progress = progress; }
    TransferStatus status() const { return m_status; }
    void setStatus(TransferStatus status) { m_status = status; }
    // 0 document or picture, 1 audio or video, -1 other.
    int fileType() const { return m_fileType; }
    void setFileType(int fileType) { m_fileType = fileType; }

    static QString sizeToText(qint64 bytes);

private:
    void copyFrom(const TransferInfo &other);

    QString m_id;
    QString m_fileName;
    QString m_statusText;
    QString m_time;
    QString m_sizeText;
    qint64 m_size = 0;
    int m_progress = 0;
    TransferStatus m_status = Unknown;
    int m_fileType = -1;
};

Q_DECLARE_METATYPE(TransferInfo)
Q_DECLARE_METATYPE(TransferInfo::TransferStatus)
