// The one stall limit of the process's network managers: each request takes the limit of the
// moment it is made unless it sets its own time-out, a shortened limit reaches the managers
// that exist already, and a limit that would switch the stall check off is refused.
#include "httppeer.h"

#include "utils/networkengine.h"
#include "utils/stalllimitedmanager.h"

#include <QNetworkReply>
#include <QtTest>

class TstStallLimit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(NetworkEngine::setStallLimitMs(NetworkEngine::defaultStallLimitMs)); }

    void requestTakesTheLimitOfItsMoment_data()
    {
        QTest::addColumn<int>("limit");  // set after the manager was made; 0: left as it is
        QTest::addColumn<int>("own");    // the request's own time-out; 0: none
        QTest::addColumn<int>("expected");
        QTest::newRow("the real limit") << 0 << 0 << NetworkEngine::defaultStallLimitMs;
        QTest::newRow("shortened") << 2500 << 0 << 2500;
        QTest::newRow("lengthened") << 45000 << 0 << 45000;
        QTest::newRow("the request's own time-out") << 2500 << 9000 << 9000;
    }
    void requestTakesTheLimitOfItsMoment()
    {
        QFETCH(int, limit);
        QFETCH(int, own);
        QFETCH(int, expected);
        HttpPeer peer;
        peer.setReply(QStringLiteral("/never"), HttpPeer::Reply::stall());
        StallLimitedManager manager;
        if (limit > 0)
            QVERIFY(NetworkEngine::setStallLimitMs(limit));
        QCOMPARE(NetworkEngine::stallLimitMs(), limit > 0 ? limit : NetworkEngine::defaultStallLimitMs);
        QNetworkRequest request(peer.url(QStringLiteral("/never")));
        if (own > 0)
            request.setTransferTimeout(own);
        QScopedPointer<QNetworkReply> reply(manager.get(request));
        QCOMPARE(reply->request().transferTimeout(), expected);
        reply->abort();
    }

    // A silent server is given up at the shortened limit, not before.
    void silentServerIsGivenUpAtTheLimit()
    {
        constexpr int limit = 1500;
        QVERIFY(NetworkEngine::setStallLimitMs(limit));
        HttpPeer peer;
        peer.setReply(QStringLiteral("/never"), HttpPeer::Reply::stall());
        StallLimitedManager manager;
        QElapsedTimer clock;
        clock.start();
        QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(peer.url(QStringLiteral("/never")))));
        QSignalSpy finished(reply.data(), &QNetworkReply::finished);
        QVERIFY(finished.wait(limit + 20000));
        QVERIFY2(clock.elapsed() >= limit - limit / 20, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(reply->error() != QNetworkReply::NoError);
    }

    void limitThatSwitchesTheCheckOffIsRefused_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
    }
    void limitThatSwitchesTheCheckOffIsRefused()
    {
        QFETCH(int, limit);
        QVERIFY(NetworkEngine::setStallLimitMs(4000));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the stall limit must be positive"));
        QVERIFY(!NetworkEngine::setStallLimitMs(limit));
        QCOMPARE(NetworkEngine::stallLimitMs(), 4000);
    }
};

QTEST_GUILESS_MAIN(TstStallLimit)
#include "tst_stalllimit.moc"
