// A damaged local database found before the set-up: what counts as damaged on real SQLite files
// (made and damaged as a crash or a bad sector leaves them), and how it is moved aside.
#include "storagefixture.h"

#include "dao/damageddatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using StorageFixture::sqlite;

namespace {

// The name the client keeps its database under; every fixture creates it relative to the current
// folder that initTestCase sets, so the tests never touch any other path.
const QString kDb = QStringLiteral("REderavData2");

// With at < 0 the file is truncated and replaced by bytes. With at >= 0 it is opened read-write,
// so the old content stays and only bytes.size() bytes from offset at are overwritten: at = 100
// with 3996 bytes covers offsets 100 to 4095 of the first 4096-byte page. A failed open, seek or
// short write returns false.
bool writeFile(const QString &name, const QByteArray &bytes, qint64 at = -1)
{
    QFile file(name);
    if (!file.open(at < 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite))
        return false;
    if (at >= 0 && !file.seek(at))
        return false;
    return file.write(bytes) == bytes.size();
}

// A real database of several pages, as the client's tables leave it.
bool makeDatabase(const QString &name)
{
    bool ok = false;
    // printf('%0200d', i) makes each fileName a 200-digit zero-padded number, so 400 rows of over
    // 200 bytes each fill many pages.
    sqlite(name, "CREATE TABLE UserFile (id TEXT PRIMARY KEY, fileName TEXT, status INTEGER);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                 "INSERT INTO UserFile SELECT 'id' || i, printf('%0200d', i), 0 FROM n;",
           &ok);
    // 8 * 4096 = 32768 bytes: the file must span more than eight 4096-byte pages, so overwriting
    // the first page still leaves real pages behind it.
    return ok && QFileInfo(name).size() > 8 * 4096;
}

QStringList folderEntries()
{
    // Files and folders, sorted by name and without . and .., so the compared lists have a fixed
    // order.
    return QDir().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test builds a fixture file in the app-data folder, then checks what DamagedDatabase reports
// or does and what is left on disk.
class TstDamagedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StorageFixture::enterAppDataFolder(); }
    // QtTest calls init before every test function and every data row, so each fixture starts from
    // an empty folder: folders are removed recursively, files one by one.
    void init()
    {
        QDir here(QDir::currentPath());
        for (const QString &name : folderEntries())
            QFileInfo(name).isDir() ? QDir(name).removeRecursively() : here.remove(name);
    }

    // Health goes in as an int, so the column needs only a built-in type. A zero-byte file counts
    // as Sound, because SQLite treats it as a new empty database.
    void check_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("health");
        QTest::newRow("no file") << "missing" << int(DamagedDatabase::Missing);
        QTest::newRow("healthy") << "healthy" << int(DamagedDatabase::Sound);
        QTest::newRow("empty file") << "empty" << int(DamagedDatabase::Sound);
        QTest::newRow("random bytes") << "random" << int(DamagedDatabase::Damaged);
        QTest::newRow("first 4 KiB overwritten") << "head" << int(DamagedDatabase::Damaged);
        QTest::newRow("schema page malformed") << "schema" << int(DamagedDatabase::Damaged);
        QTest::newRow("folder in its place") << "folder" << int(DamagedDatabase::Unreadable);
    }
    void check()
    {
        QFETCH(QString, fixture);
        QFETCH(int, health);
        // The two damage fixtures start from a real multi-page database and then overwrite part of
        // it.
        if (fixture == "healthy" || fixture == "head" || fixture == "schema")
            QVERIFY(makeDatabase(kDb));
        if (fixture == "empty")
            QVERIFY(writeFile(kDb, QByteArray()));
        if (fixture == "random")
            QVERIFY(writeFile(kDb, TestEnv::randomBytes(64 * 1024, 7)));
        // Random bytes over offsets 0 to 4095, the 100-byte file header included.
        if (fixture == "head")
            QVERIFY(writeFile(kDb, TestEnv::randomBytes(4096, 7), 0));
        // The file header stays, the schema b-tree behind it on the first page does not.
        if (fixture == "schema")
            QVERIFY(writeFile(kDb, TestEnv::randomBytes(4096 - 100, 7), 100));
        // A folder under the database name is reported as Unreadable, not Damaged.
        if (fixture == "folder")
            QVERIFY(QDir().mkdir(kDb));

        QFile original(kDb);
        // The bytes are read before the check so the later compare proves the check wrote nothing.
        // For missing or folder the open fails, this stays empty, and the compare is skipped at
        // the isFile test.
        const QByteArray bytes = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        original.close();

        QCOMPARE(int(DamagedDatabase::check(kDb)), health);
        // Looking changes nothing, leaves no connection behind and no file beside it.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
        if (QFileInfo(kDb).isFile()) {
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(original.readAll(), bytes);
        }
        // Exactly the database entry remains, or nothing when it was missing: no journal, no -wal
        // and no .damaged- copy was made.
        QCOMPARE(folderEntries(), fixture == "missing" ? QStringList() : QStringList({kDb}));
    }

    // Another connection holding the write lock is no damage: the file is left alone.
    void lockedByAnotherIsNotDamage()
    {
        QVERIFY(makeDatabase(kDb));
        {
            // A named connection, so it does not clash with any default connection and can be
            // removed by that name below.
            QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
            holder.setDatabaseName(kDb);
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            // Exclusive locking mode, an exclusive transaction and a write keep the lock until
            // ROLLBACK, so any other connection that tries to read gets a busy error.
            QVERIFY(lock.exec("PRAGMA locking_mode = EXCLUSIVE"));
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            QVERIFY(lock.exec("INSERT INTO UserFile VALUES('x', 'y', 1)"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the dataBase check failed! "));
            QCOMPARE(int(DamagedDatabase::check(kDb)), int(DamagedDatabase::Unreadable));
            // recover still returns true but moves nothing, because a lock is not damage.
            QVERIFY(DamagedDatabase::recover(kDb));
            QVERIFY(QFileInfo(kDb).isFile());
            QCOMPARE(folderEntries().filter(".damaged-"), QStringList());
            // Rolling back discards the 'x' row, so the count below stays 400.
            QVERIFY(lock.exec("ROLLBACK"));
            holder.close();
        }
        // The scope has ended and holder is destroyed, so removing the connection finds it no
        // longer in use.
        QSqlDatabase::removeDatabase("holder");
        // The 400 original rows, read by the independent tool, show that recover left the data
        // untouched.
        QCOMPARE(sqlite(kDb, "SELECT count(*) FROM UserFile"), QString("400"));
    }

    // The damaged file and its journals go aside under one name; the older copy and its journal
    // go; the folder then holds no database, so the set-up makes a fresh one.
    void moveAsideKeepsOneCopy()
    {
        const QByteArray damaged = TestEnv::randomBytes(8192, 7);
        QVERIFY(writeFile(kDb, damaged));
        // A journal beside the damaged file has to move with it.
        QVERIFY(writeFile(kDb + "-wal", "stale wal"));
        // An older copy and its journal must be deleted. The two look-alikes written next share
        // only a prefix with the database name and must stay.
        QVERIFY(writeFile(kDb + ".damaged-2020-01-01_00-00-00", "older"));
        QVERIFY(writeFile(kDb + ".damaged-2020-01-01_00-00-00-journal", "older journal"));
        QVERIFY(writeFile("REderavData2.other", "not ours"));
        QVERIFY(writeFile("REderavData", "not ours"));

        // A fixed time makes the name predictable: ".damaged-" plus the time as four-digit year,
        // month, day, "_", hour, minute, second, each two-digit field zero-padded.
        const QDateTime when(QDate(2026, 12, 14), QTime(9, 5, 7));
        QCOMPARE(DamagedDatabase::damagedName(kDb, when), kDb + ".damaged-2026-12-14_09-05-07");
        QString movedTo;
        QVERIFY(DamagedDatabase::moveAside(kDb, when, &movedTo));
        QCOMPARE(movedTo, kDb + ".damaged-2026-12-14_09-05-07");
        // The database is gone, its -wal moved under the new name with the same suffix, the older
        // copy and its journal removed, and the unrelated files kept.
        QCOMPARE(folderEntries(), QStringList({"REderavData", "REderavData2.damaged-2026-12-14_09-05-07",
                                               "REderavData2.damaged-2026-12-14_09-05-07-wal",
                                               "REderavData2.other"}));
        QFile kept(movedTo);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);

        // A second damage in the same second replaces that copy.
        QVERIFY(writeFile(kDb, "again"));
        // The same time gives the same target name, so the existing copy is replaced; movedTo is
        // optional and left out here.
        QVERIFY(DamagedDatabase::moveAside(kDb, when));
        // The -wal moved the first time is still there, though no -wal came with this second file.
        QCOMPARE(folderEntries().filter(".damaged-"), QStringList({"REderavData2.damaged-2026-12-14_09-05-07",
                                                                   "REderavData2.damaged-2026-12-14_09-05-07-wal"}));
        // The open handle may still read the replaced file's old bytes, so it is reopened by name.
        kept.close();
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("again"));
    }

    // Only the damaged row is moved aside.
    void recoverOnlyMovesDamage_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("moved");
        QTest::newRow("healthy") << "healthy" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("random bytes") << "random" << true;
    }
    void recoverOnlyMovesDamage()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, moved);
        if (fixture == "healthy")
            QVERIFY(makeDatabase(kDb));
        if (fixture == "random")
            QVERIFY(writeFile(kDb, TestEnv::randomBytes(4096, 7)));
        // The warning gives both full paths, and movedTo ends in ".damaged-" plus the time stamp.
        if (moved)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
                "^the dataBase file is damaged and was moved aside; a fresh one is made! fileName: \".*/REderavData2\" "
                "movedTo: \".*/REderavData2\\.damaged-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\"$"));
        QVERIFY(DamagedDatabase::recover(kDb));
        // recover creates no new file: the damaged one was moved and the missing one never
        // existed, so only the healthy file remains.
        QCOMPARE(QFileInfo::exists(kDb), fixture == "healthy");
        QCOMPARE(folderEntries().filter(".damaged-").size(), moved ? 1 : 0);
    }
};

// Builds a QCoreApplication without GUI and runs the slots in declaration order.
QTEST_GUILESS_MAIN(TstDamagedDatabase)
#include "tst_damageddatabase.moc"
