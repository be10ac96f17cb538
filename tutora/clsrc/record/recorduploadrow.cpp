#include "record/recorduploadrow.h"

#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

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
    file.composeId(fileName, g_userId);
    file.setFileName(fileName);
    file.setFileUrl(mediaFolder() + QLatin1Char('/') + fileName);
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
