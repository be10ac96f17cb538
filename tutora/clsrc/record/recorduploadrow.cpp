/*
 * Static helpers around the local transfer table and the recording folders. Both folders are fixed
 * paths relative to the working folder. save writes a row for a recording file at offset 0, remove
 * deletes that row, and dropEmptyRecordings deletes zero-size files left in the media folder
 * together with their rows. Each call opens its own TransferFileDao.
 */
#include "record/recorduploadrow.h"

#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDir>
#include <QFile>

QString RecordUploadRow::mediaFolder()
{
    return QStringLiteral("./media");
}

QString RecordUploadRow::finishedFolder()
{
    return QStringLiteral("./mediaUploadFinish");
}

bool RecordUploadRow::save(const QString &fileName)
{
    LOG_ENTRY(Debug) << "fileName:" << fileName;
    TransferFile file;
    // The row id is built from the file name and g_userId. remove builds it the same way, so it
    // finds the row only under the same g_userId.
    file.composeId(fileName, g_userId);
    file.setFileName(fileName);
    file.setFileUrl(mediaFolder() + QLatin1Char('/') + fileName);
    // Offset 0: nothing of the file has been uploaded yet.
    file.setFileRange(0);
    file.setClassTitle(g_classTitle);
    TransferFileDao dao;
    const bool saved = dao.saveTransferFile(file);
    if (!saved)
        qWarning() << "the upload row could not be saved! fileName:" << fileName;
    return saved;
}

bool RecordUploadRow::remove(const QString &fileName)
{
    LOG_ENTRY(Debug) << "fileName:" << fileName;
    TransferFile file;
    file.composeId(fileName, g_userId);
    TransferFileDao dao;
    return dao.deleteTransferFile(file.id());
}

int RecordUploadRow::dropEmptyRecordings()
{
    LOG_ENTRY(Debug);
    int dropped = 0;
    // Only regular files, hidden ones included, are listed; symlinks and subfolders are skipped.
    const QFileInfoList files = QDir(mediaFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &info : files) {
        if (info.size() > 0)
            continue;
        qInfo() << "an empty recording left by an earlier run is dropped:" << info.fileName();
        // The removal's result is not checked: the rows are deleted and the file counted even if
        // the file stays on disk.
        QFile::remove(info.filePath());
        // The rows of every user that recorded under this name.
        TransferFileDao dao;
        QList<TransferFile> rows;
        dao.selectTransferFileListById(info.fileName() + QLatin1Char('@'), rows);
        for (const TransferFile &row : qAsConst(rows))
            dao.deleteTransferFile(row.id());
        ++dropped;
    }
    return dropped;
}
