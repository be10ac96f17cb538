/*
 * Stores and reads UserFile rows through DBManager, each public operation inside its own
 * OpenPeriod. rowValues maps a record to every column except id: insert adds id, and update
 * selects the row by it. Reads take the four columns of shortColumns, which fillFromRow consumes
 * in that same order. Rows of status 0 and 1 are removed by initial, the list query always returns
 * status 2, and verification ignores status 0.
 */
#include "dao/userfiledao.h"

#include "dao/dbmanager.h"

#include <QtDebug>

namespace {
const QString kTable = QStringLiteral("UserFile");

// Builds a record from a row of id, fileName, fileUrl, fileCount.
void fillFromRow(UserFile &file, const QList<QVariant> &row)
{
    file.setId(row.at(0).toString());
    file.setFileName(row.at(1).toString());
    file.setFileUrl(row.at(2).toString());
    // fileCount is read as unsigned, so a NULL or non-numeric value becomes 0.
    file.setFileCount(row.at(3).toUInt());
}

// This order must match the indexes fillFromRow reads and the size-4 checks in the selects.
QStringList shortColumns()
{
    return {QStringLiteral("id"), QStringLiteral("fileName"), QStringLiteral("fileUrl"), QStringLiteral("fileCount")};
}

// id is left out so the same map serves update, where id stays in the WHERE clause; status is
// stored as a plain int.
QMap<QString, QVariant> rowValues(const UserFile &file)
{
    QMap<QString, QVariant> values;
    values.insert(QStringLiteral("fileIdAll"), file.fileIdAll());
    values.insert(QStringLiteral("fileName"), file.fileName());
    values.insert(QStringLiteral("fileUrl"), file.fileUrl());
    values.insert(QStringLiteral("userId"), file.userId());
    values.insert(QStringLiteral("fileCount"), file.fileCount());
    values.insert(QStringLiteral("status"), int(file.status()));
    return values;
}
} // namespace

bool UserFileDao::initial()
{
    OpenPeriod db;
    if (!db.isOpen()) {
        qWarning() << "the openDB fail! ";
        return false;
    }
    bool exist = false;
    if (!DBManager::isExistTable(kTable, exist))
        return false;
    // An existing table is kept. Its rows of status 0 or 1 are removed within this same open
    // period, and true is returned whatever that removal reports.
    if (exist) {
        deleteUnfinished();
        return true;
    }
    using T = DBManager::SQLiteDataType;
    return DBManager::createTable(kTable,
                                  {QStringLiteral("id"), QStringLiteral("fileIdAll"), QStringLiteral("fileName"),
                                   QStringLiteral("fileUrl"), QStringLiteral("userId"), QStringLiteral("fileCount"),
                                   QStringLiteral("status")},
                                  {T::SQLiteText, T::SQLiteText, T::SQLiteText, T::SQLiteText, T::SQLiteText,
                                   T::SQLiteInteger, T::SQLiteInteger});
}

bool UserFileDao::deleteUnfinished()
{
    return DBManager::remove(kTable, QStringLiteral("status = ? OR status = ?"), {0, 1});
}

bool UserFileDao::saveUserFile(const UserFile &file)
{
    // A failed test returns before any write, so nothing is inserted or updated then.
    bool exist = false;
    if (!verifyUserFileById(file.id(), exist))
        return false;
    return exist ? updateUserFile(file) : insertUserFile(file);
}

bool UserFileDao::insertUserFile(const UserFile &file)
{
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    QMap<QString, QVariant> values = rowValues(file);
    values.insert(QStringLiteral("id"), file.id());
    return DBManager::insert(kTable, values);
}

bool UserFileDao::updateUserFile(const UserFile &file)
{
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    return DBManager::update(kTable, rowValues(file), QStringLiteral("id = ?"), {file.id()});
}

bool UserFileDao::deleteUserFile(const QString &id)
{
    if (id.isEmpty())
        return false;
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    return DBManager::remove(kTable, QStringLiteral("id = ?"), {id});
}

bool UserFileDao::selectUserFileById(UserFile &file) const
{
    if (file.id().isEmpty()) {
        qWarning() << "the ufId empty error! ufId:" << file.id();
        return false;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    QStringList keys = shortColumns();
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, QStringLiteral("id = ?"), {file.id()}))
        return false;
    // Zero rows and duplicate ids both fail, and the record is left as it was.
    if (rows.size() != 1) {
        qWarning() << "the res != 1 error! res:" << rows;
        return false;
    }
    if (rows.first().size() != 4) {
        qWarning() << "the res0_Size != 4 error! res0:" << rows.first();
        return false;
    }
    fillFromRow(file, rows.first());
    return true;
}

bool UserFileDao::selectUserFileList(const QString &userId, QList<UserFile> &list, const int status) const
{
    if (!list.isEmpty()) {
        qWarning() << "the ufListSize != 0 error! ";
        return false;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    QStringList keys = shortColumns();
    QList<QList<QVariant>> rows;
    // Example: status 1 selects rows of status 2 or 1; status -1 selects only status 2; status 2
    // repeats the same test and also gives only status 2.
    const bool ok = status < 0
        ? DBManager::select(kTable, keys, rows, QStringLiteral("userId = ? AND status = ?"), {userId, 2})
        : DBManager::select(kTable, keys, rows, QStringLiteral("userId = ? AND (status = ? OR status = ?)"),
                            {userId, 2, status});
    if (!ok)
        return false;
    for (const QList<QVariant> &row : qAsConst(rows)) {
        // A malformed row stops the read with false, but rows appended before it stay in the list.
        if (row.size() != 4) {
            qWarning() << "the row size != 4 error! row:" << row;
            return false;
        }
        UserFile file;
        fillFromRow(file, row);
        list.append(file);
    }
    return true;
}

bool UserFileDao::verifyUserFileById(const QString &id, bool &exist) const
{
    if (id.isEmpty()) {
        qWarning() << "the id is empty error! ";
        return false;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    // No columns are named, because only the number of matching rows is used.
    QStringList keys;
    QList<QList<QVariant>> rows;
    // A row of status 0 counts as absent, so saveUserFile inserts rather than updates when only
    // such a row exists.
    if (!DBManager::select(kTable, keys, rows, QStringLiteral("id = ? AND status <> ?"), {id, 0}))
        return false;
    if (rows.size() > 1) {
        qWarning() << "the resSize > 1 error! ";
        return false;
    }
    // exist is written only when the query succeeds.
    exist = rows.size() == 1;
    return true;
}
