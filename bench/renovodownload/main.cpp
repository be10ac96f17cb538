// Whole updates by the built updater (list, length queries, downloads, digests, swap) against
// curl fetching the same files from the same private nginx plus md5sum over them, in the same
// run: one 200 MiB file, then 500 files of 32 KiB three at a time. Prints the times and the
// ratio (ours / reference).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "../benchline.h"
#include "../../tests/renovo/flow/flowfixture.h"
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

void printRow(const char *what, double megabytes, qint64 oursMs, qint64 refMs)
{
    if (oursMs < 0 || refMs < 0) {
        std::printf("%-32s failed (ours %lld ms, reference %lld ms)\n", what,
                    static_cast<long long>(oursMs), static_cast<long long>(refMs));
        return;
    }
    const double ours = oursMs / 1000.0;
    const double ref = refMs / 1000.0;
    std::printf("%-32s ours %8.3f s (%7.1f MiB/s)   curl+md5sum %8.3f s (%7.1f MiB/s)   ratio %.2f\n",
                what, ours, megabytes / qMax(ours, 0.001), ref, megabytes / qMax(ref, 0.001),
                ours / qMax(ref, 0.001));
}

// curl fetching the names (parallel at most `parallel` at a time), then md5sum over what it wrote:
// the least any updater has to do. Elapsed milliseconds, -1 on a failure.
qint64 runReference(const QString &curl, const QString &config, int parallel, const QStringList &names,
                    const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    if (runCurl(curl, config, parallel) < 0)
        return -1;
    QProcess md5sum;
    md5sum.setWorkingDirectory(folder);
    md5sum.setStandardOutputFile(QProcess::nullDevice());
    md5sum.start(QStringLiteral("md5sum"), names);
    if (!md5sum.waitForFinished(600000) || md5sum.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

// A whole update by the built updater in a fresh install folder: list, length queries,
// downloads, digests, swap and the start of the (stand-in) client. Elapsed milliseconds, or -1
// when it failed or left any file different from what was served.
qint64 runUpdate(const NginxRunner &nginx, const QString &served, const QStringList &names)
{
    FlowFixture install;
    if (!install.isValid())
        return -1;
    const FlowFixture::Run run = install.runUpdater(
        {QStringLiteral("-url:") + nginx.httpUrl(QString()), QStringLiteral("-log:true")}, {}, QString(), 600000);
    if (!run.finished || run.exitCode != 0) {
        std::fprintf(stderr, "update failed (exit %d): %s\n%s\n", run.exitCode, run.output.constData(),
                     qPrintable(install.log().right(600)));
        return -1;
    }
    for (const QString &name : names) {
        if (md5(install.path(name)) != md5(served + '/' + name)) {
            std::fprintf(stderr, "%s differs after the update\n", qPrintable(name));
            return -1;
        }
    }
    return run.elapsedMs;
}

// Serves the names as the update folder (the list with their digests) and measures both sides.
void compare(const char *what, const QString &curl, NginxRunner &nginx, const QString &www,
             const QStringList &names, double megabytes, const QString &work)
{
    const QString served = www + QStringLiteral("/teacher/files");
    QMap<QString, QByteArray> list;
    for (const QString &name : names)
        list[FlowFixture::listName(name)] = md5(served + '/' + name).toHex();
    QFile xml(served + QStringLiteral("/filelist.xml"));
    if (!xml.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || xml.write(FlowFixture::updateList(list, list.keys())) < 0)
        return;
    xml.close();

    const QString ref = work + QStringLiteral("/curl");
    QDir(ref).removeRecursively();
    QDir().mkpath(ref);
    writeCurlConfig(work + QStringLiteral("/curl.cfg"), names, nginx, QStringLiteral("/teacher/files"), ref);
    // The reference runs first and warms the page cache for both.
    const qint64 refMs = runReference(curl, work + QStringLiteral("/curl.cfg"), kSlots, names, ref);
    QDir(ref).removeRecursively();
    const qint64 oursMs = runUpdate(nginx, served, names);
    printRow(what, megabytes, oursMs, refMs);
    if (oursMs < 0 || refMs < 0) {
        benchLine(QLatin1String(what), QStringLiteral("failed"), benchFigure(refMs / 1000.0, "s"), 0,
                  QStringLiteral("<= 2"));
        return;
    }
    benchLine(QLatin1String(what), benchFigure(oursMs / 1000.0, "s"), benchFigure(refMs / 1000.0, "s"),
              double(oursMs) / double(qMax<qint64>(refMs, 1)), QStringLiteral("<= 2"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty() || QStandardPaths::findExecutable("md5sum").isEmpty()) {
        std::fprintf(stderr, "curl and md5sum are needed\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("RENOVO_BIN"))
        qputenv("RENOVO_BIN", RENOVO_PATH);
    NginxRunner nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    QTemporaryDir work;
    const QString www = nginx.wwwRoot();
    const QString served = www + QStringLiteral("/teacher/files");
    QDir().mkpath(served);
    std::printf("renovodownload: whole updates from a private nginx on 127.0.0.1:%u against curl + md5sum\n",
                nginx.httpPort());

    // One 200 MiB file.
    const qint64 bigSize = 200LL * 1024 * 1024;
    if (!writeFile(served + "/big.dll", bigSize, 7)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }
    compare("update of one 200 MiB file", curl, nginx, www, {QStringLiteral("big.dll")}, bigSize / 1048576.0,
            work.path());
    QFile::remove(served + "/big.dll");

    // 500 files of 32 KiB.
    QStringList smallNames;
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString name = QStringLiteral("f%1.dll").arg(i, 3, 10, QLatin1Char('0'));
        if (!writeFile(served + '/' + name, 32 * 1024, quint64(i) + 1))
            return 1;
        smallNames << name;
    }
    compare("update of 500 files of 32 KiB", curl, nginx, www, smallNames, kSmallFiles * 32 / 1024.0,
            work.path());
    return 0;
}
