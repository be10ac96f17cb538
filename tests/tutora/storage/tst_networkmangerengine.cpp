// The page fetch against the loopback HTTP peer: exactly one result per fetch.
#include "httppeer.h"
#include "networkfixture.h"

#include "utils/networkmangerengine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TstNetworkMangerEngine : public QObject
{
    Q_OBJECT

    QThread *networkThread = nullptr;

    struct Fetch
    {
        NetworkMangerEngine *engine;
        std::unique_ptr<QSignalSpy> spy;
        ~Fetch() { engine->deleteLater(); }
    };

    // Starts a fetch the way the homework page does: the engine moves to the network thread and
    // its start runs there through a queued signal.
    std::unique_ptr<Fetch> fetch(const QUrl &url, int method = 1)
    {
        auto *engine = new NetworkMangerEngine(url.toString(), method, g_networkEngine.getManager());
        std::unique_ptr<Fetch> f(new Fetch{engine, std::make_unique<QSignalSpy>(engine, &NetworkMangerEngine::signalRequestResult)});
        engine->moveToThread(g_networkEngine.getManager()->thread());
        const auto start = connect(this, &TstNetworkMangerEngine::signalStartRequest, engine, &NetworkMangerEngine::start);
        emit signalStartRequest();
        disconnect(start);
        return f;
    }

signals:
    void signalStartRequest();

private slots:
    void initTestCase()
    {
        networkThread = NetworkFixture::startNetworkEngine();
    }

    void cleanupTestCase()
    {
        NetworkFixture::stopNetworkEngine(networkThread);
    }

    void answeredAtOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("200") << "/homework/pc_t_course_list.html" << QByteArray("<html>page</html>");
        QTest::newRow("302 then 200") << "/moved" << QByteArray("<html>page</html>");
        QTest::newRow("302 loop") << "/loop" << QByteArray("error");
        QTest::newRow("302 to file:") << "/tofile" << QByteArray("error");
        QTest::newRow("200 cut short") << "/cut" << QByteArray("error");
        QTest::newRow("404") << "/missing" << QByteArray("error");
    }

    void answeredAtOnce()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, result);
        HttpPeer peer;
        peer.setReply("/homework/pc_t_course_list.html", HttpPeer::Reply::text("<html>page</html>"));
        peer.setReply("/moved", HttpPeer::Reply::redirect(QByteArray("/homework/pc_t_course_list.html?userId=u1")));
        peer.setReply("/loop", HttpPeer::Reply::redirect(QByteArray("/loop")));
        peer.setReply("/tofile", HttpPeer::Reply::redirect(QByteArray("file:///etc/passwd")));
        peer.setReply("/cut", HttpPeer::Reply::text("<html>partial page</html>").withDropAfter(6));
        peer.setReply("/missing", HttpPeer::Reply::text("no", 404));
        if (path == "/loop" || path == "/tofile")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^redirect refused!"));
        QUrl url = peer.url(path);
        url.setQuery("userId=u1&loginSignId=secret");
        const auto f = fetch(url);
        // The spy hears the network thread directly, so the result may come before a wait begins.
        QTRY_VERIFY_WITH_TIMEOUT(f->spy->count() > 0, 5000);
        QCOMPARE(f->spy->first().first().toByteArray(), result);
        QTest::qWait(200);
        QCOMPARE(f->spy->count(), 1);
        if (path == "/loop")
            QVERIFY(peer.requestCount("/loop") <= NetworkEngine::maxRedirects + 1);
        if (path == "/moved")
            QCOMPARE(peer.requests("/homework/pc_t_course_list.html").first().query.value("userId"), QString("u1"));
    }

    // An answer later than the time limit and a method other than GET each end in one "error"
    // at the time limit. They run side by side to share the wait.
    void timeLimit()
    {
        // Two seconds past the limit: the engine's own timer is a coarse one, which may fire 5 %
        // (750 ms) late, and a loaded machine adds to that.
        const int lateMs = NetworkMangerEngine::timeLimit + 2000;
        HttpPeer peer;
        peer.setReply("/slow", HttpPeer::Reply::text("late page").withDelay(lateMs));
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, "request timeout!");
        QElapsedTimer clock;
        clock.start();
        const auto slow = fetch(peer.url("/slow"));
        const auto post = fetch(peer.url("/post"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(slow->spy->count() > 0, NetworkMangerEngine::timeLimit + 3000);
        QVERIFY(clock.elapsed() >= NetworkMangerEngine::timeLimit * 9 / 10);
        QTRY_COMPARE(post->spy->count(), 1);
        for (const auto *f : {slow.get(), post.get()})
            QCOMPARE(f->spy->first().first().toByteArray(), QByteArray("error"));
        // The late answer would have come by now; it brings no second result.
        QTest::qWait(lateMs + 500 - int(clock.elapsed()));
        for (const auto *f : {slow.get(), post.get()})
            QCOMPARE(f->spy->count(), 1);
        QCOMPARE(peer.requestCount("/post"), 0);
    }
};

QTEST_GUILESS_MAIN(TstNetworkMangerEngine)
#include "tst_networkmangerengine.moc"
