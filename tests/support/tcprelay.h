#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A TCP relay on a loopback port of its own, in front of a server on another port. It runs on
// the thread that made it (the test's event loop).
//
// - The server may move: set target to its new port, and later connections go there.
// - It can stop reading from its clients (stall()): what they send piles up in the kernel's
//   buffers and then waits unacknowledged, as with a server that accepted a connection and
//   stopped reading. resume() reads on.
//
//   TcpRelay relay;
//   relay.target = nginx.rtmpPort();
//   push to relay.rtmpUrl("s"); relay.stall();
class TcpRelay final : public QObject
{
public:
    TcpRelay();
    ~TcpRelay() override;

    // "rtmp://127.0.0.1:<relay port>/live/" + stream
    QString rtmpUrl(const QString &stream) const;
    quint16 port() const { return server.serverPort(); }
    void stall();
    void resume();
    bool isStalled() const { return stalled; }

    quint16 target = 0;
    // Called on each connection the relay takes, once it is on its way to the server.
    std::function<void()> accepted;

private:
    void accept();

    QTcpServer server;
    QList<QTcpSocket *> clients;
    bool stalled = false;
};
