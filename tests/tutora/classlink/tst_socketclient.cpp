// The class-server socket: line framing, writes, the beat timer and the receive bound,
// against the loopback class-server peer.

#include "classserverpeer.h"
#include "logcapture.h"

#include "utils/globalvalues.h"
#include "utils/socketclient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

// Checks SocketClient's static line splitter on fixed inputs. It then runs a live SocketClient
// against ClassServerPeer for line order, writes, reconnection, the heartbeat timer and the
// line-length bound.
class TstSocketClient : public QObject
{
    Q_OBJECT

private slots:
    void takeLines_data();
    void takeLines();
    void takeLinesBound();
    void receivesBurstAndHalfLinesInOrder();
    void sendBeforeConnectWritesNothing();
    void sendDataArrivesUnchanged();
    void reconnectDropsOldConnection();
    void secondTimerStartRestartsTheOneTimer();
    void heartbeatLineAndRemoteCloseStopsBeats();
    void overlongLineEndsTheLink();
    void refusedConnectionReportsError();

private:
    static bool connectTo(SocketClient &socket, ClassServerPeer &peer);
};

// The spy is armed before the connect call so a quick sockNewConnectOut is not missed. The result
// is true only when the client reports the connection and the peer has accepted it.
bool TstSocketClient::connectTo(SocketClient &socket, ClassServerPeer &peer)
{
    QSignalSpy connected(&socket, &SocketClient::sockNewConnectOut);
    socket.connectToServer(QStringLiteral("127.0.0.1"), peer.port());
    return connected.wait(5000) && peer.waitForConnection();
}

void TstSocketClient::takeLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("two lines in one read") << QList<QByteArray>{"a\tb\nc\n"}
                                           << QStringList{"a\tb", "c"} << QByteArray();
    QTest::newRow("line over two reads") << QList<QByteArray>{"abc", "def\n"}
                                         << QStringList{"abcdef"} << QByteArray();
    // Empty lines give no output. A tail with no newline stays in the buffer for the next read.
    QTest::newRow("empty lines give nothing, tail stays")
        << QList<QByteArray>{"\n\nx\n\nrest"} << QStringList{"x"} << QByteArray("rest");
    // A line's text stops at its first NUL byte, and a line that starts with NUL is dropped like
    // an empty one.
    QTest::newRow("text ends at NUL") << QList<QByteArray>{QByteArray("ab\0cd\n", 6)}
                                      << QStringList{"ab"} << QByteArray();
    QTest::newRow("NUL first gives nothing") << QList<QByteArray>{QByteArray("\0cd\nz\n", 6)}
                                             << QStringList{"z"} << QByteArray();
    // The first read ends inside one multi-byte character. Text is decoded only from whole lines,
    // so the split character still comes out right.
    QTest::newRow("UTF-8 character split across reads")
        << QList<QByteArray>{"\xe6\xad", "\xa3\xe5\xb8\xb8\n"} << QStringList{"正常"}
        << QByteArray();
    // Only the newline splits lines, so a CR before it stays at the end of the text.
    QTest::newRow("CR stays part of the line") << QList<QByteArray>{"a\r\n"}
                                               << QStringList{"a\r"} << QByteArray();
    QTest::newRow("no newline at all") << QList<QByteArray>{"abc", "def"} << QStringList{}
                                       << QByteArray("abcdef");
}

// The chunks go through one buffer and one scan position, as successive reads would. At the end
// the buffer holds only the unfinished tail, and scanned equals its size: "rest" leaves scanned at
// 4.
void TstSocketClient::takeLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, left);
    QByteArray buffer;
    int scanned = 0;
    QStringList out;
    for (const QByteArray &chunk : chunks) {
        buffer.append(chunk);
        QVERIFY(SocketClient::takeLines(buffer, scanned, out));
    }
    QCOMPARE(out, lines);
    QCOMPARE(buffer, left);
    QCOMPARE(scanned, left.size());
}

void TstSocketClient::takeLinesBound()
{
    // After "a" is taken, the tail is exactly maxLineBytes with no newline, and it is still kept.
    QByteArray buffer = "a\n" + QByteArray(SocketClient::maxLineBytes, 'x');
    int scanned = 0;
    QStringList out;
    QVERIFY(SocketClient::takeLines(buffer, scanned, out));
    QCOMPARE(out, QStringList{"a"});
    QCOMPARE(buffer.size(), SocketClient::maxLineBytes);
    buffer.append('y');
    // One byte more goes past the bound: takeLines returns false, empties the buffer and sets
    // scanned to 0.
    QVERIFY(!SocketClient::takeLines(buffer, scanned, out));
    QVERIFY(buffer.isEmpty());
    QCOMPARE(scanned, 0);
}

void TstSocketClient::receivesBurstAndHalfLinesInOrder()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClient socket;
    QVERIFY(connectTo(socket, peer));
    QSignalSpy lines(&socket, &SocketClient::readMessageOut);

    // The empty line in the burst gives nothing. "thr" waits in the buffer until the next piece
    // ends it.
    QVERIFY(peer.sendBurst({"one\n", "\n", "two\n", "thr"}));
    QVERIFY(peer.sendSplit("ee\nfour", 3, 100));
    // The next piece may only leave once "four" has: on a loaded machine the wait alone could
    // end before the peer's delayed write, and the two pieces crossed on the wire.
    QTRY_COMPARE_WITH_TIMEOUT(peer.pendingSplits(), 0, 10000);
    QTest::qWait(100);
    QVERIFY(peer.sendSplit("th\tfield\n", 4, 100));
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 4, 5000);
    QStringList got;
    for (const auto &args : qAsConst(lines))
        got << args.at(0).toString();
    // "thr"+"ee" and "four"+"th\tfield" show that unfinished tails join across separate writes, in
    // order.
    QCOMPARE(got, (QStringList{"one", "two", "three", "fourth\tfield"}));
}

void TstSocketClient::sendBeforeConnectWritesNothing()
{
    LogCapture log;
    SocketClient socket;
    // Before any connection, sendData returns false and logs a warning.
    QVERIFY(!socket.sendData("3\tu\n"));
    QVERIFY(log.warned(QStringLiteral("the socket is disconnect! ")));
}

void TstSocketClient::sendDataArrivesUnchanged()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClient socket;
    QVERIFY(connectTo(socket, peer));
    // Multi-byte UTF-8 and tabs arrive byte for byte. The peer records each line without its
    // newline.
    QVERIFY(socket.sendData(QStringLiteral("21\tu1\t键\t1\n").toUtf8()));
    QVERIFY(socket.sendData("22\tu1\n"));
    QVERIFY(peer.waitForReceived(2));
    QCOMPARE(peer.receivedRaw(),
             (QList<QByteArray>{QStringLiteral("21\tu1\t键\t1").toUtf8(), "22\tu1"}));

    // After the peer is gone, writes fail without writing.
    QSignalSpy gone(&socket, &SocketClient::sockDisConnectOut);
    peer.dropConnection();
    QVERIFY(gone.wait(5000));
    // After the peer closes the link, sendData returns false.
    QVERIFY(!socket.sendData("3\tu1\n"));
}

void TstSocketClient::reconnectDropsOldConnection()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClient socket;
    QVERIFY(connectTo(socket, peer));
    QSignalSpy closed(&peer, &ClassServerPeer::clientDisconnected);
    // Connecting again while connected: the peer sees a second connection and the first one
    // closed, and later writes arrive on the second, as the count of 2 confirms.
    QVERIFY(connectTo(socket, peer));
    QVERIFY(peer.waitForConnection(5000, 2));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QVERIFY(socket.sendData("25\tu1\n"));
    QVERIFY(peer.waitForReceived(1));
    QCOMPARE(peer.connectionCount(), 2);
}

void TstSocketClient::secondTimerStartRestartsTheOneTimer()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClient socket;
    QVERIFY(connectTo(socket, peer));
    QSignalSpy beats(&socket, &SocketClient::sendHeartBeatOut);
    socket.heartTimerStart(100);
    // The 60 s start replaces the 100 ms interval on the same timer.
    socket.heartTimerStart(60000);
    // A second timer would still beat every 100 ms.
    QTest::qWait(600);
    QCOMPARE(beats.count(), 0);
    // Restarting with a short interval makes beats come again. The stop at the end keeps the timer
    // from outliving the test.
    socket.heartTimerStart(50);
    QTRY_VERIFY_WITH_TIMEOUT(beats.count() >= 2, 5000);
    socket.heartTimerStop();
}

void TstSocketClient::heartbeatLineAndRemoteCloseStopsBeats()
{
    // The beat line is "1", a tab, then g_userId. The value is cleared at the end so later slots
    // in this binary start without it.
    g_userId = QStringLiteral("u77");
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClient socket;
    QVERIFY(connectTo(socket, peer));
    QSignalSpy beats(&socket, &SocketClient::sendHeartBeatOut);
    socket.heartTimerStart(50);
    QVERIFY(peer.waitForType(1, 2));
    QCOMPARE(peer.receivedOfType(1).first().raw, QByteArray("1\tu77"));
    // The signal's argument is true for a beat written to a live link.
    QVERIFY(beats.first().at(0).toBool());

    QSignalSpy gone(&socket, &SocketClient::sockDisConnectOut);
    peer.dropConnection();
    QVERIFY(gone.wait(5000));
    const int after = beats.count();
    QTest::qWait(300);
    // No beats in 300 ms after the disconnect show that the remote close stopped the timer.
    QCOMPARE(beats.count(), after);
    g_userId.clear();
}

void TstSocketClient::overlongLineEndsTheLink()
{
    LogCapture log;
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClient socket;
    QVERIFY(connectTo(socket, peer));
    QSignalSpy lines(&socket, &SocketClient::readMessageOut);
    QSignalSpy gone(&socket, &SocketClient::sockDisConnectOut);

    // A long line within the bound still arrives whole.
    const QByteArray big(1024 * 1024, 'x');
    QVERIFY(peer.sendRaw(big + '\n'));
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 1, 10000);
    // A 1 MiB line is under maxLineBytes, so it is emitted whole.
    QCOMPARE(lines.first().at(0).toString().size(), big.size());

    // "ok" ends before the bound. Then maxLineBytes + 1 bytes with no newline go past it, so the
    // client drops the link, the peer sees the close, and "ok" has still been emitted first.
    QVERIFY(peer.sendRaw("ok\n" + QByteArray(SocketClient::maxLineBytes + 1, 'y')));
    QVERIFY(gone.wait(10000));
    QVERIFY(peer.waitForDisconnect());
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("ok"));
    QVERIFY(log.warned(QStringLiteral("the line is too long")));
}

void TstSocketClient::refusedConnectionReportsError()
{
    quint16 port;
    {
        QTcpServer probe;
        // The probe closes at the end of the scope, so nothing listens on the port and the
        // connection is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    SocketClient socket;
    QSignalSpy error(&socket, &SocketClient::connectToServerErrorOut);
    socket.connectToServer(QStringLiteral("127.0.0.1"), port);
    QVERIFY(error.wait(5000));
    // After the refused connection, sendData still returns false.
    QVERIFY(!socket.sendData("3\tu\n"));
}

QTEST_GUILESS_MAIN(TstSocketClient)
#include "tst_socketclient.moc"
