#pragma once

#include "model/userfile.h"
#include "transferfile/transferinfo.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace Ui {
class TransferFileView;
}

class TransferFileManager;
class TransferTreeView;

// The window in which the teacher uploads course files, downloads them to the local course
// folder and deletes them on the server, with one row per file and its transfer state.
class TransferFileView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 maxUploadSize = 200LL * 1024 * 1024;
    static constexpr int maxFileNameLength = 30;

    explicit TransferFileView(QWidget *parent = nullptr);
    ~TransferFileView() override;

    // The refusal text for a chosen file, empty when it may be uploaded.
    static QString checkUploadFile(const QString &filePath);
    // The chosen file: refused with an information box, or queued as a whole-file upload whose
    // row appears in the tree.
    void uploadChosenFile(const QString &filePath);

    TransferTreeView *treeView() const;
    TransferFileManager *manager() const { return m_manager; }
    const QString &currentId() const { return m_currentId; }

signals:
    void signalGetFileStart(const QString &fileId, const QString &fileName, const QString &url);
    void signalGetFileProgress(const QString &fileId, int progress);
    void signalGetFileResult(const QString &fileId, bool ok);

public slots:
    void slotRecvFileList(const QList<UserFile> &list);
    void slotCourseFileResult(const QString &uploadId, const QString &fileId,
                              const QString &fileName, int result);
    void slotGetFileResult(const QString &fileId, const QString &fileName, const QString &url,
                           int result);
    void slotDeleteFileResult(const QString &fileId, int result);
    void slotUpdateFileStatus(const QString &fileId);
    void slotDocumentTreeItemChanged(const QString &id, TransferInfo::TransferStatus status);
    void slotUploadPushButtonClicked();
    void slotDownloadPushButtonClicked();
    void slotDeletePushButtonClicked();
    void slotCourseStatus(const QString &id, TransferInfo::TransferStatus status,
                          const QString &message, int progress);
    void slotCourseStatus(const QString &id, TransferInfo::TransferStatus status,
                          const QString &message);
    void slotCourseStatus(const QString &id, TransferInfo::TransferStatus status, int progress);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void requestFile(const QString &fileId);

    Ui::TransferFileView *ui;
    QString m_currentId;
    TransferFileManager *m_manager;
};
