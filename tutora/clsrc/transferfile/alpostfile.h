#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// Sends one local file to the file server as a multipart POST: whole (post type 1) or in ranges
// of at most 1 MiB that can be paused and resumed (post type 2). One upload at a time; lives on
// the "Network Engine" thread and reports through queued signals.
class ALPostFile : public QObject
{
    Q_OBJECT

public:
    enum PostFileStatus {
        Busy = 0,
        NoFilePath = 1,
        NoServerAddress = 2,
        BadFileName = 3,
        FileUnreadable = 4,
        EmptyFile = 5,
        FileTooLarge = 6,
        NetworkError = 7,
        Finished = 9,
        NoUserInformation = 10,
        UserNotExist = 11,
        InvalidUploadType = 12,
        UploadFailure = 13,
        WrongFileType = 14,
        PdfTransferFailed = 15,
        SwfFailed = 16,
        FileNotExist = 17,
        NotPdf = 18,
        PictureFailed = 19,
        PdfTimeout = 20,
        InsufficientSpace = 21,
        UnknownServerStatus = 22,
        ConversionFailed = 23,
        BadServerReply = 24,
        Paused = 25
    };
    Q_ENUM(PostFileStatus)

    static constexpr qint64 chunkSize = 1048576;

    ALPostFile(const QString &userId, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~ALPostFile() override;

    Q_INVOKABLE void setServerAddrBase(const QString &base);
    void moveThread(QThread *thread);

    // The multipart body around data; the name is escaped so it cannot break the header.
    static QByteArray multipartBody(const QString &fileName, const QByteArray &data);
    // Result of a range's status text (9 stands for "success").
    static PostFileStatus statusOf(const QString &status);

public slots:
    void start(const QString &fileId, const QString &filePath, uint postType, qlonglong position);
    void setIsPostFilePause(bool pause);
    void getIsPostFileStart(bool &start);
    void replyFinish();
    void uploadProgress(qlonglong sent, qlonglong total);

signals:
    void signalPostFileResult(const QString &fileId, ALPostFile::PostFileStatus status);
    void signalUploadProgress(const QString &fileId, qlonglong done, qlonglong fileSize);
    void signalPostRangeFinish(const QString &fileId, qlonglong end, qlonglong fileSize);

private:
    bool setFileName(const QString &path);
    bool readFileData(QByteArray &out);
    void postFile();
    void postFileRange();
    void postFileFinish(const QString &fileId, const QString &fileName, const QString &status);
    QString requestUrl(const char *uploadType) const;
    void post(const QByteArray &data, const QByteArray &contentRange);
    void onReplyError(QNetworkReply *reply, int code);
    // Reports the end of this upload once; later reports of the same run are dropped.
    void report(PostFileStatus status);

    QString m_userId;
    QNetworkAccessManager *m_manager;
    int m_clientWidth = 3000;
    bool m_busy = false;
    bool m_pause = false;
    uint m_postType = 0;
    QString m_serverAddrBase;
    QString m_requestUrl;
    QString m_fileId;
    QString m_fileName;
    QString m_filePath;
    qint64 m_position = 0;
    qint64 m_fileSize = 0;
    qint64 m_chunkSize = chunkSize;
    qint64 m_chunkLength = 0;
    qint64 m_framingSize = 0;
    QNetworkReply *m_reply = nullptr;
    bool m_reported = false;
};

Q_DECLARE_METATYPE(ALPostFile::PostFileStatus)
