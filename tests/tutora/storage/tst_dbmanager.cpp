// DBManager on a real SQLite file in a private application-data folder, checked with sqlite3.
#include "storagefixture.h"

#include "dao/dbmanager.h"
#include "utils/globalvalues.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QThread>
#include <QtTest>

#include <atomic>

using StorageFixture::sqlite;

namespace {
QRegularExpression startsWith(const QString &text)
{
    // Escaped so the text matches literally, and anchored only at the start, because the warnings
    // carry changing tails such as the SQL error.
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text));
}

// Runs fn on a fresh QThread and waits for it (bounded); false when it did not end in time.
template <typename Fn>
bool runOnThread(Fn fn, int timeoutMs = 10000)
{
    // QThread::create runs fn as the thread body.
    QThread *thread = QThread::create(fn);
    thread->start();
    const bool ended = thread->wait(timeoutMs);
    // A QThread may not be deleted while it still runs, so a thread that did not end in time is
    // left in place and false tells the caller.
    if (ended)
        delete thread;
    return ended;
}
} // namespace

// DBManager's open periods, statements and thread locking, with each result checked through the
// sqlite3 tool on the same file.
class TstDBManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StorageFixture::enterAppDataFolder();
    }

    // Must run first: nothing is registered yet.
    void beforeSetUpEverythingFails()
    {
        // Before dbFileInitial no connection is registered under g_dbName, so the open fails with
        // an SQL error.
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase is not open! sqlError:"));
        QVERIFY(!DBManager::openDataBase(g_dbName));
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase not open error!"));
        bool exist = true;
        // Fails without a connection; the result is false, whatever exist holds.
        QVERIFY(!DBManager::isExistTable("UserFile", exist));
        // The type-name list is empty before the set-up.
        QVERIFY(DBManager::typeStringList().isEmpty());
    }

    void setUpRunsOnce()
    {
        // The first call sets up; the second only warns and still returns true.
        QVERIFY(DBManager::dbFileInitial());
        QTest::ignoreMessage(QtWarningMsg, startsWith("the init == true !"));
        QVERIFY(DBManager::dbFileInitial());
        // The names follow SQLiteDataType values 0 to 4, as the createTable rows use them: 3 is
        // TEXT, 1 is INTEGER.
        QCOMPARE(DBManager::typeStringList(), QStringList({"NULL", "INTEGER", "REAL", "TEXT", "BLOB"}));
        QVERIFY(QSqlDatabase::contains(g_dbName));
    }

    void init()
    {
        // QtTest runs init before every test function, so each one starts without a database file
        // while the registered connection stays.
        QFile::remove(g_dbName);
    }

    void createDataFile()
    {
        // A new file is created empty, with size 0.
        QVERIFY(DBManager::createDataFile(g_dbName));
        QVERIFY(QFile::exists(g_dbName));
        QCOMPARE(QFileInfo(g_dbName).size(), 0);

        QFile file(g_dbName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dbFile is exist already! fileName:"));
        // An existing file is refused and left as it is: still the 4 bytes of "keep".
        QVERIFY(!DBManager::createDataFile(g_dbName));
        QCOMPARE(QFileInfo(g_dbName).size(), 4);

        // Missing parent folders are created along with the file.
        QVERIFY(DBManager::createDataFile("deep/er/db"));
        QVERIFY(QFile::exists("deep/er/db"));
    }

    void createTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QString>("stored");  // empty: refused
        // The stored text shows the exact statement built: "name TYPE " per column, PRIMARY KEY on
        // the first, joined with ",".
        QTest::newRow("two columns") << "T" << QStringList({"a", "b"}) << QList<int>({3, 1})
                                     << "CREATE TABLE T (a TEXT PRIMARY KEY ,b INTEGER )";
        QTest::newRow("all types") << "U" << QStringList({"k", "n", "r", "t", "b"}) << QList<int>({0, 1, 2, 3, 4})
                                   << "CREATE TABLE U (k NULL PRIMARY KEY ,n INTEGER ,r REAL ,t TEXT ,b BLOB )";
        QTest::newRow("lengths differ") << "T" << QStringList({"a", "b"}) << QList<int>({3}) << "";
        QTest::newRow("no column") << "T" << QStringList() << QList<int>() << "";
        QTest::newRow("type out of range") << "T" << QStringList({"a"}) << QList<int>({5}) << "";
        // Both names carrying SQL are refused; an empty stored value means sqlite_master holds no
        // row, so no statement in the name was run.
        QTest::newRow("table name with SQL") << "T (x); DROP TABLE T; --" << QStringList({"a"})
                                             << QList<int>({3}) << "";
        QTest::newRow("column name with SQL") << "T" << QStringList({"a TEXT); --"}) << QList<int>({3}) << "";
    }

    void createTable()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, types);
        QFETCH(QString, stored);
        QList<DBManager::SQLiteDataType> typeList;
        // Plain ints are cast to the enum, so 5 reaches createTable as an out-of-range value.
        for (int t : types)
            typeList << DBManager::SQLiteDataType(t);
        QVERIFY(DBManager::openDataBase(g_dbName));
        if (stored.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the (keyListSize|table definition)"));
        // true exactly when the row expects a table to be stored.
        QCOMPARE(DBManager::createTable(table, keys, typeList), !stored.isEmpty());
        QVERIFY(DBManager::closeDataBase());
        QCOMPARE(sqlite(g_dbName, "SELECT sql FROM sqlite_master"), stored);
    }

    void existTests()
    {
        // The table is made by the tool, not by DBManager; the tool prints nothing for CREATE.
        QVERIFY(sqlite(g_dbName, "CREATE TABLE UserFile (fileId TEXT, status INTEGER);").isEmpty());
        QVERIFY(DBManager::openDataBase(g_dbName));
        bool exist = false;
        QVERIFY(DBManager::isExistTable("UserFile", exist));
        QVERIFY(exist);
        // true means the query ran; the answer is in exist.
        QVERIFY(DBManager::isExistTable("Other", exist));
        QVERIFY(!exist);
        // A name that would be SQL, were it put into the text, is only a value.
        QVERIFY(DBManager::isExistTable("x' OR '1'='1", exist));
        QVERIFY(!exist);

        // A name counts when it occurs within a column name, ignoring case: "id" and "ID" both
        // match inside fileId. "_" and "%" are taken literally, not as LIKE wildcards.
        const QList<QPair<QString, bool>> fields = {
            {"fileId", true}, {"id", true}, {"ID", true}, {"STATUS", true},
            {"fileRange", false}, {"f_leId", false}, {"file%", false}, {"%", false}};
        for (const auto &f : fields) {
            QVERIFY(DBManager::isExistField("UserFile", f.first, exist));
            // The failing field name is printed with the failure.
            QVERIFY2(exist == f.second, qPrintable(f.first));
        }
        QVERIFY(DBManager::closeDataBase());
    }

    void rowsRoundTrip()
    {
        QVERIFY(DBManager::openDataBase(g_dbName));
        // T has a TEXT primary key a, an INTEGER b and a TEXT c.
        QVERIFY(DBManager::createTable("T", {"a", "b", "c"},
                                       {DBManager::SQLiteText, DBManager::SQLiteInteger, DBManager::SQLiteText}));
        // Keys in the map's order b, a, c are written as columns a, b, c.
        const QString tricky = QStringLiteral("it's 100% a_b \"q\" \\ 中");
        // 5000000000 does not fit in 32 bits, so 64-bit storage is checked. tricky holds a quote,
        // %, _, double quotes, a backslash and non-ASCII text, which must all arrive as values.
        QVERIFY(DBManager::insert("T", {{"b", 5000000000LL}, {"a", "k1"}, {"c", tricky}}));
        QVERIFY(DBManager::insert("T", {{"a", "k2"}, {"b", 2}, {"c", "plain"}}));
        QVERIFY(DBManager::closeDataBase());
        // The tool prints one row per line, as "a|b|c", in the order given by ORDER BY a.
        QCOMPARE(sqlite(g_dbName, "SELECT a, b, c FROM T ORDER BY a"),
                 QString("k1|5000000000|%1\nk2|2|plain").arg(tricky));

        QVERIFY(DBManager::openDataBase(g_dbName));
        QStringList keys;
        QList<QList<QVariant>> rows;
        // The condition's "?" is bound to tricky. An empty keys list gets the table's columns in
        // table order.
        QVERIFY(DBManager::select("T", keys, rows, "c = ?", {tricky}));
        QCOMPARE(keys, QStringList({"a", "b", "c"}));
        QCOMPARE(rows.size(), 1);
        // The large b comes back as qlonglong.
        QCOMPARE(rows.first(), QList<QVariant>({"k1", 5000000000LL, tricky}));

        keys = QStringList({"c", "a"});
        rows.clear();
        QVERIFY(DBManager::select("T", keys, rows, "", {}));
        // A keys list that is not empty is kept, and the selected column names are appended after
        // it. Both rows come back with no condition.
        QCOMPARE(keys, QStringList({"c", "a", "c", "a"}));
        QCOMPARE(rows.size(), 2);

        QVERIFY(DBManager::update("T", {{"c", "new"}, {"b", 7}}, "a = ?", {"k2"}));
        // Removing zero rows still counts as success.
        QVERIFY(DBManager::remove("T", "a = ?", {tricky}));  // matches nothing
        QTest::ignoreMessage(QtWarningMsg, startsWith("the remove condition error!"));
        // An empty condition is refused rather than deleting every row.
        QVERIFY(!DBManager::remove("T", "", {}));
        QTest::ignoreMessage(QtWarningMsg, startsWith("the sqlStr exec error! sqlStr:"));
        // k2 is already a primary key, so the insert fails in SQLite.
        QVERIFY(!DBManager::insert("T", {{"a", "k2"}}));  // primary key taken
        QVERIFY(DBManager::closeDataBase());
        QCOMPARE(sqlite(g_dbName, "SELECT a, b, c FROM T ORDER BY a"),
                 QString("k1|5000000000|%1\nk2|7|new").arg(tricky));

        QVERIFY(DBManager::openDataBase(g_dbName));
        // Both rows go, then the table; sqlite_master ends up empty.
        QVERIFY(DBManager::remove("T", "a = ? OR a = ?", {"k1", "k2"}));
        QVERIFY(DBManager::removeTable("T"));
        QVERIFY(DBManager::closeDataBase());
        QCOMPARE(sqlite(g_dbName, "SELECT count(*) FROM sqlite_master"), QString("0"));
    }

    void statementsOutsideOpenPeriodFail()
    {
        // Closing without an open period is refused with its own warning.
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase does not open!"));
        QVERIFY(!DBManager::closeDataBase());
        QStringList keys;
        QList<QList<QVariant>> rows;
        bool exist = false;
        // Each statement outside an open period fails with the same "not open" warning.
        const QList<std::function<bool()>> calls = {
            [&] { return DBManager::createTable("T", {"a"}, {DBManager::SQLiteText}); },
            [&] { return DBManager::isExistTable("T", exist); },
            [&] { return DBManager::isExistField("T", "a", exist); },
            [&] { return DBManager::insert("T", {{"a", 1}}); },
            [&] { return DBManager::update("T", {{"a", 1}}, "", {}); },
            [&] { return DBManager::select("T", keys, rows, "", {}); },
            [&] { return DBManager::remove("T", "a = ?", {1}); },
            [&] { return DBManager::removeTable("T"); },
        };
        for (const auto &call : calls) {
            QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase not open error!"));
            QVERIFY(!call());
        }
    }

    void sameThreadSecondOpenIsRefused()
    {
        QVERIFY(DBManager::openDataBase(g_dbName));
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase is open already!"));
        // A second open on the thread that holds the period is refused at once, not blocked.
        QVERIFY(!DBManager::openDataBase(g_dbName));
        bool exist = true;
        QVERIFY(DBManager::isExistTable("T", exist));  // the first period still works
        QVERIFY(DBManager::closeDataBase());
    }

    void openPeriodsSerialiseAcrossThreads()
    {
        QVERIFY(DBManager::openDataBase(g_dbName));
        // Atomic because the other thread writes these flags while this one reads them.
        std::atomic<bool> otherOpened{false};
        std::atomic<bool> otherSawOwnConnectionClosed{false};
        QThread *other = QThread::create([&] {
            // Not yet in an open period: this thread's own connection is closed.
            QStringList keys;
            QList<QList<QVariant>> rows;
            // The other thread's connection is closed, so this select fails and logs the warning
            // that is ignored below.
            otherSawOwnConnectionClosed = !DBManager::select("sqlite_master", keys, rows, "", {});
            if (DBManager::openDataBase(g_dbName)) {
                otherOpened = true;
                DBManager::closeDataBase();
            }
        });
        // Set before start, because the warning comes from the other thread as soon as it runs.
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase not open error!"));
        other->start();
        // Still running after 300 ms: its openDataBase is blocked by this thread's open period.
        QVERIFY(!other->wait(300));  // waits on the open period of this thread
        QVERIFY(!otherOpened);
        // Closing ends the period, and the other thread's open goes ahead.
        QVERIFY(DBManager::closeDataBase());
        QVERIFY(other->wait(5000));
        delete other;
        QVERIFY(otherOpened);
        QVERIFY(otherSawOwnConnectionClosed);
        // The ended thread's connection is gone; this thread's stays.
        QTRY_COMPARE(QSqlDatabase::connectionNames(), QStringList({g_dbName}));
    }

    void failedOpenAndAbandonedPeriodFreeTheLock()
    {
        QTest::ignoreMessage(QtWarningMsg, startsWith("the dataBase is not open! sqlError:"));
        // A folder under /proc cannot be created, so the open fails; the failed open must not keep
        // the lock, or every later open would block.
        QVERIFY(!DBManager::openDataBase("/proc/no/such/folder/db"));
        bool opened = false;
        // The thread ends without closing. The next open on a fresh thread must still go through,
        // and runOnThread's 10 s bound turns a hang into a failure.
        QVERIFY(runOnThread([&] {
            opened = DBManager::openDataBase(g_dbName);
            // The thread ends inside its open period.
        }));
        QVERIFY(opened);
        bool reopened = false;
        QVERIFY(runOnThread([&] {
            reopened = DBManager::openDataBase(g_dbName) && DBManager::closeDataBase();
        }));
        QVERIFY(reopened);
    }
};

QTEST_GUILESS_MAIN(TstDBManager)
#include "tst_dbmanager.moc"
