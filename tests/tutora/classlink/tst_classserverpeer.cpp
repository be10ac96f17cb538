// The loopback class-server peer itself, seen from a bare socket: other tests rely on its
// wrapping, recording, scripted replies and faults, and the demo on its program.

#include "classserverpeer.h"
#include "testenv.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Drives ClassServerPeer from a plain QTcpSocket, so each slot checks what the peer records and
// writes back with no client code of the program in between.
class TstClassServerPeer : public QObject
{
    Q_OBJECT

private slots:
    void wrapsRecordsAndAnswersPerType();
    void stallHoldsLinesUntilResumed();
    void silentPeerRecordsButDoesNotAnswer();
    void demoScriptLogsInAndListsClasses();
    void demoProgramServesOnLoopback();

private:
    static QByteArray readLine(QTcpSocket &socket, int timeoutMs = 5000);
};

// Waits for one whole line and returns it with its newline. It returns an empty array once the
// deadline passes, which the tests use to assert that nothing was answered.
QByteArray TstClassServerPeer::readLine(QTcpSocket &socket, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired())
            return QByteArray();
        // Pending events run between the short blocking waits, so objects driven by this thread's
        // event loop keep working while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
    }
    return socket.readLine();
}

void TstClassServerPeer::wrapsRecordsAndAnswersPerType()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    // The reply function gets the received fields, so f.value(2) is "all" for the line written
    // below. The peer answers with two lines, in the order the function lists them.
    peer.setReply(21, [](const QStringList &f) {
        return QList<QStringList>{{"21", f.value(2), "[]"}, {"19", "x"}};
    });
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(peer.waitForConnection());

    // Two lines in one write: the peer splits them at the newlines and records each without its
    // newline. A reply is set only for type 21.
    client.write("21\tu1\tall\t1\n3\tu1\n");
    QVERIFY(peer.waitForReceived(2));
    QCOMPARE(peer.receivedRaw(), (QList<QByteArray>{"21\tu1\tall\t1", "3\tu1"}));
    QCOMPARE(peer.received().first().fields, (QStringList{"21", "u1", "all", "1"}));
    QCOMPARE(peer.receivedOfType(3).size(), 1);
    // Each reply's fields are joined by tabs and put between the default marks "<#<" and ">#>",
    // then a newline.
    QCOMPARE(readLine(client), QByteArray("<#<21\tall\t[]>#>\n"));
    QCOMPARE(readLine(client), QByteArray("<#<19\tx>#>\n"));

    // New marks apply to every later line. The newline still ends each line.
    peer.setWrapping(QStringLiteral("abc"), QStringLiteral("xyz"));
    QVERIFY(peer.sendLine({"25", "1"}));
    QCOMPARE(readLine(client), QByteArray("abc25\t1xyz\n"));

    peer.dropConnection();
    // The client may already be unconnected by the time of the check, so either state passes.
    QVERIFY(client.state() == QAbstractSocket::UnconnectedState
            || client.waitForDisconnected(5000));
    // With no client left, sendLine returns false.
    QVERIFY(!peer.sendLine({"25", "1"}));
}

void TstClassServerPeer::stallHoldsLinesUntilResumed()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    peer.setReply(3, QList<QStringList>{{"3", "ok"}});
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(peer.waitForConnection());
    // From here the peer stops taking lines, so the count stays 0 and no reply comes until it
    // resumes.
    peer.setStalled(true);

    // More than the kernel buffers hold: the writer backs up as against a hung server.
    const QByteArray line = QByteArray(1023, 'a') + '\n';
    QByteArray bulk;
    // 32 × 1024 lines of 1024 bytes each is 32 MiB.
    for (int i = 0; i < 32 * 1024; ++i)
        bulk += line;
    client.write("3\tu1\n" + bulk);
    QTest::qWait(500);
    client.flush();
    QTest::qWait(200);
    // Bytes still queued after the waits and the flush show that the client's writes are blocked.
    QVERIFY(client.bytesToWrite() > 0);
    QCOMPARE(peer.receivedCount(), 0);
    QVERIFY(!client.canReadLine());

    peer.setStalled(false);
    // Generous: 32 MiB of lines take long in a sanitizer build.
    QVERIFY(peer.waitForReceived(1 + 32 * 1024, 60000));
    // Once resumed, the type-3 line that came first gets its reply.
    QCOMPARE(readLine(client), QByteArray("<#<3\tok>#>\n"));
}

void TstClassServerPeer::silentPeerRecordsButDoesNotAnswer()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    peer.installDemoScript();
    // The demo script's replies stay installed, but with answering off the peer only records. The
    // 300 ms read below returning empty shows the silence.
    peer.setAnswering(false);
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("1\t10001\n");
    QVERIFY(peer.waitForReceived(1));
    QCOMPARE(readLine(client, 300), QByteArray());
    peer.setAnswering(true);
    client.write("1\t10001\n");
    QCOMPARE(readLine(client), QByteArray("<#<1\t10001\t1>#>\n"));
}

void TstClassServerPeer::demoScriptLogsInAndListsClasses()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    peer.installDemoScript();
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(client.waitForConnected(5000));

    client.write("0\tteacher\twrong\t0\n");
    // A wrong password is answered with empty second and third fields and 2 in the fourth.
    QCOMPARE(readLine(client), QByteArray("<#<0\t\t\t2>#>\n"));
    client.write("0\tteacher\t123456\t0\n");
    // chopped(4) removes ">#>" and the newline, and mid(3) removes "<#<", which leaves the 16
    // tab-separated fields.
    const QList<QByteArray> login = readLine(client).chopped(4).mid(3).split('\t');
    QCOMPARE(login.size(), 16);
    QCOMPARE(login.at(1), QByteArray("10001"));
    QCOMPARE(login.at(3), QByteArray("0"));

    client.write("21\t10001\tall\t1\n");
    const QByteArray list = readLine(client);
    // The class list follows the "all" field as JSON. Only its start and one class entry are
    // checked.
    QVERIFY(list.startsWith("<#<21\tall\t[{"));
    QVERIFY(list.contains("\"tClass\":\"C101\""));
    client.write("6\t10001\tC101\tt\t6\t101\tt\n");
    QCOMPARE(readLine(client), QByteArray("<#<6\t0>#>\n"));
    client.write("25\t10001\n");
    QCOMPARE(readLine(client), QByteArray("<#<25\t1>#>\n"));
}

void TstClassServerPeer::demoProgramServesOnLoopback()
{
    const QString program = TestEnv::programPath("CLASS_SERVER_PEER_BIN");
    if (program.isEmpty())
        QSKIP("CLASS_SERVER_PEER_BIN is not set");
    // The port is taken by a probe server that closes at the end of the scope, so the program can
    // listen on it.
    quint16 port;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess server;
    server.setProgram(program);
    server.setArguments({"--port", QString::number(port), "--password", "pw1"});
    server.start();
    QVERIFY(server.waitForStarted(5000));
    // The program's first printed line must name the port, which shows it is listening before the
    // client connects.
    QVERIFY(server.waitForReadyRead(5000));
    QVERIFY(server.readLine().contains(QByteArray::number(port)));

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(client.waitForConnected(5000));
    client.write("0\tteacher\tpw1\t0\n");
    QVERIFY(readLine(client).startsWith("<#<0\t10001\t"));
    // The printed line masks the password.
    QByteArray printed;
    // QTRY keeps appending the program's output until the logged login line appears. In that log
    // the tabs are printed as backslash-t and the password as ***.
    QTRY_VERIFY((printed += server.readAll()).contains("< 0\\tteacher\\t***\\t0"));
    QVERIFY(!printed.contains("pw1"));

    // Kills the program and waits for it to finish before the QProcess goes out of scope.
    server.kill();
    server.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TstClassServerPeer)
#include "tst_classserverpeer.moc"
