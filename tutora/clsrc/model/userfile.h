#pragma once

#include <QMetaType>
#include <QString>

// One course file the client knows: in memory for the course area and its lists, and as a row of
// the local table "UserFile" (id, fileIdAll, fileName, fileUrl, userId, fileCount, status).
class UserFile
{
public:
    UserFile();
    UserFile(const UserFile &other);
    UserFile &operator=(const UserFile &other);
    virtual ~UserFile();

    // id is fileIdAll + "@" + userId; setting it derives both parts when it has exactly one "@".
    const QString &id() const { return m_id; }
    void setId(const QString &id);
    void composeId(const QString &fileIdAll, const QString &userId);
    const QString &fileIdAll() const { return m_fileIdAll; }
    const QString &userId() const { return m_userId; }

    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    const QString &fileUrl() const { return m_fileUrl; }
    void setFileUrl(const QString &fileUrl) { m_fileUrl = fileUrl; }
    int downloadMark() const { return m_downloadMark; }
    void setDownloadMark(int mark) { m_downloadMark = mark; }
    const QString &fileSize() const { return m_fileSize; }
    void setFileSize(const QString &fileSize) { m_fileSize = fileSize; }
    const QString &uploadDate() const { return m_uploadDate; }
    void setUploadDate(const QString &uploadDate) { m_uploadDate = uploadDate; }
    quint32 fileCount() const { return m_fileCount; }
    void setFileCount(quint32 count) { m_fileCount = count; }
    // Download state: 0 none, 1 downloading, 2 downloaded.
    quint8 status() const { return m_status; }
    void setStatus(quint8 status) { m_status = status; }
    // 0 unknown, 1 document or picture, 2 presentation, 3 video, 4 audio.
    int courseType() const { return m_courseType; }
    void setCourseType(const QString &fileName);
    bool isLocal() const { return m_isLocal; }
    void setLocal(bool local) { m_isLocal = local; }

    bool operator==(const UserFile &other) const;

private:
    QString m_id;
    QString m_fileIdAll;
    QString m_fileName;
    QString m_fileUrl;
    int m_downloadMark = 0;
    QString m_userId;
    QString m_fileSize;
    QString m_uploadDate;
    quint32 m_fileCount = 0;
    quint8 m_status = 0;
    int m_courseType = 0;
    bool m_isLocal = false;
};

uint qHash(const UserFile &file);

Q_DECLARE_METATYPE(UserFile)
