/*
 * Hashes a file through TransferRecordView::getFileMd5 and emits the digest tagged with the
 * caller's id.
 */
#include "class/recordmd5worker.h"

#include "class/transferrecordview.h"

RecordMd5Worker::RecordMd5Worker(QObject *parent) : QObject(parent) {}

void RecordMd5Worker::slotComputeIn(const QString &id, const QString &path)
{
    QString file = path;
    emit signalMd5Out(id, TransferRecordView::getFileMd5(file));
}
