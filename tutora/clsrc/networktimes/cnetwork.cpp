/*
 * Asks time servers over UDP with a 48-byte NTP client packet and remembers how far their clock is
 * from the local one. verifyTime tries the servers in list order, stops at the first usable reply
 * with a nonzero transmit time and stores the offset. currentTime adds that offset to the local
 * clock without any network traffic. A round with no usable reply returns the local time and
 * leaves the offset as it was.
 */
#include "networktimes/cnetwork.h"

#include <QUdpSocket>
#include <QtDebug>

namespace {

constexpr int kPacketSize = 48;
constexpr int kTransmitOffset = 40;
constexpr quint32 kSecondsFrom1900To1970 = 2208988800u;
constexpr int kConnectWaitMs = 3000;
constexpr int kReplyWaitMs = 5000;

// When TUTORA_TIME_SERVERS is set, it replaces the built-in hosts as a comma-separated list with
// empty items dropped.
QStringList configuredServers()
{
    if (qEnvironmentVariableIsSet("TUTORA_TIME_SERVERS"))
        return qEnvironmentVariable("TUTORA_TIME_SERVERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return {QStringLiteral("ntp.aliyun.com"), QStringLiteral("ntp.tencent.com"),
            QStringLiteral("cn.pool.ntp.org"), QStringLiteral("time.windows.com")};
}

// A port is split off only when there is exactly one colon, not in first place, followed by a
// number in 1..65535. So "host:123" gives host and 123, while "host:0" or an address with several
// colons stays whole and uses defaultPort.
void splitServer(const QString &entry, QString &host, quint16 &port)
{
    host = entry.trimmed();
    port = CNetwork::defaultPort;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const uint value = host.mid(colon + 1).toUInt(&ok);
        if (ok && value > 0 && value <= 0xFFFF) {
            port = quint16(value);
            host = host.left(colon);
        }
    }
}

} // namespace

CNetwork g_networkTime;

CNetwork::CNetwork()
    : timeServers(configuredServers())
{
}

CNetwork::CNetwork(const QStringList &servers)
    : timeServers(servers)
{
}

QByteArray CNetwork::requestPacket(const QDateTime &now)
{
    QByteArray packet(kPacketSize, '\0');
    packet[0] = char(0x1B); // leap indicator 0, version 3, mode 3 (client)
    packet[2] = char(4);    // poll interval
    packet[3] = char(0xFA); // precision
    packet[5] = char(1);    // root delay 1.0 s
    packet[9] = char(1);    // root dispersion 1.0 s
    const QDateTime epoch1900(QDate(1900, 1, 1), QTime(0, 0), now.timeSpec());
    // Whole seconds since 1900 in now's time spec are cut to 32 bits and written big-endian; the
    // fraction bytes stay zero.
    const quint32 seconds = quint32(quint64(epoch1900.secsTo(now)));
    for (int i = 0; i < 4; ++i)
        packet[kTransmitOffset + i] = char((seconds >> (24 - 8 * i)) & 0xFF);
    return packet;
}

qint64 CNetwork::replyUnixSeconds(const QByteArray &reply)
{
    if (reply.size() < kPacketSize)
        return -1;
    quint32 seconds = 0;
    for (int i = 0; i < 4; ++i)
        seconds = (seconds << 8) | quint8(reply.at(kTransmitOffset + i));
    if (seconds == 0)
        return -1;
    // Unsigned wrap keeps later NTP eras positive: 100 seconds gives 100 - 2208988800 mod 2^32 =
    // 2085978596.
    return qint64(quint32(seconds - kSecondsFrom1900To1970));
}

QDateTime CNetwork::verifyTime() const
{
    for (const QString &server : timeServers) {
        QString host;
        quint16 port = defaultPort;
        splitServer(server, host, port);

        QUdpSocket socket;
        socket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        const QByteArray request = requestPacket(QDateTime::currentDateTime());
        if (!socket.waitForConnected(kConnectWaitMs)) {
            socket.close();
            continue;
        }
        socket.flush();
        socket.write(request);
        qint64 unixSeconds = -1;
        if (socket.waitForReadyRead(kReplyWaitMs)) {
            QByteArray reply;
            // Only the last datagram read is decoded, and an empty reply decodes to -1.
            while (socket.hasPendingDatagrams()) {
                reply.resize(int(qMax<qint64>(socket.pendingDatagramSize(), 0)));
                const qint64 got = socket.readDatagram(reply.data(), reply.size());
                reply.resize(int(qMax<qint64>(got, 0)));
            }
            unixSeconds = replyUnixSeconds(reply);
        }
        socket.disconnectFromHost();
        socket.close();
        if (unixSeconds >= 0) {
            const QDateTime net = QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toLocalTime();
            qDebug() << "cur_dt" << net.toString();
            // The offset is network minus local seconds: a local clock 30 s behind gives +30,
            // which currentTime adds back.
            measuredOffsetSecs = QDateTime::currentDateTime().secsTo(net);
            return net;
        }
    }
    return QDateTime::currentDateTime();
}

QDateTime CNetwork::currentTime() const
{
    return QDateTime::currentDateTime().addSecs(measuredOffsetSecs);
}
