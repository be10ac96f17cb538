// TransferFile and the table "TransferFile" on a real database file, read back with sqlite3.
#include "storagefixture.h"

#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "model/transferfile.h"
#include "utils/globalvalues.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <atomic>

using StorageFixture::sqlite;

namespace {
// Builds a record whose id is composed from both ids, with name and URL derived from fileId;
// fileMd5 gets a fixed text so a read-back can be compared character for character, and progress
// and range default to 0.
TransferFile makeFile(const QString &fileId, const QString &userId, int progress = 0, qint64 range = 0)
{
    TransferFile f;
    f.composeId(fileId, userId);
    f.setFileName(fileId);
    f.setFileUrl("./media/" + fileId);
    f.setClassTitle("Class 1");
    f.setFileMd5("2024-01-01 10:00:00:000");
    f.setFileProgress(progress);
    f.setFileRange(range);
    return f;
}

// Returns every row in id order as the sqlite3 shell prints it: columns joined by '|', rows by
// newlines, and an empty string when the table is empty.
QString allRows()
{
    return sqlite(g_dbName, "SELECT * FROM TransferFile ORDER BY id");
}

// The exact statement sqlite_master must hold after TransferFileDao::initial, spaces before commas
// included, since the comparisons below are textual.
const char *const kTableSql = "CREATE TABLE TransferFile (id TEXT PRIMARY KEY ,fileId TEXT ,fileName TEXT ,fileUrl TEXT "
                              ",fileMd5 TEXT ,classTitle TEXT ,userId TEXT ,fileProgress INTEGER ,fileRange INTEGER )";
} // namespace

class TstTransferFile : public QObject
{
    Q_OBJECT

private slots:
    // Switches to the app data folder and runs the database-file setup once for the whole test
    // case.
    void initTestCase()
    {
        StorageFixture::enterAppDataFolder();
        QVERIFY(DBManager::dbFileInitial());
    }

    // Each test starts from a new empty database file, so rows from one test never reach the next;
    // each test creates the table itself through TransferFileDao::initial.
    void init()
    {
        QFile::remove(g_dbName);
        QVERIFY(DBManager::createDataFile(g_dbName));
    }

    void record()
    {
        TransferFile f;
        f.composeId("old", "me");
        // An id with two '@' is kept as the id but warned about, and fileId stays "old" from
        // composeId.
        QTest::ignoreMessage(QtWarningMsg, "TransferFile::setId id error! id: \"a@b@c\"");
        f.setId("a@b@c");
        QCOMPARE(f.id(), QString("a@b@c"));
        QCOMPARE(f.fileId(), QString("old"));
        // With exactly one '@' the id is split: fileId gets the part before it, userId the part
        // after.
        f.setId("rec.mp4@u1");
        QCOMPARE(f.fileId(), QString("rec.mp4"));
        QCOMPARE(f.userId(), QString("u1"));

        // Copying runs the id setter, which warns on the empty id of a default record, so the
        // expectation is set before the copy below.
        QTest::ignoreMessage(QtWarningMsg, "TransferFile::setId id error! id: \"\"");
        const TransferFile empty;
        const TransferFile emptyCopy(empty);
        QVERIFY(emptyCopy.id().isEmpty());

        // A range of 5000000000 needs more than 32 bits, so the copy shows fileRange is carried as
        // a 64-bit value.
        const TransferFile full = makeFile("rec.mp4", "u1", 500, 5000000000LL);
        const TransferFile copy(full);
        QCOMPARE(copy.fileId(), QString("rec.mp4"));
        QCOMPARE(copy.userId(), QString("u1"));
        QCOMPARE(copy.fileMd5(), full.fileMd5());
        QCOMPARE(copy.classTitle(), QString("Class 1"));
        QCOMPARE(copy.fileProgress(), 500);
        QCOMPARE(copy.fileRange(), 5000000000LL);

        // Equality looks at the id only: a different fileUrl still compares equal, a different
        // fileId does not.
        TransferFile other = makeFile("rec.mp4", "u1");
        other.setFileUrl("/elsewhere");
        QVERIFY(other == full);
        QVERIFY(!(makeFile("x", "u1") == full));
        QCOMPARE(qHash(full), 3276298212u);  // first four MD5 bytes of "rec.mp4@u1", little-endian
    }

    void initialCreatesKeepsOrRebuilds()
    {
        // On a database without the table, initial creates it.
        QVERIFY(TransferFileDao::initial());
        QCOMPARE(sqlite(g_dbName, "SELECT sql FROM sqlite_master"), QString(kTableSql));

        // A complete table keeps its rows.
        sqlite(g_dbName, "INSERT INTO TransferFile VALUES ('f@u','f','f','p','','t','u',10,20);");
        QVERIFY(TransferFileDao::initial());
        QCOMPARE(allRows(), QString("f@u|f|f|p||t|u|10|20"));

        // An older table without fileRange is dropped and made anew, empty.
        sqlite(g_dbName, "DROP TABLE TransferFile; CREATE TABLE TransferFile (id TEXT PRIMARY KEY, fileId TEXT, "
                         "fileName TEXT, fileUrl TEXT, fileMd5 TEXT, classTitle TEXT, userId TEXT, fileProgress INTEGER);"
                         "INSERT INTO TransferFile VALUES ('f@u','f','f','p','','t','u',10);");
        QVERIFY(TransferFileDao::initial());
        QCOMPARE(sqlite(g_dbName, "SELECT sql FROM sqlite_master"), QString(kTableSql));
        QCOMPARE(allRows(), QString());

        // The column test is a substring test: fileId stands in for a missing id column.
        sqlite(g_dbName, "DROP TABLE TransferFile; CREATE TABLE TransferFile (key TEXT PRIMARY KEY, fileId TEXT, "
                         "fileName TEXT, fileUrl TEXT, fileMd5 TEXT, classTitle TEXT, userId TEXT, fileProgress INTEGER,"
                         " fileRange INTEGER); INSERT INTO TransferFile VALUES ('k','f','f','p','','t','u',1,2);");
        QVERIFY(TransferFileDao::initial());
        // A count of 1 shows the table with a key column instead of id was kept, rows and all.
        QCOMPARE(sqlite(g_dbName, "SELECT count(*) FROM TransferFile"), QString("1"));
    }

    void saveAndRead()
    {
        QVERIFY(TransferFileDao::initial());
        TransferFileDao dao;
        // What the recorder writes when a recording starts.
        TransferFile rec;
        rec.composeId("rec 1.mp4", "u1");
        rec.setFileName("rec 1.mp4");
        rec.setFileUrl("./media/rec 1.mp4");
        rec.setFileRange(0);
        rec.setClassTitle("Maths 'A'");
        // No fileMd5 or progress is set, so those columns come back empty and 0; the quotes in the
        // class title are stored as given.
        QVERIFY(dao.saveTransferFile(rec));
        QCOMPARE(allRows(), QString("rec 1.mp4@u1|rec 1.mp4|rec 1.mp4|./media/rec 1.mp4||Maths 'A'|u1|0|0"));

        // Saved again with progress: still one row, holding the second values.
        TransferFile again = makeFile("rec 1.mp4", "u1", 999, 5000000000LL);
        QVERIFY(dao.saveTransferFile(again));
        QCOMPARE(allRows(), QString("rec 1.mp4@u1|rec 1.mp4|rec 1.mp4|./media/rec 1.mp4|2024-01-01 10:00:00:000|"
                                    "Class 1|u1|999|5000000000"));
        // At progress 999 the result check is false; at 1000 below it becomes true, and an unknown
        // id stays false.
        QVERIFY(!dao.selectTransferResultById("rec 1.mp4@u1"));
        again.setFileProgress(1000);
        QVERIFY(dao.saveTransferFile(again));
        QVERIFY(dao.selectTransferResultById("rec 1.mp4@u1"));
        QVERIFY(!dao.selectTransferResultById("none@u1"));

        TransferFile read;
        // setId alone is enough for the lookup; the other fields are filled from the row.
        read.setId("rec 1.mp4@u1");
        QVERIFY(dao.selectTransferFileById(read));
        QCOMPARE(read.fileRange(), 5000000000LL);
        QCOMPARE(read.fileProgress(), 1000);
        QCOMPARE(read.fileMd5(), QString("2024-01-01 10:00:00:000"));
        QCOMPARE(read.classTitle(), QString("Class 1"));

        bool exist = false;
        // The return value tells whether the query ran; whether the row was found comes back
        // through exist.
        QVERIFY(dao.verifyTransferFileById("rec 1.mp4@u1", exist));
        QVERIFY(exist);
        QVERIFY(dao.deleteTransferFile("rec 1.mp4@u1"));
        QVERIFY(dao.verifyTransferFileById("rec 1.mp4@u1", exist));
        QVERIFY(!exist);
        // Deleting with an empty id fails.
        QVERIFY(!dao.deleteTransferFile(""));

        // One warning each for the three empty-id calls that follow; the default record noId also
        // has an empty id.
        for (int i = 0; i < 3; ++i) {
            QTest::ignoreMessage(QtWarningMsg, "the id is empty!");
        }
        QVERIFY(!dao.verifyTransferFileById("", exist));
        QVERIFY(!dao.selectTransferResultById(""));
        TransferFile noId;
        QVERIFY(!dao.selectTransferFileById(noId));
    }

    void prefixMatchesLiterally()
    {
        QVERIFY(TransferFileDao::initial());
        TransferFileDao dao;
        // The id holds a quote, '_' and '%', which SQL LIKE would treat as wildcards; the counts
        // below show they match only themselves.
        const QString odd = QStringLiteral("it's_50%");
        for (const QString &id : {QString("rec_2024_a"), QString("rec_2024_b"), QString("rec_2024_c"),
                                  QString("recX2024_d"), odd + "x", QString("it'sA50%x"), QString("it's_50AB")})
            QVERIFY(dao.saveTransferFile(makeFile(id, "u1")));

        // 3 rather than 4: "recX2024_d" is not counted, so '_' in the prefix is literal.
        QCOMPARE(dao.selectTransferCountById("rec_2024"), short(3));
        // Only odd + "x" counts; "it'sA50%x" would match if '_' were a wildcard, and "it's_50AB"
        // if '%' were.
        QCOMPARE(dao.selectTransferCountById(odd), short(1));
        // No match gives 0 with some warning, whose text the pattern "." accepts.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));
        QCOMPARE(dao.selectTransferCountById("zzz"), short(0));
        QTest::ignoreMessage(QtWarningMsg, "the id is empty!");
        QCOMPARE(dao.selectTransferCountById(""), short(0));

        QList<TransferFile> list;
        list.append(makeFile("already", "u0"));
        dao.selectTransferFileListById(odd, list);
        QCOMPARE(list.size(), 2);  // appended behind what the list held
        QCOMPARE(list.at(1).fileId(), odd + "x");
        QCOMPARE(list.at(1).userId(), QString("u1"));
        QCOMPARE(list.at(1).fileUrl(), "./media/" + odd + "x");
        // The three rec_2024 rows join the two already held: 2 + 3 = 5, with "recX2024_d" again
        // left out.
        dao.selectTransferFileListById("rec_", list);
        QCOMPARE(list.size(), 5);
    }

    // Each thread works on its own connection; open periods take turns.
    void savesFromSeveralThreads()
    {
        QVERIFY(TransferFileDao::initial());
        // Counted atomically because the four threads may fail at the same time.
        std::atomic<int> failures{0};
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread builds its own dao inside the thread; t runs 0 to 3 and i 0 to 9, so ids
            // run t0_0 to t3_9 and each prefix "tN_" matches exactly ten rows.
            threads << QThread::create([t, &failures] {
                TransferFileDao dao;
                for (int i = 0; i < 10; ++i) {
                    if (!dao.saveTransferFile(makeFile(QStringLiteral("t%1_%2").arg(t).arg(i), "u1", i, i)))
                        ++failures;
                }
                QList<TransferFile> mine;
                dao.selectTransferFileListById(QStringLiteral("t%1_").arg(t), mine);
                if (mine.size() != 10)
                    ++failures;
            });
            threads.last()->start();
        }
        for (QThread *thread : qAsConst(threads)) {
            // A bounded wait makes a stuck thread fail the test instead of hanging it; each thread
            // is deleted only after it has finished.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        QCOMPARE(failures.load(), 0);
        // 4 threads × 10 saves = 40 rows.
        QCOMPARE(sqlite(g_dbName, "SELECT count(*) FROM TransferFile"), QString("40"));
    }

    void listByUser()
    {
        QVERIFY(TransferFileDao::initial());
        TransferFileDao dao;
        QVERIFY(dao.saveTransferFile(makeFile("a", "u1", 10, 1)));
        QVERIFY(dao.saveTransferFile(makeFile("b", "u2", 20, 2)));
        QVERIFY(dao.saveTransferFile(makeFile("c", "u1", 30, 3)));
        QList<TransferFile> list;
        // Only u1's rows are returned, in the order a then c.
        QVERIFY(dao.selectTransferFileListByUserId("u1", list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).id(), QString("a@u1"));
        QCOMPARE(list.at(1).fileRange(), 3LL);
        // A second call with a non-empty list fails and leaves the list as it was: the list must
        // be empty on entry.
        QVERIFY(!dao.selectTransferFileListByUserId("u1", list));
        QCOMPARE(list.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstTransferFile)
#include "tst_transferfile.moc"
