// Reconciles a course-file cache of 50 and of 500 downloaded folders (five files each, one row
// each in a real SQLite file) and compares with a plain walk of the same tree that lists every
// folder and counts its files. Prints the median of several runs and the ratio.
//
//   bench_coursefilecache [runs]
#include "course/coursefilemanager.h"
#include "dao/dbmanager.h"
#include "dao/userfiledao.h"
#include "model/userfile.h"
#include "utils/globalvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int filesPerFolder = 5;

bool fillCache(int folders)
{
    const QString root = QStringLiteral("fileRecv/%1").arg(g_userId);
    QDir(root).removeRecursively();
    UserFileDao::initial();
    for (int i = 0; i < folders; ++i) {
        const QString fileIdAll = QStringLiteral("%1_1").arg(10000 + i);
        const QString dir = root + QLatin1Char('/') + fileIdAll;
        if (!QDir().mkpath(dir))
            return false;
        for (int f = 0; f < filesPerFolder; ++f) {
            QFile page(dir + QStringLiteral("/page_%1.jpg").arg(f));
            if (!page.open(QIODevice::WriteOnly))
                return false;
            page.write("jpg");
        }
        UserFile row;
        row.composeId(fileIdAll, g_userId);
        row.setFileName(fileIdAll + QStringLiteral(".pdf"));
        row.setFileCount(filesPerFolder);
        row.setStatus(2);
        if (!UserFileDao().saveUserFile(row))
            return false;
    }
    return true;
}

// The reference: every sub-folder listed and its files counted, nothing else.
int plainWalk()
{
    int files = 0;
    QDirIterator folders(QStringLiteral("fileRecv/%1").arg(g_userId),
                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (folders.hasNext())
        files += QDir(folders.next()).entryList(QDir::Files | QDir::NoSymLinks).size();
    return files;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void bench(CourseFileManager &manager, int folders, int runs)
{
    if (!fillCache(folders)) {
        std::fprintf(stderr, "cache set-up failed\n");
        return;
    }
    std::vector<double> ours, reference;
    int walked = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        manager.verifyLocalFile();
        ours.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        walked = plainWalk();
        reference.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double a = median(ours);
    const double b = median(reference);
    std::printf("%d folders (%d files walked), median of %d runs\n", folders, walked, runs);
    std::printf("BENCH\tcourse-file reconciliation %d folders\t%.2f ms\t%.2f ms\t%.2f\t-\n",
                folders, a, b, b > 0 ? a / b : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The figures are the work, not the writing of its log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "no working folder\n");
        return 1;
    }
    if (!DBManager::dbFileInitial() || !DBManager::createDataFile(g_dbName)
        || !UserFileDao::initial()) {
        std::fprintf(stderr, "database set-up failed\n");
        return 1;
    }
    g_userId = QStringLiteral("u1");
    g_userType = 1; // a listener announces nothing; no class-server link is needed
    CourseFileManager manager;
    bench(manager, 50, runs);
    bench(manager, 500, runs);
    return 0;
}
