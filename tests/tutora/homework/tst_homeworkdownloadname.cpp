// Names of offered homework files: decoded, reduced to a safe base name, completed paths.
#include "homework/homeworkdownloadname.h"

#include <QtTest>

class TstHomeworkDownloadName : public QObject
{
    Q_OBJECT

private slots:
    // Rows pin the rules of the offer: only the key downLoadOssFile in exact case counts, a dash
    // becomes an underscore, and any folder part, whether plain, %2F or %5C, is cut down to the
    // last segment.
    void fileNames_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("names");
        const QString base = QStringLiteral("http://h/f.bin?");
        QTest::newRow("dash to underscore") << base + "downLoadOssFile=a-b.pdf" << QStringList{"a_b.pdf"};
        QTest::newRow("no offer") << base + "file=a.pdf&x=1" << QStringList{};
        QTest::newRow("offer is case-sensitive") << base + "downloadossfile=a.pdf" << QStringList{};
        QTest::newRow("parent path") << base + "downLoadOssFile=../../a.pdf" << QStringList{"a.pdf"};
        QTest::newRow("encoded slash") << base + "downLoadOssFile=..%2F..%2Fa.pdf" << QStringList{"a.pdf"};
        QTest::newRow("backslash") << base + "downLoadOssFile=..%5Ca.pdf" << QStringList{"a.pdf"};
        // A name left empty, "." or "..", or ending in a slash, gives the fallback "homework_file"
        // rather than no name.
        QTest::newRow("dot dot") << base + "downLoadOssFile=.." << QStringList{"homework_file"};
        QTest::newRow("dot") << base + "downLoadOssFile=." << QStringList{"homework_file"};
        QTest::newRow("empty") << base + "downLoadOssFile=" << QStringList{"homework_file"};
        QTest::newRow("trailing slash") << base + "downLoadOssFile=a%2F" << QStringList{"homework_file"};
        // Each repeat of the key adds a name, in link order, skipping keys between.
        QTest::newRow("two offers") << base + "downLoadOssFile=a.pdf&id=3&downLoadOssFile=b.doc"
                                    << QStringList{"a.pdf", "b.doc"};
    }
    void fileNames()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, names);
        // A whole-list compare, so count and order both matter and an empty list means no download
        // offered.
        QCOMPARE(HomeworkDownloadName::fileNames(QUrl(link)), names);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        // The extension is what follows the name's dot, or the whole name without one ("notes"
        // gives "notes"). The completed path adds "." plus it unless the chosen path already ends
        // so, ignoring case. A dot in a folder ("/x.pdf/r") does not count. The folder keeps its
        // trailing slash.
        QTest::newRow("completed") << "a_b.pdf" << "/x/report" << "pdf" << "/x/report.pdf" << "/x/";
        QTest::newRow("already there") << "a.pdf" << "/x/a.PDF" << "pdf" << "/x/a.PDF" << "/x/";
        QTest::newRow("extension inside") << "a.pdf" << "/x.pdf/r" << "pdf" << "/x.pdf/r.pdf" << "/x.pdf/";
        QTest::newRow("no dot") << "notes" << "/y/z/notes" << "notes" << "/y/z/notes.notes" << "/y/z/";
    }
    void paths()
    {
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(HomeworkDownloadName::extension(name), extension);
        QCOMPARE(HomeworkDownloadName::completedPath(chosen, extension), path);
        QCOMPARE(HomeworkDownloadName::folderOf(chosen), folder);
    }
};

QTEST_MAIN(TstHomeworkDownloadName)
#include "tst_homeworkdownloadname.moc"
