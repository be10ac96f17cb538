#pragma once

#include "transferfile/transferinfo.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ui {
class TransferRecordView;
}

class RecordMd5Worker;
class TransferFileManager;
class TransferTreeView;

// The lesson-review page on which the teacher uploads screen recordings from "./media": listed,
// uploaded by resumable ranges, checked by MD5 and registered with the class server, then moved
// to "./mediaUploadFinish"; old uploaded recordings go while the disk runs low.
class TransferRecordView : public QWidget
{
    Q_OBJECT

public:
    explicit TransferRecordView(QWidget *parent = nullptr);
    ~TransferRecordView() override;

    void setAutoUpload(bool start);
    void getRecordFile();
    void verifyLocalFile();
    // Deletes uploaded recordings at least days old; returns the free space left in GB.
    double deleteFinishedRecordFile(const short &days);
    static QString getFileMd5(QString &path);

    TransferTreeView *treeView() const;
    TransferFileManager *manager() const { return m_manager; }

public slots:
    void slotUploadPushButtonClicked();
    void slotDeletePushButtonClicked();
    void slotRecordTreeItemChanged(const QString &id, TransferInfo::TransferStatus status);
    void slotRecordStatus(const QString &id, TransferInfo::TransferStatus status,
                          const QString &text = QString(), int progress = 0);
    void slotVerifyRecordFileResult(const QString &line);
    void slotRecordFileResult(const QString &fileName, int result);

signals:
    void signalTransferProgress(const QString &id, int progress);
    // The recording's upload failed (its row shows why).
    void signalTransferFailed(const QString &id);
    void signalComputeMd5Out(const QString &id, const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void slotMd5ReadyIn(const QString &id, const QString &md5);
    void setRowStatus(const QString &id, TransferInfo::TransferStatus status, const QString &text);

    Ui::TransferRecordView *ui;
    TransferFileManager *m_manager;
    QString m_selectedId;
    QStringList m_prefixList;
    short m_dayLimits[5] = {30, 10, 5, 4, 3};
    RecordMd5Worker *m_md5Worker = nullptr;
    unsigned int m_md5ThreadId = 0;
};

// Free space of the disk holding the working folder, in GB with two decimals.
double getDiskFreeGb();
