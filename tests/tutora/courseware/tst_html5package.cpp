// The readers of an HTML5 package and its player's answers, and the rule that keeps a page
// inside its package folder, as tables.
#include "course/html5package.h"
#include "course/html5pageguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <limits>

// Only static readers and the guard are tested here, with no widgets. That is why
// QTEST_GUILESS_MAIN is enough.
class TestHtml5Package : public QObject
{
    Q_OBJECT

private slots:
    void slideCount_data();
    void slideCount();
    void clickCount_data();
    void clickCount();
    void readyAnswer();
    void firstHtmlFileByName();
    void urlsInsideThePackageOnly();
};

void TestHtml5Package::slideCount_data()
{
    QTest::addColumn<QString>("outline");
    QTest::addColumn<uint>("count");
    const QString decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The count is the number of child nodes under the document's second top-level node. With a
    // declaration first, that node is the root.
    QTest::newRow("three slides") << decl + "<p><s/><s/><s/></p>" << 3u;
    // Text that is only whitespace between elements is not counted.
    QTest::newRow("whitespace between slides is no slide")
        << decl + "\n<p>\n  <s/>\n  <s/>\n</p>\n" << 2u;
    // Two slides and two comments make 4.
    QTest::newRow("comments count as slides") << decl + "<p><s/><!-- a --><s/><!-- b --></p>"
                                              << 4u;
    // A text node counts like a slide: "t" plus one element gives 2.
    QTest::newRow("text counts") << decl + "<p>t<s/></p>" << 2u;
    // Without a declaration the root is the first top-level node and there is no second, so the
    // count is 0.
    QTest::newRow("no declaration: no second node") << "<p><s/><s/></p>" << 0u;
    // The comment is first and the root second, so the root's one child is counted.
    QTest::newRow("comment before the root stands in for the declaration")
        << "<!-- c --><p><s/></p>" << 1u;
    QTest::newRow("empty root") << decl + "<p/>" << 0u;
    // A document that does not parse counts 0.
    QTest::newRow("not well formed") << decl + "<p><s></p>" << 0u;
    QTest::newRow("empty text") << QString() << 0u;
    // Non-ASCII element names parse like any other.
    QTest::newRow("chinese text") << decl + "<演示><页/><页/></演示>" << 2u;
}

void TestHtml5Package::slideCount()
{
    QFETCH(QString, outline);
    QFETCH(uint, count);
    QCOMPARE(Html5Package::slideCount(outline), count);
}

void TestHtml5Package::clickCount_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("count");
    // Whole, non-negative numbers are accepted, as doubles or ints.
    QTest::newRow("number") << QVariant(2.0) << true << 2u;
    QTest::newRow("zero") << QVariant(0.0) << true << 0u;
    QTest::newRow("int") << QVariant(7) << true << 7u;
    // 4294967295 is the largest value an unsigned 32-bit int holds. The next row, one more, is
    // refused.
    QTest::newRow("largest") << QVariant(4294967295.0) << true << 4294967295u;
    // A string of plain digits is read as a number.
    QTest::newRow("digits") << QVariant(QString("12")) << true << 12u;
    // On every refusal the output is left untouched, so it still holds 99.
    QTest::newRow("undefined") << QVariant() << false << 99u;
    QTest::newRow("negative") << QVariant(-1.0) << false << 99u;
    QTest::newRow("fraction") << QVariant(1.5) << false << 99u;
    QTest::newRow("too large") << QVariant(4294967296.0) << false << 99u;
    QTest::newRow("not a number")
        << QVariant(std::numeric_limits<double>::quiet_NaN()) << false << 99u;
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << false
                              << 99u;
    QTest::newRow("letters") << QVariant(QString("x")) << false << 99u;
    // A leading sign refuses the text, even "+".
    QTest::newRow("signed text") << QVariant(QString("+3")) << false << 99u;
    QTest::newRow("empty text") << QVariant(QString()) << false << 99u;
    QTest::newRow("text too large") << QVariant(QString("4294967296")) << false << 99u;
    // A bool is refused even though QVariant could turn it into a number.
    QTest::newRow("bool") << QVariant(true) << false << 99u;
    QTest::newRow("list") << QVariant(QVariantList{1}) << false << 99u;
}

void TestHtml5Package::clickCount()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, ok);
    QFETCH(uint, count);
    // The 99 shows whether readClickCount wrote to its output.
    unsigned int got = 99;
    QCOMPARE(Html5Package::readClickCount(answer, got), ok);
    QCOMPARE(got, count);
}

void TestHtml5Package::readyAnswer()
{
    QVERIFY(!Html5Package::isReadyAnswer(QVariant()));
    // Any answer other than an invalid QVariant counts as ready, even an empty string or 0.
    QVERIFY(Html5Package::isReadyAnswer(QVariant(QString())));
    QVERIFY(Html5Package::isReadyAnswer(QVariant(0.0)));
}

void TestHtml5Package::firstHtmlFileByName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString f = dir.path();
    // An empty folder gives an empty string.
    QCOMPARE(Html5Package::findHtmlFile(f), QString());
    for (const char *name : {"c.html", "b.HTML", "a.htm", "b.html", ".z.html"}) {
        QFile file(f + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(f).mkdir("a.html")); // a folder is no page
    QVERIFY(QFile::link(f + "/c.html", f + "/0.html")); // nor is a link
    // Among regular files, ".z.html" wins: a dot sorts before letters and digits, and hidden files
    // are not skipped.
    QCOMPARE(Html5Package::findHtmlFile(f), f + "/.z.html");
    QVERIFY(QFile::remove(f + "/.z.html"));
    // Next comes b.html. a.htm, the folder a.html and the link 0.html are all passed over.
    QCOMPARE(Html5Package::findHtmlFile(f), f + "/b.html");
}

void TestHtml5Package::urlsInsideThePackageOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The canonical path matches the resolved paths the guard compares against, even when the
    // temporary folder itself lies under a link.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString pkg = root + "/pkg";
    QVERIFY(QDir().mkpath(pkg + "/data"));
    // This folder's name starts with the package's name, to test a match on the prefix alone.
    QVERIFY(QDir().mkpath(root + "/pkg-other"));
    for (const QString &path : {pkg + "/index.html", pkg + "/data/a b.js", root + "/secret.txt",
                                root + "/pkg-other/x.js"}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // One link points from inside the package to a file outside it.
    QVERIFY(QFile::link(root + "/secret.txt", pkg + "/link.txt"));
    // The other link points from outside the package to a file inside it.
    QVERIFY(QFile::link(pkg + "/index.html", root + "/outside-link.html"));

    const struct {
        QString url;
        bool allowed;
    } cases[] = {
        {QUrl::fromLocalFile(pkg + "/index.html").toString(), true},
        {QUrl::fromLocalFile(pkg + "/data/a b.js").toString(), true},
        {"file://" + pkg + "/data/a%20b.js", true},
        {"file://" + pkg + "/data/../index.html", true},
        {"file://" + pkg + "/missing.js", false},
        {"file://" + pkg + "/../secret.txt", false},
        {"file://" + pkg + "/%2e%2e/secret.txt", false},
        {"file://" + pkg + "/data/%2E%2E/%2e%2e/secret.txt", false},
        {"file://" + pkg + "/link.txt", false},
        {"file://" + root + "/outside-link.html", true}, // resolves into the package
        {"file://" + root + "/pkg-other/x.js", false},    // a folder that merely starts alike
        {"file://" + pkg, false},                          // the folder itself
        {"file://otherhost" + pkg + "/index.html", false},
        {"file:///etc/passwd", false},
        {"http://127.0.0.1:9/x", false},
        {"https://example.invalid/x", false},
        {"ftp://127.0.0.1/x", false},
        {"qrc:/clsrc/image/centerview/videoplay.png", false},
        {"about:blank", true},
        {"data:text/plain,hi", true},
    };
    // A failing case prints its URL.
    for (const auto &c : cases)
        QVERIFY2(Html5PageGuard::isAllowed(QUrl(c.url), pkg) == c.allowed, qPrintable(c.url));
    // No folder: nothing but about and data.
    QVERIFY(!Html5PageGuard::isAllowed(QUrl::fromLocalFile(pkg + "/index.html"), QString()));
}

// Only a QCoreApplication is made.
QTEST_GUILESS_MAIN(TestHtml5Package)
#include "tst_html5package.moc"
