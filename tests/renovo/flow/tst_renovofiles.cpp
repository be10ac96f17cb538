// The updater's file layer in a temporary working folder: path helpers, MD5, listing, folder
// creation, the update list, and the all-or-nothing swap with its recovery.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "fileswap.h"
#include "listnames.h"
#include "nfile.h"
#include "renovo.h"
#include "updatelist.h"
#include "updatelog.h"

using ZQ::FileSwap;
using ZQ::NFile;
using ZQ::UpdateList;

namespace {

// ".\\" + rest, with each '/' of rest written as a single backslash.
std::string listName(const QString &rest)
{
    // Builds the list form that NFile, UpdateList and FileSwap expect, and returns it as
    // std::string because they take std::string. Example: "plugins/a.dll" becomes the same text as
    // the C++ literal ".\\\\plugins\\a.dll". That is how the expected vectors in these tests are
    // written.
    QString name = rest;
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return (QStringLiteral(".\\\\") + name).toStdString();
}

// Makes the parent folders first, so nested names such as "plugins/deep/b.dll" or "a.dll/x" can be
// written in one call. A QVERIFY or QCOMPARE failing here returns only from this helper. The
// failure is still recorded against the running test.
void writeFile(const QString &path, const QByteArray &content, int mode = -1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // The mode is applied with chmod only when it is 0 or more. The default of -1 keeps whatever
    // mode the file was created with. Rows that compare modes pass an explicit value so the
    // expected bits are exact.
    if (mode >= 0)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

// Gives "<missing>" when the file cannot be opened. An absent file then compares differently from
// an empty one, both in direct checks and inside snapshot().
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Keeps only the permission bits: masking with 0777 drops the file type. It gives -1 when stat
// fails. stat follows links, so a link reports its target's mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Every entry below the folder: relative path -> content (folders as "<dir>").
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Hidden and System are included so dot files and dangling links appear. Without
    // FollowSymlinks the iterator does not descend into linked folders. Keys are relative to the
    // root, and QMap keeps them sorted, so keys() can be compared with a sorted QStringList.
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        // A link to a folder is read through readFile rather than marked "<dir>". It therefore
        // records the link's readable content, or "<missing>", and never its folder contents.
        entries[rel] = it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? QByteArray("<dir>")
                                                                            : readFile(path);
    }
    return entries;
}

} // namespace

// Each test runs with a fresh temporary folder as the working folder. The list names used
// throughout start at the working folder, and FileSwap::recover() takes no path.
class TestRenovoFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLineOptions_data();
    void commandLineOptions();
    void splitAndFileName_data();
    void splitAndFileName();
    void md5MatchesReference_data();
    void md5MatchesReference();
    void md5Failures();
    void progressMovesEveryPercent_data();
    void progressMovesEveryPercent();
    void listsFilesInListForm();
    void createsMissingFolders();
    void listNameSafety_data();
    void listNameSafety();
    void staysInsideThroughLinks();
    void canonicalListNames_data();
    void canonicalListNames();

    void parsesUpdateList_data();
    void parsesUpdateList();
    void refusesBrokenLists_data();
    void refusesBrokenLists();

    void swapReplacesAllKeepingModes();
    void moveFailureRestoresEverything();
    void backupInTheWayStopsBeforeAnyChange();
    void recoverRollsBackUncommittedSwap();
    void recoverFinishesCommittedSwap();
    void tornCommitIsRolledBack_data();
    void tornCommitIsRolledBack();
    void unrestorableBackupIsKept();
    void stuckBackupKeepsCommittedJournal();

private:
    // A pointer, so that init() can create a new folder for every test function and data row, and
    // cleanup() can delete it together with everything the test left behind.
    QTemporaryDir *m_dir = nullptr;
    // The working folder from before init(), restored in cleanup().
    QString m_oldCwd;
};

void TestRenovoFiles::init()
{
    // QtTest calls init() before every data row as well as every function. Rows such as
    // canonicalListNames therefore get an empty folder each time, and their mkdir and link calls
    // succeed.
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldCwd = QDir::currentPath();
    // Changes the process's working folder. Relative names and the journal "swap.journal" then
    // resolve inside the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestRenovoFiles::cleanup()
{
    // Goes back to the old folder before the temporary one is removed, so the process never sits
    // in a deleted folder.
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

void TestRenovoFiles::commandLineOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("log");
    // The address expected whenever no argument sets the address with an exact "-url:" prefix.
    const QString base = QStringLiteral("http://127.0.0.1:8088/nubo/update/");
    // The rows show what is accepted. Only arguments starting exactly with "-url:" or "-log:"
    // count, and the match is case-sensitive. A later "-url:" wins. An empty value is taken as is.
    // Logging turns on only for the exact value "true", and the first argument is examined like
    // any other.
    QTest::newRow("none") << QStringList{"/opt/x/RenovoEtea.exe"} << base << false;
    QTest::newRow("url") << QStringList{"prog", "-url:http://h:1/b"} << "http://h:1/b" << false;
    QTest::newRow("later url wins") << QStringList{"-url:a", "x", "-url:b"} << "b" << false;
    QTest::newRow("empty url") << QStringList{"-url:"} << "" << false;
    QTest::newRow("url in the program path") << QStringList{"-url:p", "-log:true"} << "p" << true;
    QTest::newRow("not at the start") << QStringList{" -url:x", "x-log:true"} << base << false;
    QTest::newRow("upper case") << QStringList{"-URL:x", "-log:TRUE"} << base << false;
    QTest::newRow("log digit") << QStringList{"-log:1"} << base << false;
    QTest::newRow("log trailing") << QStringList{"-log:true "} << base << false;
}

void TestRenovoFiles::commandLineOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, url);
    QFETCH(bool, log);
    // Logging is global state that applyArguments may switch on. It is cleared before and after
    // the call, so no row or later test sees a value left by another.
    setLogEnabled(false);
    std::vector<std::string> args;
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    Renovo renovo;
    // Only the arguments decide the result. baseUrl() is compared as text, and logEnabled() is
    // read from the global state.
    renovo.applyArguments(args);
    QCOMPARE(QString::fromStdString(renovo.baseUrl()), url);
    QCOMPARE(logEnabled(), log);
    setLogEnabled(false);
}

void TestRenovoFiles::splitAndFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("fileName");
    // Splitting on a backslash keeps empty pieces, yet text with no separator gives an empty list
    // rather than one piece. Example: the leading two backslashes of ".\\\\Tutora.exe" give ".",
    // "" and then "Tutora.exe". A trailing separator leaves a trailing empty piece and an empty
    // file name.
    QTest::newRow("no separator") << "Tutora.exe" << QStringList() << "";
    QTest::newRow("working folder") << ".\\\\Tutora.exe" << QStringList{".", "", "Tutora.exe"}
                                    << "Tutora.exe";
    QTest::newRow("sub folder") << ".\\\\plugins\\a.dll" << QStringList{".", "", "plugins", "a.dll"}
                                << "a.dll";
    QTest::newRow("trailing separator") << "a\\" << QStringList{"a", ""} << "";
}

void TestRenovoFiles::splitAndFileName()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QFETCH(QString, fileName);
    QStringList got;
    for (const std::string &piece : NFile::split(text.toStdString(), '\\'))
        got << QString::fromStdString(piece);
    QCOMPARE(got, pieces);
    QCOMPARE(QString::fromStdString(NFile::fileName(text.toStdString())), fileName);
}

void TestRenovoFiles::md5MatchesReference_data()
{
    QTest::addColumn<int>("size");
    // Around the 64-byte block, the 56-byte padding limit and the 64 KiB read.
    for (int size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1023, 1024, 1025, 65535, 65536, 65537,
                     100003, 3 * 65536 + 7})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestRenovoFiles::md5MatchesReference()
{
    QFETCH(int, size);
    QByteArray content(size, Qt::Uninitialized);
    // Deterministic bytes that also depend on the size, so each row hashes different content.
    // Example: for size 55, byte 0 is 55 and byte 1 is (131 + 55) & 0xff = 186.
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 131 + size) & 0xff);
    writeFile(QStringLiteral("data.bin"), content);
    // Qt's own MD5 serves as the reference, as lowercase hex.
    const QByteArray reference = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();

    std::string md5;
    // Asking for 32 characters gives the full hex digest. Asking for 16 gives its middle part,
    // characters 8 to 23, as reference.mid(8, 16) shows.
    QVERIFY(NFile::getFileMd5(listName("data.bin"), 32, md5));
    QCOMPARE(QByteArray::fromStdString(md5), reference);
    QVERIFY(NFile::getFileMd5(listName("data.bin"), 16, md5));
    QCOMPARE(QByteArray::fromStdString(md5), reference.mid(8, 16));
}

void TestRenovoFiles::md5Failures()
{
    // Three failing calls must each return false and leave the output string as it was. The
    // failures are a missing file, a length of 20 (neither 16 nor 32) and a folder.
    std::string md5 = "unchanged";
    QVERIFY(!NFile::getFileMd5(listName("missing.bin"), 32, md5));
    writeFile(QStringLiteral("a.bin"), "abc");
    QVERIFY(!NFile::getFileMd5(listName("a.bin"), 20, md5));
    QDir().mkdir(QStringLiteral("folder"));
    QVERIFY(!NFile::getFileMd5(listName("folder"), 32, md5));
    QCOMPARE(md5, std::string("unchanged"));
}

void TestRenovoFiles::listsFilesInListForm()
{
    writeFile(QStringLiteral("Tutora.exe"), "x");
    writeFile(QStringLiteral("plugins/a.dll"), "x");
    writeFile(QStringLiteral("plugins/deep/b.dll"), "x");
    // A file outside the working folder, reachable only through the link "linked". The listing
    // must not show it.
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/secret.dll"), "x");
    QVERIFY(QFile::link(outside.path(), QStringLiteral("linked")));

    std::vector<std::string> files;
    // This call returns every file at any depth, each in list form. The link appears once, as a
    // file.
    QVERIFY(NFile::getAllFiles(".\\", false, true, true, files));
    // Sorted because the walk's order is not fixed.
    std::sort(files.begin(), files.end());
    // The link is a file of its own; the walk never goes through it.
    const std::vector<std::string> expected = {".\\\\Tutora.exe", ".\\\\linked",
                                               ".\\\\plugins\\a.dll", ".\\\\plugins\\deep\\b.dll"};
    QCOMPARE(files, expected);

    std::vector<std::string> withFolders;
    // This call returns only the top-level entries. The folder comes back in list form, while the
    // files come back as bare names.
    QVERIFY(NFile::getAllFiles(".\\", true, false, false, withFolders));
    std::sort(withFolders.begin(), withFolders.end());
    const std::vector<std::string> top = {".\\\\plugins", "Tutora.exe", "linked"};
    QCOMPARE(withFolders, top);

    std::vector<std::string> none;
    // A missing starting folder makes the call return false.
    QVERIFY(!NFile::getAllFiles(".\\\\missing", false, true, true, none));
}

void TestRenovoFiles::createsMissingFolders()
{
    std::vector<std::string> created;
    // Creates only the folders above the file, never the file itself. It reports just the folders
    // it made, in list form, parent before child.
    QVERIFY(NFile::createDirs(listName("one/two/file.dll"), &created));
    QVERIFY(QFileInfo(QStringLiteral("one/two")).isDir());
    QVERIFY(!QFileInfo::exists(QStringLiteral("one/two/file.dll")));
    const std::vector<std::string> expected = {".\\\\one", ".\\\\one\\two"};
    QCOMPARE(created, expected);

    created.clear();
    // "one" already exists, so only the newly made "three" is reported.
    QVERIFY(NFile::createDirs(listName("one/three/file.dll"), &created));
    QCOMPARE(created, std::vector<std::string>{".\\\\one\\three"});

    // A single 260-character component cannot be created, and the call returns false.
    QVERIFY(!NFile::createDirs(listName(QString(260, QLatin1Char('a')) + "/x")));
    writeFile(QStringLiteral("blocker"), "x");
    // A regular file stands where a folder is needed, so creation fails.
    QVERIFY(!NFile::createDirs(listName("blocker/x.dll")));
}

void TestRenovoFiles::listNameSafety_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    // Accepted names stay relative and name a file below the working folder, with or without the
    // prefix. A ".." inside a name ("a..b.dll") is fine; only a whole ".." component is refused.
    QTest::newRow("working folder") << ".\\\\Tutora.exe" << true;
    QTest::newRow("sub folder") << ".\\\\plugins\\a.dll" << true;
    QTest::newRow("dots inside a name") << ".\\\\a..b.dll" << true;
    QTest::newRow("no prefix") << "Tutora.exe" << true;
    QTest::newRow("parent") << "..\\x" << false;
    QTest::newRow("parent after prefix") << ".\\\\..\\x" << false;
    QTest::newRow("parent deeper") << ".\\\\sub\\..\\..\\x" << false;
    QTest::newRow("posix parent") << "../x" << false;
    QTest::newRow("posix absolute") << "/etc/x" << false;
    // The prefix followed by a further backslash makes the rest rooted, so it is refused like an
    // absolute path.
    QTest::newRow("root after prefix") << ".\\\\\\x" << false;
    QTest::newRow("drive") << ".\\\\C:\\x" << false;
    QTest::newRow("bare drive") << "C:\\x" << false;
    // Names ending in a separator, empty names, names holding a line feed and names with a drive
    // letter are refused as well.
    QTest::newRow("line feed") << ".\\\\a\nb" << false;
    QTest::newRow("prefix only") << ".\\\\" << false;
    QTest::newRow("folder") << ".\\\\sub\\" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRenovoFiles::listNameSafety()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(NFile::isSafeListName(name.toStdString()), safe);
}

void TestRenovoFiles::staysInsideThroughLinks()
{
    QTemporaryDir outside;
    QDir().mkdir(QStringLiteral("sub"));
    QVERIFY(QFile::link(outside.path(), QStringLiteral("out")));
    // "in" is a folder link that stays inside, "out" leaves the working folder, and "dangling"
    // points nowhere.
    QVERIFY(QFile::link(QStringLiteral("sub"), QStringLiteral("in")));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/x"), QStringLiteral("dangling")));
    QVERIFY(QFile::link(outside.path() + "/f.dll", QStringLiteral("file.dll")));
    // The target is written after the link is made, so "file.dll" ends up as a working link to a
    // file outside.
    writeFile(outside.path() + "/f.dll", "x");

    // Folders that do not exist yet are allowed; only existing folders along the way are checked.
    QVERIFY(NFile::staysInside(".", listName("new/deep/x.dll")));
    QVERIFY(NFile::staysInside(".", listName("sub/x.dll")));
    QVERIFY(NFile::staysInside(".", listName("in/x.dll")));
    // Going through "out" is refused even when the rest of the path does not exist.
    QVERIFY(!NFile::staysInside(".", listName("out/x.dll")));
    QVERIFY(!NFile::staysInside(".", listName("out/new/x.dll")));
    // A dangling link used as a folder is refused.
    QVERIFY(!NFile::staysInside(".", listName("dangling/x.dll")));
    // A link as the file itself is replaced, never written through.
    QVERIFY(NFile::staysInside(".", listName("dangling")));
    QVERIFY(NFile::staysInside(".", listName("file.dll")));
}

void TestRenovoFiles::canonicalListNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("canonical"); // empty: refused

    QTest::newRow("plain") << ".\\\\a.dll" << ".\\\\a.dll";
    QTest::newRow("no prefix") << "a.dll" << ".\\\\a.dll";
    QTest::newRow("dot component") << ".\\\\.\\a.dll" << ".\\\\a.dll";
    QTest::newRow("empty component") << ".\\\\sub\\\\a.dll" << ".\\\\sub\\a.dll";
    QTest::newRow("forward slashes") << "./sub/a.dll" << ".\\\\sub\\a.dll";
    QTest::newRow("folder link inside") << ".\\\\in\\a.dll" << ".\\\\sub\\a.dll";
    // "self" links to ".", so "self\\sub" collapses to "sub". This also shows that folder links
    // inside are replaced by the real path.
    QTest::newRow("link to the folder itself") << ".\\\\self\\sub\\a.dll" << ".\\\\sub\\a.dll";
    QTest::newRow("missing folders") << ".\\\\new\\.\\deep\\a.dll" << ".\\\\new\\deep\\a.dll";
    // Case is kept exactly as given rather than matched against existing names.
    QTest::newRow("case kept") << ".\\\\Sub\\A.DLL" << ".\\\\Sub\\A.DLL";
    QTest::newRow("link as the file itself") << ".\\\\in" << ".\\\\in";
    QTest::newRow("folder link out") << ".\\\\out\\a.dll" << "";
    QTest::newRow("parent") << ".\\\\sub\\..\\a.dll" << "";
    QTest::newRow("folder only") << ".\\\\sub\\" << "";
    QTest::newRow("nothing after the prefix") << ".\\\\.\\" << "";
}

void TestRenovoFiles::canonicalListNames()
{
    QFETCH(QString, name);
    QFETCH(QString, canonical);
    QTemporaryDir outside;
    // Set up for every row in the folder init() made fresh: a real folder, a link to it, a link to
    // the working folder and a link leading outside.
    QVERIFY(QDir().mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(QStringLiteral("sub"), QStringLiteral("in")));
    QVERIFY(QFile::link(QStringLiteral("."), QStringLiteral("self")));
    QVERIFY(QFile::link(outside.path(), QStringLiteral("out")));

    const ZQ::ListNames names({}, {});
    std::string form;
    // The return value must match whether a form is expected. The form itself is only checked on
    // success, since a refused name leaves nothing defined to compare.
    QCOMPARE(names.canonical(name.toStdString(), form), !canonical.isEmpty());
    if (!canonical.isEmpty())
        QCOMPARE(QString::fromStdString(form), canonical);
}

void TestRenovoFiles::parsesUpdateList_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("libraries");
    QTest::addColumn<QStringList>("files"); // "name=md5" in name order
    QTest::addColumn<bool>("whole");

    // 32-character digests, the length md5 attributes take in these lists.
    const QByteArray a(32, 'a'), b(32, 'b');
    QTest::newRow("plain")
        << QByteArray("<?xml version=\"1.0\"?><AutoUpdater><Complete><eachFile dllPath=\".\\\\x.dll\"/>"
                      "</Complete><Files version=\"2.1.0\"><file name=\".\\\\Tutora.exe\" md5=\"" + a
                      + "\"/><file name=\".\\\\plugins\\x.dll\" md5=\"" + b + "\"/></Files></AutoUpdater>")
        << "2.1.0" << QStringList{".\\\\x.dll"}
        << QStringList{".\\\\Tutora.exe=" + a, ".\\\\plugins\\x.dll=" + b} << true;
    // After the first eachFile / file, every sibling counts, whatever its name.
    QTest::newRow("other element names")
        << QByteArray("<AutoUpdater><Complete><note/><eachFile dllPath=\"a.dll\"/><other dllPath=\"b.dll\"/>"
                      "</Complete><Files version=\"v\"><x name=\".\\\\skip\" md5=\"" + a + "\"/>"
                      "<file name=\".\\\\b\" md5=\"" + a + "\"/><extra name=\".\\\\a\" md5=\"" + b
                      + "\"/></Files></AutoUpdater>")
        << "v" << QStringList{"a.dll", "b.dll"}
        << QStringList{".\\\\a=" + b, ".\\\\b=" + a} << true;
    // The entry named temp.temp is dropped. For the duplicate name x the later digest replaces the
    // earlier one, and an upper-case digest is stored unchanged.
    QTest::newRow("temp.temp skipped, later digest kept, upper case kept as is")
        << QByteArray("<AutoUpdater><Complete><eachFile dllPath=\"a.dll\"/></Complete><Files version=\"3\">"
                      "<file name=\".\\\\temp.temp\" md5=\"" + a + "\"/>"
                      "<file name=\".\\\\x\" md5=\"" + a + "\"/><file name=\".\\\\x\" md5=\"" + b + "\"/>"
                      "<file name=\".\\\\y\" md5=\"" + a.toUpper() + "\"/></Files></AutoUpdater>")
        << "3" << QStringList{"a.dll"}
        << QStringList{".\\\\x=" + b, ".\\\\y=" + a.toUpper()} << true;
    // Entries missing a needed attribute are skipped rather than failing the load. With no version
    // attribute the version is empty. completeListWhole() gives false here, where one eachFile has
    // no dllPath, but true in the rows above.
    QTest::newRow("missing attributes")
        << QByteArray("<AutoUpdater><Complete><eachFile dllPath=\"a.dll\"/><eachFile/></Complete>"
                      "<Files><file name=\".\\\\x\"/><file md5=\"" + a + "\"/>"
                      "<file name=\".\\\\y\" md5=\"" + b + "\"/></Files></AutoUpdater>")
        << "" << QStringList{"a.dll"} << QStringList{".\\\\y=" + b} << false;
}

void TestRenovoFiles::parsesUpdateList()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, version);
    QFETCH(QStringList, libraries);
    QFETCH(QStringList, files);
    QFETCH(bool, whole);

    // Written to a file so load() is used through a list name. refusesBrokenLists instead hands
    // the bytes to parse() directly.
    writeFile(QStringLiteral("temp.xml"), xml);
    UpdateList list;
    QCOMPARE(list.load(listName("temp.xml")), UpdateList::Ok);
    QCOMPARE(QString::fromStdString(list.version()), version);
    QStringList gotLibraries;
    for (const std::string &library : list.completeList())
        gotLibraries << QString::fromStdString(library);
    QCOMPARE(gotLibraries, libraries);
    QStringList gotFiles;
    for (const auto &entry : list.fileMd5())
        gotFiles << QString::fromStdString(entry.first + "=" + entry.second);
    QCOMPARE(gotFiles, files);
    QCOMPARE(list.completeListWhole(), whole);
}

void TestRenovoFiles::refusesBrokenLists_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("status");
    const QByteArray md5(32, 'a');
    const QByteArray complete("<Complete><eachFile dllPath=\"a.dll\"/></Complete>");
    // Empty input and input that is cut off both count as NotXml. A well-formed document lacking
    // one of AutoUpdater, Complete, eachFile or file counts as MissingElement.
    QTest::newRow("empty") << QByteArray() << int(UpdateList::NotXml);
    QTest::newRow("not xml") << QByteArray("<AutoUpdater><Files>") << int(UpdateList::NotXml);
    QTest::newRow("no AutoUpdater") << QByteArray("<Other/>") << int(UpdateList::MissingElement);
    QTest::newRow("no Complete")
        << QByteArray("<AutoUpdater><Files><file name=\"a\" md5=\"" + md5 + "\"/></Files></AutoUpdater>")
        << int(UpdateList::MissingElement);
    QTest::newRow("no eachFile")
        << QByteArray("<AutoUpdater><Complete/><Files><file name=\"a\" md5=\"" + md5
                      + "\"/></Files></AutoUpdater>")
        << int(UpdateList::MissingElement);
    QTest::newRow("no file")
        << QByteArray("<AutoUpdater>" + complete + "<Files version=\"1\"/></AutoUpdater>")
        << int(UpdateList::MissingElement);
    // A safe entry comes first. The check at 623 shows that the unsafe one discards it too, so no
    // partial file list is left.
    QTest::newRow("parent folder")
        << QByteArray("<AutoUpdater>" + complete + "<Files><file name=\".\\\\a\" md5=\"" + md5
                      + "\"/><file name=\"../x\" md5=\"" + md5 + "\"/></Files></AutoUpdater>")
        << int(UpdateList::UnsafeName);
    QTest::newRow("absolute")
        << QByteArray("<AutoUpdater>" + complete + "<Files><file name=\"/etc/x\" md5=\"" + md5
                      + "\"/></Files></AutoUpdater>")
        << int(UpdateList::UnsafeName);
}

void TestRenovoFiles::refusesBrokenLists()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, status);
    UpdateList list;
    QCOMPARE(int(list.parse(xml.constData(), std::size_t(xml.size()))), status);
    if (status == UpdateList::UnsafeName)
        QVERIFY(list.fileMd5().empty());
    if (status == UpdateList::NotXml)
        QCOMPARE(list.load(listName("missing.xml")), UpdateList::NotXml);
}

void TestRenovoFiles::swapReplacesAllKeepingModes()
{
    // The old files have modes 0755 and 0600, while their copies are 0644. The checks below show
    // that replaced files keep the old file's mode and only the file with no old version keeps its
    // copy's mode.
    writeFile(QStringLiteral("Tutora.exe"), "old client", 0755);
    writeFile(QStringLiteral("Tutora.exekvln"), "new client", 0644);
    writeFile(QStringLiteral("plugins/a.dll"), "old a", 0600);
    writeFile(QStringLiteral("plugins/a.dllkvln"), "new a", 0644);
    writeFile(QStringLiteral("fresh.dllkvln"), "fresh", 0644);
    // A stale backup from some earlier run is not ours to restore: it goes first.
    writeFile(QStringLiteral("plugins/a.dlldelBak"), "stale");

    // "fresh.dll" has no old file to move aside; it is only moved in.
    FileSwap swap({listName("Tutora.exe"), listName("fresh.dll"), listName("plugins/a.dll")});
    QCOMPARE(swap.swap(), FileSwap::Swapped);
    QVERIFY(swap.committed());
    QCOMPARE(readFile("Tutora.exe"), QByteArray("new client"));
    QCOMPARE(readFile("plugins/a.dll"), QByteArray("new a"));
    QCOMPARE(readFile("fresh.dll"), QByteArray("fresh"));
    QCOMPARE(modeOf("Tutora.exe"), 0755);
    QCOMPARE(modeOf("plugins/a.dll"), 0600);
    QCOMPARE(modeOf("fresh.dll"), 0644);
    // The old content stays beside the new file under the delBak name until removeBackups().
    QCOMPARE(readFile("Tutora.exedelBak"), QByteArray("old client"));
    QVERIFY(QFile::exists(QStringLiteral("swap.journal")));

    // The result lists the names whose backups remain. The name passed in is kept, so only a.dll's
    // backup goes.
    QVERIFY(swap.removeBackups(listName("Tutora.exe")) == std::vector<std::string>{listName("Tutora.exe")});
    QVERIFY(QFile::exists(QStringLiteral("Tutora.exedelBak")));
    QVERIFY(!QFile::exists(QStringLiteral("plugins/a.dlldelBak")));
    swap.finish();
    // finish() leaves the journal while any backup is still there.
    QVERIFY(QFile::exists(QStringLiteral("swap.journal")));
    // An empty name keeps nothing, so every remaining backup is removed and the list is empty. The
    // next finish() then deletes the journal.
    QVERIFY(swap.removeBackups(std::string()).empty());
    swap.finish();
    const QStringList left = snapshot(m_dir->path()).keys();
    // Only the final files and their folder are left: no copies, no backups and no journal.
    QCOMPARE(left, (QStringList{"Tutora.exe", "fresh.dll", "plugins", "plugins/a.dll"}));
}

void TestRenovoFiles::moveFailureRestoresEverything()
{
    for (int i = 1; i <= 5; ++i) {
        // f2 has no old file, so the swap must remove its new f2 when rolling back. The old files
        // get 0640 to check that modes survive the rollback.
        if (i != 2)
            writeFile(QStringLiteral("f%1.dll").arg(i), "old " + QByteArray::number(i), 0640);
        writeFile(QStringLiteral("f%1.dllkvln").arg(i), "new " + QByteArray::number(i));
    }
    // The fourth copy is gone: its move into place fails after three files are in.
    QFile::remove(QStringLiteral("f4.dllkvln"));
    const auto before = snapshot(m_dir->path());

    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i)
        names.push_back(listName(QStringLiteral("f%1.dll").arg(i)));
    FileSwap swap(names);
    // Three files are in place when the move fails at f4. The failure is reported with that name,
    // nothing is left unrestored, and the swap is not committed.
    QCOMPARE(swap.swap(), FileSwap::MoveFailed);
    QCOMPARE(swap.failedName(), listName("f4.dll"));
    QVERIFY(swap.unrestored().empty());
    QVERIFY(!swap.committed());
    // Old files back, the new one (f2) gone, the copies back where they were, no journal.
    const auto after = snapshot(m_dir->path());
    QStringList changed;
    // Walks the keys of both snapshots. value() gives an empty array for an absent key, so added
    // and removed entries count as changed, as do changed contents. Keys ending in "kvln" are
    // skipped.
    for (const QString &key : before.keys() + after.keys()) {
        if (before.value(key) != after.value(key) && !key.endsWith("kvln"))
            changed << key;
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(' ')));
    QCOMPARE(modeOf("f1.dll"), 0640);
    // After the rollback no backup remains to remove.
    QVERIFY(swap.removeBackups(std::string()).empty());
}

void TestRenovoFiles::backupInTheWayStopsBeforeAnyChange()
{
    writeFile(QStringLiteral("a.dll"), "old a");
    writeFile(QStringLiteral("a.dllkvln"), "new a");
    writeFile(QStringLiteral("b.dll"), "old b");
    writeFile(QStringLiteral("b.dllkvln"), "new b");
    // A folder that cannot be removed stands where b's backup goes.
    writeFile(QStringLiteral("b.dlldelBak/keep"), "x");
    const auto before = snapshot(m_dir->path());

    FileSwap swap({listName("a.dll"), listName("b.dll")});
    QCOMPARE(swap.swap(), FileSwap::BackupFailed);
    // The whole folder, a.dll included, is unchanged. Since a precedes b, the failed backup of b
    // must be found before a is moved aside.
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestRenovoFiles::recoverRollsBackUncommittedSwap()
{
    // Killed in the move-in pass: a and b moved aside, a's copy in place, c new and in place.
    writeFile(QStringLiteral("a.dll"), "new a");
    writeFile(QStringLiteral("a.dlldelBak"), "old a");
    writeFile(QStringLiteral("b.dlldelBak"), "old b");
    writeFile(QStringLiteral("b.dllkvln"), "new b");
    writeFile(QStringLiteral("sub/c.dll"), "new c");
    writeFile(QStringLiteral("d.dll"), "old d"); // listed, not yet moved aside
    writeFile(QStringLiteral("d.dllkvln"), "new d");
    // Each journal line after the header marks a name that had an old file ("O") or a new one
    // ("N"). There is no commit line, so recover() rolls back: backups return, the new c is
    // deleted while its folder stays, and d is left as it was, with the leftover copies removed.
    writeFile(QStringLiteral("swap.journal"), "renovo swap 1\nO .\\\\a.dll\nO .\\\\b.dll\n"
                                              "N .\\\\sub\\c.dll\nO .\\\\d.dll\n");
    QVERIFY(FileSwap::recover());
    const auto after = snapshot(m_dir->path());
    QCOMPARE(after.keys(), (QStringList{"a.dll", "b.dll", "d.dll", "sub"}));
    QCOMPARE(after.value("a.dll"), QByteArray("old a"));
    QCOMPARE(after.value("b.dll"), QByteArray("old b"));
    QCOMPARE(after.value("d.dll"), QByteArray("old d"));
}

void TestRenovoFiles::tornCommitIsRolledBack_data()
{
    QTest::addColumn<QByteArray>("tail");
    // A commit counts only as a complete "commit" line ending the journal. Each row breaks one of
    // these conditions, and each must lead to a rollback.
    QTest::newRow("line without its end") << QByteArray("commit");
    QTest::newRow("line cut short") << QByteArray("comm\n");
    QTest::newRow("line not the last") << QByteArray("commit\nO .\\\\b.dll\n");
}

void TestRenovoFiles::tornCommitIsRolledBack()
{
    QFETCH(QByteArray, tail);
    writeFile(QStringLiteral("a.dll"), "new a");
    writeFile(QStringLiteral("a.dlldelBak"), "old a");
    writeFile(QStringLiteral("swap.journal"), "renovo swap 1\nO .\\\\a.dll\n" + tail);
    // Rolling back puts the old a in place and removes the backup and the journal, leaving a
    // single entry.
    QVERIFY(FileSwap::recover());
    const auto after = snapshot(m_dir->path());
    QCOMPARE(after.keys(), (QStringList{"a.dll"}));
    QCOMPARE(after.value("a.dll"), QByteArray("old a"));
}

void TestRenovoFiles::recoverFinishesCommittedSwap()
{
    writeFile(QStringLiteral("a.dll"), "new a");
    writeFile(QStringLiteral("b.dll"), "new b");
    writeFile(QStringLiteral("b.dlldelBak"), "old b");
    writeFile(QStringLiteral("swap.journal"),
              "renovo swap 1\nO .\\\\a.dll\nO .\\\\b.dll\ncommit\n");
    // A leftover half-written replacement journal beside the real one is removed along with
    // everything else.
    writeFile(QStringLiteral("swap.journal.new"), "half written");
    // With the commit line present the new files stay, and the backup, the journal and the
    // leftover are all deleted.
    QVERIFY(FileSwap::recover());
    const auto after = snapshot(m_dir->path());
    QCOMPARE(after.keys(), (QStringList{"a.dll", "b.dll"}));
    QCOMPARE(after.value("b.dll"), QByteArray("new b"));

    // Nothing to do without a journal; an unreadable one is left alone.
    QVERIFY(FileSwap::recover());
    writeFile(QStringLiteral("swap.journal"), "something else\nO .\\\\a.dll\n");
    // A journal with an unknown header makes recover() return false and touch no file.
    QVERIFY(!FileSwap::recover());
    QCOMPARE(readFile("a.dll"), QByteArray("new a"));
    writeFile(QStringLiteral("swap.journal"), "renovo swap 1\nO ..\\a.dll\n");
    // A journal naming a path outside the working folder is refused the same way.
    QVERIFY(!FileSwap::recover());
}

void TestRenovoFiles::unrestorableBackupIsKept()
{
    // a's old content cannot go back: a folder with content now holds its name.
    writeFile(QStringLiteral("a.dlldelBak"), "old a");
    writeFile(QStringLiteral("a.dll/x"), "in the way");
    writeFile(QStringLiteral("b.dlldelBak"), "old b");
    writeFile(QStringLiteral("b.dll"), "new b");
    writeFile(QStringLiteral("swap.journal"), "renovo swap 1\nO .\\\\a.dll\nO .\\\\b.dll\n");
    // a's backup cannot go back while a non-empty folder holds its name. recover() returns false,
    // but it still restores b and keeps the journal and a's backup for a later run.
    QVERIFY(!FileSwap::recover());
    QCOMPARE(readFile("a.dlldelBak"), QByteArray("old a"));
    QCOMPARE(readFile("b.dll"), QByteArray("old b"));
    QVERIFY(QFile::exists(QStringLiteral("swap.journal")));

    // Once the way is clear, the next run puts it back.
    QVERIFY(QDir(QStringLiteral("a.dll")).removeRecursively());
    // The same journal is replayed from the start. It restores a, sees b already done, and then
    // deletes the journal.
    QVERIFY(FileSwap::recover());
    QCOMPARE(readFile("a.dll"), QByteArray("old a"));
    QVERIFY(!QFile::exists(QStringLiteral("swap.journal")));
}

void TestRenovoFiles::stuckBackupKeepsCommittedJournal()
{
    writeFile(QStringLiteral("a.dll"), "old a");
    writeFile(QStringLiteral("a.dllkvln"), "new a");
    FileSwap swap({listName("a.dll")});
    QCOMPARE(swap.swap(), FileSwap::Swapped);
    // Something that cannot be deleted now stands where the backup was.
    QVERIFY(QFile::remove(QStringLiteral("a.dlldelBak")));
    writeFile(QStringLiteral("a.dlldelBak/x"), "x");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(swap.removeBackups(std::string()), std::vector<std::string>{listName("a.dll")});
    // Four attempts have three 10 ms gaps between them, hence at least 30 ms.
    QVERIFY(timer.elapsed() >= 30); // four attempts, 10 ms apart
    swap.finish();
    QVERIFY(QFile::exists(QStringLiteral("swap.journal")));

    // The next run finishes the clean-up and never rolls a committed swap back.
    QVERIFY(QFile::remove(QStringLiteral("a.dlldelBak/x")));
    // The journal holds a commit, so recover() only finishes removing the now empty backup folder.
    // The new a stays in place.
    QVERIFY(FileSwap::recover());
    QVERIFY(!QFileInfo::exists(QStringLiteral("a.dlldelBak")));
    QVERIFY(!QFile::exists(QStringLiteral("swap.journal")));
    QCOMPARE(readFile("a.dll"), QByteArray("new a"));
}

// Generates a main that runs every private slot of TestRenovoFiles under a QCoreApplication. Slots
// defined below it still run, since main only needs the class.
QTEST_GUILESS_MAIN(TestRenovoFiles)
void TestRenovoFiles::progressMovesEveryPercent_data()
{
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<int>("chunk");
    // The totals and chunk sizes vary how many chunks make up one per cent. For 200 MiB in 64 KiB
    // chunks, one per cent is 2097152 bytes, or 32 chunks. For 100 KiB in 64 KiB chunks, every
    // chunk passes more than one per cent.
    QTest::newRow("200 MiB in 64 KiB") << qulonglong(200) * 1048576 << 65536;
    QTest::newRow("200 MiB in 1 KiB") << qulonglong(200) * 1048576 << 1024;
    QTest::newRow("16 MiB in 1 KiB") << qulonglong(16) * 1048576 << 1024;
    QTest::newRow("100 KiB in 64 KiB") << qulonglong(100) * 1024 << 65536;
    QTest::newRow("odd total") << qulonglong(123456789) << 65536;
}

// Feeds chunks as the downloads report them: the window moves again before another per cent
// has passed, and shows the end.
void TestRenovoFiles::progressMovesEveryPercent()
{
    QFETCH(qulonglong, total);
    QFETCH(int, chunk);
    // The arguments are chunks since the last update, bytes since the last update, bytes done and
    // the total. A zero total gives false even after 600 chunks.
    QVERIFY(!Renovo::progressDue(600, 1, 1, 0)); // nothing to show without a total
    quint64 done = 0, shown = 0;
    int chunks = 0;
    quint64 widestGap = 0;
    bool endShown = false;
    while (done < total) {
        done += qMin<quint64>(quint64(chunk), total - done);
        // The count passed is the chunks that had arrived before this one. It goes back to 0
        // whenever an update is shown.
        const int before = chunks++;
        if (Renovo::progressDue(before, done - shown, done, total)) {
            widestGap = qMax(widestGap, done - shown);
            shown = done;
            chunks = 0;
            // The last chunk always reaches the total. endShown therefore ends up true only if
            // that final chunk caused an update.
            endShown = done == total;
        }
    }
    QVERIFY(endShown);
    // At most one per cent plus the chunk that crossed it.
    QVERIFY2(widestGap <= total / 100 + quint64(chunk),
             qPrintable(QString::number(widestGap)));
}

#include "tst_renovofiles.moc"
