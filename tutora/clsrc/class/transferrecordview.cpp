/*
 * Lists the signed-in user's screen recordings from ./media in the tree and follows each upload
 * through its stages. The manager reports status and progress; a finished upload triggers an MD5
 * on a worker thread; the digest goes to the class server; a success reply moves the file to
 * ./mediaUploadFinish. On each show, database rows whose files are gone are deleted before the
 * listing is rebuilt from the remaining rows. Each listing also prunes finished recordings by
 * shrinking age limits until more than 5 GB is free. Progress and failures are re-emitted for the
 * upload button.
 */
#include "class/transferrecordview.h"

#include "ui_transferrecordview.h"

#include "class/recordmd5worker.h"
#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "platform/diskspace.h"
#include "socketclientmanager.h"
#include "transferfile/transferfilemanager.h"
#include "transferfile/transferresources.h"
#include "transferfile/transfertreeview.h"
#include "utils/fileutil.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/threadfactory.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QThread>

namespace {

// Holds recordings still to upload; tree row ids are file names in this folder.
const QString kMediaDir = QStringLiteral("./media");
const QString kFinishedDir = QStringLiteral("./mediaUploadFinish");
// 4 MiB (4 × 1024 × 1024); getFileMd5 reads this much at a time, so memory stays bounded for large
// recordings.
constexpr qint64 kMd5Piece = 4194304;

// The four "_"-separated parts of a recording's file name; empty when it is not one.
QStringList recordParts(const QFileInfo &file)
{
    if (file.suffix() != QLatin1String("ts"))
        return QStringList();
    // baseName stops at the first dot, so "a_b_c_d.ts" gives a, b, c, d, while "a_b_c.ts" or
    // "a_b_c_d_e.ts" give an empty list; KeepEmptyParts keeps "a__c_d.ts" at four parts, one of
    // them empty.
    const QStringList parts = file.baseName().split(QLatin1Char('_'), Qt::KeepEmptyParts);
    return parts.size() == 4 ? parts : QStringList();
}

QStringList recordParts(const QString &name)
{
    return recordParts(QFileInfo(name));
}

QFileInfoList listFiles(const QString &dir)
{
    // Hidden files count and symlinks are skipped; an absent folder gives an empty list, so
    // callers loop zero times.
    return QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks
                                       | QDir::NoDotAndDotDot,
                                   QDir::Unsorted);
}

} // namespace

double getDiskFreeGb()
{
    qint64 freeBytes = 0;
    qint64 totalBytes = 0;
    getDiskSpaceText(freeBytes, totalBytes);
    // Rounded through a two-decimal string, e.g. 5368709120 free bytes give 5.00; the total is
    // filled but unused.
    return QString::number(double(freeBytes) / (1024.0 * 1024.0 * 1024.0), 'f', 2).toDouble();
}

TransferRecordView::TransferRecordView(QWidget *parent)
    : QWidget(parent), ui(new Ui::TransferRecordView), m_manager(nullptr)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    transferResourcesInitial();
    ui->setupUi(this);
    // No parent: the destructor deletes it before ui.
    m_manager = new TransferFileManager(nullptr);
    ui->uploadButton->setIcon(QIcon(QStringLiteral(":/clsrc/image/classmanagerview/upload.png")));
    ui->uploadButton->setIconSize(QSize(12, 12));
    ui->deleteButton->setIcon(QIcon(QStringLiteral(":/clsrc/image/classmanagerview/delete.png")));
    ui->deleteButton->setIconSize(QSize(12, 12));
    ui->uploadButton->setFixedSize(int(50 * g_scaleFactor), 25);
    ui->deleteButton->setFixedSize(50, 25);
    ui->deleteButton->hide();
    setMinimumSize(800, 600);

    // Connected only if the global client exists when the page is built.
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalRecordFileResult, this,
                &TransferRecordView::slotRecordFileResult);
    }
    // UniqueConnection keeps a repeated connect from delivering each status twice.
    connect(m_manager, &TransferFileManager::signalTransferStatus, this,
            &TransferRecordView::slotRecordStatus, Qt::UniqueConnection);
    // Rows the manager announces go into the tree without the checks made in getRecordFile.
    connect(m_manager, &TransferFileManager::signalInsertTransferInfo, ui->recordTreeView,
            &TransferTreeView::addRow);
    connect(ui->uploadButton, &QToolButton::clicked, this,
            &TransferRecordView::slotUploadPushButtonClicked);
    connect(ui->deleteButton, &QToolButton::clicked, this,
            &TransferRecordView::slotDeletePushButtonClicked);
    connect(ui->recordTreeView, &TransferTreeView::signalCurrentItemChange, this,
            &TransferRecordView::slotRecordTreeItemChanged);
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalVerifyRecordFileResult, this,
                &TransferRecordView::slotVerifyRecordFileResult);
    }
}

TransferRecordView::~TransferRecordView()
{
    // Uploads are released: a range in flight completes unobserved; the stored range resumes.
    delete m_manager;
    // Nothing is unbound when no upload ever finished, since the worker is created only then.
    if (m_md5Worker)
        ThreadFactory::getInstance().unbindThread(m_md5Worker, m_md5ThreadId);
    ui->recordTreeView->disconnect(this);
    delete ui;
}

TransferTreeView *TransferRecordView::treeView() const
{
    return ui->recordTreeView;
}

void TransferRecordView::showEvent(QShowEvent *event)
{
    // Reconciling first makes both folders exist and drops rows for vanished files before
    // getRecordFile builds rows from the database; every show also reruns the disk cleanup and may
    // raise its warning.
    verifyLocalFile();
    getRecordFile();
    QWidget::showEvent(event);
}

void TransferRecordView::getRecordFile()
{
    LOG_ENTRY(Debug);
    const QFileInfoList files = listFiles(kMediaDir);
    for (const QFileInfo &file : files) {
        const QStringList parts = recordParts(file);
        if (parts.isEmpty())
            continue;
        const QString name = file.fileName();
        // Empty recordings are deleted whichever user they belong to, since this comes before the
        // user-id test.
        if (file.size() == 0) {
            qDebug() << " delete empty file" << name;
            FileUtil::fileRemove(kMediaDir + QLatin1Char('/') + name);
            continue;
        }
        // Only names with a one-character first part, a 14-character stamp read as yyyyMMddhhmmss
        // and the signed-in user's id as third part are listed.
        if (parts.at(0).size() != 1 || parts.at(3).size() != 14 || parts.at(2) != g_userId)
            continue;
        const QString &t = parts.at(3);
        const QString timeText = QStringLiteral("%1-%2-%3 %4:%5:%6")
                                     .arg(t.mid(0, 4), t.mid(4, 2), t.mid(6, 2), t.mid(8, 2),
                                          t.mid(10, 2), t.mid(12, 2));
        TransferInfo info;
        info.setId(name);
        // An already listed recording keeps its row and state, so repeated shows neither duplicate
        // nor reset rows.
        if (ui->recordTreeView->containsRow(info))
            continue;
        TransferFile row;
        row.composeId(name, parts.at(2));
        TransferFileDao dao;
        bool exist = false;
        // A file without a database row is not listed; the row supplies the class title shown in
        // place of the file name.
        if (!dao.verifyTransferFileById(row.id(), exist) || !exist || !dao.selectTransferFileById(row))
            continue;
        info.setFileName(QStringLiteral("%1_%2_%3.ts").arg(row.classTitle(), g_userName, timeText));
        info.setTime(timeText);
        info.setSize(file.size());
        // The stored progress is per mille: 1 to 999 is a partial upload shown paused at that
        // point; 0 and anything above 999 show as ready to upload.
        if (row.fileProgress() >= 1 && row.fileProgress() <= 999) {
            info.setProgress(row.fileProgress());
            info.setStatus(TransferInfo::UploadPaused);
            info.setStatusText(QString());
        } else {
            info.setStatus(TransferInfo::MessageOnly);
            info.setStatusText(QStringLiteral("可以上传"));
        }
        ui->recordTreeView->addRow(info);
    }
    // Limits go 30, 10, 5, 4, 3 days, stopping once free space exceeds 5 GB; each pass deletes at
    // least as much as the one before, since a file old enough for one limit is old enough for
    // every smaller one.
    for (const short days : m_dayLimits) {
        if (deleteFinishedRecordFile(days) > 5.0)
            return;
    }
    // Reached only when even the 3-day pass leaves 5 GB or less; the box blocks until dismissed.
    QMessageBox::information(nullptr, QStringLiteral("警告"),
                             QStringLiteral("当前C盘存储空间不足，可能造成课程录播失败，请清理磁盘空间!"));
}

double TransferRecordView::deleteFinishedRecordFile(const short &days)
{
    // No user-id test here, so every user's finished recordings are pruned.
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList files = listFiles(kFinishedDir);
    for (const QFileInfo &file : files) {
        const QStringList parts = recordParts(file);
        if (parts.isEmpty() || parts.at(0).size() != 1 || parts.at(3).size() != 14)
            continue;
        const QString &t = parts.at(3);
        const QDateTime recorded = QDateTime::fromString(
            QStringLiteral("%1-%2-%3 %4:%5").arg(t.mid(0, 4), t.mid(4, 2), t.mid(6, 2), t.mid(8, 2),
                                                 t.mid(10, 2)),
            QStringLiteral("yyyy-MM-dd hh:mm"));
        if (!recorded.isValid())
            continue;
        // Age counts started days: 36 hours ago gives 1 + 1 = 2 and 10 minutes ago gives 1, so a
        // limit of 1 deletes everything; seconds are dropped from the stamp.
        const qint64 age = 1 + recorded.msecsTo(now) / (24LL * 3600 * 1000);
        if (age >= days) {
            qDebug() << "delete finished record:" << file.fileName();
            FileUtil::fileRemove(kFinishedDir + QLatin1Char('/') + file.fileName());
        }
    }
    // Measured after the deletions, even when nothing matched.
    return getDiskFreeGb();
}

void TransferRecordView::verifyLocalFile()
{
    LOG_ENTRY(Debug);
    QList<TransferFile> rows;
    TransferFileDao dao;
    // A failed query deletes nothing.
    if (!dao.selectTransferFileListByUserId(g_userId, rows)) {
        qCritical() << "the select error! ";
        return;
    }
    // Every row of the user starts here; each one that still has a file is removed, and what is
    // left is deleted at the end, matched by TransferFile's equality and hash.
    QSet<TransferFile> left(rows.begin(), rows.end());
    if (FileUtil::dirExists(kMediaDir)) {
        const QFileInfoList files = listFiles(kMediaDir);
        for (const QFileInfo &file : files) {
            // Rows are looked up by the first 33 characters of the name, so files sharing a prefix
            // cost one query; m_prefixList skips repeats only within this call.
            const QString prefix = file.fileName().left(33);
            if (m_prefixList.contains(prefix))
                continue;
            m_prefixList.append(prefix);
            QList<TransferFile> found;
            dao.selectTransferFileListById(prefix, found);
            for (const TransferFile &row : qAsConst(found))
                left.remove(row);
        }
    } else if (!FileUtil::dirMakePath(kMediaDir)) {
        qWarning() << "the pathMakeRel fail! path:" << kMediaDir;
    }
    if (FileUtil::dirExists(kFinishedDir)) {
        const QFileInfoList files = listFiles(kFinishedDir);
        for (const QFileInfo &file : files) {
            TransferFile row;
            // Finished files are matched by the id composed the same way as in getRecordFile.
            row.composeId(file.fileName(), g_userId);
            left.remove(row);
        }
    } else if (!FileUtil::dirMakePath(kFinishedDir)) {
        qWarning() << "the pathMakeRel fail! path:" << kFinishedDir;
    }
    for (const TransferFile &row : qAsConst(left))
        dao.deleteTransferFile(row.id());
    m_prefixList.clear();
}

void TransferRecordView::setAutoUpload(bool start)
{
    LOG_ENTRY(Debug) << "start:" << start;
    verifyLocalFile();
    getRecordFile();
    if (!start) {
        // Pausing returns before queuing, so existing rows stay as they are.
        m_manager->setPostFilePause(true, QString());
        return;
    }
    m_manager->setPostFilePause(false, QString());
    const auto statuses = ui->recordTreeView->statusHash();
    // Every row not Uploaded is queued again, failed, paused and converting ones included.
    for (auto it = statuses.constBegin(); it != statuses.constEnd(); ++it) {
        if (it.value() != TransferInfo::Uploaded)
            m_manager->pushPostFileQueue(it.key(), kMediaDir + QLatin1Char('/') + it.key(), 2);
    }
}

void TransferRecordView::slotRecordTreeItemChanged(const QString &id,
                                                   TransferInfo::TransferStatus status)
{
    m_selectedId = id;
    // Only idle rows (paused, failed or never started) can be queued from here; rows in flight or
    // uploaded can't be queued twice.
    ui->uploadButton->setEnabled(status == TransferInfo::UploadPaused
                                 || status == TransferInfo::UploadFailed
                                 || status == TransferInfo::MessageOnly);
    ui->deleteButton->setEnabled(true);
}

void TransferRecordView::slotUploadPushButtonClicked()
{
    if (!ui->recordTreeView->currentIndex().isValid())
        return;
    m_manager->pushPostFileQueue(m_selectedId, kMediaDir + QLatin1Char('/') + m_selectedId, 2);
}

void TransferRecordView::slotDeletePushButtonClicked()
{
    if (!ui->recordTreeView->currentIndex().isValid())
        return;
    TransferInfo info;
    info.setId(m_selectedId);
    // selectRow fills info from the tree's row with that id; false means the row is gone.
    if (m_selectedId.isEmpty() || !ui->recordTreeView->selectRow(info))
        return;
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("提示"));
    // The name comes from the server: shown as it is, never laid out as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("是否删除文件\"%1\"?").arg(info.fileName()));
    QPushButton *yes = box.addButton(QStringLiteral("确定"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::NoRole);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    // exec ran a nested event loop, so the selection or the row may have changed; the status read
    // now decides what is deleted.
    if (info.id() != m_selectedId || !ui->recordTreeView->selectRow(info))
        return;
    switch (info.status()) {
    case TransferInfo::UploadWaiting:
    case TransferInfo::UploadPreparing:
    case TransferInfo::Uploading:
        m_manager->setPostFilePause(true, info.id());
        break;
    // Uploaded is set only after the file was moved to the finished folder, so only the row goes.
    case TransferInfo::Uploaded:
        ui->recordTreeView->removeRow(info);
        break;
    // Every other status, converting included, removes the local recording and its row.
    default:
        FileUtil::fileRemove(kMediaDir + QLatin1Char('/') + info.id());
        ui->recordTreeView->removeRow(info);
        break;
    }
}

void TransferRecordView::setRowStatus(const QString &id, TransferInfo::TransferStatus status,
                                      const QString &text)
{
    TransferInfo info;
    info.setId(id);
    if (!ui->recordTreeView->selectRow(info))
        return;
    info.setStatus(status);
    info.setStatusText(text);
    ui->recordTreeView->updateRow(info);
    if (status == TransferInfo::UploadFailed)
        emit signalTransferFailed(id);
}

void TransferRecordView::slotRecordStatus(const QString &id, TransferInfo::TransferStatus status,
                                          const QString &text, int progress)
{
    TransferInfo info;
    info.setId(id);
    if (ui->recordTreeView->selectRow(info)) {
        // The manager's Uploaded shows as Converting until the digest check and the server's reply
        // settle it.
        if (status == TransferInfo::Uploaded) {
            info.setStatus(TransferInfo::Converting);
            // The digest of a large recording is made on a worker thread.
            if (!m_md5Worker) {
                ThreadFactory &factory = ThreadFactory::getInstance();
                m_md5ThreadId = factory.bindThread();
                QThread *thread = factory.getThread(m_md5ThreadId);
                thread->setObjectName(QStringLiteral("Record Md5"));
                m_md5Worker = new RecordMd5Worker();
                m_md5Worker->moveToThread(thread);
                connect(this, &TransferRecordView::signalComputeMd5Out, m_md5Worker,
                        &RecordMd5Worker::slotComputeIn);
                connect(m_md5Worker, &RecordMd5Worker::signalMd5Out, this,
                        &TransferRecordView::slotMd5ReadyIn);
            }
            emit signalComputeMd5Out(id, kMediaDir + QLatin1Char('/') + id);
        } else {
            info.setStatus(status);
        }
        // A zero progress keeps the row's earlier figure.
        if (progress != 0)
            info.setProgress(progress);
        info.setStatusText(text);
        ui->recordTreeView->updateRow(info);
        if (info.status() == TransferInfo::UploadFailed)
            emit signalTransferFailed(id);
    }
    // Sent even for unknown ids; the button receives progress only while uploading and 0
    // otherwise, which its averaging skips.
    emit signalTransferProgress(id, status == TransferInfo::Uploading ? progress : 0);
}

void TransferRecordView::slotMd5ReadyIn(const QString &id, const QString &md5)
{
    const QStringList parts = recordParts(id);
    if (md5.isNull() || parts.isEmpty()) {
        // Nothing trustworthy to check: the upload counts as failed.
        qWarning() << "the md5 error! fi:" << id;
        setRowStatus(id, TransferInfo::UploadFailed, QStringLiteral("上传失败"));
        emit signalTransferProgress(id, 0);
        return;
    }
    // The server's answer arrives in slotVerifyRecordFileResult; without a client the row stays
    // Converting.
    if (g_socketClientManager)
        g_socketClientManager->sendVerifyRecordFile(parts.at(1), id, md5);
}

QString TransferRecordView::getFileMd5(QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "file open error.";
        return QString();
    }
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 done = 0;
    // Reads up to the size taken at open: 10 MiB goes as 4, 4 and 2 MiB, bytes appended meanwhile
    // are ignored, and a zero-length file yields the digest of no data.
    while (done < size) {
        const QByteArray piece = file.read(qMin(kMd5Piece, size - done));
        if (piece.isEmpty()) {
            // Shortened or unreadable while read: no digest rather than a wrong one.
            qWarning() << "file read error. read:" << done << "size:" << size;
            return QString();
        }
        hash.addData(piece);
        done += piece.size();
    }
    return QString::fromLatin1(hash.result().toHex());
}

void TransferRecordView::slotVerifyRecordFileResult(const QString &line)
{
    qDebug() << "line:" << line;
    const QStringList fields = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    // Other field counts are dropped silently; field 2 is the file name, field 3 the result.
    if (fields.size() != 4)
        return;
    const QString name = fields.at(2);
    const QStringList parts = recordParts(name);
    if (parts.isEmpty()) {
        qWarning() << "the record name error! name:" << name;
        return;
    }
    // Any value but 1, including text toInt reads as 0, counts as a failed check.
    if (fields.at(3).toInt() == 1) {
        TransferFileDao dao;
        const short count = dao.selectTransferCountById(name.left(33));
        if (g_socketClientManager)
            g_socketClientManager->sendFinishUploadRecord(parts.at(1), name, count);
        return;
    }
    TransferFile row;
    row.setId(QStringLiteral("%1@%2").arg(name, g_userId));
    TransferFileDao dao;
    if (dao.selectTransferFileById(row)) {
        // Clearing range and progress makes the next upload start from the beginning rather than
        // resume a file that failed its check.
        row.setFileProgress(0);
        row.setFileRange(0);
        dao.saveTransferFile(row);
    }
    setRowStatus(name, TransferInfo::UploadFailed, QStringLiteral("上传失败"));
    emit signalTransferProgress(name, 0);
}

void TransferRecordView::slotRecordFileResult(const QString &fileName, int result)
{
    LOG_ENTRY(Debug) << "fileName:" << fileName << "result:" << result;
    TransferInfo info;
    info.setId(fileName);
    if (fileName.isNull() || !ui->recordTreeView->selectRow(info))
        return;
    if (result == 0) {
        info.setStatus(TransferInfo::Uploaded);
        info.setStatusText(QString());
        // The name comes from the server: it may name a file only when it stays in its folder.
        const bool plain = SocketClientManager::isPlainToken(fileName);
        const QString source = kMediaDir + QLatin1Char('/') + fileName;
        // The name must pass isPlainToken and both the move and the source removal must succeed;
        // otherwise the row shows the move failure.
        if (!plain || !FileUtil::fileMove(source, kFinishedDir + QLatin1Char('/') + fileName)
            || !FileUtil::fileRemove(source)) {
            info.setStatus(TransferInfo::UploadFailed);
            info.setStatusText(QStringLiteral("文件移动失败"));
        }
    } else if (result == 1) {
        qDebug() << "id:" << info.id() << "fileName:" << fileName;
        info.setStatus(TransferInfo::UploadFailed);
        info.setStatusText(QStringLiteral("服务端转换失败"));
    }
    // Result values other than 0 and 1 rewrite the row with the values just read, so nothing
    // changes.
    ui->recordTreeView->updateRow(info);
    if (info.status() == TransferInfo::UploadFailed)
        emit signalTransferFailed(fileName);
}
