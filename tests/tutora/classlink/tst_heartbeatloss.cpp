// A class server that stops answering, in real time: the quality texts run their course, the
// heartbeat gives up, the connection is closed and a new login can start at once.

#include "managerfixture.h"

using namespace ManagerFixture;

class TstHeartbeatLoss : public QObject
{
    Q_OBJECT

private slots:
    void silentServerLeadsToClosedLinkAndRelogin();
};

void TstHeartbeatLoss::silentServerLeadsToClosedLinkAndRelogin()
{
    resetGlobals();
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClientManager manager(GlobalEnum::Teacher);
    QSignalSpy quality(&manager, &SocketClientManager::signalSocketTimeout);
    QVERIFY(login(manager, peer));
    peer.setAnswering(false);

    QSignalSpy closed(&peer, &ClassServerPeer::clientDisconnected);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 45000);
    QTRY_VERIFY(!manager.isConnected());

    QStringList texts;
    for (const auto &args : qAsConst(quality))
        texts << (args.at(0).toBool() ? QStringLiteral("X") : args.at(1).toString());
    QStringList expected{"正常", "较差", "较差", "较差", "非常差", "非常差", "非常差", "非常差",
                         "非常差", "可能掉线", "可能掉线", "可能掉线", "可能掉线", "可能掉线",
                         "可能掉线", "X"};
    // The socket's own disconnection report may follow the give-up.
    if (texts.size() == expected.size() + 1)
        expected << "X";
    QCOMPARE(texts, expected);
    // The beat that gave up was written before the link was closed.
    const int beats = peer.receivedOfType(1).size();
    QVERIFY2(beats == 15 || beats == 16, qPrintable(QString::number(beats)));

    peer.setAnswering(true);
    QVERIFY(login(manager, peer));
    QCOMPARE(peer.connectionCount(), 2);
}

QTEST_GUILESS_MAIN(TstHeartbeatLoss)
#include "tst_heartbeatloss.moc"
