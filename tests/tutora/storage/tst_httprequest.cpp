// HttpRequest on the shared network engine against the loopback HTTP peer.
#include "httppeer.h"
#include "networkfixture.h"

#include "utils/httprequest.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>


// All slots share one network engine, started on its own thread in initTestCase and stopped in
// cleanupTestCase.
class TstHttpRequest : public QObject
{
    Q_OBJECT

    QThread *networkThread = nullptr;

    // The first argument of signalFinish carries a QNetworkReply::NetworkError inside a QVariant;
    // it is turned into an int to match the data rows.
    static int errorOf(const QList<QVariant> &result) { return int(result.at(0).value<QNetworkReply::NetworkError>()); }

private slots:
    void initTestCase()
    {
        // The engine must have no manager before the fixture starts it.
        QCOMPARE(g_networkEngine.getManager(), nullptr);
        networkThread = NetworkFixture::startNetworkEngine();
        QVERIFY(g_networkEngine.getManager());
        QCOMPARE(g_networkEngine.getManager()->thread(), networkThread);
        QCOMPARE(g_networkEngine.thread(), networkThread);
        QCOMPARE(qgetenv("QT_BEARER_POLL_TIMEOUT"), QByteArray("-1"));
    }

    void cleanupTestCase()
    {
        NetworkFixture::stopNetworkEngine(networkThread);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("timeLimit");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("body");
        // timeLimit is in ms. Against the 900 ms answer, a 400 ms limit gives TimeoutError and an
        // empty body, while 0 means no limit, so "slow" arrives.
        QTest::newRow("200 in time") << "ok" << 600 << 0 << QByteArray("hello");
        QTest::newRow("late answer") << "late" << 400 << int(QNetworkReply::TimeoutError) << QByteArray();
        QTest::newRow("no limit") << "late" << 0 << 0 << QByteArray("slow");
        QTest::newRow("404") << "missing" << 1000 << int(QNetworkReply::ContentNotFoundError) << QByteArray();
        QTest::newRow("refused") << "refused" << 1000 << int(QNetworkReply::ConnectionRefusedError) << QByteArray();
    }

    // Exactly one signal per get: no second one when the time limit or the late answer comes.
    void outcomes()
    {
        QFETCH(QString, kind);
        QFETCH(int, timeLimit);
        QFETCH(int, error);
        QFETCH(QByteArray, body);
        HttpPeer peer;
        peer.setReply("/ok", HttpPeer::Reply::text("hello"));
        peer.setReply("/late", HttpPeer::Reply::text("slow").withDelay(900));
        QUrl url = peer.url("/" + kind);
        if (kind == "refused") {
            // The server only lends a free port; it is destroyed at the end of this block, so
            // nothing listens there when the get runs.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
        }
        HttpRequest request;
        QSignalSpy spy(&request, &HttpRequest::signalFinish);
        QElapsedTimer clock;
        clock.start();
        request.get("n1", url, timeLimit);
        QVERIFY(spy.wait(5000));
        if (error == int(QNetworkReply::TimeoutError))
            QVERIFY2(clock.elapsed() >= timeLimit * 9 / 10 && clock.elapsed() < 890, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(errorOf(spy.first()), error);
        QCOMPARE(spy.first().at(1).toString(), QString("n1"));
        QCOMPARE(spy.first().at(2).toByteArray(), body);
        // Waits until 200 ms past both the limit and the 900 ms answer; for example, limit 400 and
        // 420 ms elapsed gives 900 + 200 - 420 = 680 ms.
        QTest::qWait(qMax(timeLimit, 900) + 200 - int(clock.elapsed()));
        QCOMPARE(spy.count(), 1);
    }

    void headersOfGetAndPost()
    {
        HttpPeer peer;
        peer.setReply("/p", HttpPeer::Reply::text("posted"));
        HttpRequest request;
        QSignalSpy spy(&request, &HttpRequest::signalFinish);
        request.get("g", peer.url("/p"), 2000);
        // The warning must appear, or the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("content-type missing in HTTP POST"));
        request.post("p", peer.url("/p"), "a=1", 2000);
        QTRY_COMPARE(spy.count(), 2);
        const auto requests = peer.requests("/p");
        QCOMPARE(requests.size(), 2);
        // The two requests may reach the peer in either order, so each one is picked by its
        // method.
        const HttpPeer::Request &get = requests.at(0).method == "GET" ? requests.at(0) : requests.at(1);
        const HttpPeer::Request &post = requests.at(0).method == "POST" ? requests.at(0) : requests.at(1);
        QCOMPARE(get.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(post.body, QByteArray("a=1"));
        // No type of its own: Qt's default for a body.
        QCOMPARE(post.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void namesTellConcurrentRequestsApart()
    {
        HttpPeer peer;
        peer.setReply("/slow", HttpPeer::Reply::text("S").withDelay(500));
        peer.setReply("/fast", HttpPeer::Reply::text("F"));
        HttpRequest request;
        QSignalSpy spy(&request, &HttpRequest::signalFinish);
        QThread *receiving = nullptr;
        // The lambda records which thread runs the slot, and that must be the test thread.
        connect(&request, &HttpRequest::signalFinish, this, [&] { receiving = QThread::currentThread(); });
        // "image" starts first but finishes last, so the results come in the order they finish and
        // only their names tell them apart.
        request.get("image", peer.url("/slow"), 3000);
        request.post("json", peer.url("/fast"), QByteArray(), 3000);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(1).toString(), QString("json"));
        QCOMPARE(spy.at(0).at(2).toByteArray(), QByteArray("F"));
        QCOMPARE(spy.at(1).at(1).toString(), QString("image"));
        QCOMPARE(spy.at(1).at(2).toByteArray(), QByteArray("S"));
        QCOMPARE(receiving, QThread::currentThread());
    }

    void destroyedRequestReportsNothing()
    {
        HttpPeer peer;
        peer.setReply("/slow", HttpPeer::Reply::text("S").withDelay(300));
        int results = 0;
        {
            HttpRequest request;
            connect(&request, &HttpRequest::signalFinish, this, [&] { ++results; });
            request.get("gone", peer.url("/slow"), 1000);
            // The object is destroyed while its request is in flight, not before it is sent.
            QVERIFY(peer.waitForRequests(1));
        }
        // 600 ms covers the 300 ms answer; the destroyed request must report nothing.
        QTest::qWait(600);
        QCOMPARE(results, 0);
    }
};

QTEST_GUILESS_MAIN(TstHttpRequest)
#include "tst_httprequest.moc"
