/*
 * Tests CourseFileHash, a table of UserFile records looked up by the fileIdAll given to makeFile.
 * It checks that the global g_courseFileHash is empty before any insert, that an insert with the
 * same id replaces the stored record and that selectCourseFile hands out a copy. A writer thread
 * inserts while the main thread reads, checking that each record read is whole.
 */
#include "container/coursefilehash.h"

#include <QTest>
#include <QThread>

class TestCourseFileHash : public QObject
{
    Q_OBJECT

private slots:
    void emptyBeforeMain();
    void insertSelectOverwrite();
    void concurrentUse();
};

namespace {

// Builds a record whose fileIdAll is the first argument, which is then the key used in every
// lookup in these tests.
UserFile makeFile(const QString &fileIdAll, const QString &name, bool local)
{
    UserFile file;
    file.composeId(fileIdAll, QStringLiteral("u1"));
    file.setFileName(name);
    file.setLocal(local);
    return file;
}

} // namespace

void TestCourseFileHash::emptyBeforeMain()
{
    UserFile out = makeFile("keep", "keep.pdf", true);
    // The global table is queried with nothing inserted first.
    QVERIFY(!g_courseFileHash.selectCourseFile("AAAA_A", out));
    QVERIFY(!g_courseFileHash.containsCourseFile("AAAA_A"));
    // An absent key leaves the output as it was.
    QCOMPARE(out.fileIdAll(), QStringLiteral("keep"));
    QVERIFY(out.isLocal());
}

void TestCourseFileHash::insertSelectOverwrite()
{
    CourseFileHash hash;
    QVERIFY(hash.insertCourseFile(makeFile("f1", "a.pptx", false)));
    QVERIFY(hash.insertCourseFile(makeFile("f2", "b.mp4", true)));
    UserFile out;
    QVERIFY(hash.selectCourseFile("f1", out));
    QCOMPARE(out.fileName(), QStringLiteral("a.pptx"));
    QVERIFY(!out.isLocal());
    // The same fileIdAll again replaces the stored record.
    QVERIFY(hash.insertCourseFile(makeFile("f1", "a2.pptx", true)));
    QVERIFY(hash.selectCourseFile("f1", out));
    QCOMPARE(out.fileName(), QStringLiteral("a2.pptx"));
    QVERIFY(out.isLocal());
    QVERIFY(hash.containsCourseFile("f2"));
    // The caller holds a copy: changing it leaves the table alone.
    out.setLocal(false);
    UserFile again;
    QVERIFY(hash.selectCourseFile("f1", again));
    QVERIFY(again.isLocal());
}

void TestCourseFileHash::concurrentUse()
{
    CourseFileHash hash;
    // 2000 inserts over 50 keys: id i % 50 and name i, so a name's number mod 50 equals its key;
    // for example, i = 57 is stored under "7" with name "57".
    QThread *writer = QThread::create([&hash] {
        for (int i = 0; i < 2000; ++i)
            hash.insertCourseFile(makeFile(QString::number(i % 50), QString::number(i), i % 2));
    });
    writer->start();
    // Readers always see whole records: the name belongs to the id it is stored under.
    bool consistent = true;
    while (!writer->isFinished()) {
        UserFile out;
        // The lookup fails until i = 7 is first inserted; each later hit must carry a name from
        // the same key.
        if (hash.selectCourseFile("7", out))
            consistent = consistent && out.fileName().toInt() % 50 == 7;
    }
    QVERIFY(consistent);
    // Waits for the thread to finish before it is deleted.
    QVERIFY(writer->wait(10000));
    delete writer;
    // Every key from 0 to 49 was inserted at least once, since i runs past 49.
    for (int i = 0; i < 50; ++i)
        QVERIFY(hash.containsCourseFile(QString::number(i)));
}

QTEST_GUILESS_MAIN(TestCourseFileHash)
#include "tst_coursefilehash.moc"
