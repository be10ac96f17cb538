// Writes and reads 10,000 course-file rows through the table objects (one open period per row,
// as the client does) and compares with the sqlite3 tool running the same statements in one
// transaction on a file of its own. Prints both times and their ratio.
//
//   bench_database [rows]
#include "../benchline.h"

#include "dao/dbmanager.h"
#include "dao/userfiledao.h"
#include "model/userfile.h"
#include "utils/globalvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// Builds row i the same way each time it is called, so the DAO rows and the sqlite3 script hold
// identical values; fileCount cycles through 0 to 39 (i = 45 gives 5), and every row has status 2,
// which the reference read filters on.
UserFile rowFile(int i)
{
    UserFile f;
    f.composeId(QStringLiteral("file%1_1").arg(i), QStringLiteral("u1"));
    f.setFileName(QStringLiteral("lesson %1.pptx").arg(i));
    f.setFileUrl(QStringLiteral("http://127.0.0.1/files/lesson%1.zip").arg(i));
    f.setFileCount(quint32(i % 40));
    f.setStatus(2);
    return f;
}

// Turns text into an SQL string literal by doubling each single quote and wrapping it in quotes,
// so O'Neil becomes 'O''Neil'.
QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Runs a script with the sqlite3 tool; returns the wall time in ms, or -1.
double runSqlite(const QString &dbFile, const QString &script, int *outputLines = nullptr)
{
    QProcess p;
    QElapsedTimer clock;
    // The clock starts before the process does, so the time includes launching sqlite3.
    clock.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbFile});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    // Waits up to ten minutes; a timeout or a non-zero exit gives -1.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    const double ms = clock.nsecsElapsed() / 1e6;
    // In sqlite3's default list mode each result row is one line, so the newline count is the
    // number of rows read back.
    if (outputLines)
        *outputLines = p.readAllStandardOutput().count('\n');
    return ms;
}

void report(const char *what, double ours, double reference, const char *goal)
{
    // A failed reference run gives -1 and an instant one gives 0; both report a ratio of 0 rather
    // than dividing.
    const double ratio = reference > 0 ? ours / reference : 0.0;
    std::printf("%-8s DAO %10.1f ms   sqlite3 %10.1f ms   ratio %8.2f\n", what, ours, reference, ratio);
    benchLine(QLatin1String(what), benchFigure(ours, "ms", 1), benchFigure(reference, "ms", 1), ratio,
              QLatin1String(goal));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives 0 rows, and the read-back check still passes on an empty list.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir work;
    // The working folder is entered before the database is set up, so files made by relative path
    // land in the temporary folder.
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "no working folder\n");
        return 1;
    }
    qputenv("QT_LOGGING_RULES", "*.debug=false");

    if (!DBManager::dbFileInitial() || !DBManager::createDataFile(g_dbName) || !UserFileDao::initial()) {
        std::fprintf(stderr, "database set-up failed\n");
        return 1;
    }
    UserFileDao dao;
    QElapsedTimer clock;
    clock.start();
    // Each row is saved by its own call and the loop is timed as a whole; the first failed insert
    // ends the program with 1.
    for (int i = 0; i < rows; ++i) {
        if (!dao.insertUserFile(rowFile(i))) {
            std::fprintf(stderr, "insert %d failed\n", i);
            return 1;
        }
    }
    const double insertMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    QList<UserFile> list;
    // A short read fails here, so the read time is never reported for fewer rows than were
    // written.
    if (!dao.selectUserFileList(QStringLiteral("u1"), list, -1) || list.size() != rows) {
        std::fprintf(stderr, "read back failed: %d rows\n", list.size());
        return 1;
    }
    const double selectMs = clock.nsecsElapsed() / 1e6;

    // The reference: the same statements, values written out, in one transaction.
    const QString refFile = QStringLiteral("reference.db");
    QString create = QStringLiteral(
        "CREATE TABLE UserFile (id TEXT PRIMARY KEY ,fileIdAll TEXT ,fileName TEXT ,fileUrl TEXT ,userId TEXT "
        ",fileCount INTEGER ,status INTEGER );\n");
    // This run only checks that sqlite3 works; its time is discarded, so table creation is kept
    // out of the insert figure.
    if (runSqlite(refFile, create) < 0) {
        std::fprintf(stderr, "sqlite3 is missing or failed\n");
        return 1;
    }
    QString inserts;
    QTextStream out(&inserts);
    // One transaction for every row is the contrast to the DAO's single-row saves.
    out << "BEGIN;\n";
    for (int i = 0; i < rows; ++i) {
        const UserFile f = rowFile(i);
        out << "INSERT INTO UserFile(fileCount,fileIdAll,fileName,fileUrl,id,status,userId) VALUES(" << f.fileCount()
            << ',' << quoted(f.fileIdAll()) << ',' << quoted(f.fileName()) << ',' << quoted(f.fileUrl()) << ','
            << quoted(f.id()) << ',' << f.status() << ',' << quoted(f.userId()) << ");\n";
    }
    out << "COMMIT;\n";
    out.flush();
    const double refInsertMs = runSqlite(refFile, inserts);
    int lines = 0;
    // Every row has userId u1 and status 2, so the count should equal rows.
    const double refSelectMs =
        runSqlite(refFile, QStringLiteral("SELECT id,fileName,fileUrl,fileCount FROM UserFile WHERE userId = 'u1' AND "
                                          "status = 2;\n"),
                  &lines);

    std::printf("%d rows; sqlite3 times include starting the tool (read back %d rows)\n", rows, lines);
    report(qPrintable(QStringLiteral("database %1 single-row saves").arg(rows)), insertMs, refInsertMs, "<= 5");
    report(qPrintable(QStringLiteral("database read of %1 rows").arg(rows)), selectMs, refSelectMs, "<= 1.5");
    return 0;
}
