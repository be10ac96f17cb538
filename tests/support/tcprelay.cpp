/*
 * Forwards each accepted loopback client to a fresh upstream socket on target, copying bytes both
 * ways on the test's thread. clients lists the open client sockets so that stall and resume can
 * change their read buffers. Each upstream is a child of its client and goes with it, and either
 * end closing or failing drops the client.
 */
#include "tcprelay.h"

#include <QHostAddress>
#include <QTcpSocket>

TcpRelay::TcpRelay()
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, &TcpRelay::accept);
}

TcpRelay::~TcpRelay()
{
    // An abort tells its end at once, and the end takes the client off the list.
    const QList<QTcpSocket *> open = clients;
    for (QTcpSocket *client : open)
        client->abort();
}

QString TcpRelay::rtmpUrl(const QString &stream) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(server.serverPort()).arg(stream);
}

void TcpRelay::stall()
{
    stalled = true;
    // A full read buffer of one byte makes the socket stop taking data from the kernel.
    for (QTcpSocket *client : clients)
        client->setReadBufferSize(1);
}

void TcpRelay::resume()
{
    stalled = false;
    for (QTcpSocket *client : clients) {
        // Zero means unlimited. The emitted readyRead forwards what piled up while stalled, since
        // no new signal would come for those bytes.
        client->setReadBufferSize(0);
        emit client->readyRead();
    }
}

void TcpRelay::accept()
{
    while (QTcpSocket *client = server.nextPendingConnection()) {
        clients << client;
        if (stalled)
            client->setReadBufferSize(1);
        auto *upstream = new QTcpSocket(client);
        // target is read here, so a changed port affects only later connections.
        upstream->connectToHost(QHostAddress::LocalHost, target);
        const auto forward = [this, client, upstream] {
            if (!stalled)
                upstream->write(client->readAll());
        };
        connect(client, &QTcpSocket::readyRead, upstream, forward);
        // Also run on connect, to pass on what the client sent before the upstream was ready.
        connect(upstream, &QTcpSocket::connected, client, forward);
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        const auto drop = [this, client] {
            clients.removeAll(client);
            client->abort();
            client->deleteLater();
        };
        connect(upstream, &QTcpSocket::disconnected, client, drop);
        connect(upstream, &QTcpSocket::errorOccurred, client, drop);
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            clients.removeAll(client);
            client->deleteLater();
        });
        if (accepted)
            accepted();
    }
}
