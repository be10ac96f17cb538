#pragma once

#include "transferfile/algetfile.h"
#include "transferfile/alpostfile.h"
#include "transferfile/filetransferqueue.h"
#include "transferfile/transferinfo.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class TransferFileHash;

// Queues uploads and downloads, runs at most three of each at a time on the "Network Engine"
// thread, resumes ranged uploads from the transfer table and turns every job's results and
// progress into transfer-row states. Lives on the GUI thread; each transferring window owns one.
class TransferFileManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRunning = 3;

    explicit TransferFileManager(QObject *parent = nullptr);
    ~TransferFileManager() override;

    bool pushGetFileQueue(const QString &fileId, const QString &fileName, const QString &fileUrl);
    bool pushPostFileQueue(const QString &fileId, const QString &filePath,
                           const unsigned int postType);
    // An empty id sets the flag of every upload job, queued and running.
    bool setPostFilePause(bool pause, const QString &fileId);

    // Row status and text of a job's result.
    static TransferInfo::TransferStatus postResultStatus(ALPostFile::PostFileStatus result,
                                                         QString &text);
    static TransferInfo::TransferStatus getResultStatus(ALGetFile::GetFileStatus result,
                                                        QString &text);
    // done of total in per mille, within 0..1000; -1 when the total is unknown.
    static int perMille(qint64 done, qint64 total);
    // Records an acknowledged range in the file's transfer row; runs on any thread.
    static void saveRangeProgress(const QString &fileId, qlonglong end, qlonglong total);

    const QString &uploadUrl() const { return m_uploadUrl; }
    int runningUploads() const { return m_runningUploads; }
    int runningDownloads() const { return m_runningDownloads; }

public slots:
    void slotPostFileResult(const QString &fileId, ALPostFile::PostFileStatus result);
    void slotUploadProgress(const QString &fileId, qlonglong done, qlonglong total);
    void slotPostRangeFinish(const QString &fileId, qlonglong end, qlonglong total);
    void slotGetFileResult(const QString &fileId, ALGetFile::GetFileStatus result);
    void slotDownloadProgress(const QString &fileId, qlonglong received, qlonglong total);

signals:
    void signalTransferStatus(const QString &id, TransferInfo::TransferStatus status,
                              const QString &text = QString(), int progress = 0);
    void signalInsertTransferInfo(const TransferInfo &info);
    void signalStartAlPostFile(const QString &fileId, const QString &filePath, uint postType,
                               qlonglong position);
    void signalStartAlGetFile(const QString &fileId, const QString &fileName,
                              const QString &fileUrl);
    void signalPausePostFile(bool pause);
    void signalUploadProgress(const QString &fileId, int progress);
    void signalDownloadProgress(const QString &fileId, int progress);

private:
    void uploadUrlInitial();
    void popGetFileQueue();
    void popPostFileQueue();
    // The resume position of a ranged upload; false when its row cannot be read or written.
    bool prepareRangeUpload(const QString &fileId, const QString &name, const QString &path,
                            qint64 &position);

    QNetworkAccessManager *m_manager;
    TransferFileHash *m_hash;
    FileTransferQueue m_uploadQueue;
    FileTransferQueue m_downloadQueue;
    QString m_uploadUrl;
    int m_runningUploads = 0;
    int m_runningDownloads = 0;
};
