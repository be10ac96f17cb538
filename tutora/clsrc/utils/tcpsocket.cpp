/*
 * Serves one tablet connection on a pool thread. Bytes from readyRead are appended to a buffer,
 * and cutFrames takes whole frames off its front, each payload being emitted with the socket's id.
 * sendData writes a 4-byte length and then the payload. The peer address and port are read once,
 * when the descriptor is adopted, so disconnect reports still carry them after the peer is gone.
 * The server's sendDisConnect and sendDelConnect reach disConTcp and delConTcp, where -1 addresses
 * every socket; a frame announcing too much closes the link, and later bytes are dropped.
 */
#include "utils/tcpsocket.h"

#include <QDebug>
#include <QHostAddress>
#include <QThread>

#include "utils/logentry.h"

TcpSocket::TcpSocket(int socketDescriptor, QObject *parent)
    : QTcpSocket(parent), m_socketId(socketDescriptor)
{
    // The descriptor is adopted on the constructing thread, before the server moves the object, so
    // peerAddress below already answers.
    setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(this, &TcpSocket::readyRead, this, qOverload<>(&TcpSocket::readData));
    m_isConnected = true;
    // Direct, so the report is emitted on the socket's own thread, and QThread::currentThread
    // names the pool thread the server must decount.
    m_disconnectConnection = connect(this, &TcpSocket::disconnected, this,
                                     &TcpSocket::onDisconnected, Qt::DirectConnection);
    m_peerAddress = peerAddress().toString();
    m_peerPort = peerPort();
    qInfo() << "New Connect! ip:" << m_peerAddress << "port:" << m_peerPort;
}

TcpSocket::~TcpSocket()
{
    // The base destructor may still emit disconnected(); this part is gone by then.
    disconnect(m_disconnectConnection);
    LOG_ENTRY(Debug) << "isConnected:" << m_isConnected;
}

void TcpSocket::onDisconnected()
{
    m_isConnected = false;
    emit sockDisConnectOut(m_socketId, m_peerAddress, m_peerPort, QThread::currentThread());
    qInfo() << "Del Connect! ip:" << m_peerAddress << "port:" << m_peerPort;
}

bool TcpSocket::byteToUInt(QByteArray bytes, unsigned int &num)
{
    if (bytes.size() != 4) {
        qWarning() << "TcpSocket::byteToUInt the byteSize error! byteSize:" << bytes.size()
                   << "num:" << num;
        return false;
    }
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    // Example: the bytes 00 00 01 02 give 258.
    num = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    return true;
}

void TcpSocket::uintToByte(unsigned int num, QByteArray &bytes)
{
    bytes.resize(4);
    bytes[0] = char((num >> 24) & 0xFF);
    bytes[1] = char((num >> 16) & 0xFF);
    bytes[2] = char((num >> 8) & 0xFF);
    bytes[3] = char(num & 0xFF);
}

bool TcpSocket::cutFrames(QByteArray &buffer, QList<QByteArray> &payloads)
{
    const int lengthSize = kLengthSize;
    int pos = 0;
    bool withinLimit = true;
    // Example: the buffer 00 00 00 03 'a' 'b' 'c' 00 00 00 05 'x' 'y' yields "abc" and pos 7; the
    // next header announces 5 bytes but only 2 follow, so the loop stops, and 6 bytes stay for the
    // next read.
    while (pos < buffer.size()) {
        const int available = buffer.size() - pos;
        unsigned int len = 0;
        // Fewer than 4 bytes left means a header still on its way; byteToUInt refuses it, and the
        // loop ends.
        if (!byteToUInt(buffer.mid(pos, qMin(available, lengthSize)), len)) {
            qDebug() << "TcpSocket::readData by: size:" << qMin(available, lengthSize)
                     << "datas: size:" << available;
            break;
        }
        // Checked before completeness, so an oversized frame is refused without waiting for its
        // bytes.
        if (len > kMaxFrameLength) {
            qWarning() << "TcpSocket::readData the frame is too long! len:" << len
                       << "limit:" << kMaxFrameLength;
            withinLimit = false;
            break;
        }
        if (qint64(available) - lengthSize < qint64(len)) {
            qDebug() << "TcpSocket::readData the len < datas.length! datas: size:" << available
                     << "len:" << len << "datasLength:" << available;
            break;
        }
        payloads.append(buffer.mid(pos + lengthSize, int(len)));
        pos += lengthSize + int(len);
    }
    buffer.remove(0, pos);
    return withinLimit;
}

void TcpSocket::readData()
{
    // After a refusal the stream cannot be read, so bytes are drained and thrown away until the
    // abort completes.
    if (m_refused) {
        readAll();
        return;
    }
    m_datas.append(readAll());
    // Payloads carry the tablet's password: sizes only, never the bytes.
    qDebug() << "readDataAll: size:" << m_datas.size();

    QList<QByteArray> payloads;
    const bool withinLimit = cutFrames(m_datas, payloads);
    for (const QByteArray &payload : qAsConst(payloads)) {
        qDebug() << "TcpSocket::readData data: size:" << payload.size() << "socketId:"
                 << m_socketId;
        emit readMessage(payload, m_socketId);
    }
    if (!withinLimit) {
        // Closing is the only answer: the stream cannot be resynchronised.
        qWarning() << "closing the connection, socketId:" << m_socketId;
        m_datas.clear();
        m_refused = true;
        abort();
    }
}

void TcpSocket::sendData(QByteArray payload)
{
    // Cleared by onDisconnected, so writes queued after the peer left are dropped.
    if (!m_isConnected) {
        qWarning() << "the isConnected == false! data: size:" << payload.size();
        return;
    }
    qDebug() << "ip:" << m_peerAddress << "port:" << m_peerPort << "data: size:" << payload.size()
             << QThread::currentThread();
    QByteArray frame;
    uintToByte(unsigned(payload.size()), frame);
    frame.append(payload);
    write(frame);
}

void TcpSocket::disConTcp(qintptr i)
{
    LOG_ENTRY(Debug) << "i:" << i;
    if (i == m_socketId || i == -1)
        disconnectFromHost();
}

void TcpSocket::delConTcp(qintptr i)
{
    LOG_ENTRY(Debug) << "i:" << i;
    if (i == m_socketId || i == -1)
        deleteLater();
}
