// Transfers on loopback compared with curl in the same run:
//  1. one 200 MB download from a private nginx through ALGetFile on the "Network Engine" thread,
//     against curl fetching the same file into a file;
//  2. one ranged upload (1 MiB ranges, as recordings go) through ALPostFile to the HTTP peer,
//     against curl posting the same file as one multipart body to the same peer.
// Also the peak resident memory of the whole process once the download is done.
// The files are made at run time in temporary folders and removed at the end.
//
//   bench_transfers [downloadMiB] [uploadMiB]
#include "../../tests/tutora/transfers/uploadpeer.h"
#include "../benchline.h"
#include "httppeer.h"
#include "nginxrunner.h"
#include "residentmemory.h"

#include "transferfile/algetfile.h"
#include "transferfile/alpostfile.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// Writes the size in 1 MiB blocks of UploadPeer's pattern, the last one cut short: 2.5 MiB is two
// full blocks and half of one. False on a failed open or a short write.
bool writeBigFile(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray block = UploadPeer::pattern(1048576);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        const qint64 n = qMin<qint64>(block.size(), bytes - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// Seconds from start to exit of a curl child, or -1 with its stderr printed when it exits nonzero
// or runs over ten minutes.
double runCurl(const QStringList &args)
{
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// Spins a local event loop until the signal fires or timeoutMs passes; true only when the signal
// came. Both the connection and the timer are tied to the loop, so they end with it.
template <typename Sender, typename Signal>
bool waitFor(Sender *sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// ours/curl above 1 means ours was slower: 2.0 s against 1.6 s prints 1.25.
void printRow(const char *what, double mib, double ours, double curl)
{
    std::printf("%-34s %8.1f MiB  ours %7.3f s (%7.1f MiB/s)  curl %7.3f s (%7.1f MiB/s)  "
                "ours/curl %.2f\n",
                what, mib, ours, mib / ours, curl, mib / curl, ours / curl);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only warnings: the transfer classes log every step, which would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    const QStringList args = app.arguments();
    // Sizes in MiB from the first two arguments, defaulting to 200 and 64; text gives 0.
    const qint64 downloadMiB = args.size() > 1 ? args.at(1).toLongLong() : 200;
    const qint64 uploadMiB = args.size() > 2 ? args.at(2).toLongLong() : 64;

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // Relative paths such as fileRecv below resolve in the work folder and go when it is removed.
    QDir::setCurrent(work.path());
    // g_userId appears in the receive path checked below, fileRecv/bench/b_1.
    g_userId = QStringLiteral("bench");

    // The engine's manager lives on this thread and both transfer objects are moved to it, so
    // transfers run off the main thread while waitFor spins here.
    auto *engineThread = new QThread;
    engineThread->setObjectName(QStringLiteral("Network Engine"));
    engineThread->start();
    g_networkEngine.moveThread(engineThread);
    QNetworkAccessManager *qnam = g_networkEngine.getManager();

    // 1. Download from nginx.
    NginxRunner nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QString served = nginx.wwwRoot() + QStringLiteral("/big.mp4");
    if (!writeBigFile(served, downloadMiB * 1048576))
        return 1;
    const QString url = nginx.httpUrl(QStringLiteral("/big.mp4"));

    auto *get = new ALGetFile(g_userId, qnam);
    get->moveThread(qnam->thread());
    QElapsedTimer timer;
    timer.start();
    // The timer starts before the queued call, so the figure covers the whole transfer up to the
    // result signal.
    QMetaObject::invokeMethod(get, "start", Qt::QueuedConnection, Q_ARG(QString, "b_1"),
                              Q_ARG(QString, "big.mp4"), Q_ARG(QString, url));
    if (!waitFor(get, &ALGetFile::signalGetFileResult, 600000))
        return 1;
    const double oursDown = timer.nsecsElapsed() / 1e9;
    // Peak read right after our download and before curl runs.
    const double peakMiB = ResidentMemory::peak() / 1048576.0;
    const QString got = QStringLiteral("fileRecv/bench/b_1/big.mp4");
    // The result signal alone is not taken as success: the received file must have exactly the
    // served size.
    if (QFileInfo(got).size() != downloadMiB * 1048576) {
        std::fprintf(stderr, "download incomplete\n");
        return 1;
    }
    QFile::remove(got);
    get->deleteLater();
    // curl fetches the same URL second, into the work folder.
    const double curlDown = runCurl({"-s", "-o", work.filePath("curl.mp4"), url});
    QFile::remove(work.filePath("curl.mp4"));
    QFile::remove(served);
    // nginx is done; the upload goes to the HTTP peer instead.
    nginx.stop();
    printRow("download (nginx, 200 MB default)", double(downloadMiB), oursDown, curlDown);
    std::printf("peak resident memory of the process after the download: %.1f MiB\n", peakMiB);
    const QString downPath = QStringLiteral("download %1 MiB from nginx").arg(downloadMiB);
    benchLine(downPath + QStringLiteral(", time"), benchFigure(oursDown, "s"), benchFigure(curlDown, "s"),
              oursDown / curlDown, QStringLiteral("<= 1"));
    // No reference for memory, only the "< 100 MiB" target.
    benchLine(downPath + QStringLiteral(", peak resident"), benchFigure(peakMiB, "MiB", 1), QString(), 0,
              QStringLiteral("< 100 MiB"));

    // 2. Ranged upload to the HTTP peer.
    HttpPeer peer;
    // UploadPeer answers on the peer's upload path and keeps the ranges it received, counted
    // below.
    UploadPeer server(peer);
    const QString source = work.filePath(QStringLiteral("1_s_bench_20200101000000.ts"));
    if (!writeBigFile(source, uploadMiB * 1048576))
        return 1;
    auto *post = new ALPostFile(g_userId, qnam);
    post->setServerAddrBase(peer.url(UploadPeer::path()).toString());
    post->moveThread(qnam->thread());
    timer.restart();
    // Started the same way as the download, queued onto the manager's thread.
    QMetaObject::invokeMethod(post, "start", Qt::QueuedConnection,
                              Q_ARG(QString, "1_s_bench_20200101000000.ts"),
                              Q_ARG(QString, source), Q_ARG(uint, 2u), Q_ARG(qlonglong, 0));
    if (!waitFor(post, &ALPostFile::signalPostFileResult, 600000))
        return 1;
    const double oursUp = timer.nsecsElapsed() / 1e9;
    post->deleteLater();
    // Ranges are counted before the peer's requests are cleared; curl then sends the whole file as
    // multipart field file0 in one request.
    const int ranges = server.ranges().size();
    peer.clearRequests();
    const double curlUp = runCurl({"-s", "-o", "/dev/null", "-F",
                                   QStringLiteral("file0=@%1").arg(source),
                                   peer.url(UploadPeer::path()).toString()});
    QFile::remove(source);
    printRow(qPrintable(QStringLiteral("upload (%1 ranges vs one POST)").arg(ranges)),
             double(uploadMiB), oursUp, curlUp);
    benchLine(QStringLiteral("upload %1 MiB in %2 ranges").arg(uploadMiB).arg(ranges), benchFigure(oursUp, "s"),
              benchFigure(curlUp, "s"), oursUp / curlUp, QString());

    // Stops the engine thread, waiting up to 5 s.
    engineThread->quit();
    engineThread->wait(5000);
    return 0;
}
