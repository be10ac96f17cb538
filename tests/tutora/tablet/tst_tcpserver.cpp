// The tablet link's transport: framing, connection bookkeeping and the socket thread pool,
// against real loopback connections.
#include <QtTest>

#include <QHostAddress>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tabletpeer.h"
#include "tabletpool.h"
#include "utils/tcpserver.h"
#include "utils/tcpsocket.h"
#include "utils/threadhandle.h"

namespace {

// Exposes the accept step, so that a test can hand the server a descriptor of its choosing.
class OpenTcpServer : public TcpServer
{
public:
    using TcpServer::TcpServer;
    // Calls the protected accept hook directly, so a test can register a descriptor it already
    // holds without a real listen/accept cycle.
    void accept(qintptr descriptor) { incomingConnection(descriptor); }
};

// Hands out the descriptor of the next accepted connection instead of a QTcpSocket.
class DescriptorServer : public QTcpServer
{
public:
    // Stays -1 until a connection is accepted, which is what the test polls for before using it.
    qintptr last = -1;

protected:
    // Only records the descriptor and builds no QTcpSocket, so the descriptor stays open and the
    // test's own TcpSocket becomes its only reader.
    void incomingConnection(qintptr descriptor) override { last = descriptor; }
};

// Builds just a four-byte big-endian length prefix with no payload. For example, header(300) gives
// 00 00 01 2C. Tests use it to announce lengths they never send, or to make zero-length frames.
QByteArray header(quint32 len)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(len, out.data());
    return out;
}

bool listenLocal(QTcpServer &server)
{
    // Port 0 lets the OS pick a free port, which serverPort() then reports.
    return server.listen(QHostAddress::LocalHost, 0);
}

// A listening server with spies on what it reports.
struct Rig {
    // The limit goes straight to the TcpServer constructor. The default of 10000 is far above the
    // handful of connections these tests open.
    explicit Rig(int limit = 10000) : server(limit)
    {
        listening = listenLocal(server);
    }
    // Connects the peer and returns the id the server gave it (-1 on failure).
    qintptr attach(TabletPeer &peer)
    {
        // Counts the reports seen so far, so the wait below needs a new report rather than an
        // earlier peer's.
        const int before = connected.count();
        if (!peer.connectToPort(server.serverPort())
            || !QTest::qWaitFor([&] { return connected.count() > before; }, 3000))
            return -1;
        // The first argument of a connectClient report is the id the server gave the connection.
        return connected.at(before).at(0).value<qintptr>();
    }

    OpenTcpServer server;
    bool listening = false;
    // Declared after server, so the server exists when the spies connect to its signals.
    QSignalSpy connected{&server, &TcpServer::connectClient};
    QSignalSpy gone{&server, &TcpServer::sockDisConnect};
    QSignalSpy messages{&server, &TcpServer::readMessagesOut};
};

} // namespace

class TstTcpServer : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void framing_data();
    void framing();
    void frameByteByByteIsEmittedOnceAtTheEnd();
    void oversizedFrameClosesOnlyThatConnection_data();
    void oversizedFrameClosesOnlyThatConnection();
    void largestAllowedFrameIsDelivered();
    void sendToOneSocketFramesThePayload();
    void sendToUnknownSocketIsRefused();
    void peerCloseIsReportedOnceWithItsAddress();
    void disconnectAllClosesEveryConnectionOnce();
    void connectionsBeyondTheLimitAreClosed();
    void sendOnLostConnectionWritesNothing();
    void poolSpreadsSocketsOverThreeThreads();
    void reusedDescriptorBeforeTheOldReportKeepsTheNewConnection();
    void frameWrittenWithTheConnectIsNeverLost();
};

void TstTcpServer::cleanup()
{
    // Runs after every test function and fails that test if settleTabletPool returns false.
    QVERIFY(settleTabletPool());
}

void TstTcpServer::framing_data()
{
    // Each row gives the raw chunks the peer writes and the payloads the server must report, in
    // order.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray a("hello");
    const QByteArray b(300, 'b');
    // With the four-byte prefix, this is 9 bytes for "hello" followed by 304 bytes for the 300
    // 'b's, 313 bytes in all.
    const QByteArray both = TabletPeer::frame(a) + TabletPeer::frame(b);

    QTest::newRow("one frame") << QList<QByteArray>{TabletPeer::frame(a)} << QList<QByteArray>{a};
    QTest::newRow("two frames in one write") << QList<QByteArray>{both} << QList<QByteArray>{a, b};
    // A header announcing 0 must yield one empty message, not be skipped.
    QTest::newRow("zero-length frame")
        << QList<QByteArray>{header(0)} << QList<QByteArray>{QByteArray()};
    QTest::newRow("zero-length frames around a frame")
        << QList<QByteArray>{header(0) + TabletPeer::frame(a) + header(0)}
        << QList<QByteArray>{QByteArray(), a, QByteArray()};
    // The first write carries one byte of the length, so the other three arrive in a later read.
    QTest::newRow("length split 1+3")
        << QList<QByteArray>{both.left(1), both.mid(1)} << QList<QByteArray>{a, b};
    QTest::newRow("length split 3+1")
        << QList<QByteArray>{both.left(3), both.mid(3)} << QList<QByteArray>{a, b};
    // left(11) is the first frame's 9 bytes plus 2 of the second frame's 4-byte length, so the
    // reader must keep a partial length across reads.
    QTest::newRow("cut inside the second frame's length")
        << QList<QByteArray>{both.left(11), both.mid(11)} << QList<QByteArray>{a, b};
    // The second payload starts at byte 13, so the cuts at 100 and 150 both fall inside it, across
    // three reads.
    QTest::newRow("cut inside a payload")
        << QList<QByteArray>{both.left(100), both.mid(100, 50), both.mid(150)}
        << QList<QByteArray>{a, b};
    QByteArray binary;
    // Every byte value from 0 to 255, NUL included, so the payload must come through as bytes, not
    // as text.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    QTest::newRow("binary payload")
        << QList<QByteArray>{TabletPeer::frame(binary)} << QList<QByteArray>{binary};
}

void TstTcpServer::framing()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QByteArray>, expected);

    Rig rig;
    QVERIFY(rig.listening);
    TabletPeer peer;
    const qintptr sid = rig.attach(peer);
    QVERIFY(sid != -1);
    QSignalSpy &messages = rig.messages;

    for (const QByteArray &chunk : writes) {
        peer.writeRaw(chunk);
        // The pause makes it likely that each chunk reaches the server in a read of its own
        // instead of being merged with the next.
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), expected.size(), 3000);
    // The extra wait and second compare catch a message emitted beyond the expected count.
    QTest::qWait(50);
    QCOMPARE(messages.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(messages.at(i).at(0).toByteArray(), expected.at(i));
        // The second argument of every message is the id of the connection it came from.
        QCOMPARE(messages.at(i).at(1).value<qintptr>(), sid);
    }
}

void TstTcpServer::frameByteByByteIsEmittedOnceAtTheEnd()
{
    Rig rig;
    QVERIFY(rig.listening);
    TabletPeer peer;
    QVERIFY(rig.attach(peer) != -1);
    QSignalSpy &messages = rig.messages;

    const QByteArray payload("{\"mi\":\"abc\"}");
    const QByteArray bytes = TabletPeer::frame(payload);
    // Sends every byte except the last, one write per byte.
    for (int i = 0; i < bytes.size() - 1; ++i) {
        peer.writeRaw(bytes.mid(i, 1));
        QTest::qWait(2);
    }
    QTest::qWait(100);
    // While the frame is incomplete, nothing may be reported.
    QCOMPARE(messages.count(), 0);
    peer.writeRaw(bytes.right(1));
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toByteArray(), payload);
}

void TstTcpServer::oversizedFrameClosesOnlyThatConnection_data()
{
    QTest::addColumn<quint32>("announced");
    QTest::newRow("4 GiB") << quint32(0xFFFFFFFFu);
    // The smallest announced length that must be refused.
    QTest::newRow("one byte over the cap") << quint32(TcpSocket::kMaxFrameLength + 1);
}

void TstTcpServer::oversizedFrameClosesOnlyThatConnection()
{
    QFETCH(quint32, announced);

    Rig rig;
    QVERIFY(rig.listening);
    QSignalSpy &gone = rig.gone;
    QSignalSpy &messages = rig.messages;
    TabletPeer good;
    TabletPeer bad;
    const qintptr goodSid = rig.attach(good);
    const qintptr badSid = rig.attach(bad);
    QVERIFY(goodSid != -1 && badSid != -1);

    // The 1000 bytes of payload are far short of the announced length, so the close must come from
    // the header alone, without waiting for the rest.
    bad.writeRaw(header(announced) + QByteArray(1000, 'x'));
    QVERIFY(bad.waitForDisconnected(3000));
    // Exactly one close report is expected, and it must be for the bad connection.
    QTRY_COMPARE(gone.count(), 1);
    QCOMPARE(gone.at(0).at(0).value<qintptr>(), badSid);
    QCOMPARE(messages.count(), 0);

    // The other connection must still work in both directions after its neighbour was closed.
    good.sendFrame("still here");
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("still here"));
    QCOMPARE(messages.at(0).at(1).value<qintptr>(), goodSid);
    rig.server.sendMessagesIn("answer", goodSid);
    QVERIFY(good.waitForFrames(1));
    QCOMPARE(good.takeFrame().payload, QByteArray("answer"));
    QVERIFY(good.isConnected());
}

void TstTcpServer::largestAllowedFrameIsDelivered()
{
    Rig rig;
    QVERIFY(rig.listening);
    TabletPeer peer;
    QVERIFY(rig.attach(peer) != -1);
    QSignalSpy &messages = rig.messages;

    // Exactly kMaxFrameLength bytes, the boundary that must still be accepted.
    const QByteArray big(int(TcpSocket::kMaxFrameLength), 'z');
    peer.sendFrame(big);
    // The longer timeout allows for moving the largest frame over loopback.
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 10000);
    QCOMPARE(messages.at(0).at(0).toByteArray().size(), big.size());
    QVERIFY(peer.isConnected());
}

void TstTcpServer::sendToOneSocketFramesThePayload()
{
    Rig rig;
    QVERIFY(rig.listening);
    TabletPeer first;
    TabletPeer second;
    QVERIFY(rig.attach(first) != -1);
    const qintptr secondSid = rig.attach(second);
    QVERIFY(secondSid != -1);

    // An empty payload must still go out as a frame with just a header.
    rig.server.sendMessagesIn(QByteArray(), secondSid);
    // Control bytes and braces must pass through unchanged.
    rig.server.sendMessagesIn("\x01\x03{}", secondSid);
    QVERIFY(second.waitForFrames(2));
    QCOMPARE(second.takeFrame().payload, QByteArray());
    QCOMPARE(second.takeFrame().payload, QByteArray("\x01\x03{}"));
    QTest::qWait(50);
    // The wait gives a misrouted frame time to reach the first peer before its empty queue is
    // checked.
    QCOMPARE(first.pendingFrames(), 0);
}

void TstTcpServer::sendToUnknownSocketIsRefused()
{
    TcpServer server(10000);
    QVERIFY(listenLocal(server));
    // ignoreMessage also fails the test if this warning is not printed, so the refusal is checked,
    // not just tolerated.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the sid does not exist! sid: 987654"));
    server.sendMessagesIn("data", 987654);
}

void TstTcpServer::peerCloseIsReportedOnceWithItsAddress()
{
    TcpServer server(10000);
    QVERIFY(listenLocal(server));
    QSignalSpy connected(&server, &TcpServer::connectClient);
    QSignalSpy gone(&server, &TcpServer::sockDisConnect);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(3000));
    QTRY_COMPARE(connected.count(), 1);
    const qintptr sid = connected.at(0).at(0).value<qintptr>();
    // connectClient carries the id, the peer's address and the peer's port.
    QCOMPARE(connected.at(0).at(1).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(connected.at(0).at(2).toUInt(), uint(client.localPort()));

    QString address;
    quint16 port = 0;
    server.getAddressBySId(sid, address, port);
    QCOMPARE(address, QStringLiteral("127.0.0.1"));
    QCOMPARE(port, client.localPort());
    QString untouched("keep");
    quint16 untouchedPort = 7;
    // An unknown id must leave both out-parameters as they were.
    server.getAddressBySId(sid + 1000, untouched, untouchedPort);
    QCOMPARE(untouched, QStringLiteral("keep"));
    QCOMPARE(untouchedPort, quint16(7));

    // Read before disconnecting, while the socket still holds its port.
    const quint16 clientPort = client.localPort();
    client.disconnectFromHost();
    QTRY_COMPARE(gone.count(), 1);
    QCOMPARE(gone.at(0).at(0).value<qintptr>(), sid);
    QCOMPARE(gone.at(0).at(1).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(gone.at(0).at(2).toUInt(), uint(clientPort));
    // The wait gives time for a duplicate close report to show up.
    QTest::qWait(100);
    QCOMPARE(gone.count(), 1);

    // The socket is gone from the table.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the sid does not exist!"));
    // After its close report, the id no longer resolves.
    server.sendMessagesIn("late", sid);
}

void TstTcpServer::disconnectAllClosesEveryConnectionOnce()
{
    Rig rig;
    QVERIFY(rig.listening);
    QSignalSpy &connected = rig.connected;
    QSignalSpy &gone = rig.gone;
    TabletPeer peers[3];
    for (auto &peer : peers)
        QVERIFY(rig.attach(peer) != -1);

    // In this test, -1 as the id closes every connection at once.
    emit rig.server.sendDisConnect(-1);
    for (auto &peer : peers)
        QVERIFY(peer.waitForDisconnected(3000));
    QTRY_COMPARE(gone.count(), 3);
    QTest::qWait(100);
    QCOMPARE(gone.count(), 3);
    QSet<qintptr> reported;
    for (const auto &args : gone)
        reported.insert(args.at(0).value<qintptr>());
    QSet<qintptr> accepted;
    for (const auto &args : connected)
        accepted.insert(args.at(0).value<qintptr>());
    // The set of ids reported gone must match the set of ids accepted: each connection is
    // reported, and nothing else is.
    QCOMPARE(reported, accepted);
}

void TstTcpServer::connectionsBeyondTheLimitAreClosed()
{
    // With a limit of 1, this test expects two connections to be kept and the third to be closed.
    TcpServer server(1);
    QVERIFY(listenLocal(server));
    QSignalSpy connected(&server, &TcpServer::connectClient);
    TabletPeer peers[3];
    for (auto &peer : peers) {
        QVERIFY(peer.connectToPort(server.serverPort()));
        // The pause lets each connection be accepted before the next one arrives, so it is the
        // third that is closed.
        QTest::qWait(50);
    }
    QVERIFY(peers[2].waitForDisconnected(3000));
    QCOMPARE(connected.count(), 2);
    QVERIFY(peers[0].isConnected());
    QVERIFY(peers[1].isConnected());
}

void TstTcpServer::sendOnLostConnectionWritesNothing()
{
    DescriptorServer listener;
    QVERIFY(listenLocal(listener));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(client.waitForConnected(3000));
    QTRY_VERIFY(listener.last != -1);

    // The socket is built directly on the raw descriptor in this thread, with no server or pool in
    // between.
    TcpSocket socket(int(listener.last));
    QSignalSpy messages(&socket, &TcpSocket::readMessage);
    QSignalSpy gone(&socket, &TcpSocket::sockDisConnectOut);
    client.write(TabletPeer::frame("ping"));
    QTRY_COMPARE(messages.count(), 1);
    // The second argument of readMessage is the descriptor the socket was built from.
    QCOMPARE(messages.at(0).at(1).value<qintptr>(), listener.last);

    socket.sendData("pong");
    // frame("pong") is a 4-byte length plus 4 bytes of payload, 8 bytes in all.
    QTRY_VERIFY(client.bytesAvailable() >= 8);
    QCOMPARE(client.readAll(), TabletPeer::frame("pong"));

    client.disconnectFromHost();
    QTRY_COMPARE(gone.count(), 1);
    // The fourth argument is the thread the socket lived on, here the test's own thread.
    QCOMPARE(gone.at(0).at(3).value<QThread *>(), QThread::currentThread());
    // Each send after the loss must warn and write nothing. The second send checks that this
    // repeats.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the isConnected == false! data:"));
    socket.sendData("after");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the isConnected == false! data:"));
    socket.sendData("again");
}

void TstTcpServer::poolSpreadsSocketsOverThreeThreads()
{
    ThreadHandle &pool = ThreadHandle::getInstance();
    // The pool is a process-wide singleton, so it is cleared first to start from known counts.
    pool.clear();
    QThread *a = pool.getThread();
    QThread *b = pool.getThread();
    QThread *c = pool.getThread();
    QVERIFY(a && b && c);
    // The first three calls must hand out three distinct threads.
    QCOMPARE(QSet<QThread *>({a, b, c}).size(), 3);
    QVERIFY(a->isRunning() && b->isRunning() && c->isRunning());
    QThread *d = pool.getThread();
    // The fourth call reuses one of the three existing threads.
    QVERIFY(d == a || d == b || d == c);
    // Freeing a socket on b makes b the least loaded thread.
    pool.removeThread(b);
    // If d is b, b carries two sockets, so only a second removal brings it below a and c, which
    // each carry one.
    if (d == b)
        pool.removeThread(b);
    QCOMPARE(pool.getThread(), b);
    pool.clear();
    // After clear, the pool hands out a again, so it keeps its threads and restarts from the
    // first.
    QCOMPARE(pool.getThread(), a);
    pool.clear();
}

void TstTcpServer::reusedDescriptorBeforeTheOldReportKeepsTheNewConnection()
{
    OpenTcpServer server(10000);
    QVERIFY(listenLocal(server));
    QSignalSpy connected(&server, &TcpServer::connectClient);
    QSignalSpy gone(&server, &TcpServer::sockDisConnect);
    QSignalSpy messages(&server, &TcpServer::readMessagesOut);

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(first.waitForConnected(3000));
    QTRY_COMPARE(connected.count(), 1);
    // The id is the socket descriptor itself, which fcntl and dup2 use below.
    const int sid = int(connected.at(0).at(0).value<qintptr>());

    // A raw listener and client made before the old descriptor is freed.
    const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listenFd >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is 0, so bind picks a free port. getsockname writes it back into addr for the
    // connect.
    QCOMPARE(::bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    QCOMPARE(::getsockname(listenFd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    QCOMPARE(::listen(listenFd, 1), 0);
    const int clientFd = ::socket(AF_INET, SOCK_STREAM, 0);
    QCOMPARE(::connect(clientFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    // The old connection ends; its socket thread closes the descriptor while this (the
    // server's) thread processes no events, so the old report stays queued.
    first.abort();
    QElapsedTimer timer;
    timer.start();
    // fcntl F_GETFD returns -1 once the descriptor is closed. The loop sleeps instead of running
    // the event loop, so the old close report stays queued.
    while (::fcntl(sid, F_GETFD) != -1 && timer.elapsed() < 3000)
        QThread::msleep(1);
    QVERIFY(::fcntl(sid, F_GETFD) == -1);

    // POSIX accept returns the lowest free descriptor, usually sid itself. Otherwise dup2 moves it
    // onto sid.
    int acceptedFd = ::accept(listenFd, nullptr, nullptr);
    QVERIFY(acceptedFd >= 0);
    if (acceptedFd != sid) {
        QCOMPARE(::dup2(acceptedFd, sid), sid);
        ::close(acceptedFd);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the sid was reused"));
    // The server gets the reused id while the old connection's close report is still pending.
    server.accept(sid);

    QTRY_COMPARE(connected.count(), 2);
    QTest::qWait(200);
    // After the queued events run, exactly one close report is expected for the old connection.
    // The new connection under the same id must stay registered.
    QCOMPARE(gone.count(), 1);
    QCOMPARE(int(gone.at(0).at(0).value<qintptr>()), sid);
    QCOMPARE(int(connected.at(1).at(0).value<qintptr>()), sid);

    // The new connection is served under the reused id.
    const QByteArray frame = TabletPeer::frame("new");
    QCOMPARE(::write(clientFd, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("new"));
    server.sendMessagesIn("back", sid);
    QByteArray received;
    // MSG_DONTWAIT makes each poll return at once. Bytes accumulate until the 8 bytes of
    // frame("back") have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        char buf[64];
        const ssize_t n = ::recv(clientFd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            received.append(buf, int(n));
        return received.size() >= 8;
    }()), 3000);
    QCOMPARE(received, TabletPeer::frame("back"));

    ::close(clientFd);
    ::close(listenFd);
    // Closing the raw client ends the new connection, which brings a second close report.
    QTRY_COMPARE(gone.count(), 2);
}

void TstTcpServer::frameWrittenWithTheConnectIsNeverLost()
{
    // A tablet that sends its login request at once: the bytes are waiting before the server
    // has even accepted, so the socket reads them the moment it reaches its pool thread.
    Rig rig;
    QVERIFY(rig.listening);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(rig.server.serverPort());

    const int rounds = 100;
    const int batch = 20; // below the listen backlog, so every connect completes at once
    int sent = 0;
    for (int round = 0; round < rounds; ++round) {
        QList<int> fds;
        QSet<QByteArray> expected;
        for (int i = 0; i < batch; ++i) {
            // SOCK_CLOEXEC keeps these descriptors out of any child process the run starts.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            fds.append(fd);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            // A running counter makes every login payload distinct, so the set comparison can tell
            // them apart.
            QJsonObject login{{"hb", QString::number(sent++)}};
            const QByteArray payload = TabletPeer::payload(TabletPeer::Control,
                                                           TabletPeer::LoginReq, login);
            const QByteArray bytes = TabletPeer::frame(payload);
            QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                     ssize_t(bytes.size()));
            expected.insert(payload);
        }
        // Only messages after this count belong to the current batch.
        const int before = rig.messages.count();
        QVERIFY2(QTest::qWaitFor([&] { return rig.messages.count() - before >= batch; }, 5000),
                 qPrintable(QStringLiteral("round %1: %2 of %3 first frames arrived")
                                .arg(round)
                                .arg(rig.messages.count() - before)
                                .arg(batch)));
        QSet<QByteArray> got;
        for (int i = before; i < rig.messages.count(); ++i)
            got.insert(rig.messages.at(i).at(0).toByteArray());
        // A set ignores the order in which connections deliver. The total count checked at the end
        // catches duplicates that a set would merge.
        QCOMPARE(got, expected);

        const int goneBefore = rig.gone.count();
        for (int fd : qAsConst(fds))
            ::close(fd);
        // Waits until every close of this batch is reported before the next round opens new
        // connections.
        QVERIFY(QTest::qWaitFor([&] { return rig.gone.count() - goneBefore >= batch; }, 5000));
    }
    // Exactly one message per connection over all rounds, 100 × 20 = 2000.
    QCOMPARE(rig.messages.count(), rounds * batch);
}

QTEST_GUILESS_MAIN(TstTcpServer)
#include "tst_tcpserver.moc"
