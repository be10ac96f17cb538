/*
 * Serves SNTP replies from a UDP socket that lives on the responder's own thread. start() binds
 * the socket and reads its port on the calling thread, then moves the socket to that thread, where
 * onReadyRead answers each datagram with buildReply. The offset, reply kind and request count are
 * atomics, so the test thread can set and read them while replies go out. The destructor deletes
 * the socket on its own thread before stopping the thread.
 */
#include "sntpresponder.h"

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

constexpr quint64 kSecondsFrom1900To1970 = 2208988800ull;

void putBigEndian32(QByteArray &packet, int at, quint32 value)
{
    // Most significant byte first: 0x01020304 written at offset 16 fills bytes 16 to 19 with 01 02
    // 03 04.
    for (int i = 0; i < 4; ++i)
        packet[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

} // namespace

SntpResponder::SntpResponder()
{
    thread.setObjectName(QStringLiteral("SNTP Responder"));
}

SntpResponder::~SntpResponder()
{
    if (socket) {
        // The socket belongs to the responder thread, so it is deleted there; the blocking call
        // waits for that before the thread is stopped.
        QMetaObject::invokeMethod(socket, [s = socket] { delete s; }, Qt::BlockingQueuedConnection);
        socket = nullptr;
    }
    thread.quit();
    thread.wait();
}

bool SntpResponder::start()
{
    socket = new QUdpSocket;
    // Port 0 lets the system pick a free port, which is read before the move so port() needs no
    // locking.
    const bool ok = socket->bind(QHostAddress(QHostAddress::LocalHost), 0);
    boundPort = socket->localPort();
    connect(socket, &QUdpSocket::readyRead, socket, [this] { onReadyRead(); });
    socket->moveToThread(&thread);
    thread.start();
    return ok;
}

QString SntpResponder::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(boundPort);
}

QByteArray SntpResponder::buildReply(const QByteArray &request, qint64 unixMs, ReplyKind kind)
{
    QByteArray reply(48, '\0');
    reply[0] = char(0x1C); // leap indicator 0, version 3, mode 4 (server)
    reply[1] = char(1);    // stratum 1
    reply[2] = request.size() > 2 ? request.at(2) : char(4);
    reply[3] = char(0xEC);
    const quint64 ntpMs = quint64(unixMs) + kSecondsFrom1900To1970 * 1000;
    const quint32 seconds = quint32(ntpMs / 1000);
    // The milliseconds become a 32-bit binary fraction: 500 ms gives (500 << 32) / 1000 =
    // 0x80000000, half a second.
    const quint32 fraction = quint32(((ntpMs % 1000) << 32) / 1000);
    // Reference, receive and transmit times; the originate time echoes the request's.
    for (int at : {16, 32, 40}) {
        putBigEndian32(reply, at, seconds);
        putBigEndian32(reply, at + 4, fraction);
    }
    if (request.size() >= 48)
        reply.replace(24, 8, request.mid(40, 8));
    switch (kind) {
    case ReplyKind::WithExtension:
        // Bytes after the header that a reader taking the datagram's last 8 bytes would misread.
        reply.append(QByteArray(20, char(0x7F)));
        break;
    case ReplyKind::Short:
        reply.truncate(40);
        break;
    case ReplyKind::ZeroTransmit:
        reply.replace(40, 8, QByteArray(8, '\0'));
        break;
    case ReplyKind::Normal:
    case ReplyKind::Silent:
        break;
    }
    return reply;
}

void SntpResponder::onReadyRead()
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = socket->receiveDatagram();
        ++requests;
        // Read once per datagram, so one reply never mixes two kinds; silent requests are still
        // counted.
        const ReplyKind kind = replyKind;
        if (kind == ReplyKind::Silent)
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch() + offset;
        socket->writeDatagram(buildReply(request.data(), now, kind), request.senderAddress(),
                              quint16(request.senderPort()));
    }
}
