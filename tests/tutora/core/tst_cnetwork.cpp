/*
 * Checks CNetwork's network time query: the 48-byte request it builds, how a reply's transmit
 * seconds become Unix seconds, and verifyTime against local SntpResponder servers. verifyTime asks
 * the listed servers in order and stops at the first usable answer. When none answers it returns
 * the local time. The server list comes from the TUTORA_TIME_SERVERS setting, which the test run
 * keeps empty.
 */
#include "networktimes/cnetwork.h"
#include "sntpresponder.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

#include <memory>

Q_DECLARE_METATYPE(SntpResponder::ReplyKind)

namespace {

// A loopback port with nothing behind it.
QString closedPort()
{
    // Binding to port 0 gets a port that was free a moment ago; after the close nothing listens on
    // it, so a query sent there gets no answer.
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.localPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace

class TestCNetwork : public QObject
{
    Q_OBJECT

private slots:
    void requestPacket();
    void replySeconds_data();
    void replySeconds();
    void replyKinds_data();
    void replyKinds();
    void firstAnswerWins();
    void noServer();
    void serverListSetting();
};

void TestCNetwork::requestPacket()
{
    // Only the header bytes set below and the transmit seconds in bytes 40 to 43 may be non-zero;
    // every other byte of the packet stays zero.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    const QByteArray p = CNetwork::requestPacket(now);
    QCOMPARE(p.size(), 48);
    QByteArray expected(48, '\0');
    expected[0] = char(0x1B);
    expected[2] = char(4);
    expected[3] = char(0xFA);
    expected[5] = char(1);
    expected[9] = char(1);
    // The seconds count from 1900-01-01 in local time, not UTC, and are written big-endian: byte
    // 40 gets secs >> 24 and byte 43 gets secs & 0xFF.
    const quint32 secs = quint32(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime).secsTo(now));
    for (int i = 0; i < 4; ++i)
        expected[40 + i] = char((secs >> (24 - 8 * i)) & 0xFF);
    QCOMPARE(p.toHex(), expected.toHex());
}

void TestCNetwork::replySeconds_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("unixSeconds");

    // Puts the transmit seconds big-endian at bytes 40 to 43 and the fraction at 44 to 47, then
    // appends `extra` bytes of 0x55 after the 48-byte body.
    auto withTransmit = [](quint32 secs, quint32 frac, int extra) {
        QByteArray r(48, '\0');
        for (int i = 0; i < 4; ++i) {
            r[40 + i] = char((secs >> (24 - 8 * i)) & 0xFF);
            r[44 + i] = char((frac >> (24 - 8 * i)) & 0xFF);
        }
        return r + QByteArray(extra, char(0x55));
    };
    const quint32 n = 3976000000u;
    // 2208988800 is the count of seconds from 1900 to 1970, so 3976000000 gives 3976000000 -
    // 2208988800 = 1767011200 Unix seconds.
    QTest::newRow("N seconds") << withTransmit(n, 0, 0) << qint64(n - 2208988800u);
    QTest::newRow("fraction ignored") << withTransmit(n, 0xFFFFFFFFu, 0) << qint64(n - 2208988800u);
    QTest::newRow("extension fields") << withTransmit(n, 1, 20) << qint64(n - 2208988800u);
    QTest::newRow("epoch 1970") << withTransmit(2208988800u, 0, 0) << qint64(0);
    // A zero transmit field and any reply shorter than 48 bytes both give -1, the failure value.
    QTest::newRow("zero transmit") << withTransmit(0, 123, 0) << qint64(-1);
    QTest::newRow("short") << withTransmit(n, 0, 0).left(47) << qint64(-1);
    QTest::newRow("eight bytes") << QByteArray(8, char(0x12)) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
}

void TestCNetwork::replySeconds()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, unixSeconds);
    QCOMPARE(CNetwork::replyUnixSeconds(reply), unixSeconds);
}

void TestCNetwork::replyKinds_data()
{
    QTest::addColumn<SntpResponder::ReplyKind>("kind");
    QTest::addColumn<bool>("answers");
    QTest::newRow("normal") << SntpResponder::ReplyKind::Normal << true;
    QTest::newRow("with extension fields") << SntpResponder::ReplyKind::WithExtension << true;
    QTest::newRow("short") << SntpResponder::ReplyKind::Short << false;
    QTest::newRow("zero transmit") << SntpResponder::ReplyKind::ZeroTransmit << false;
}

void TestCNetwork::replyKinds()
{
    QFETCH(SntpResponder::ReplyKind, kind);
    QFETCH(bool, answers);

    // The first server replies as the row says, 2 hours ahead; the second 5 hours behind.
    SntpResponder first;
    SntpResponder second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    first.setReplyKind(kind);
    // The offsets differ in sign, so the skew shows which server answered: +2 h from the first, or
    // -5 h from the second when the first's reply is refused.
    first.setOffsetMs(2 * 3600 * 1000);
    second.setOffsetMs(-5 * 3600 * 1000);

    const CNetwork network({first.address(), second.address()});
    const QDateTime net = network.verifyTime();
    QCOMPARE(net.timeSpec(), Qt::LocalTime);
    const qint64 skew = QDateTime::currentDateTime().secsTo(net);
    const qint64 expected = answers ? 2 * 3600 : -5 * 3600;
    // Two seconds of slack covers whole-second rounding and the time the query takes.
    QVERIFY2(qAbs(skew - expected) <= 2, qPrintable(QString::number(skew)));
    QCOMPARE(first.requestCount(), 1);
    // A usable first reply means the second server is never asked.
    QCOMPARE(second.requestCount(), answers ? 0 : 1);
}

void TestCNetwork::firstAnswerWins()
{
    // A first server that does not answer, a second that does: the third is never asked.
    std::unique_ptr<SntpResponder> responders[3];
    for (auto &r : responders) {
        r = std::make_unique<SntpResponder>();
        QVERIFY(r->start());
    }
    responders[1]->setOffsetMs(-7200 * 1000);
    responders[2]->setOffsetMs(3600 * 1000);
    const CNetwork network({closedPort(), responders[1]->address(), responders[2]->address()});
    const qint64 skew = QDateTime::currentDateTime().secsTo(network.verifyTime());
    // A skew near -7200 s shows that the second entry answered after the closed port failed.
    QVERIFY2(qAbs(skew + 7200) <= 2, qPrintable(QString::number(skew)));
    QCOMPARE(responders[0]->requestCount(), 0);
    QCOMPARE(responders[1]->requestCount(), 1);
    QCOMPARE(responders[2]->requestCount(), 0);
}

void TestCNetwork::noServer()
{
    // Nothing answers: the local time comes back, without waiting out every time-out.
    QElapsedTimer timer;
    timer.start();
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime net = CNetwork({closedPort(), closedPort()}).verifyTime();
    QVERIFY(net >= before);
    QVERIFY(net <= QDateTime::currentDateTime());
    // Two closed ports together must come back in less than 16000 ms.
    QVERIFY2(timer.elapsed() < 2 * 8000, qPrintable(QString::number(timer.elapsed())));

    // An empty list returns the local time directly.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(CNetwork(QStringList()).verifyTime())) <= 1);
}

void TestCNetwork::serverListSetting()
{
    // Tests run with an empty setting: no server at all, nothing leaves the machine.
    QVERIFY(qEnvironmentVariableIsSet("TUTORA_TIME_SERVERS"));
    // The global instance was built under the empty setting, so it holds no servers.
    QVERIFY(g_networkTime.servers().isEmpty());
    qputenv("TUTORA_TIME_SERVERS", "127.0.0.1:1234,,localhost");
    QCOMPARE(CNetwork().servers(), (QStringList{"127.0.0.1:1234", "localhost"}));
    qunsetenv("TUTORA_TIME_SERVERS");
    const QStringList defaults = CNetwork().servers();
    // With the setting unset, the built-in list has four servers.
    QCOMPARE(defaults.size(), 4);
    // Restores the empty setting, so later code in this process still sends nothing off the
    // machine.
    qputenv("TUTORA_TIME_SERVERS", "");
}

QTEST_GUILESS_MAIN(TestCNetwork)
#include "tst_cnetwork.moc"
