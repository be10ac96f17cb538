#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// Downloads one course file by GET into a temporary file under the user's download folder, then
// unpacks it (zip packages) or copies it under its own name into a folder named after the file
// id. One download at a time; lives on the "Network Engine" thread.
class ALGetFile : public QObject
{
    Q_OBJECT

public:
    enum GetFileStatus {
        None = 0,
        Busy = 1,
        StaleTempFile = 2,
        CannotCreateFile = 3,
        CannotCreateFolder = 4,
        NoReply = 5,
        EmptyFile = 6,
        TransferError = 7,
        UnpackError = 8,
        Finished = 9
    };
    Q_ENUM(GetFileStatus)

    ALGetFile(const QString &userId, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~ALGetFile() override;

    void moveThread(QThread *thread);

    // The URL as requested: the file's base name percent-encoded where it occurs, unless the URL
    // begins with it.
    static QString requestUrl(const QString &fileName, const QString &fileUrl);
    // Unpacks the archive into outDir. Refuses (and writes nothing of) a package with an entry
    // that would land outside outDir or is a link.
    static bool unpackArchive(const QString &zipPath, const QString &outDir);

public slots:
    void start(const QString &fileId, const QString &fileName, const QString &fileUrl);
    void replyRead();
    void replyFinish();
    void downloadProgress(qlonglong received, qlonglong total);

signals:
    void signalGetFileResult(const QString &fileId, ALGetFile::GetFileStatus status);
    void signalDownloadProgress(const QString &fileId, qlonglong received, qlonglong total);

private:
    bool exitract();
    void releaseReply();
    void finishWith(GetFileStatus status);

    QString m_userId;
    QString m_tempSuffix = QStringLiteral("_tmp");
    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QFile *m_tempFile = nullptr;
    bool m_busy = false;
    QString m_tempPath;
    QString m_fileName;
    QString m_suffix;
    qint64 m_received = 0;
    QString m_fileId;
    bool m_writeFailed = false;
    QByteArray m_block; // one read's worth, kept for the length of a download
};

Q_DECLARE_METATYPE(ALGetFile::GetFileStatus)
