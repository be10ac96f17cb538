// How the web-API family ends a request that does not get its answer: the web-API client, the
// page fetch and the simple request, each against the loopback HTTP peer. A 404, a refused and a
// dropped link, and a body cut short, fail at once (within a second, far below every time-out); an answer that stalls,
// before or inside its body, fails at its time-out and says so; and a second try against a
// healthy peer gets its answer.
#include "../storage/networkfixture.h"
#include "httppeer.h"
#include "logcapture.h"

#include "utils/httpclientmanager.h"
#include "utils/httprequest.h"
#include "utils/networkmangerengine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kHealthy = R"({"requestStatus":"success","requestBody":[]})";

// The end of one request as its user hears it.
struct Heard
{
    bool came = false;
    bool failed = false;
    QString said;    // the body, or the failure the path reports ("error", or the network error's code)
    qint64 ms = 0;   // from the send to the end
};

} // namespace

class TestWebApiFailures : public QObject
{
    Q_OBJECT

    QThread *networkThread = nullptr;
    std::unique_ptr<HttpClientManager> client;

    // The web-API client: a POST whose end comes on the reply signal of its URL's ending, with
    // "error" for a failure.
    Heard viaClient(const QUrl &url, int timeoutMs, int waitMs)
    {
        QSignalSpy spy(client.get(), &HttpClientManager::signalReviewCourseProtocol);
        QElapsedTimer clock;
        clock.start();
        client->sendHttpRequest(url.toString(), {{"userId", "u1"}}, 0, timeoutMs);
        Heard heard;
        heard.came = spy.wait(waitMs);
        heard.ms = clock.elapsed();
        if (heard.came) {
            heard.said = spy.first().first().toString();
            heard.failed = heard.said == QLatin1String("error");
        }
        return heard;
    }

    // The page fetch: its own 15 s time limit, "error" for a failure.
    Heard viaPageFetch(const QUrl &url, int waitMs)
    {
        auto *engine = new NetworkMangerEngine(url.toString(), 1, g_networkEngine.getManager());
        QSignalSpy spy(engine, &NetworkMangerEngine::signalRequestResult);
        engine->moveToThread(g_networkEngine.getManager()->thread());
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(engine, "start", Qt::QueuedConnection);
        Heard heard;
        // The spy hears the network thread directly: the result may come before a wait begins.
        heard.came = QTest::qWaitFor([&] { return spy.count() > 0; }, waitMs);
        heard.ms = clock.elapsed();
        if (heard.came) {
            heard.said = QString::fromUtf8(spy.first().first().toByteArray());
            heard.failed = heard.said == QLatin1String("error");
        }
        engine->deleteLater();
        return heard;
    }

    // The simple request: the network error's code for a failure.
    Heard viaRequest(const QUrl &url, int timeoutMs, int waitMs)
    {
        HttpRequest request;
        QSignalSpy spy(&request, &HttpRequest::signalFinish);
        QElapsedTimer clock;
        clock.start();
        request.get(QStringLiteral("table.xlsx"), url, timeoutMs);
        Heard heard;
        heard.came = spy.wait(waitMs);
        heard.ms = clock.elapsed();
        if (heard.came) {
            const int error = spy.first().at(0).value<QNetworkReply::NetworkError>();
            heard.failed = error != QNetworkReply::NoError;
            heard.said = heard.failed ? QString::number(error) : QString::fromUtf8(spy.first().at(2).toByteArray());
        }
        return heard;
    }

    Heard send(const QString &family, const QUrl &url, int timeoutMs, int waitMs)
    {
        if (family == QLatin1String("web API"))
            return viaClient(url, timeoutMs, waitMs);
        if (family == QLatin1String("page fetch"))
            return viaPageFetch(url, waitMs);
        return viaRequest(url, timeoutMs, waitMs);
    }

private slots:
    void initTestCase()
    {
        networkThread = NetworkFixture::startNetworkEngine();
        client = std::make_unique<HttpClientManager>();
    }

    void cleanupTestCase()
    {
        client.reset();
        NetworkFixture::stopNetworkEngine(networkThread);
    }

    void failureEndsAndRetrySucceeds_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("kind");
        // 0: fails at once, while the time-out is far off; otherwise the time-out the request
        // is given and at which it must fail.
        QTest::addColumn<int>("timeoutMs");
        const int pageFetchLimit = NetworkMangerEngine::timeLimit;
        for (const char *family : {"web API", "page fetch", "request"}) {
            for (const char *kind : {"404", "refused", "dropped", "cut", "reset"})
                QTest::addRow("%s, %s", family, kind) << family << kind << 0;
            const bool ownTimeout = qstrcmp(family, "page fetch") != 0;
            // The page fetch's fixed limit is 15 s: its silent answer is tried once, the one cut
            // inside its body; the other two paths take both.
            if (ownTimeout)
                QTest::addRow("%s, stalled before the answer", family) << family << "stall" << 1500;
            QTest::addRow("%s, stalled inside the body", family)
                << family << "stall after part" << (ownTimeout ? 1500 : pageFetchLimit);
        }
    }

    void failureEndsAndRetrySucceeds()
    {
        QFETCH(QString, family);
        QFETCH(QString, kind);
        QFETCH(int, timeoutMs);
        LogCapture log;
        HttpPeer peer;
        QTimer resetter;
        const QString path = QStringLiteral("/mobile/courseReview");
        QUrl url = peer.url(path);
        if (kind == "404") {
            peer.setReply(path, HttpPeer::Reply::empty(404));
        } else if (kind == "refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url.setPort(closed.serverPort());
        } else if (kind == "dropped") {
            peer.setReply(path, HttpPeer::Reply::drop());
        } else if (kind == "cut") {
            // Part of the body, then the link closes: the toolkit may finish such a reply
            // without an error.
            peer.setReply(path, HttpPeer::Reply::json(QByteArray(200, ' ') + kHealthy).withDropAfter(100));
        } else if (kind == "reset") {
            // Part of the body, then the link is reset while the client waits for the rest.
            peer.setReply(path, HttpPeer::Reply::json(QByteArray(200, ' ') + kHealthy).withStallAfter(100));
            // Reset every 300 ms until the request has ended, so a loaded machine's late
            // request is reset too.
            resetter.setInterval(300);
            connect(&resetter, &QTimer::timeout, this, [&peer] { peer.dropConnections(); });
            resetter.start();
        } else if (kind == "stall") {
            peer.setReply(path, HttpPeer::Reply::stall());
        } else {
            peer.setReply(path, HttpPeer::Reply::json(QByteArray(200, ' ') + kHealthy).withStallAfter(100));
        }

        // A failure at once comes long before any time-out (30 s for the web API, 15 s for the
        // page fetch); one at the time-out is waited for with a margin for a loaded machine.
        const bool atOnce = timeoutMs == 0;
        // Whether the toolkit hears a reset as the end of the body depends on how the reset
        // meets its reading: the reset is tried several times.
        const int earlierResets = kind == "reset" ? 7 : 0;
        for (int reset = 0; reset < earlierResets; ++reset) {
            const Heard cut = send(family, url, HttpClientManager::defaultTimeout, 10000);
            QVERIFY2(cut.came, "the request never ended");
            QVERIFY2(cut.failed, qPrintable("a cut answer reported as an answer: " + cut.said));
        }
        const Heard failed = send(family, url, atOnce ? HttpClientManager::defaultTimeout : timeoutMs,
                                  atOnce ? 5000 : timeoutMs + 10000);
        resetter.stop();
        QVERIFY2(failed.came, "the request never ended");
        QVERIFY2(failed.failed, qPrintable("a failure reported as an answer: " + failed.said));
        if (atOnce) {
            // A reset ends the answer when the test's timer sends it, not at once.
            if (kind != "reset")
                QVERIFY2(failed.ms < 1000, qPrintable(QStringLiteral("failed after %1 ms").arg(failed.ms)));
        } else {
            QVERIFY2(failed.ms >= timeoutMs * 9 / 10, qPrintable(QStringLiteral("failed after %1 ms").arg(failed.ms)));
            // The failure is said as a time-out: the web API's log line, the request's error 4.
            if (family == "web API")
                QVERIFY(log.warned("httpRequest timeout!"));
            else if (family == "request")
                QCOMPARE(failed.said, QString::number(QNetworkReply::TimeoutError));
        }

        // The second try gets its answer from a healthy peer.
        peer.setReply(path, HttpPeer::Reply::json(kHealthy));
        const Heard retried = send(family, peer.url(path), HttpClientManager::defaultTimeout, 10000);
        QVERIFY2(retried.came && !retried.failed, qPrintable(retried.said));
        QCOMPARE(retried.said, QString::fromUtf8(kHealthy));
    }
};

QTEST_GUILESS_MAIN(TestWebApiFailures)
#include "tst_webapifailures.moc"
