// Heartbeat and link quality: the judgement as a table driven by a controlled clock, and the
// first beats in real time against the loopback peer.

#include "logcapture.h"
#include "managerfixture.h"

using namespace ManagerFixture;

class TstHeartbeat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void judgement_data();
    void judgement();
    void firstBeatsInRealTime();
};

void TstHeartbeat::init()
{
    resetGlobals();
}

// A script of events, one token each:
//   T  a beat written,  F  a beat whose write failed  (each 2000 ms after the previous event)
//   R1+ms, R0+ms  a heartbeat reply of kind 1 or 0 after ms;  RU+ms  a reply for another user;
//   L+ms  any other line;  C  a new connection.
// Per beat the expected report: "<text>/<elapsed>", "X/<elapsed>" when the beat gives up, or "-"
// when it reports nothing.
void TstHeartbeat::judgement_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("silent server, writes succeed")
        << "T T T T T T T T T T T T T T T T"
        << "正常/0 较差/2000 较差/4000 较差/6000 非常差/8000 非常差/10000 非常差/12000 "
           "非常差/14000 非常差/16000 可能掉线/18000 可能掉线/20000 可能掉线/22000 "
           "可能掉线/24000 可能掉线/26000 可能掉线/28000 X/28000";
    QTest::newRow("failing writes from a fresh count")
        << "F F F F F F" << "较差/2000 较差/4000 较差/6000 较差/8000 非常差/10000 X/10000";
    QTest::newRow("failing write after five unanswered gives up at once")
        << "T T T T T F" << "正常/0 较差/2000 较差/4000 较差/6000 非常差/8000 X/8000";
    QTest::newRow("answered beats stay normal and report the delay")
        << "T R1+50 T R1+30 T" << "正常/0 正常/50 正常/30";
    QTest::newRow("kind 0 resets the count, not the delay")
        << "T T R0+10 T T" << "正常/0 较差/2000 正常/2000 较差/2000";
    QTest::newRow("another user's reply still proves the link")
        << "T T RU+10 T" << "正常/0 较差/2000 正常/2000";
    QTest::newRow("any line proves the link") << "T T T L+10 T"
                                              << "正常/0 较差/2000 较差/4000 正常/4000";
    QTest::newRow("a late line and beat after giving up do not report again") << "F F F F F F L+10 T"
        << "较差/2000 较差/4000 较差/6000 较差/8000 非常差/10000 X/10000 -";
    QTest::newRow("queued beats after giving up, then a new connection counts afresh")
        << "F F F F F F T F C T T"
        << "较差/2000 较差/4000 较差/6000 较差/8000 非常差/10000 X/10000 - - 正常/0 较差/2000";
}

void TstHeartbeat::judgement()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);

    SocketClientManager manager(GlobalEnum::Teacher);
    // The socket stays out of it: the test plays the socket's part.
    QObject::disconnect(&manager, nullptr, nullptr, nullptr);
    qint64 now = 0;
    manager.setClock([&now] { return now; });
    const ClassServerPeer wrapper;

    manager.sockNewConnectOut(QStringLiteral("127.0.0.1"), 1, nullptr);
    QVERIFY(manager.isConnected());
    QSignalSpy start(&manager, &SocketClientManager::heartTimerStart);
    manager.readMessageIn(QString::fromUtf8(wrapper.wrap(loginReply()).chopped(1)));
    QCOMPARE(start.count(), 1);

    QSignalSpy quality(&manager, &SocketClientManager::signalSocketTimeout);
    QSignalSpy elapsed(&manager, &SocketClientManager::signalSocketElapsed);
    QSignalSpy stop(&manager, &SocketClientManager::heartTimerStop);
    QSignalSpy abort(&manager, &SocketClientManager::abortConnectionOut);
    LogCapture log;

    QStringList got;
    for (const QString &token : script.split(QLatin1Char(' '))) {
        if (token == "T" || token == "F") {
            now += 2000;
            const int before = quality.count();
            manager.sendHeartBeatIn(token == "T");
            if (quality.count() == before) {
                got << QStringLiteral("-");
                continue;
            }
            QCOMPARE(quality.count(), before + 1);
            QCOMPARE(elapsed.count(), quality.count());
            const bool dropped = quality.last().at(0).toBool();
            got << QStringLiteral("%1/%2")
                       .arg(dropped ? QStringLiteral("X") : quality.last().at(1).toString())
                       .arg(elapsed.last().at(0).toInt());
            if (dropped) {
                QCOMPARE(quality.last().at(1).toString(), QStringLiteral("已掉线"));
                QCOMPARE(stop.count(), 1);
                QCOMPARE(abort.count(), 1);
                QVERIFY(!manager.isConnected());
            }
            continue;
        }
        if (token == "C") {
            manager.sockNewConnectOut(QStringLiteral("127.0.0.1"), 1, nullptr);
            continue;
        }
        const QStringList parts = token.split(QLatin1Char('+'));
        now += parts.value(1).toInt();
        QStringList fields;
        if (parts.first() == "R1")
            fields = QStringList{"1", "u1", "1"};
        else if (parts.first() == "R0")
            fields = QStringList{"1", "u1", "0"};
        else if (parts.first() == "RU")
            fields = QStringList{"1", "u2", "1"};
        else
            fields = QStringList{"19", "7"};
        manager.readMessageIn(QString::fromUtf8(wrapper.wrap(fields).chopped(1)));
    }
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    QCOMPARE(start.count(), 1);
    if (script.contains("RU"))
        QVERIFY(log.warned(QStringLiteral("the recvUserId != currentUserId error! msg:")));
    if (script.endsWith("C T T")) {
        // The new connection lives: one give-up in all.
        QCOMPARE(abort.count(), 1);
        QVERIFY(manager.isConnected());
    } else if (expected.contains("X")) {
        // The link counts as lost, so a new login may start at once.
        QSignalSpy connecting(&manager, &SocketClientManager::connectToServer);
        manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("pw"));
        QCOMPARE(connecting.count(), 1);
    } else {
        QCOMPARE(abort.count(), 0);
        QVERIFY(manager.isConnected());
    }
}

void TstHeartbeat::firstBeatsInRealTime()
{
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    peer.setReply(1, [](const QStringList &f) { return QList<QStringList>{{"1", f.value(1), "1"}}; });
    SocketClientManager manager(GlobalEnum::Teacher);
    QSignalSpy quality(&manager, &SocketClientManager::signalSocketTimeout);
    QSignalSpy elapsed(&manager, &SocketClientManager::signalSocketElapsed);
    QVERIFY(login(manager, peer));
    const qint64 loginAt = peer.received().first().atMs;

    QVERIFY(peer.waitForType(1, 2, 8000));
    const auto beats = peer.receivedOfType(1);
    QCOMPARE(beats.at(0).raw, QByteArray("1\tu1"));
    QCOMPARE(beats.at(1).raw, QByteArray("1\tu1"));
    const qint64 first = beats.at(0).atMs - loginAt;
    const qint64 second = beats.at(1).atMs - beats.at(0).atMs;
    QVERIFY2(first >= 1800 && first <= 3500, qPrintable(QString::number(first)));
    QVERIFY2(second >= 1800 && second <= 3500, qPrintable(QString::number(second)));

    QTRY_VERIFY_WITH_TIMEOUT(quality.count() >= 2, 3000);
    for (const auto &args : qAsConst(quality)) {
        QCOMPARE(args.at(0).toBool(), false);
        QCOMPARE(args.at(1).toString(), QStringLiteral("正常"));
    }
    // Answered at once on loopback: the reported delay is small.
    QVERIFY(elapsed.last().at(0).toInt() < 1000);
}

QTEST_GUILESS_MAIN(TstHeartbeat)
#include "tst_heartbeat.moc"
