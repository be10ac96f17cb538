// The reader of the class server's course-file lines as one table: field counts per kind, empty
// ids and flags, numbers that do not parse, lists that are not JSON arrays and hostile ids.
#include "course/coursefileline.h"

#include <QtTest>

class TstCourseFileLine : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void listRecords();
};

void TstCourseFileLine::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileIdAll");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("files");

    const QString list2 = QStringLiteral(
        R"([{"id":"812","courseType":"1","fileName":"a.pdf","fileSize":"100","uploadDate":"2026-12-01 10:20:30"},)"
        R"({"id":"813","courseType":"2","fileName":"b.pptx"}])");
    const int info = CourseFileLine::FileInfo;
    const int list = CourseFileLine::FileList;
    const int unknown = CourseFileLine::Unknown;

    // Too few fields to name a kind: read refuses the line and leaves the kind Unknown.
    QTest::newRow("two fields") << "4\t1" << false << unknown << "" << 0 << 0;
    QTest::newRow("info kind 1") << "4\t1\t第一课.pptx\t812_2\thttp://h/a.zip\t1" << true << info << "812_2" << 1 << 0;
    QTest::newRow("info kind 0, flag 0") << "4\t0\ta.pdf\t9_1\thttp://h/a.pdf\t0" << true << info << "9_1" << 0 << 0;
    // Fields after the sixth are ignored, so the line is still accepted.
    QTest::newRow("info with a field more") << "4\t1\ta.pdf\t9_1\tu\t1\tx" << true << info << "9_1" << 1 << 0;
    QTest::newRow("info, five fields") << "4\t1\ta.pdf\t9_1\tu" << false << info << "" << 0 << 0;
    QTest::newRow("info, empty id") << "4\t1\ta.pdf\t\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, empty flag") << "4\t1\ta.pdf\t9_1\tu\t" << false << info << "" << 0 << 0;
    // A non-empty flag that does not parse reads as 0 and the line is accepted. Only an empty flag
    // (the row above) is refused.
    QTest::newRow("info, flag not a number") << "4\t1\ta.pdf\t9_1\tu\tyes" << true << info << "9_1" << 0 << 0;
    // Each id from here to "non-ASCII" is refused: path separators, "..", a second "_", a colon, a
    // type that is not digits, or an empty half on either side of the "_".
    QTest::newRow("info, id ../x") << "4\t1\ta.pdf\t../x\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, id a/b_1") << "4\t1\ta.pdf\ta/b_1\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, id ..\\b_1") << "4\t1\ta.pdf\t..\\b_1\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, second _") << "4\t1\ta.pdf\t9_1_2\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, colon") << "4\t1\ta.pdf\t9:1_1\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, type not digits") << "4\t1\ta.pdf\t9_A\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, no server id") << "4\t1\ta.pdf\t_1\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, no type") << "4\t1\ta.pdf\t9_\tu\t1" << false << info << "" << 0 << 0;
    QTest::newRow("info, non-ASCII id") << "4\t1\ta.pdf\t九_1\tu\t1" << false << info << "" << 0 << 0;
    // A list line names no single file, so fileIdAll stays empty and number stays 0. The files
    // column counts the accepted entries: 2 for list2, 0 for "[]".
    QTest::newRow("list") << "4\t2\t" + list2 << true << list << "" << 0 << 2;
    QTest::newRow("list, empty array") << "4\t2\t[]" << true << list << "" << 0 << 0;
    QTest::newRow("list, extra field goes on") << "4\t2\t" + list2 + "\tx" << true << list << "" << 0 << 2;
    // A JSON object instead of an array refuses the whole line, so no file records are produced.
    QTest::newRow("list, object") << "4\t2\t{\"id\":\"1\"}" << false << list << "" << 0 << 0;
    QTest::newRow("list, not JSON") << "4\t2\t[{\"id\"" << false << list << "" << 0 << 0;
    // Entries whose id or courseType hold path parts are dropped one by one, not the whole line:
    // three entries go in, the one with "7" and "3" comes out.
    QTest::newRow("list, hostile entries dropped")
        << "4\t2\t[{\"id\":\"../../x\",\"courseType\":\"1\"},{\"id\":\"7\",\"courseType\":\"1/..\"},"
           "{\"id\":\"7\",\"courseType\":\"3\"}]"
        << true << list << "" << 0 << 1;
    // The id joins the third field with the sixth: "805" and "1" give "805_1". In the manager
    // test, "805" and "2" give "805_2".
    QTest::newRow("pushed") << "4\t3\t805\t1\t0\t1" << true << int(CourseFileLine::FilePushed) << "805_1" << 0 << 0;
    QTest::newRow("pushed, five fields") << "4\t3\t805\t1\t0" << false << int(CourseFileLine::FilePushed) << "" << 0 << 0;
    // Even when the line is refused, the composed id is left in fileIdAll. So a caller must trust
    // the return value, not a filled id.
    QTest::newRow("pushed, hostile id") << "4\t3\t../805\t1\t0\t1" << false << int(CourseFileLine::FilePushed) << "../805_1" << 0 << 0;
    // The delete result goes to number. A result that does not parse reads as 0 and the line is
    // still accepted (next row).
    QTest::newRow("delete") << "4\t5\t812\t1\t2" << true << int(CourseFileLine::DeleteResult) << "812_1" << 2 << 0;
    QTest::newRow("delete, result not a number") << "4\t5\t812\t1\tx" << true << int(CourseFileLine::DeleteResult) << "812_1" << 0 << 0;
    QTest::newRow("delete, four fields") << "4\t5\t812\t1" << false << int(CourseFileLine::DeleteResult) << "" << 0 << 0;
    // The id joins the fourth and sixth fields ("812", "2"). The last field becomes number: 1
    // here, 13 in the next row.
    QTest::newRow("converted") << "4\t6\tUP1\t812\tx\t2\t第一课.pptx\t1" << true << int(CourseFileLine::UploadConverted) << "812_2" << 1 << 0;
    QTest::newRow("converted, 13") << "4\t6\tUP1\t812\tx\t2\tb.pptx\t13" << true << int(CourseFileLine::UploadConverted) << "812_2" << 13 << 0;
    QTest::newRow("converted, no transfer id") << "4\t6\t\t812\tx\t2\tb.pptx\t1" << false << int(CourseFileLine::UploadConverted) << "" << 0 << 0;
    QTest::newRow("converted, no result") << "4\t6\tUP1\t812\tx\t2\tb.pptx\t" << false << int(CourseFileLine::UploadConverted) << "" << 0 << 0;
    QTest::newRow("converted, seven fields") << "4\t6\tUP1\t812\tx\t2\tb.pptx" << false << int(CourseFileLine::UploadConverted) << "" << 0 << 0;
    // As with the pushed row above, the refused id "812_/2" is still written to fileIdAll.
    QTest::newRow("converted, hostile type") << "4\t6\tUP1\t812\tx\t/2\tb.pptx\t1" << false << int(CourseFileLine::UploadConverted) << "812_/2" << 0 << 0;
    QTest::newRow("unknown kind") << "4\t9\tx" << false << unknown << "" << 0 << 0;
    QTest::newRow("empty kind") << "4\t\tx" << false << unknown << "" << 0 << 0;
}

void TstCourseFileLine::lines()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(QString, fileIdAll);
    QFETCH(int, number);
    QFETCH(int, files);
    CourseFileLine out;
    // number is preset to 77, so that an accepted row expecting 0 proves read wrote the field
    // rather than keeping a default. It is compared only when the row is accepted.
    out.number = 77;
    // "u1" is the user id that read appends to each list record's id, as "812_1@u1" in listRecords
    // shows.
    QCOMPARE(CourseFileLine::read(line, QStringLiteral("u1"), out), ok);
    QCOMPARE(int(out.kind), kind);
    QCOMPARE(out.fileIdAll, fileIdAll);
    QCOMPARE(out.files.size(), files);
    if (ok)
        QCOMPARE(out.number, number);
}

void TstCourseFileLine::listRecords()
{
    CourseFileLine out;
    QVERIFY(CourseFileLine::read(
        "4\t2\t[{\"id\":\"812\",\"courseType\":\"1\",\"fileName\":\"a.mp4\",\"fileSize\":\"100\","
        "\"uploadDate\":\"2026-12-01 10:20:30\"},{\"id\":\"813\",\"courseType\":\"2\"}]",
        QStringLiteral("u1"), out));
    QCOMPARE(out.files.size(), 2);
    const UserFile &a = out.files.at(0);
    QCOMPARE(a.fileIdAll(), QString("812_1"));
    QCOMPARE(a.id(), QString("812_1@u1"));
    QCOMPARE(a.fileName(), QString("a.mp4"));
    // The id keeps the sent type ("812_1"), while courseType() gives 3 for this ".mp4" name
    // instead of the "1" in the JSON.
    QCOMPARE(a.courseType(), 3);
    QCOMPARE(a.fileSize(), QString("100"));
    // The stored upload date keeps hours and minutes and drops the seconds field.
    QCOMPARE(a.uploadDate(), QString("2026-12-01 10:20"));
    const UserFile &b = out.files.at(1);
    QCOMPARE(b.fileIdAll(), QString("813_2"));
    // Fields missing from an entry come back as empty strings and do not refuse the entry.
    QCOMPARE(b.fileName(), QString());
    QCOMPARE(b.uploadDate(), QString());
}

QTEST_APPLESS_MAIN(TstCourseFileLine)
#include "tst_coursefileline.moc"
