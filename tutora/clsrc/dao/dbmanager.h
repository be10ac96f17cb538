#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Static access to the local SQLite database. A table operation is one open period:
// openDataBase, its statements, closeDataBase. Open periods never overlap, from any thread; each
// thread works on its own connection, because a Qt SQL connection may only be used on the thread
// that made it. A period is the lock and one transaction; the thread's connection itself stays
// open (write-ahead journal) until the thread or the application ends.
//
// Conditions are WHERE texts made of constant column names and "?" placeholders; their values are
// passed in order and bound, never formatted into the statement. Table and column names must be
// plain identifiers.
class DBManager final
{
public:
    enum SQLiteDataType { SQLiteNull = 0, SQLiteInteger = 1, SQLiteReal = 2, SQLiteText = 3, SQLiteBlob = 4 };

    DBManager() = delete;

    static bool dbFileInitial();
    static bool createDataFile(const QString &fileName);
    static bool openDataBase(const QString &fileName);
    static bool closeDataBase();

    static bool createTable(const QString &tableName, const QStringList &keyList,
                            const QList<DBManager::SQLiteDataType> &typeList);
    static bool isExistTable(const QString &tableName, bool &exist);
    // Whether the table's stored definition mentions the name (a substring test, any letter case).
    static bool isExistField(const QString &tableName, const QString &fieldName, bool &exist);
    static bool insert(const QString &tableName, const QMap<QString, QVariant> &values);
    static bool update(const QString &tableName, const QMap<QString, QVariant> &values,
                       const QString &where, const QVariantList &whereValues);
    // Appends the result's column names to keyList (all columns when it comes empty) and one
    // list of values per row to rows.
    static bool select(const QString &tableName, QStringList &keyList, QList<QList<QVariant>> &rows,
                       const QString &where, const QVariantList &whereValues);
    static bool remove(const QString &tableName, const QString &where, const QVariantList &whereValues);
    static bool removeTable(const QString &tableName);

    // A LIKE pattern matching text that begins with prefix literally (used with ESCAPE '\').
    static QString likePrefix(const QString &prefix);

    static QStringList typeStringList();

private:
    static bool isIdentifier(const QString &name);
    // Binds values to "?" in order, or to ":value0", ":value1", ... when named.
    static bool exec(const QString &sql, const QVariantList &values, QStringList *keyList = nullptr,
                     QList<QList<QVariant>> *rows = nullptr, bool named = false);
};
