// Lines per second from a loopback class server: through the client's socket thread, line
// splitter and dispatcher (each line ending in a signal), against a bare QTcpSocket readLine
// loop reading the same bytes from the same peer in the same run.
//
//   bench_classserverlines [lines]     (default 200000)

#include "../benchline.h"
#include "../peerlogin.h"
#include "classserverpeer.h"

#include "socketclientmanager.h"
#include "utils/globalvalues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

// A mix of what a class server sends during a lesson: heartbeat replies, presence and course
// file notices, stream ids, points, and now and then a class list.
QByteArray buildBurst(const ClassServerPeer &peer, int count)
{
    const QString presence = QStringLiteral(
        "{\"userId\":\"u%1\",\"userName\":\"学生%1\",\"online\":\"1\",\"camera\":\"0\"}");
    const QString classes = QStringLiteral(
        "[{\"id\":101,\"title\":\"数学\",\"sort\":1,\"lessonType\":6,\"classState\":1},"
        "{\"id\":102,\"title\":\"语文\",\"sort\":2,\"lessonType\":7,\"classState\":3}]");
    QByteArray out;
    for (int i = 0; i < count - 1; ++i) {
        const QString n = QString::number(i);
        switch (i % 10) {
        case 0: case 1: case 2: case 3:
            out += peer.wrap({"1", ClassServerDemoAccount().userId, "1"});
            break;
        case 4: case 5:
            out += peer.wrap({"3", presence.arg(n)});
            break;
        case 6:
            out += peer.wrap({"18", "u" + n, "stream" + n, "1"});
            break;
        case 7:
            out += peer.wrap({"4", "u1", "2", "F" + n});
            break;
        case 8:
            out += peer.wrap({"19", n});
            break;
        default:
            out += i % 100 == 9 ? peer.wrap({"21", "all", classes})
                                : peer.wrap({"25", "1"});
            break;
        }
    }
    out += peer.wrap({"19", "END"});
    return out;
}

// Runs fn in the peer's thread and waits for it.
template <typename F>
void inPeer(QObject *context, F fn)
{
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    QTextStream out(stdout);

    // The peer writes from its own thread, so neither reader shares a thread with it.
    QThread peerThread;
    peerThread.start();
    QObject context;
    context.moveToThread(&peerThread);
    ClassServerPeer *peer = nullptr;
    QByteArray burst;
    inPeer(&context, [&] {
        peer = new ClassServerPeer;
        peer->installDemoScript();
        peer->listen();
        burst = buildBurst(*peer, count);
    });
    const quint16 port = peer->port();

    // 1. The client's road: socket thread, splitter, queued line, dispatcher, signal.
    SocketClientManager manager(GlobalEnum::Teacher);
    qint64 dispatched = 0;
    auto countLine = [&dispatched] { ++dispatched; };
    QObject::connect(&manager, &SocketClientManager::signalUserInfoProtocol, countLine);
    QObject::connect(&manager, &SocketClientManager::signalFileInfoProtocol, countLine);
    QObject::connect(&manager, &SocketClientManager::readAddStreamId, countLine);
    QObject::connect(&manager, &SocketClientManager::signalQuitClass, countLine);
    QObject::connect(&manager, &SocketClientManager::signalCourseInfoResult, countLine);
    if (!benchLogin(manager, port)) {
        out << "login to the loopback peer failed" << Qt::endl;
        return 1;
    }
    QEventLoop loop;
    QObject::connect(&manager, &SocketClientManager::signalIntegralResult,
                     [&loop](const QString &text) {
                         if (text == QLatin1String("END"))
                             loop.quit();
                     });
    QElapsedTimer clock;
    clock.start();
    inPeer(&context, [&] { peer->sendRaw(burst); });
    loop.exec();
    const double managerMs = clock.nsecsElapsed() / 1e6;

    // 2. The reference: a bare socket in this thread, readLine until the last line.
    QTcpSocket bare;
    bare.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!bare.waitForConnected(5000)) {
        out << "bare connection failed" << Qt::endl;
        return 1;
    }
    inPeer(&context, [&] { peer->waitForConnection(5000, 2); });
    qint64 bareLines = 0;
    QObject::connect(&bare, &QTcpSocket::readyRead, [&] {
        while (bare.canReadLine()) {
            const QByteArray line = bare.readLine();
            ++bareLines;
            if (line.startsWith("<#<19\tEND"))
                loop.quit();
        }
    });
    clock.restart();
    inPeer(&context, [&] { peer->sendRaw(burst); });
    loop.exec();
    const double bareMs = clock.nsecsElapsed() / 1e6;

    const double managerRate = count / (managerMs / 1000.0);
    const double bareRate = count / (bareMs / 1000.0);
    out << "lines: " << count << ", bytes: " << burst.size() << Qt::endl;
    out << "client (split + dispatch): " << qRound64(managerRate) << " lines/s, "
        << managerMs << " ms, " << dispatched << " dispatched signals" << Qt::endl;
    out << "bare QTcpSocket readLine:  " << qRound64(bareRate) << " lines/s, " << bareMs
        << " ms, " << bareLines << " lines" << Qt::endl;
    out << "ratio client/bare: " << QString::number(managerRate / bareRate, 'f', 3) << Qt::endl;
    benchLine(QStringLiteral("class-server lines, split + dispatch"), benchFigure(managerRate, "lines/s", 0),
              benchFigure(bareRate, "lines/s", 0), bareRate / managerRate, QString());

    bare.abort();
    inPeer(&context, [&] { delete peer; });
    peerThread.quit();
    peerThread.wait();
    return 0;
}
