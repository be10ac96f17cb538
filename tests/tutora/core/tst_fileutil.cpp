/*
 * Tests the FileUtil folder and file helpers. init makes a new temporary folder and sets it as the
 * current folder, so every relative path in a test resolves inside it; cleanup restores the
 * earlier current folder and the permissions of "ro" before the folder is removed. Some steps
 * expect exact warning texts through QTest::ignoreMessage, so a changed message in FileUtil fails
 * these tests.
 */
#include "utils/fileutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestFileUtil : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void absolutePath();
    void dirMakePath();
    void dirMakePathFailure();
    void dirFileCount();
    void dirDelete();
    void dirDeleteLeavesLinkTargets();
    void dirRemove();
    void fileMove();
    void fileRemove();

private:
    // A failed open is recorded as a failure and returns from touch only; the calling test goes
    // on.
    static void touch(const QString &path, const QByteArray &content = "x");
    // Owned by the test; made in init and deleted in cleanup for each test function.
    QTemporaryDir *tmp = nullptr;
    QString savedCwd;
};

void TestFileUtil::touch(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void TestFileUtil::init()
{
    tmp = new QTemporaryDir;
    QVERIFY(tmp->isValid());
    savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp->path()));
}

void TestFileUtil::cleanup()
{
    QDir::setCurrent(savedCwd);
    // Restore write bits so the temporary folder can be removed.
    QFile::setPermissions(tmp->path() + "/ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    delete tmp;
    tmp = nullptr;
}

void TestFileUtil::absolutePath()
{
    // A relative path is resolved against the current folder that init set.
    QCOMPARE(FileUtil::absolutePath("a/b"), QDir::currentPath() + "/a/b");
    QCOMPARE(FileUtil::absolutePath("/x/y"), QStringLiteral("/x/y"));
}

void TestFileUtil::dirMakePath()
{
    QVERIFY(FileUtil::dirMakePath("./log"));
    QVERIFY(QDir("log").exists());
    QVERIFY(FileUtil::dirMakePath("fileRecv/123/456"));
    QVERIFY(QDir("fileRecv/123/456").exists());
    const QString absolute = tmp->path() + "/abs/one/two";
    QVERIFY(FileUtil::dirMakePath(absolute));
    QVERIFY(QDir(absolute).exists());
    // Existing path: true, nothing made.
    QVERIFY(FileUtil::dirMakePath(absolute));
    QVERIFY(FileUtil::dirCreate("log"));
    // dirCreate makes a single level and fails when the parent is missing, unlike dirMakePath.
    QVERIFY(!FileUtil::dirCreate("no/parent"));
    QVERIFY(FileUtil::dirExists("log"));
    QVERIFY(!FileUtil::dirExists("none"));
}

void TestFileUtil::dirMakePathFailure()
{
    // A file in the way of a middle level: false, the deeper level is tried and fails too.
    touch("plain");
    // A plain file in a middle level of the path makes the call fail and is left in place.
    QVERIFY(!FileUtil::dirMakePath("plain/sub/deeper"));
    QVERIFY(QFileInfo("plain").isFile());
    // A level the user may not write to.
    QVERIFY(QDir().mkdir("ro"));
    QVERIFY(QFile::setPermissions("ro", QFile::ReadOwner | QFile::ExeOwner));
    // If the folder can be written without the write bit, permissions are ignored here (for
    // example, as root), so the check below cannot fail.
    if (QDir().mkdir("ro/probe"))
        QSKIP("running with privileges that ignore folder permissions");
    QVERIFY(!FileUtil::dirMakePath("ro/a/b"));
    QVERIFY(!QDir("ro/a").exists());
}

void TestFileUtil::dirFileCount()
{
    QVERIFY(QDir().mkpath("d/sub"));
    touch("d/one");
    touch("d/two");
    touch("d/sub/deep");
    QVERIFY(QFile::link(tmp->path() + "/d/one", "d/link"));
    // Set to 99 to show that a successful count overwrites it and a failed call leaves it.
    unsigned int count = 99;
    QVERIFY(FileUtil::dirFileCount("d", count));
    // Only "one" and "two" count: the folder "sub", the file inside it and the link "d/link" are
    // not counted.
    QCOMPARE(count, 2u);

    count = 99;
    // The expected warning must appear with exactly this text, including the trailing space, or
    // the test fails.
    QTest::ignoreMessage(QtWarningMsg, "FileUtil::dirFileCount the path is empty error! ");
    QVERIFY(!FileUtil::dirFileCount("", count));
    QTest::ignoreMessage(QtWarningMsg,
                         "FileUtil::dirFileCount the path does not exist! path: \"missing\"");
    QVERIFY(!FileUtil::dirFileCount("missing", count));
    QCOMPARE(count, 99u);
}

void TestFileUtil::dirDelete()
{
    // An empty path fails, while a path that does not exist counts as already deleted.
    QVERIFY(!FileUtil::dirDelete(""));
    QVERIFY(FileUtil::dirDelete("missing"));

    // The parent holds nothing else: it goes as well; a parent with other content stays.
    QVERIFY(QDir().mkpath("keep/parent/tree/sub"));
    touch("keep/other");
    touch("keep/parent/tree/f1");
    touch("keep/parent/tree/sub/f2");
    touch("keep/parent/tree/.hidden");
    QVERIFY(FileUtil::dirDelete("keep/parent/tree"));
    // "parent" held only the tree, so it goes as well; "keep" still holds "other" and stays.
    QVERIFY(!QDir("keep/parent").exists());
    QVERIFY(QDir("keep").exists());
    QVERIFY(QFile::exists("keep/other"));
}

void TestFileUtil::dirDeleteLeavesLinkTargets()
{
    // A link to a folder inside the tree is removed as a link; what it points to stays.
    QVERIFY(QDir().mkpath("outside"));
    touch("outside/precious");
    QVERIFY(QDir().mkpath("tree"));
    touch("tree/x");
    // An absolute link target, so it resolves wherever the link is read from.
    QVERIFY(QFile::link(tmp->path() + "/outside", "tree/link"));
    QVERIFY(FileUtil::dirDelete("tree"));
    QVERIFY(!QDir("tree").exists());
    QVERIFY(QFile::exists("outside/precious"));
}

void TestFileUtil::dirRemove()
{
    QTest::ignoreMessage(QtWarningMsg, "FileUtil::dirRemove the path is empty error! ");
    QVERIFY(!FileUtil::dirRemove(""));
    QVERIFY(QDir().mkpath("r/s"));
    touch("r/s/f");
    QVERIFY(FileUtil::dirRemove("r"));
    QVERIFY(!QDir("r").exists());
}

void TestFileUtil::fileMove()
{
    touch("src", "source");
    touch("dst", "target");
    QTest::ignoreMessage(QtWarningMsg, "FileUtil::fileMove the move file fail! path: \"src\"");
    // An existing destination makes the move fail, and both files keep their content.
    QVERIFY(!FileUtil::fileMove("src", "dst"));
    QFile dst("dst");
    QVERIFY(dst.open(QIODevice::ReadOnly));
    QCOMPARE(dst.readAll(), QByteArray("target"));
    QVERIFY(QFile::exists("src"));

    QVERIFY(FileUtil::fileMove("src", "new"));
    // After a successful move the source still exists, so the call leaves a copy under the new
    // name.
    QVERIFY(QFile::exists("src"));
    QFile moved("new");
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("source"));
}

void TestFileUtil::fileRemove()
{
    touch("f");
    QVERIFY(FileUtil::fileRemove("f"));
    QVERIFY(!QFile::exists("f"));
    QTest::ignoreMessage(QtWarningMsg, "FileUtil::fileRemove the remove file fail! path: \"f\"");
    // Removing a file that is already gone fails and logs a warning.
    QVERIFY(!FileUtil::fileRemove("f"));
}

QTEST_GUILESS_MAIN(TestFileUtil)
#include "tst_fileutil.moc"
