#pragma once

#include "dao/basedao.h"
#include "model/transferfile.h"

#include <QList>
#include <QString>

// Rows of the table "TransferFile": the uploads that can be resumed or accounted for. Each
// operation is one open period; a save (test, then update or insert) is two.
class TransferFileDao : public BaseDao
{
public:
    // Creates the table; a table that lacks one of its columns is dropped and made anew.
    static bool initial();
    // Runs inside an open period.
    static bool createTransferTable();

    bool saveTransferFile(const TransferFile &file);
    bool insertTransferFile(const TransferFile &file);
    bool updateTransferFile(const TransferFile &file);
    bool deleteTransferFile(const QString &id);
    // Rows whose id begins with idPrefix (taken literally).
    short selectTransferCountById(const QString &idPrefix);
    bool selectTransferFileById(TransferFile &file) const;
    bool selectTransferFileListByUserId(const QString &userId, QList<TransferFile> &list);
    // Appends the rows whose id begins with idPrefix (taken literally).
    void selectTransferFileListById(const QString &idPrefix, QList<TransferFile> &list) const;
    // Whether the row exists and is uploaded (fileProgress 1000).
    bool selectTransferResultById(const QString &id);
    bool verifyTransferFileById(const QString &id, bool &exist) const;
};
