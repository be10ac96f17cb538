// The age of a cache folder on an injected clock: the edges of the three-day limit, a folder
// that is not there, and a folder whose content changes after it was made.
#include "course/folderage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// The tests drive FolderAge with a clock passed in as a lambda that returns the current time, so
// ages are set exactly rather than waited for.
class TstFolderAge : public QObject
{
    Q_OBJECT

private slots:
    void limit_data();
    void limit();
    void missingFolderHasNoAge();
    void contentChangesKeepTheBirth();
};

void TstFolderAge::limit_data()
{
    QTest::addColumn<qint64>("secondsAfterBirth");
    QTest::addColumn<bool>("old");
    QTest::newRow("just made") << qint64(0) << false;
    // With 3 × 86400 = 259200 seconds as the limit, 259199 seconds is not old and 259200 is, so
    // the limit counts as reached on equality.
    QTest::newRow("two days") << qint64(2 * 86400) << false;
    QTest::newRow("a second short of three days") << qint64(3 * 86400 - 1) << false;
    QTest::newRow("three days") << qint64(3 * 86400) << true;
    QTest::newRow("a year") << qint64(365 * 86400) << true;
    QTest::newRow("clock behind the folder") << qint64(-86400) << false;
}

void TstFolderAge::limit()
{
    QFETCH(qint64, secondsAfterBirth);
    QFETCH(bool, old);
    QTemporaryDir root;
    const QString path = root.filePath("812_1");
    QVERIFY(QDir().mkpath(path));
    const QDateTime born = FolderAge::bornTime(path);
    QVERIFY(born.isValid());
    // The birth time of a new folder must be within a minute of the real clock.
    QVERIFY(qAbs(born.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    // The clock returns born plus the offset, so the age equals the offset whatever time the test
    // itself takes.
    const FolderAge age([born, secondsAfterBirth] { return born.addSecs(secondsAfterBirth); });
    QCOMPARE(age.isAtLeastDaysOld(path, 3), old);
}

void TstFolderAge::missingFolderHasNoAge()
{
    QTemporaryDir root;
    QVERIFY(!FolderAge::bornTime(root.filePath("none")).isValid());
    // Even a clock ten years ahead does not make a missing folder old.
    const FolderAge farFuture([] { return QDateTime::currentDateTimeUtc().addYears(10); });
    QVERIFY(!farFuture.isAtLeastDaysOld(root.filePath("none"), 3));
}

void TstFolderAge::contentChangesKeepTheBirth()
{
    QTemporaryDir root;
    const QString path = root.filePath("812_1");
    QVERIFY(QDir().mkpath(path));
    // Whether the file system keeps a birth time decides which comparison below holds.
    const bool fileSystemKeepsBirth = QFileInfo(path).birthTime().isValid();
    const QDateTime before = FolderAge::bornTime(path);
    // Waiting more than a second lets a timestamp with one-second resolution change once the file
    // is written.
    QTest::qWait(1100);
    QFile page(path + "/page_1.jpg");
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    const QDateTime after = FolderAge::bornTime(path);
    if (fileSystemKeepsBirth)
        QCOMPARE(after, before);
    else
        QVERIFY(after >= before); // the change time is all there is
}

QTEST_GUILESS_MAIN(TstFolderAge)
#include "tst_folderage.moc"
