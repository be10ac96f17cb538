/*
 * Keeps the TransferFile table's rows. Each public method opens its own period through OpenPeriod,
 * makes DBManager calls and ends the period when it leaves scope. initial must run first to create
 * the table or rebuild it. saveTransferFile first checks for the id with verifyTransferFileById,
 * then inserts or updates, and each of these runs in a separate period.
 */
#include "dao/transferfiledao.h"

#include "dao/dbmanager.h"

#include <QtDebug>

namespace {
const QString kTable = QStringLiteral("TransferFile");
// Ids that begin with a bound LIKE pattern from DBManager::likePrefix.
const QString kIdBeginsWith = QStringLiteral("id LIKE ? ESCAPE '\\'");

// Column positions of a full row, in table order.
enum Column { Id, FileId, FileName, FileUrl, FileMd5, ClassTitle, UserId, FileProgress, FileRange, ColumnCount };

QStringList tableColumns()
{
    // createTable makes the first name, id, the primary key. The type list in createTransferTable
    // lines up with this order.
    return {QStringLiteral("id"), QStringLiteral("fileId"), QStringLiteral("fileName"), QStringLiteral("fileUrl"),
            QStringLiteral("fileMd5"), QStringLiteral("classTitle"), QStringLiteral("userId"),
            QStringLiteral("fileProgress"), QStringLiteral("fileRange")};
}

// The seven columns the record readers ask for.
QStringList recordColumns()
{
    // fillFromRecordRow reads by these positions. fileId and userId are not in this list, so
    // records read this way leave both unset.
    return {QStringLiteral("id"), QStringLiteral("fileName"), QStringLiteral("fileUrl"), QStringLiteral("fileMd5"),
            QStringLiteral("classTitle"), QStringLiteral("fileProgress"), QStringLiteral("fileRange")};
}

void fillFromRecordRow(TransferFile &file, const QList<QVariant> &row)
{
    file.setId(row.at(0).toString());
    file.setFileName(row.at(1).toString());
    file.setFileUrl(row.at(2).toString());
    file.setFileMd5(row.at(3).toString());
    file.setClassTitle(row.at(4).toString());
    file.setFileProgress(row.at(5).toInt());
    file.setFileRange(row.at(6).toLongLong());
}

// QMap orders its keys, so insert names its columns in key order and binds :value0, :value1 and so
// on in that same order. update also writes id, setting it to the value it matched.
QMap<QString, QVariant> rowValues(const TransferFile &file)
{
    QMap<QString, QVariant> values;
    values.insert(QStringLiteral("id"), file.id());
    values.insert(QStringLiteral("fileId"), file.fileId());
    values.insert(QStringLiteral("fileName"), file.fileName());
    values.insert(QStringLiteral("fileUrl"), file.fileUrl());
    values.insert(QStringLiteral("fileMd5"), file.fileMd5());
    values.insert(QStringLiteral("classTitle"), file.classTitle());
    values.insert(QStringLiteral("userId"), file.userId());
    values.insert(QStringLiteral("fileProgress"), file.fileProgress());
    values.insert(QStringLiteral("fileRange"), file.fileRange());
    return values;
}
} // namespace

bool TransferFileDao::initial()
{
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    bool exist = false;
    if (!DBManager::isExistTable(kTable, exist))
        return false;
    if (!exist)
        return createTransferTable();
    // All nine names must appear in the table's stored definition. Even one that is not found
    // marks the table incomplete.
    bool complete = true;
    for (const QString &column : tableColumns()) {
        bool found = false;
        if (!DBManager::isExistField(kTable, column, found))
            return false;
        complete = complete && found;
    }
    if (complete)
        return true;
    // An older table without every column: start it anew.
    if (!DBManager::removeTable(kTable))
        return false;
    return createTransferTable();
}

bool TransferFileDao::createTransferTable()
{
    using T = DBManager::SQLiteDataType;
    return DBManager::createTable(kTable, tableColumns(),
                                  {T::SQLiteText, T::SQLiteText, T::SQLiteText, T::SQLiteText, T::SQLiteText,
                                   T::SQLiteText, T::SQLiteText, T::SQLiteInteger, T::SQLiteInteger});
}

bool TransferFileDao::saveTransferFile(const TransferFile &file)
{
    bool exist = false;
    // An empty id makes the check fail, so the save fails without writing anything.
    if (!verifyTransferFileById(file.id(), exist))
        return false;
    return exist ? updateTransferFile(file) : insertTransferFile(file);
}

bool TransferFileDao::insertTransferFile(const TransferFile &file)
{
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    return DBManager::insert(kTable, rowValues(file));
}

bool TransferFileDao::updateTransferFile(const TransferFile &file)
{
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    return DBManager::update(kTable, rowValues(file), QStringLiteral("id = ?"), {file.id()});
}

bool TransferFileDao::deleteTransferFile(const QString &id)
{
    // An empty id is rejected before any period is opened.
    if (id.isEmpty())
        return false;
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    return DBManager::remove(kTable, QStringLiteral("id = ?"), {id});
}

// Returns 0 for an empty prefix, a failed open or select, and no matching rows alike. Larger
// counts are capped at 32767, the largest short.
short TransferFileDao::selectTransferCountById(const QString &idPrefix)
{
    if (idPrefix.isEmpty()) {
        qWarning() << "the id is empty!";
        return 0;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return 0;
    QStringList keys;
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, kIdBeginsWith, {DBManager::likePrefix(idPrefix)}))
        return 0;
    if (rows.isEmpty()) {
        qWarning() << "no transfer row begins with" << idPrefix;
        return 0;
    }
    return short(qMin(rows.size(), 32767));
}

bool TransferFileDao::selectTransferFileById(TransferFile &file) const
{
    if (file.id().isEmpty()) {
        qWarning() << "the id is empty!";
        return false;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    // keys comes in holding the seven names. select appends the result's names, so afterwards it
    // holds 14 entries, and keys is not read again.
    QStringList keys = recordColumns();
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, QStringLiteral("id = ?"), {file.id()}))
        return false;
    // Both zero rows and duplicate rows fail here, before file is changed.
    if (rows.size() != 1) {
        qWarning() << "the res != 1 res:" << rows;
        return false;
    }
    if (rows.first().size() != 7) {
        qWarning() << "the row size != 7 error! row:" << rows.first();
        return false;
    }
    fillFromRecordRow(file, rows.first());
    return true;
}

bool TransferFileDao::selectTransferFileListByUserId(const QString &userId, QList<TransferFile> &list)
{
    // The list must come in empty. Otherwise the method returns false without reading anything.
    if (!list.isEmpty())
        return false;
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    QStringList keys = recordColumns();
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, QStringLiteral("userId = ?"), {userId}))
        return false;
    for (const QList<QVariant> &row : qAsConst(rows)) {
        // A row of the wrong size returns false, but the rows already appended stay in list.
        if (row.size() != 7)
            return false;
        TransferFile file;
        fillFromRecordRow(file, row);
        list.append(file);
    }
    return true;
}

void TransferFileDao::selectTransferFileListById(const QString &idPrefix, QList<TransferFile> &list) const
{
    if (idPrefix.isEmpty()) {
        qWarning() << "the id is empty!";
        return;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return;
    // keys is left empty so every column comes back in table order, which the Column positions
    // rely on.
    QStringList keys;
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, kIdBeginsWith, {DBManager::likePrefix(idPrefix)}))
        return;
    for (const QList<QVariant> &row : qAsConst(rows)) {
        // Rows that do not have exactly nine values are skipped, not reported.
        if (row.size() != ColumnCount)
            continue;
        TransferFile file;
        // The id is made from the row's fileId and userId through composeId, not copied from the
        // id column.
        file.composeId(row.at(FileId).toString(), row.at(UserId).toString());
        file.setFileName(row.at(FileName).toString());
        file.setFileUrl(row.at(FileUrl).toString());
        file.setFileMd5(row.at(FileMd5).toString());
        file.setClassTitle(row.at(ClassTitle).toString());
        file.setFileProgress(row.at(FileProgress).toInt());
        file.setFileRange(row.at(FileRange).toLongLong());
        list.append(file);
    }
}

bool TransferFileDao::selectTransferResultById(const QString &id)
{
    if (id.isEmpty()) {
        qWarning() << "the id is empty!";
        return false;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    QStringList keys;
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, QStringLiteral("id = ?"), {id}))
        return false;
    // Duplicate ids fail here with a log entry. Finding no row also ends in false, below.
    if (rows.size() > 1) {
        qWarning() << "the resSize > 1!";
        return false;
    }
    // True only when exactly one full row is found and its fileProgress is exactly 1000.
    return rows.size() == 1 && rows.first().size() == ColumnCount && rows.first().at(FileProgress).toUInt() == 1000;
}

bool TransferFileDao::verifyTransferFileById(const QString &id, bool &exist) const
{
    if (id.isEmpty()) {
        qWarning() << "the id is empty!";
        return false;
    }
    OpenPeriod db;
    if (!db.isOpen())
        return false;
    QStringList keys;
    QList<QList<QVariant>> rows;
    if (!DBManager::select(kTable, keys, rows, QStringLiteral("id = ?"), {id}))
        return false;
    if (rows.size() > 1) {
        qWarning() << "the resSize > 1!";
        return false;
    }
    // exist is set only on this path. Every earlier return leaves it as it came in.
    exist = rows.size() == 1;
    return true;
}
