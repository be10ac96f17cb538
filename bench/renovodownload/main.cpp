// The updater's ranged download against curl, both fetching the same files from the same
// private nginx in the same run: one 200 MB file, then a folder of 500 small files three at a
// time. Prints the times and the ratio (ours / curl).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "httpdownload.h"
#include "nginxrunner.h"

namespace {

const int kSmallFiles = 500;
const int kSlots = 3;

void fillPattern(QByteArray *block, quint64 *state)
{
    auto *words = reinterpret_cast<quint64 *>(block->data());
    for (int i = 0; i < block->size() / 8; ++i) {
        *state ^= *state << 13;
        *state ^= *state >> 7;
        *state ^= *state << 17;
        words[i] = *state;
    }
}

bool writeFile(const QString &path, qint64 size, quint64 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, '\0');
    quint64 state = seed | 1;
    for (qint64 written = 0; written < size;) {
        fillPattern(&block, &state);
        const int n = int(qMin<qint64>(block.size(), size - written));
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

QByteArray md5(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

bool sameFiles(const QStringList &names, const QString &a, const QString &b)
{
    for (const QString &name : names) {
        if (md5(a + '/' + name) != md5(b + '/' + name))
            return false;
    }
    return true;
}

// Runs curl with a config file of url/output pairs; returns the elapsed milliseconds or -1.
qint64 runCurl(const QString &curl, const QString &config, int parallel)
{
    QStringList args{"-s", "-S", "--no-progress-meter", "--fail", "-K", config};
    if (parallel > 1)
        args << "--parallel" << "--parallel-max" << QString::number(parallel);
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(curl, args);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

bool writeCurlConfig(const QString &path, const QStringList &names, const NginxRunner &nginx,
                     const QString &urlFolder, const QString &outFolder)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &name : names) {
        file.write(QStringLiteral("url = \"%1\"\noutput = \"%2/%3\"\n")
                       .arg(nginx.httpUrl(urlFolder + '/' + name), outFolder, name)
                       .toUtf8());
    }
    return true;
}

// Downloads every name with `slotCount` threads, each with its own HttpDownload, taking the next
// file as it finishes one (as the update flow does). Elapsed milliseconds, -1 on a failure.
qint64 runOurs(const QStringList &names, const NginxRunner &nginx, const QString &urlFolder,
               const QString &outFolder, int slotCount)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int s = 0; s < slotCount; ++s) {
        threads.emplace_back([&] {
            ZQ::HttpDownload download;
            for (int i = next++; i < names.size(); i = next++) {
                const QString &name = names.at(i);
                if (!download.download(nginx.httpUrl(urlFolder + '/' + name).toStdString(),
                                       (outFolder + '/' + name).toStdString()))
                    failed = true;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    return failed ? -1 : timer.elapsed();
}

void printRow(const char *what, double megabytes, qint64 oursMs, qint64 curlMs)
{
    if (oursMs < 0 || curlMs < 0) {
        std::printf("%-28s failed (ours %lld ms, curl %lld ms)\n", what,
                    static_cast<long long>(oursMs), static_cast<long long>(curlMs));
        return;
    }
    const double ours = oursMs / 1000.0;
    const double ref = curlMs / 1000.0;
    std::printf("%-28s ours %8.3f s (%7.1f MB/s)   curl %8.3f s (%7.1f MB/s)   ratio %.2f\n",
                what, ours, megabytes / qMax(ours, 0.001), ref, megabytes / qMax(ref, 0.001),
                ours / qMax(ref, 0.001));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        std::fprintf(stderr, "curl is not installed\n");
        return 1;
    }
    NginxRunner nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    QTemporaryDir work;
    const QString www = nginx.wwwRoot();
    QDir(www).mkpath("files");
    QDir(www).mkpath("small");

    // One 200 MB file.
    const qint64 bigSize = 200LL * 1024 * 1024;
    if (!writeFile(www + "/files/big.dat", bigSize, 7)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }
    // 500 small files of 1 KB to 64 KB.
    QStringList smallNames;
    qint64 smallBytes = 0;
    quint64 sizeState = 12345;
    for (int i = 0; i < kSmallFiles; ++i) {
        sizeState = sizeState * 6364136223846793005ULL + 1442695040888963407ULL;
        const qint64 size = 1024 + qint64((sizeState >> 33) % (63 * 1024));
        const QString name = QStringLiteral("f%1.dll").arg(i, 3, 10, QLatin1Char('0'));
        if (!writeFile(www + "/small/" + name, size, quint64(i) + 1))
            return 1;
        smallNames << name;
        smallBytes += size;
    }

    QDir(work.path()).mkpath("ours");
    QDir(work.path()).mkpath("curl");
    const QString ours = work.filePath("ours");
    const QString ref = work.filePath("curl");
    const QStringList bigNames{"big.dat"};

    // Large file: curl first warms the page cache for both.
    writeCurlConfig(work.filePath("big.cfg"), bigNames, nginx, "/files", ref);
    const qint64 curlBig = runCurl(curl, work.filePath("big.cfg"), 1);
    const qint64 oursBig = runOurs(bigNames, nginx, "/files", ours, 1);
    const bool bigSame = sameFiles(bigNames, ours, ref) && md5(ours + "/big.dat") == md5(www + "/files/big.dat");
    QFile::remove(ours + "/big.dat");
    QFile::remove(ref + "/big.dat");

    writeCurlConfig(work.filePath("small.cfg"), smallNames, nginx, "/small", ref);
    const qint64 curlSmall = runCurl(curl, work.filePath("small.cfg"), kSlots);
    const qint64 oursSmall = runOurs(smallNames, nginx, "/small", ours, kSlots);
    const bool smallSame = sameFiles(smallNames, ours, ref);

    std::printf("renovodownload: private nginx on 127.0.0.1:%u\n", nginx.httpPort());
    printRow("200 MB file", bigSize / 1048576.0, oursBig, curlBig);
    printRow("500 small files, 3 at a time", smallBytes / 1048576.0, oursSmall, curlSmall);
    std::printf("contents equal: large %s, small %s\n", bigSame ? "yes" : "NO",
                smallSame ? "yes" : "NO");
    return bigSame && smallSame ? 0 : 1;
}
