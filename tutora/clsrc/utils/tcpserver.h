#pragma once

#include <QHash>
#include <QSet>
#include <QTcpServer>

class QThread;
class TcpSocket;

// The tablet link's TCP server. Accepts on the GUI thread and hands every connection to a
// TcpSocket on a pool thread (ThreadHandle). Talks to its sockets only through queued signals;
// a socket is named by its descriptor ("sid"), -1 meaning all sockets.
class TcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit TcpServer(const int numConnections, QObject *parent = nullptr);
    virtual ~TcpServer();

signals:
    void connectClient(qintptr socketId, QString address, uint port);
    void sockDisConnect(qintptr socketId, QString address, uint port);
    void sendDisConnect(qintptr socketId);
    void sendDelConnect(qintptr socketId);
    void readMessagesOut(QByteArray payload, qintptr socketId);
    void sendDataToOne(QByteArray payload);

public slots:
    void sendMessagesIn(QByteArray payload, qintptr socketId);
    void sockDisConnectSlot(qintptr socketId, QString address, ushort port, QThread *thread);
    void clear();
    void getAddressBySId(qintptr socketId, QString &address, quint16 &port);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void retireStaleSocket(int socketId);

    QHash<int, TcpSocket *> m_socketTable;
    // Sockets whose descriptor the system already gave to a newer connection before their own
    // disconnect report arrived; that late report must not touch the newer connection.
    QSet<const QObject *> m_retired;
};
