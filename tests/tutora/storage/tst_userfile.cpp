// UserFile and the table "UserFile" on a real database file, read back with sqlite3.
#include "storagefixture.h"

#include "dao/dbmanager.h"
#include "dao/userfiledao.h"
#include "model/userfile.h"
#include "utils/globalvalues.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using StorageFixture::sqlite;

namespace {
// Anchors the escaped text at the start, so an expected warning matches by its fixed beginning
// whatever detail follows, and regex characters in the text count literally.
QRegularExpression startsWith(const QString &text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text));
}

// Builds a record keyed fileIdAll@userId whose URL is derived from the name; fileCount is 3 for
// every record it makes.
UserFile makeFile(const QString &fileIdAll, const QString &userId, quint8 status, const QString &name = "a.pdf")
{
    UserFile f;
    f.composeId(fileIdAll, userId);
    f.setFileName(name);
    f.setFileUrl("http://127.0.0.1/" + name);
    f.setFileCount(3);
    f.setStatus(status);
    return f;
}

// The default condition "1" is true for every row, so with no argument all rows come back in id
// order, columns joined by '|'.
QString rows(const QString &where = "1")
{
    return sqlite(g_dbName, "SELECT id, fileIdAll, fileName, fileUrl, userId, fileCount, status FROM UserFile WHERE "
                                + where + " ORDER BY id");
}
} // namespace

class TstUserFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StorageFixture::enterAppDataFolder();
        QVERIFY(DBManager::dbFileInitial());
    }

    // Each test gets a new database file with the table already made by UserFileDao::initial.
    void init()
    {
        QFile::remove(g_dbName);
        QVERIFY(DBManager::createDataFile(g_dbName));
        QVERIFY(UserFileDao::initial());
    }

    void setId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fileIdAll");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("warns");
        // Each row gives the id to set, the fileIdAll and userId expected after it, and whether a
        // warning is expected.
        QTest::newRow("one @") << "F_1@u9" << "F_1" << "u9" << false;
        // A trailing '@' still splits, giving an empty userId without a warning.
        QTest::newRow("ends in @") << "F_1@" << "F_1" << "" << false;
        QTest::newRow("two @") << "a@b@c" << "old" << "me" << true;
        QTest::newRow("no @") << "abc" << "old" << "me" << true;
    }

    void setId()
    {
        QFETCH(QString, id);
        QFETCH(QString, fileIdAll);
        QFETCH(QString, userId);
        QFETCH(bool, warns);
        UserFile f;
        f.composeId("old", "me");
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, "UserFile::setId the id error!");
        // The id is stored even when it is rejected; only the split parts keep the values
        // composeId gave.
        f.setId(id);
        QCOMPARE(f.id(), id);
        QCOMPARE(f.fileIdAll(), fileIdAll);
        QCOMPARE(f.userId(), userId);
    }

    void courseType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("warning");
        // The type follows the text after the last dot, with letter case ignored; an unknown or
        // empty extension gives 0 and a warning naming it, e.g. "gz" for "archive.tar.gz".
        QTest::newRow("pptx upper") << "Lesson.PPTX" << 2 << "";
        QTest::newRow("jpg upper") << "a.JPG" << 1 << "";
        QTest::newRow("3gp") << "movie.3gp" << 3 << "";
        QTest::newRow("m4a") << "song.m4a" << 4 << "";
        QTest::newRow("tar.gz") << "archive.tar.gz" << 0 << "unknow fileType: \"gz\"";
        QTest::newRow("no dot") << "README" << 0 << "unknow fileType: \"\"";
    }

    void courseType()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, warning);
        UserFile f;
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        f.setCourseType(name);
        QCOMPARE(f.courseType(), type);
    }

    void copyEqualityAndHash()
    {
        UserFile empty;
        // Copying calls setId, which warns on the empty id of a default record.
        QTest::ignoreMessage(QtWarningMsg, "UserFile::setId the id error!");
        UserFile emptyCopy(empty);
        QVERIFY(emptyCopy.id().isEmpty());

        UserFile f = makeFile("a", "b", 2, "x.mp4");
        // Every field set here must survive copying, including downloadMark, fileSize, uploadDate
        // and the local flag, which are not table columns.
        f.setDownloadMark(1);
        f.setFileSize("12K");
        f.setUploadDate("2024-01-01 10:00");
        f.setLocal(true);
        const UserFile copy(f);
        QCOMPARE(copy.fileIdAll(), QString("a"));
        QCOMPARE(copy.userId(), QString("b"));
        QCOMPARE(copy.courseType(), 3);  // derived from the name on copying
        QCOMPARE(copy.fileCount(), 3u);
        QCOMPARE(copy.status(), quint8(2));
        QCOMPARE(copy.downloadMark(), 1);
        QCOMPARE(copy.fileSize(), QString("12K"));
        QCOMPARE(copy.uploadDate(), QString("2024-01-01 10:00"));
        QVERIFY(copy.isLocal());

        // Status, name and URL differ, yet the records are equal and hash alike: both use only the
        // id.
        UserFile other = makeFile("a", "b", 1, "y.pdf");
        other.setFileUrl("elsewhere");
        QVERIFY(other == f);
        QVERIFY(!(makeFile("c", "b", 2) == f));
        QCOMPARE(qHash(f), 3591293601u);  // first four MD5 bytes of "a@b", little-endian
        QCOMPARE(qHash(other), qHash(f));
    }

    void initialCreatesTheTable()
    {
        // The expected text must match character for character, spaces before commas included.
        QCOMPARE(sqlite(g_dbName, "SELECT sql FROM sqlite_master WHERE name = 'UserFile'"),
                 QString("CREATE TABLE UserFile (id TEXT PRIMARY KEY ,fileIdAll TEXT ,fileName TEXT ,fileUrl TEXT "
                         ",userId TEXT ,fileCount INTEGER ,status INTEGER )"));
    }

    void initialDeletesUnfinishedDownloads()
    {
        // Status 0 and 1 rows are removed while status 2 rows stay, whatever their fileCount or
        // user.
        sqlite(g_dbName, "INSERT INTO UserFile VALUES ('f0@u','f0','a','u','u',0,0),('f1@u','f1','b','u','u',0,1),"
                         "('f2@u','f2','c','u','u',4,2),('g2@v','g2','d','u','v',1,2);");
        QVERIFY(UserFileDao::initial());
        QCOMPARE(sqlite(g_dbName, "SELECT id FROM UserFile ORDER BY id"), QString("f2@u\ng2@v"));
    }

    void saveInsertsThenUpdates()
    {
        UserFileDao dao;
        UserFile f = makeFile("F_1", "u1", 1, "Lesson 1.pptx");
        QVERIFY(dao.saveUserFile(f));
        QCOMPARE(rows(), QString("F_1@u1|F_1|Lesson 1.pptx|http://127.0.0.1/Lesson 1.pptx|u1|3|1"));
        f.setStatus(2);
        f.setFileCount(17);
        // The second save updates the existing row in place: count 3 becomes 17 and status 1
        // becomes 2, still one row.
        QVERIFY(dao.saveUserFile(f));
        QCOMPARE(rows(), QString("F_1@u1|F_1|Lesson 1.pptx|http://127.0.0.1/Lesson 1.pptx|u1|17|2"));

        bool exist = false;
        QVERIFY(dao.verifyUserFileById("F_1@u1", exist));
        QVERIFY(exist);
        QVERIFY(dao.deleteUserFile("F_1@u1"));
        QVERIFY(!dao.deleteUserFile(""));
        QCOMPARE(rows(), QString());
    }

    void saveOverStatusZeroRowFails()
    {
        // Written straight with sqlite3 so the row exists with status 0.
        sqlite(g_dbName, "INSERT INTO UserFile VALUES ('z@u','z','a','u','u',0,0);");
        UserFileDao dao;
        bool exist = true;
        QVERIFY(dao.verifyUserFileById("z@u", exist));
        QVERIFY(!exist);  // status 0 counts as absent
        QTest::ignoreMessage(QtWarningMsg, startsWith("the sqlStr exec error! sqlStr:"));
        // verify called the row absent, yet id z@u is already in the table, so the save's
        // statement fails and warns.
        QVERIFY(!dao.saveUserFile(makeFile("z", "u", 2)));
        QTest::ignoreMessage(QtWarningMsg, startsWith("the id is empty error!"));
        QVERIFY(!dao.verifyUserFileById("", exist));
    }

    void selectById()
    {
        UserFileDao dao;
        QVERIFY(dao.saveUserFile(makeFile("F", "u", 2, "b.mp3")));
        UserFile f;
        f.composeId("F", "u");
        // Status and the local flag are set beforehand to show the select leaves them alone.
        f.setStatus(1);
        f.setLocal(true);
        QVERIFY(dao.selectUserFileById(f));
        QCOMPARE(f.fileName(), QString("b.mp3"));
        QCOMPARE(f.fileUrl(), QString("http://127.0.0.1/b.mp3"));
        QCOMPARE(f.fileCount(), 3u);
        QCOMPARE(f.status(), quint8(1));  // untouched
        QVERIFY(f.isLocal());

        UserFile missing;
        missing.composeId("none", "u");
        // A missing id warns with the row count it found.
        QTest::ignoreMessage(QtWarningMsg, startsWith("the res != 1 error! res:"));
        QVERIFY(!dao.selectUserFileById(missing));
        UserFile noId;
        QTest::ignoreMessage(QtWarningMsg, startsWith("the ufId empty error! ufId:"));
        QVERIFY(!dao.selectUserFileById(noId));
    }

    void selectList()
    {
        UserFileDao dao;
        // A user id with quotes and LIKE wildcards matches only itself.
        const QString odd = QStringLiteral("o'k%_\"");
        // Rows: a@u with status 1, b@u with status 2, c@v, d under odd, and e under a user id that
        // differs from odd only where '%' would match as a wildcard.
        for (const UserFile &f : {makeFile("a", "u", 1, "a.pdf"), makeFile("b", "u", 2, "b.PPT"),
                                  makeFile("c", "v", 2), makeFile("d", odd, 2), makeFile("e", "o'kX_\"", 2)})
            QVERIFY(dao.saveUserFile(f));
        // Read back with the single quote doubled for SQL; the odd user id is stored exactly.
        QCOMPARE(rows("userId = 'o''k%_\"'"), QString("d@o'k%_\"|d|a.pdf|http://127.0.0.1/a.pdf|o'k%_\"|3|2"));

        QList<UserFile> list;
        // Status -1 returns only b@u, the one row of u with status 2; its courseType is derived
        // from "b.PPT".
        QVERIFY(dao.selectUserFileList("u", list, -1));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().id(), QString("b@u"));
        QCOMPARE(list.first().courseType(), 2);
        QCOMPARE(list.first().status(), quint8(0));  // status is only a filter

        QTest::ignoreMessage(QtWarningMsg, startsWith("the ufListSize != 0 error!"));
        // The list still holds b@u, so the call fails and warns; after clearing, status 1 returns
        // both of u's rows.
        QVERIFY(!dao.selectUserFileList("u", list, 1));
        list.clear();
        QVERIFY(dao.selectUserFileList("u", list, 1));
        QCOMPARE(list.size(), 2);

        list.clear();
        // Only d comes back, not e, whose user id would match if '%' or '_' acted as wildcards.
        QVERIFY(dao.selectUserFileList(odd, list, -1));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().userId(), odd);
    }
};

QTEST_GUILESS_MAIN(TstUserFile)
#include "tst_userfile.moc"
