#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

// What the demo script answers with.
struct ClassServerDemoAccount
{
    QString account = QStringLiteral("teacher");
    QString password = QStringLiteral("123456");
    QString userId = QStringLiteral("10001");
    QString userName = QStringLiteral("王老师");
    QString accountId = QStringLiteral("20001");
    QString mediaHost = QStringLiteral("127.0.0.1");
    QString mediaPort = QStringLiteral("19350");
    QString rtcHost = QStringLiteral("127.0.0.1");
    QString rtcPort = QStringLiteral("19351");
    QString loginSignId = QStringLiteral("SIGN0001");
    QString phone = QStringLiteral("13800000000");
};

// A class server on 127.0.0.1 for tests and the demo.
//
// The client's lines arrive bare ("<type>\t<field>...\n"); every one is recorded. Lines the peer
// sends are TAB-joined fields with a three-character wrapper at each end and a final "\n".
// Replies are scripted per received line type. Faults a real link has can be injected: a dropped
// connection, a stall (the peer neither reads nor answers), half lines and bursts.
//
// The peer lives in the thread that creates it; call its control methods from that thread.
// The recorded lines may be read from any thread.
class ClassServerPeer : public QObject
{
    Q_OBJECT

public:
    // One received line: the bytes without "\n", its TAB fields and when it arrived
    // (milliseconds since the peer was made).
    struct Received
    {
        QByteArray raw;
        QStringList fields;
        qint64 atMs = 0;
        uint type() const;
    };

    // Builds the reply lines (fields only; the peer wraps them) to one received line.
    using DemoAccount = ClassServerDemoAccount;

    using Script = std::function<QList<QStringList>(const QStringList &fields)>;


    static const QString defaultPrefix;
    static const QString defaultSuffix;

    explicit ClassServerPeer(QObject *parent = nullptr);
    ~ClassServerPeer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    void stopListening();

    // Both texts must be three characters long.
    void setWrapping(const QString &prefix, const QString &suffix);
    QByteArray wrap(const QStringList &fields) const;

    // Scripted replies: a fixed list of lines, or a function of the received fields.
    void setReply(uint type, const QList<QStringList> &lines);
    void setReply(uint type, const Script &script);
    void clearReply(uint type);
    Script replyScript(uint type) const; // the script answering a line type; empty when none
    void clearReplies();
    // Replies that make a whole login, class list, join, quit and heartbeat exchange work.
    void installDemoScript(const DemoAccount &account);
    void installDemoScript() { installDemoScript(DemoAccount()); }

    // Sending to the current client. Each returns false when no client is connected.
    bool sendLine(const QStringList &fields);
    bool sendRaw(const QByteArray &bytes);
    // Writes the first splitAt bytes now and the rest after delayMs.
    bool sendSplit(const QByteArray &bytes, int splitAt, int delayMs);
    // How many of those delayed rests are still to be written.
    int pendingSplits() const { return m_pendingSplits; }
    // Writes all lines in one write, so they reach the client together.
    bool sendBurst(const QList<QByteArray> &lines);

    // Faults.
    void dropConnection();           // abort: the client sees the connection end at once
    void closeConnection();          // orderly close
    void setStalled(bool stalled);   // stop reading and answering (the kernel buffers fill up)
    void setAnswering(bool answering); // keep reading and recording, but send no scripted reply

    // A class server for several clients at once: forward lines (type 11) are passed on to the
    // other connected clients (class-wide) or to the one named (personal), and stream-id lines
    // (type 18) are kept, passed on to the others, and the list is answered on request. A
    // client is known by the user id of its first stream-id line.
    void setRelaying(bool on) { m_relaying = on; }
    // Sends to every connected client; false when none is connected.
    bool sendLineToAll(const QStringList &fields);

    bool isClientConnected() const;
    int connectionCount() const;     // connections accepted so far

    QList<Received> received() const;
    QList<Received> receivedOfType(uint type) const;
    QList<QByteArray> receivedRaw() const;
    int receivedCount() const;
    void clearReceived();

    // Spin the caller's event loop until the condition holds or the time is up.
    bool waitForConnection(int timeoutMs = 5000, int count = 1);
    bool waitForReceived(int count, int timeoutMs = 5000);
    bool waitForType(uint type, int count = 1, int timeoutMs = 5000);
    bool waitForDisconnect(int timeoutMs = 5000);

signals:
    void clientConnected();
    void clientDisconnected();
    void lineReceived(const QByteArray &raw);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void consume(QTcpSocket *socket);
    void handleLine(QTcpSocket *socket, const QByteArray &raw);
    void relay(QTcpSocket *socket, const QStringList &fields);
    void writeTo(QTcpSocket *socket, const QStringList &fields);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<uint, Script> m_scripts;
    QString m_prefix;
    QString m_suffix;
    bool m_stalled = false;
    int m_pendingSplits = 0;
    bool m_answering = true;
    bool m_relaying = false;
    QHash<QTcpSocket *, QString> m_socketUsers;
    QList<QPair<QString, QString>> m_streamIds;
    int m_connections = 0;
    QElapsedTimer m_clock;

    mutable QMutex m_lock;
    QList<Received> m_received;
};
