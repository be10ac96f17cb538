/*
 * Shows the user's transfer list and drives it from two sources: the TransferFileManager's status
 * signals, and the server replies delivered by the socket client manager. An upload goes from the
 * file dialog through checkUploadFile to a random id queued in the manager. Its row turns Uploaded
 * only when the server confirms it. A download is requested from the server, and the reply in
 * slotGetFileResult queues it in the manager. The buttons follow the selected row's status, and a
 * delete is confirmed here and then either sent to the server or done on the row alone.
 */
#include "transferfile/transferfileview.h"

#include "ui_transferfileview.h"

#include "container/coursefilehash.h"
#include "socketclientmanager.h"
#include "transferfile/transferfilemanager.h"
#include "transferfile/transferresources.h"
#include "transferfile/transfertreeview.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Each button uses three images that share a name, with suffix 1 for normal, 2 for hover and 3 for
// disabled.
QString buttonStyle(const QString &name)
{
    return QStringLiteral("QPushButton{border-image:url(:/clsrc/image/transferfileview/%1_1.png)}"
                          "QPushButton:hover{border-image:url(:/clsrc/image/transferfileview/%1_2.png)}"
                          "QPushButton:disabled{border-image:url(:/clsrc/image/transferfileview/%1_3.png)}")
        .arg(name);
}

void information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QStringLiteral("提示"), text);
}

// The server's requests take the part of a course file's id before its first "_".
QString serverFileId(const QString &fileId)
{
    return fileId.section(QLatin1Char('_'), 0, 0);
}

} // namespace

// The manager is created without a parent and is released through deleteLater in the destructor.
// The minimum size grows when the scale factor is above 1.3.
TransferFileView::TransferFileView(QWidget *parent)
    : QWidget(parent), ui(new Ui::TransferFileView), m_manager(nullptr)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    transferResourcesInitial();
    ui->setupUi(this);
    m_manager = new TransferFileManager(nullptr);
    const QSize buttonSize(int(65 * g_scaleFactor), int(40 * g_scaleFactor));
    ui->uploadPushButton->setFixedSize(buttonSize);
    ui->downloadPushButton->setFixedSize(buttonSize);
    ui->deletePushButton->setFixedSize(buttonSize);
    ui->uploadPushButton->setStyleSheet(buttonStyle(QStringLiteral("upload")));
    ui->downloadPushButton->setStyleSheet(buttonStyle(QStringLiteral("download")));
    ui->deletePushButton->setStyleSheet(buttonStyle(QStringLiteral("delete")));
    // slotCourseStatus is overloaded, so qOverload picks the four-argument form that matches the
    // signal.
    connect(m_manager, &TransferFileManager::signalTransferStatus, this,
            qOverload<const QString &, TransferInfo::TransferStatus, const QString &, int>(
                &TransferFileView::slotCourseStatus));
    connect(m_manager, &TransferFileManager::signalInsertTransferInfo, ui->documentTreeView,
            &TransferTreeView::addRow);
    if (g_scaleFactor > 1.3)
        setMinimumSize(1000, 750);
    else
        setMinimumSize(800, 600);
    connect(ui->uploadPushButton, &QPushButton::clicked, this,
            &TransferFileView::slotUploadPushButtonClicked);
    connect(ui->downloadPushButton, &QPushButton::clicked, this,
            &TransferFileView::slotDownloadPushButtonClicked);
    connect(ui->deletePushButton, &QPushButton::clicked, this,
            &TransferFileView::slotDeletePushButtonClicked);
    connect(ui->documentTreeView, &TransferTreeView::signalCurrentItemChange, this,
            &TransferFileView::slotDocumentTreeItemChanged);
}

// The tree view's connections to this widget are cut before ui is deleted, so no signal from it
// reaches a view that is being destroyed.
TransferFileView::~TransferFileView()
{
    m_manager->deleteLater();
    ui->documentTreeView->disconnect(this);
    delete ui;
}

TransferTreeView *TransferFileView::treeView() const
{
    return ui->documentTreeView;
}

// The file list is requested from the server every time the view is shown, and the rows are filled
// by slotRecvFileList.
void TransferFileView::showEvent(QShowEvent *event)
{
    qDebug() << "TransferFileView::showEvent";
    if (g_socketClientManager)
        g_socketClientManager->sendFileList();
    QWidget::showEvent(event);
}

void TransferFileView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    ui->documentTreeView->clearErrorRows();
    QWidget::closeEvent(event);
}

// A server file shows as Downloaded when the course file hash holds a local copy of it, and as
// Uploaded otherwise.
void TransferFileView::slotRecvFileList(const QList<UserFile> &list)
{
    qDebug() << "size:" << list.size();
    for (const UserFile &file : list) {
        TransferInfo info;
        info.setId(file.fileIdAll());
        info.setFileName(file.fileName());
        info.setTime(file.uploadDate());
        info.setSize(file.fileSize().toLongLong());
        UserFile local;
        const bool isLocal =
            g_courseFileHash.selectCourseFile(file.fileIdAll(), local) && local.isLocal();
        info.setStatus(isLocal ? TransferInfo::Downloaded : TransferInfo::Uploaded);
        info.setStatusText(QString());
        ui->documentTreeView->addRow(info);
    }
}

// Download and delete are enabled only for a non-empty id in a settled state; any waiting,
// running, paused or converting state disables both.
void TransferFileView::slotDocumentTreeItemChanged(const QString &id,
                                                   TransferInfo::TransferStatus status)
{
    m_currentId = id;
    const bool enable = !id.isEmpty()
                        && (status == TransferInfo::Downloaded
                            || status == TransferInfo::DownloadFailed
                            || status == TransferInfo::Uploaded
                            || status == TransferInfo::UploadFailed
                            || status == TransferInfo::MessageOnly);
    ui->downloadPushButton->setEnabled(enable);
    ui->deletePushButton->setEnabled(enable);
}

// An empty string means the file is accepted. Otherwise the text of the first failed check is
// returned, checked in the order name length, size, ".lnk" anywhere in the path, then a comma in
// the base name.
QString TransferFileView::checkUploadFile(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (file.fileName().length() > maxFileNameLength)
        return QStringLiteral("文件名太长");
    if (file.size() > maxUploadSize)
        return QStringLiteral("文件大小不能超过200M");
    if (filePath.contains(QLatin1String(".lnk")))
        return QStringLiteral("文件名不支持！");
    if (file.completeBaseName().contains(QLatin1Char(',')))
        return QStringLiteral("文件名不允许包含特殊字符");
    return QString();
}

void TransferFileView::uploadChosenFile(const QString &filePath)
{
    qDebug() << "filePath:" << filePath;
    if (filePath.isEmpty())
        return;
    const QString refusal = checkUploadFile(filePath);
    if (!refusal.isEmpty()) {
        information(this, refusal);
        return;
    }
    // The upload gets a random 40-character id and postType 1, so it is not a ranged upload and
    // always starts at 0.
    const QString id = StringUtil::randomString(40, QString::fromLatin1(kRandomAlphabet));
    m_manager->pushPostFileQueue(id, filePath, 1);
}

void TransferFileView::slotUploadPushButtonClicked()
{
    // The dialog accepts exactly one existing file, does not resolve symlinks and shows only the
    // listed course-file extensions.
    QFileDialog dialog(this, QStringLiteral("打开文件"));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setNameFilter(QStringLiteral("课件 (*.doc *.docx *.ppt *.pptx *.pdf *.png *.jpg *.avi "
                                        "*.mp4 *.wmv *.rmvb *.flv *.3gp *.wav *.mp3 *.m4a)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    uploadChosenFile(dialog.selectedFiles().first());
}

// The row must already exist, or the status is dropped. Upload progress of 1000 is shown as
// Converting. A progress of 0 keeps the row's previous progress. Download progress and the
// download's end are also re-emitted for other listeners.
void TransferFileView::slotCourseStatus(const QString &id, TransferInfo::TransferStatus status,
                                        const QString &message, int progress)
{
    qDebug() << "fi:" << id << "ts:" << int(status) << "msg:" << message << "i:" << progress;
    // A row turns "uploaded" only when the server confirms it (slotUpdateFileStatus).
    if (status == TransferInfo::Uploaded)
        return;
    TransferInfo info;
    info.setId(id);
    if (!ui->documentTreeView->selectRow(info))
        return;
    if (status == TransferInfo::Uploading && progress == 1000) {
        info.setStatus(TransferInfo::Converting);
        info.setProgress(1000);
    } else {
        info.setStatus(status);
        if (progress != 0)
            info.setProgress(progress);
    }
    info.setStatusText(message);
    if (status == TransferInfo::Downloading)
        emit signalGetFileProgress(id, progress);
    if (status == TransferInfo::Downloaded || status == TransferInfo::DownloadFailed)
        emit signalGetFileResult(id, status == TransferInfo::Downloaded);
    ui->documentTreeView->updateRow(info);
}

void TransferFileView::slotCourseStatus(const QString &id, TransferInfo::TransferStatus status,
                                        const QString &message)
{
    slotCourseStatus(id, status, message, 0);
}

void TransferFileView::slotCourseStatus(const QString &id, TransferInfo::TransferStatus status,
                                        int progress)
{
    slotCourseStatus(id, status, QString(), progress);
}

// Result 1 means success; 13 gives the no-space text, and any other value gives the
// conversion-failure text. On success the row's random upload id is replaced by the server's file
// id, and the file is requested at once.
void TransferFileView::slotCourseFileResult(const QString &uploadId, const QString &fileId,
                                            const QString &fileName, int result)
{
    LOG_ENTRY(Debug) << "uploadId:" << uploadId << "fileId:" << fileId << "result:" << result;
    if (result != 1) {
        slotCourseStatus(uploadId, TransferInfo::UploadFailed,
                         result == 13 ? QStringLiteral("网盘空间不足") : QStringLiteral("转换失败"));
        return;
    }
    ui->documentTreeView->updateId(uploadId, fileId, fileName);
    requestFile(fileId);
}

// The first request takes the short id before the first "_" together with the class id. The second
// takes the full id.
void TransferFileView::requestFile(const QString &fileId)
{
    if (!g_socketClientManager)
        return;
    g_socketClientManager->sendTFile(serverFileId(fileId), QStringLiteral("0"), g_classId);
    g_socketClientManager->sendWebFile(fileId);
}

void TransferFileView::slotDownloadPushButtonClicked()
{
    if (m_currentId.isEmpty())
        return;
    requestFile(m_currentId);
}

// A missing row is first added in a waiting state. Result 0 marks the row as message-only. Result
// 1 queues the download, and signalGetFileStart is emitted only if the manager accepted it, so a
// duplicate emits nothing. Any other result leaves the row as it is.
void TransferFileView::slotGetFileResult(const QString &fileId, const QString &fileName,
                                         const QString &url, int result)
{
    LOG_ENTRY(Debug) << "fileId:" << fileId << "fileName:" << fileName << "url:" << url
                     << "result:" << result;
    TransferInfo info;
    info.setId(fileId);
    if (!ui->documentTreeView->containsRow(info)) {
        info.setTime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        info.setFileName(fileName);
        info.setStatus(TransferInfo::UploadWaiting);
        info.setStatusText(QString());
        ui->documentTreeView->addRow(info);
    } else {
        ui->documentTreeView->selectRow(info);
    }
    if (result == 0) {
        info.setStatus(TransferInfo::MessageOnly);
        info.setStatusText(QStringLiteral("服务端不存在"));
        ui->documentTreeView->updateRow(info);
    } else if (result == 1) {
        if (m_manager->pushGetFileQueue(fileId, fileName, url))
            emit signalGetFileStart(fileId, fileName, url);
    }
}

// The confirmation is modal, so the id and the row are checked again after it closes. Finished or
// downloaded files are deleted on the server. In-progress states only show a notice, and any
// status not listed, such as UploadFailed or MessageOnly, removes the row locally.
void TransferFileView::slotDeletePushButtonClicked()
{
    if (!ui->documentTreeView->currentIndex().isValid())
        return;
    TransferInfo info;
    info.setId(m_currentId);
    if (m_currentId.isEmpty() || !ui->documentTreeView->selectRow(info))
        return;
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("提示"));
    // The name comes from the server: shown as it is, never laid out as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("是否删除\"%1\"?").arg(info.fileName()));
    QPushButton *yes = box.addButton(QStringLiteral("确定"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::NoRole);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    // The list may have changed while the question was open.
    if (info.id() != m_currentId || !ui->documentTreeView->selectRow(info))
        return;
    switch (info.status()) {
    case TransferInfo::DownloadWaiting:
    case TransferInfo::DownloadPreparing:
    case TransferInfo::Downloading:
    case TransferInfo::DownloadPaused:
        information(this, QStringLiteral("正在下载，请等待"));
        break;
    case TransferInfo::Downloaded:
    case TransferInfo::DownloadFailed:
    case TransferInfo::Uploaded:
        if (g_socketClientManager)
            g_socketClientManager->sendDeleteFile(serverFileId(m_currentId), QStringLiteral("1"));
        break;
    case TransferInfo::UploadWaiting:
    case TransferInfo::UploadPreparing:
    case TransferInfo::Uploading:
    case TransferInfo::UploadPaused:
        information(this, QStringLiteral("正在上传，请等待"));
        break;
    case TransferInfo::Converting:
        information(this, QStringLiteral("正在转换，请等待"));
        break;
    default:
        ui->documentTreeView->removeRow(info);
        break;
    }
}

// The row is removed whatever the result, and the list is then requested again so the server's
// view replaces it.
void TransferFileView::slotDeleteFileResult(const QString &fileId, int result)
{
    LOG_ENTRY(Debug) << "fileId:" << fileId << "result:" << result;
    if (result == 0)
        information(this, QStringLiteral("删除失败"));
    else if (result == 2)
        information(this, QStringLiteral("服务端不存在"));
    TransferInfo info;
    info.setId(fileId);
    ui->documentTreeView->removeRow(info);
    if (g_socketClientManager)
        g_socketClientManager->sendFileList();
}

// Rows already in the list turn Uploaded only here, because slotCourseStatus discards that status
// from the manager.
void TransferFileView::slotUpdateFileStatus(const QString &fileId)
{
    TransferInfo info;
    info.setId(fileId);
    if (!ui->documentTreeView->selectRow(info))
        return;
    info.setStatus(TransferInfo::Uploaded);
    info.setStatusText(QStringLiteral("文件已上传"));
    ui->documentTreeView->updateRow(info);
}
