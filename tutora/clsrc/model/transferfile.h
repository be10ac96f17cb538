#pragma once

#include <QMetaType>
#include <QString>

// One upload the client may resume or account for: a row of the local table "TransferFile".
// fileMd5 holds the file's last-modified time as text, not a digest.
class TransferFile
{
public:
    TransferFile();
    TransferFile(const TransferFile &other);
    TransferFile &operator=(const TransferFile &other);
    virtual ~TransferFile();

    // id is fileId + "@" + userId; setting it derives both parts when it has exactly one "@".
    const QString &id() const { return m_id; }
    void setId(const QString &id);
    void composeId(const QString &fileId, const QString &userId);
    const QString &fileId() const { return m_fileId; }
    const QString &userId() const { return m_userId; }

    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &fileUrl() const { return m_fileUrl; }
    void setFileUrl(const QString &fileUrl) { m_fileUrl = fileUrl; }
    const QString &fileMd5() const { return m_fileMd5; }
    void setFileMd5(const QString &fileMd5) { m_fileMd5 = fileMd5; }
    const QString &classTitle() const { return m_classTitle; }
    void setClassTitle(const QString &classTitle) { m_classTitle = classTitle; }
    // Acknowledged share of the file in per mille; 1000 means uploaded.
    int fileProgress() const { return m_fileProgress; }
    void setFileProgress(int progress) { m_fileProgress = progress; }
    // Byte offset the upload by range has reached.
    qint64 fileRange() const { return m_fileRange; }
    void setFileRange(qint64 range) { m_fileRange = range; }

    bool operator==(const TransferFile &other) const;

private:
    QString m_id;
    QString m_fileId;
    QString m_fileName;
    QString m_fileUrl;
    QString m_userId;
    QString m_fileMd5;
    QString m_classTitle;
    int m_fileProgress = 0;
    qint64 m_fileRange = 0;
};

uint qHash(const TransferFile &file);

Q_DECLARE_METATYPE(TransferFile)
