#include "dao/dbmanager.h"

#include "utils/globalvalues.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

namespace {

QMutex dbLock;    // guards the set-up state below
QMutex openLock;  // held for the whole of an open period
QStringList typeNames;
bool initialised = false;
QAtomicInt connectionCount;
std::atomic<Qt::HANDLE> openOwner{nullptr};

// Name of the calling thread's own connection, empty until it is registered.
thread_local QString threadConnectionName;
// The file the calling thread's open connection was opened on: a file removed or replaced at its
// path since then is opened afresh.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &o) const { return device == o.device && inode == o.inode; }
};
thread_local FileIdentity threadConnectionFile;
// The calling thread's prepared statements by their text: a save repeats the same few statements,
// and preparing each anew cost as much as running it. Emptied before its connection closes.
thread_local QHash<QString, QSqlQuery> threadStatements;
constexpr int kMaxStatements = 64;

void closeConnection(QSqlDatabase &db)
{
    threadStatements.clear();
    db.close();
}

bool fileIdentity(const QString &fileName, FileIdentity &identity)
{
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return true;
}

bool runPlain(QSqlDatabase &db, const char *sql)
{
    QSqlQuery query(db);
    if (query.exec(QString::fromLatin1(sql)))
        return true;
    qWarning() << "the sqlStr exec error! sqlStr:" << sql << "sqlError:" << query.lastError().text();
    return false;
}

// Opens the connection on fileName, or keeps it when it is open on that same file already.
// Saves go to a write-ahead journal synced at checkpoints, not at every commit: a power loss can
// lose the last saves but never corrupts the file. Each checkpoint costs two syncs, so one comes
// every 10,000 journal pages rather than every 1,000. The journal file is written over in place
// after each: cutting it back would make every round allocate its blocks again.
bool ensureOpen(QSqlDatabase &db, const QString &fileName)
{
    FileIdentity now;
    const bool exists = fileIdentity(fileName, now);
    if (db.isOpen()) {
        if (db.databaseName() == fileName && exists && now == threadConnectionFile)
            return true;
        closeConnection(db);
    }
    db.setDatabaseName(fileName);
    if (!db.open()) {
        qWarning() << "the dataBase is not open! sqlError:" << db.lastError().text();
        return false;
    }
    if (!runPlain(db, "PRAGMA journal_mode=WAL") || !runPlain(db, "PRAGMA synchronous=NORMAL")
        || !runPlain(db, "PRAGMA wal_autocheckpoint=10000")
        || !fileIdentity(fileName, threadConnectionFile)) {
        closeConnection(db);
        return false;
    }
    return true;
}

void endOpenPeriod()
{
    openOwner.store(nullptr);
    openLock.unlock();
}

// Runs on a thread that ends: removes its connection and ends an open period it left unfinished,
// so other threads are not locked out for good.
void releaseThreadConnection()
{
    const QString name = threadConnectionName;
    if (name.isEmpty())
        return;
    threadConnectionName.clear();
    const bool inPeriod = openOwner.load() == QThread::currentThreadId();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // What a period left unfinished was meant to be saved, as when each statement committed.
        if (inPeriod && db.isOpen())
            db.commit();
        if (db.isOpen())
            closeConnection(db);
    }
    QSqlDatabase::removeDatabase(name);
    if (inPeriod)
        endOpenPeriod();
}

QSqlDatabase currentConnection()
{
    if (threadConnectionName.isEmpty())
        return QSqlDatabase();
    return QSqlDatabase::database(threadConnectionName, false);
}

// The calling thread's connection while it holds an open period; invalid otherwise.
QSqlDatabase periodConnection()
{
    if (openOwner.load() != QThread::currentThreadId())
        return QSqlDatabase();
    QSqlDatabase db = currentConnection();
    return db.isOpen() ? db : QSqlDatabase();
}

// Registers the calling thread's connection under name, or takes the one registered already.
void registerConnection(const QString &name)
{
    threadConnectionName = name;
    if (!QSqlDatabase::contains(name))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // finished is emitted on the ending thread itself, before anyone waiting on it goes on.
    QObject::connect(QThread::currentThread(), &QThread::finished, releaseThreadConnection);
}

// The calling thread's connection, registered on first use once the layer is set up.
QSqlDatabase connectionForOpen()
{
    if (threadConnectionName.isEmpty()) {
        QMutexLocker locker(&dbLock);
        if (!initialised)
            return QSqlDatabase();
        registerConnection(g_dbName + QLatin1Char('#') + QString::number(connectionCount.fetchAndAddRelaxed(1) + 1));
    }
    return currentConnection();
}

} // namespace

bool DBManager::dbFileInitial()
{
    QMutexLocker locker(&dbLock);
    if (initialised) {
        qWarning() << "the init == true ! ";
        return true;
    }
    initialised = true;
    registerConnection(g_dbName);
    // The connection stays open between periods: the application's end closes it on its thread.
    qAddPostRoutine(releaseThreadConnection);
    typeNames << QStringLiteral("NULL") << QStringLiteral("INTEGER") << QStringLiteral("REAL")
              << QStringLiteral("TEXT") << QStringLiteral("BLOB");
    if (typeNames.size() != 5) {
        qWarning() << "the typeStringListSize != 5 error! ";
        return false;
    }
    return true;
}

bool DBManager::createDataFile(const QString &fileName)
{
    if (QFile::exists(fileName)) {
        qWarning() << "the dbFile is exist already! fileName:" << fileName;
        return false;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        file.close();
        qWarning() << "the dbFile open failed! fileName:" << fileName;
        return false;
    }
    file.close();
    return true;
}

bool DBManager::openDataBase(const QString &fileName)
{
    // A second open on the same thread would wait on itself for good.
    if (openOwner.load() == QThread::currentThreadId()) {
        qWarning() << "the dataBase is open already! ";
        return false;
    }
    openLock.lock();
    openOwner.store(QThread::currentThreadId());
    // The connection stays open between periods; a period is the lock and one transaction.
    QSqlDatabase db = connectionForOpen();
    if (!db.isValid()) {
        qWarning() << "the dataBase is not open! sqlError: no connection before set-up";
        endOpenPeriod();
        return false;
    }
    if (!ensureOpen(db, fileName)) {
        endOpenPeriod();
        return false;
    }
    if (!db.transaction()) {
        qWarning() << "the transaction begin error! sqlError:" << db.lastError().text();
        closeConnection(db);
        endOpenPeriod();
        return false;
    }
    return true;
}

bool DBManager::closeDataBase()
{
    QSqlDatabase db = periodConnection();
    if (!db.isValid()) {
        qWarning() << "the dataBase does not open! ";
        return false;
    }
    const bool committed = db.commit();
    if (!committed) {
        qWarning() << "the transaction commit error! sqlError:" << db.lastError().text();
        db.rollback();
    }
    endOpenPeriod();
    return committed;
}

bool DBManager::createTable(const QString &tableName, const QStringList &keyList,
                            const QList<DBManager::SQLiteDataType> &typeList)
{
    if (keyList.size() != typeList.size()) {
        qWarning() << "the keyListSize != typeListSize error! keyList:" << keyList << "typeList:" << typeList;
        return false;
    }
    if (!periodConnection().isValid()) {
        qWarning() << "the dataBase not open error! ";
        return false;
    }
    if (keyList.isEmpty() || !isIdentifier(tableName)) {
        qWarning() << "the table definition error! table:" << tableName << "keyList:" << keyList;
        return false;
    }
    const QStringList types = typeStringList();
    QString sql = QStringLiteral("CREATE TABLE %1 (").arg(tableName);
    for (int i = 0; i < keyList.size(); ++i) {
        const int type = typeList.at(i);
        if (!isIdentifier(keyList.at(i)) || type < 0 || type >= types.size()) {
            qWarning() << "the table definition error! table:" << tableName << "keyList:" << keyList;
            return false;
        }
        sql += (i == 0 ? QStringLiteral("%1 %2 PRIMARY KEY ,") : QStringLiteral("%1 %2 ,"))
                   .arg(keyList.at(i), types.at(type));
    }
    sql.chop(1);
    sql += QStringLiteral(");");
    return exec(sql, {});
}

bool DBManager::isExistTable(const QString &tableName, bool &exist)
{
    QList<QList<QVariant>> rows;
    if (!exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND  name = ?"),
              {tableName}, nullptr, &rows))
        return false;
    exist = !rows.isEmpty() && !rows.first().isEmpty() && rows.first().first().toInt() != 0;
    return true;
}

bool DBManager::isExistField(const QString &tableName, const QString &fieldName, bool &exist)
{
    QList<QList<QVariant>> rows;
    if (!exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' and name = ? "
                             "and sql like ? escape '\\' "),
              {tableName, QLatin1Char('%') + likePrefix(fieldName)}, nullptr, &rows))
        return false;
    exist = !rows.isEmpty() && !rows.first().isEmpty() && rows.first().first().toInt() != 0;
    return true;
}

bool DBManager::insert(const QString &tableName, const QMap<QString, QVariant> &values)
{
    QStringList columns;
    QStringList placeholders;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        placeholders << QStringLiteral(":value%1").arg(columns.size());
        columns << it.key();
        bound << it.value();
    }
    if (!isIdentifier(tableName) || columns.isEmpty()
        || !std::all_of(columns.cbegin(), columns.cend(), isIdentifier)) {
        qWarning() << "the insert names error! table:" << tableName << "keys:" << columns;
        return false;
    }
    const QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3) ")
                            .arg(tableName, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    return exec(sql, bound, nullptr, nullptr, true);
}

bool DBManager::update(const QString &tableName, const QMap<QString, QVariant> &values,
                       const QString &where, const QVariantList &whereValues)
{
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!isIdentifier(it.key())) {
            qWarning() << "the update names error! table:" << tableName << "key:" << it.key();
            return false;
        }
        assignments << it.key() + QStringLiteral(" = ?");
        bound << it.value();
    }
    if (!isIdentifier(tableName) || assignments.isEmpty()) {
        qWarning() << "the update names error! table:" << tableName;
        return false;
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(tableName, assignments.join(QLatin1Char(',')));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return exec(sql, bound + whereValues);
}

bool DBManager::select(const QString &tableName, QStringList &keyList, QList<QList<QVariant>> &rows,
                       const QString &where, const QVariantList &whereValues)
{
    if (!isIdentifier(tableName) || !std::all_of(keyList.cbegin(), keyList.cend(), isIdentifier)) {
        qWarning() << "the select names error! table:" << tableName << "keys:" << keyList;
        return false;
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(keyList.isEmpty() ? QStringLiteral("*") : keyList.join(QLatin1Char(',')), tableName);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return exec(sql, whereValues, &keyList, &rows);
}

bool DBManager::remove(const QString &tableName, const QString &where, const QVariantList &whereValues)
{
    // Deleting takes a condition always: an empty one would empty the table.
    if (!isIdentifier(tableName) || where.isEmpty()) {
        qWarning() << "the remove condition error! table:" << tableName << "where:" << where;
        return false;
    }
    return exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(tableName, where), whereValues);
}

bool DBManager::removeTable(const QString &tableName)
{
    if (!isIdentifier(tableName)) {
        qWarning() << "the table name error! table:" << tableName;
        return false;
    }
    return exec(QStringLiteral("DROP TABLE '%1'").arg(tableName), {});
}

QString DBManager::likePrefix(const QString &prefix)
{
    QString escaped = prefix;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return escaped + QLatin1Char('%');
}

QStringList DBManager::typeStringList()
{
    QMutexLocker locker(&dbLock);
    return typeNames;
}

bool DBManager::isIdentifier(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

bool DBManager::exec(const QString &sql, const QVariantList &values, QStringList *keyList,
                     QList<QList<QVariant>> *rows, bool named)
{
    QSqlDatabase db = periodConnection();
    if (!db.isValid()) {
        qWarning() << "the dataBase not open error! ";
        return false;
    }
    auto cached = threadStatements.find(sql);
    if (cached == threadStatements.end()) {
        QSqlQuery prepared(db);
        prepared.setForwardOnly(true);
        if (!prepared.prepare(sql)) {
            qWarning() << "the sqlStr exec error! sqlStr:" << sql << "sqlError:" << prepared.lastError().text();
            return false;
        }
        if (threadStatements.size() >= kMaxStatements)
            threadStatements.clear();
        cached = threadStatements.insert(sql, prepared);
    }
    QSqlQuery &query = cached.value();
    for (int i = 0; i < values.size(); ++i) {
        if (named)
            query.bindValue(QStringLiteral(":value%1").arg(i), values.at(i));
        else
            query.bindValue(i, values.at(i));
    }
    if (!query.exec()) {
        qWarning() << "the sqlStr exec error! sqlStr:" << sql << "sqlError:" << query.lastError().text();
        query.finish();
        threadStatements.erase(cached);
        return false;
    }
    const QSqlRecord record = query.record();
    if (keyList) {
        for (int i = 0; i < record.count(); ++i)
            keyList->append(record.fieldName(i));
    }
    if (rows) {
        while (query.next()) {
            QList<QVariant> row;
            row.reserve(record.count());
            for (int i = 0; i < record.count(); ++i)
                row.append(query.value(i));
            rows->append(row);
        }
    }
    // Reset for its next use: a statement left running would hold up the commit.
    query.finish();
    return true;
}
