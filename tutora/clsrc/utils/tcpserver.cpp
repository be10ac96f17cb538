#include "utils/tcpserver.h"

#include <QDebug>
#include <QMetaType>
#include <QThread>

#include "utils/tcpsocket.h"
#include "utils/logentry.h"
#include "utils/threadhandle.h"

TcpServer::TcpServer(const int numConnections, QObject *parent) : QTcpServer(parent)
{
    LOG_ENTRY(Debug) << "numConnections:" << numConnections;
    qRegisterMetaType<qintptr>("qintptr");
    qRegisterMetaType<QThread *>("QThread*");
    setMaxPendingConnections(numConnections);
}

TcpServer::~TcpServer()
{
    LOG_ENTRY(Debug);
    emit sendDisConnect(-1);
    emit sendDelConnect(-1);
    ThreadHandle::getInstance().clear();
    m_socketTable.clear();
}

void TcpServer::incomingConnection(qintptr socketDescriptor)
{
    LOG_ENTRY(Debug) << "socketDescriptor:" << socketDescriptor;
    if (m_socketTable.size() > maxPendingConnections()) {
        QTcpSocket refused;
        refused.setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite);
        refused.disconnectFromHost();
        return;
    }
    const int socketId = int(socketDescriptor);
    if (m_socketTable.contains(socketId))
        retireStaleSocket(socketId);

    QThread *thread = ThreadHandle::getInstance().getThread();
    auto *socket = new TcpSocket(socketId, nullptr);
    const QString address = socket->peerAddressText();
    const quint16 port = socket->peerPortNumber();

    connect(this, &TcpServer::sendDisConnect, socket, &TcpSocket::disConTcp);
    connect(this, &TcpServer::sendDelConnect, socket, &TcpSocket::delConTcp);
    // The socket's pointer travels with its report (compared, never used), so that a report
    // can be told apart from one of a newer connection that got the same descriptor.
    connect(socket, &TcpSocket::sockDisConnectOut, this,
            [this, socket](qintptr id, QString address, ushort port, QThread *thread) {
                if (m_retired.remove(socket)) {
                    qDebug() << "late report of a retired socket ignored, sid:" << id;
                    return;
                }
                sockDisConnectSlot(id, address, port, thread);
            });

    // Every connection is made before the move: from the move on, the socket reads on its
    // thread, and bytes the tablet sent with its connect are read (and emitted) at once.
    connect(socket, &TcpSocket::readMessage, this, &TcpServer::readMessagesOut);
    m_socketTable.insert(socketId, socket);
    thread->setObjectName(QStringLiteral("TcpSocket   "));
    socket->moveToThread(thread);
    emit connectClient(socketDescriptor, address, port);
}

void TcpServer::retireStaleSocket(int socketId)
{
    // The old connection is closed (its descriptor was reused) but its report is still queued.
    // Finish it now, so that it is reported before the new connection, and once only.
    TcpSocket *old = m_socketTable.take(socketId);
    qWarning() << "the sid was reused before its disconnect report, sid:" << socketId;
    const QString address = old->peerAddressText();
    const quint16 port = old->peerPortNumber();
    m_retired.insert(old);
    ThreadHandle::getInstance().removeThread(old->thread());
    disconnect(this, nullptr, old, nullptr);
    disconnect(old, &TcpSocket::readMessage, this, &TcpServer::readMessagesOut);
    old->deleteLater();
    emit sockDisConnect(socketId, address, port);
}

void TcpServer::sendMessagesIn(QByteArray payload, qintptr socketId)
{
    TcpSocket *socket = m_socketTable.value(int(socketId), nullptr);
    if (!socket) {
        qWarning() << "the sid does not exist! sid:" << socketId;
        return;
    }
    connect(this, &TcpServer::sendDataToOne, socket, &TcpSocket::sendData);
    emit sendDataToOne(payload);
    disconnect(this, &TcpServer::sendDataToOne, socket, &TcpSocket::sendData);
}

void TcpServer::sockDisConnectSlot(qintptr socketId, QString address, ushort port, QThread *thread)
{
    LOG_ENTRY(Debug) << "handle:" << socketId << "ip:" << address << "port:" << port;
    m_socketTable.remove(int(socketId));
    ThreadHandle::getInstance().removeThread(thread);
    emit sendDelConnect(socketId);
    emit sockDisConnect(socketId, address, port);
}

void TcpServer::clear()
{
    LOG_ENTRY(Debug);
    emit sendDisConnect(-1);
    emit sendDelConnect(-1);
    ThreadHandle::getInstance().clear();
    m_socketTable.clear();
}

void TcpServer::getAddressBySId(qintptr socketId, QString &address, quint16 &port)
{
    TcpSocket *socket = m_socketTable.value(int(socketId), nullptr);
    if (!socket)
        return;
    address = socket->peerAddressText();
    port = socket->peerPortNumber();
}
