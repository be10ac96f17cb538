// The stroke stage of a late joiner's catch-up: 3 picture files x 20 pages x 50 strokes x 200
// points sent to one user over the loopback class-server link (lines, bytes, milliseconds until
// the peer has them all), against the raw packed points written once over a loopback socket;
// then the joiner's ingest of those lines (time, graph sets created).
#include "../benchline.h"
#include "classserverpeer.h"

#include "container/coursefilehash.h"
#include "course/picturecourseview.h"
#include "message/drawcontrol.h"
#include "message/tsprotocolanalysis.h"
#include "paint/graphset.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The product is 600,000 points; at four bytes each the raw reference blob is 2,400,000 bytes.
constexpr int kFiles = 3;
constexpr int kPages = 20;
constexpr int kStrokes = 50;
constexpr int kPoints = 200;

// Runs a nested event loop rather than sleeping, so queued signals and socket traffic keep moving
// during the wait.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

PPtMessage storedStroke(int file, int page, int stroke)
{
    DrawSignal signal;
    // Ids run 2, 4, 6, … per stroke and repeat on every page and file.
    signal.setId(quint32(2 * (stroke + 1)));
    signal.setShapeType(DrawSignal::Irreg);
    signal.setPenWidth(4);
    signal.setStartPoint(QPoint(stroke, page));
    for (int p = 0; p < kPoints; ++p)
        signal.appendPoint(QPoint((stroke * 7 + p * 13) % 1600, (page * 11 + p * 5) % 1200));
    signal.setEndPoint(QPoint(kPoints, kPoints));
    PPtMessage message(PPtMessage::allTrans);
    DrawControl control;
    // File ids are "900_1", "901_1" and "902_1".
    control.setFileId(QStringLiteral("%1_1").arg(900 + file));
    control.setPageId(quint32(page));
    control.setPageCount(kPages);
    message.setDrawControl(control);
    message.setDrawSignal(signal);
    return message;
}

// Milliseconds to move the blob once over a loopback socket, written in one call.
double rawWriteMs(const QByteArray &blob)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket writer;
    writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    writer.waitForConnected(5000);
    // Both ends live in this thread, so the blocking waitFor calls are what drive the connection.
    server.waitForNewConnection(5000);
    QTcpSocket *reader = server.nextPendingConnection();
    qint64 got = 0;
    QElapsedTimer clock;
    clock.start();
    writer.write(blob);
    // Flushing the writer and draining the reader alternate in 10 ms slices until every byte
    // arrives or 30 s pass; the elapsed time is returned even if the transfer is incomplete.
    while (got < blob.size() && clock.elapsed() < 30000) {
        writer.waitForBytesWritten(10);
        if (reader->waitForReadyRead(10))
            got += reader->readAll().size();
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir work;
    // Anything the views write lands in the temporary directory and is removed with it.
    QDir::setCurrent(work.path());

    ClassServerPeer peer;
    peer.installDemoScript();
    peer.listen();
    SocketClientManager manager(GlobalEnum::Teacher);
    QEventLoop login;
    QObject::connect(&manager, &SocketClientManager::signalConnectResult, &login, &QEventLoop::quit);
    manager.setServerAddress(QStringLiteral("127.0.0.1"), peer.port());
    manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("123456"));
    QTimer::singleShot(10000, &login, &QEventLoop::quit);
    // Login waits for the connect result or at most 10 s.
    login.exec();
    if (!manager.isConnected()) {
        std::printf("login to the loopback peer failed\n");
        return 1;
    }
    emit manager.heartTimerStop();
    g_socketClientManager = &manager;
    g_userType = 0;
    g_isLect = true;
    g_boardShown = true;

    // The lecturer's picture view holds every stroke, each file stored but not opened.
    PictureCourseView lecturer;
    for (int f = 0; f < kFiles; ++f)
        for (int page = 0; page < kPages; ++page)
            for (int s = 0; s < kStrokes; ++s)
                emit lecturer.signalPictureDrawGraphAll(storedStroke(f, page, s));
    spin(200);
    // The 200 ms spin lets the storing work settle; clearing afterwards leaves only the catch-up
    // lines to count.
    peer.clearReceived();

    QElapsedTimer clock;
    clock.start();
    quint32 count = 0;
    emit lecturer.signalSendBoardLate(QStringLiteral("J1"), count);
    // Type-11 lines are awaited until they reach the announced count or 120 s pass; if count stays
    // 0 the loop ends at once.
    while (peer.receivedOfType(11).size() < int(count) && clock.elapsed() < 120000)
        spin(5);
    const double sendMs = double(clock.nsecsElapsed()) / 1e6;
    const QList<ClassServerPeer::Received> lines = peer.receivedOfType(11);
    qint64 bytes = 0;
    for (const ClassServerPeer::Received &line : lines)
        bytes += line.raw.size() + 1;
    const qint64 rawBytes = qint64(kFiles) * kPages * kStrokes * kPoints * 4;
    const double rawMs = rawWriteMs(QByteArray(int(rawBytes), 'p'));

    std::printf("catch-up strokes: %u announced, %lld lines, %lld bytes in %.1f ms; raw points "
                "%lld bytes in one write %.1f ms\n",
                count, qint64(lines.size()), bytes, sendMs, rawBytes, rawMs);
    benchLine("catch-up 3x20x50x200 strokes to one joiner", benchFigure(sendMs, "ms", 1),
              benchFigure(rawMs, "ms", 1), rawMs > 0 ? sendMs / rawMs : 0, QString());
    benchLine("catch-up 3x20x50x200 bytes", benchFigure(double(bytes) / 1e6, "MB"),
              benchFigure(double(rawBytes) / 1e6, "MB"), double(bytes) / double(rawBytes), QString());
    benchLine("catch-up 3x20x50x200 lines", QStringLiteral("%1 lines").arg(lines.size()),
              QStringLiteral("1 write"), 0, QString());

    // The joiner takes the same lines in: decoded and stored for files it has not opened.
    PictureCourseView joiner;
    // The probe GraphSet's id marks where numbering stands before ingest.
    const unsigned int before = GraphSet().getId();
    clock.restart();
    for (const ClassServerPeer::Received &line : lines) {
        PPtMessage message;
        // A line without a fourth field yields an empty packet, fails to parse and is skipped.
        if (TSProtocolAnalysis::readPPtMessage(line.fields.value(3), message))
            emit joiner.signalPictureDrawGraphAll(message);
    }
    const double ingestMs = double(clock.nsecsElapsed()) / 1e6;
    // The second probe takes an id of its own, hence the extra 1: with before 10 and 60 sets made
    // (11–70), the probe gets 71 and 71 − 10 − 1 = 60.
    const unsigned int created = GraphSet().getId() - before - 1;
    std::printf("joiner ingest: %.1f ms, %u graph sets created\n", ingestMs, created);
    benchLine("catch-up joiner ingest 3x20x50x200", benchFigure(ingestMs, "ms", 1), QString(), 0,
              QString());
    benchLine("catch-up joiner graph sets", QStringLiteral("%1 sets").arg(created),
              QStringLiteral("%1 pages").arg(kFiles * kPages), double(created) / (kFiles * kPages),
              QString());
    // Cleared before the manager goes out of scope so the global never points at a destroyed
    // object.
    g_socketClientManager = nullptr;
    return 0;
}
