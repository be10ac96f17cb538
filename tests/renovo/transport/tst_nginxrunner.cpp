#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

#include "nginxrunner.h"

// The nginx runner other tests build on: static files with byte ranges, RTMP publishing and
// playing, and a stop that leaves nothing listening.
class TestNginxRunner : public QObject
{
    Q_OBJECT

private slots:
    void servesRangesAndRtmp();
};

namespace {

QByteArray rawGet(quint16 port, const QByteArray &path, const QByteArray &range)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return QByteArray();
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

} // namespace

void TestNginxRunner::servesRangesAndRtmp()
{
    quint16 httpPort = 0;
    quint16 rtmpPort = 0;
    QString prefix;
    {
        NginxRunner nginx;
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        httpPort = nginx.httpPort();
        rtmpPort = nginx.rtmpPort();
        prefix = nginx.prefix();
        QVERIFY(httpPort >= 1024 && rtmpPort >= 1024 && httpPort != rtmpPort);
        QCOMPARE(nginx.httpUrl("/a.txt"), QString("http://127.0.0.1:%1/a.txt").arg(httpPort));
        QCOMPARE(nginx.rtmpUrl("s1"), QString("rtmp://127.0.0.1:%1/live/s1").arg(rtmpPort));

        QFile file(nginx.wwwRoot() + "/a.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        const QByteArray answer = rawGet(httpPort, "/a.txt", "bytes=4-");
        QVERIFY2(answer.startsWith("HTTP/1.1 206"), answer.constData());
        QVERIFY(answer.contains("\r\nContent-Range: bytes 4-9/10\r\n"));
        QVERIFY(answer.endsWith("\r\n\r\n456789"));

        // Publish a test stream and play one frame of it back. The stream lasts until the pull
        // has its frame (or gave up): a loaded machine may take many seconds to start both.
        QProcess push;
        push.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        push.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "testsrc=size=160x120:rate=10", "-t", "80", "-c:v", "flv",
                              "-f", "flv", nginx.rtmpUrl("s1")});
        QVERIFY(push.waitForStarted(5000));
        QTest::qWait(1000);
        QProcess pull;
        pull.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pull.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", nginx.rtmpUrl("s1"),
                              "-frames:v", "1", "-f", "null", "-"});
        const bool pulled = pull.waitForFinished(60000);
        if (!pulled) {
            pull.kill();
            pull.waitForFinished(5000);
        }
        push.kill();
        push.waitForFinished(5000);
        QVERIFY2(pulled && pull.exitCode() == 0, "no frame came back over RTMP");
        nginx.stop();
        QVERIFY(!nginx.isRunning());
        QVERIFY(!accepts(httpPort));
        QVERIFY(!accepts(rtmpPort));
    }
    // The private prefix goes with the runner.
    QVERIFY(!QFile::exists(prefix));
}

QTEST_GUILESS_MAIN(TestNginxRunner)
#include "tst_nginxrunner.moc"
