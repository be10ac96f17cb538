#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QTcpSocket>

class QThread;

// One tablet connection. Lives on a thread of ThreadHandle's pool, cuts the incoming
// stream into length-prefixed frames (4-byte big-endian length, then the payload) and
// writes frames the same way. It deletes itself when the server tells it to.
class TcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    // Larger announced lengths close the connection: a peer must not make us buffer gigabytes.
    static constexpr quint32 kMaxFrameLength = 4u * 1024u * 1024u;

    explicit TcpSocket(int socketDescriptor, QObject *parent = nullptr);
    virtual ~TcpSocket();

    // Reads exactly 4 bytes as a big-endian number; false (with a warning) for any other size.
    static bool byteToUInt(QByteArray bytes, unsigned int &num);
    // Writes the number as 4 big-endian bytes.
    static void uintToByte(unsigned int num, QByteArray &bytes);
    // Cuts every complete frame off the front of the buffer, in order; an incomplete frame
    // stays. False when the next frame announces more than kMaxFrameLength bytes.
    static bool cutFrames(QByteArray &buffer, QList<QByteArray> &payloads);

    // Peer address and port as they were when the connection was accepted; safe to read
    // from any thread because they never change afterwards.
    QString peerAddressText() const { return m_peerAddress; }
    quint16 peerPortNumber() const { return m_peerPort; }

signals:
    void readMessage(QByteArray payload, qintptr socketId);
    void sockDisConnectOut(qintptr socketId, QString address, ushort port, QThread *thread);

public slots:
    void readData();
    void sendData(QByteArray payload);
    void disConTcp(qintptr i);
    void delConTcp(qintptr i);

protected:
    // The device's own read stays reachable beside the slot of the same name.
    using QTcpSocket::readData;

private:
    void onDisconnected();

    // The length field in front of every payload.
    static constexpr int kLengthSize = 4;
    QByteArray m_datas;
    int m_socketId;
    QMetaObject::Connection m_disconnectConnection;
    bool m_isConnected = false;
    bool m_refused = false;
    QString m_peerAddress;
    quint16 m_peerPort = 0;
};
