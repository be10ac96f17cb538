#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpSocket>

class QThread;
class QTimer;

// The one TCP socket of the class-server link. It cuts the incoming byte stream into text lines,
// writes the lines it is given and sends the heartbeat on its own timer. It runs on the
// "Socket Client" thread and talks to its owner only through queued signals and slots.
class SocketClient : public QTcpSocket
{
    Q_OBJECT

public:
    // A line that grows past this without "\n" ends the link: a server that never ends its line
    // must not make the client's memory grow without end.
    static constexpr int maxLineBytes = 4 * 1024 * 1024;
    static constexpr int writeWaitMs = 30000;

    explicit SocketClient(QObject *parent = nullptr);
    ~SocketClient() override;

    void moveThread(QThread *thread);

    // Cuts every complete line off the front of buffer and appends its text (UTF-8, ending at
    // the first NUL) to lines when it is not empty. scanned is how far the bytes left in buffer
    // have already been searched for "\n"; keep it with the buffer between calls. Returns false,
    // with buffer emptied, when the unfinished line has grown past maxLineBytes.
    static bool takeLines(QByteArray &buffer, int &scanned, QStringList &lines);

signals:
    void sockNewConnectOut(const QString &address, ushort port, QThread *thread);
    void sockDisConnectOut(const QString &address, ushort port, QThread *thread);
    void readMessageOut(const QString &line);
    void sendHeartBeatOut(bool ok);
    void connectToServerErrorOut();

public slots:
    void connectToServer(const QString &host, ushort port);
    void disconnectFromServer();
    // Drops the connection at once, with whatever is still unwritten.
    void abortConnectionIn();
    void heartTimerStart(int ms);
    void heartTimerStop();
    bool sendData(const QByteArray &bytes);
    void sendHeartBeatIn();
    void readData();
    void socketConnected();
    void socketDisconnect();
    void socketErrorOccured(QAbstractSocket::SocketError error);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void serverFound();

protected:
    using QTcpSocket::readData;

private:
    QByteArray m_buffer;
    int m_scanned = 0;
    QTimer *m_beatTimer = nullptr;
    bool m_connected = false;
};
