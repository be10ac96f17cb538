#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "message/pptmessage.h"
#include "utils/globalenum.h"

class PPCtrlMessage;
class QReadWriteLock;
class QTimer;
class TcpServer;

// Runs the tablet link of one main board: starts the tablet server, answers the tablet's
// control messages, decides which connection holds control, closes connections that stop
// sending keep-alives, and relays courseware messages between the tablet and the course area.
// Lives on the GUI thread.
class PadTcpManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PadTcpManager)
public:
    // Settings key of the four-character tag by which the tablet application and the client
    // recognise each other; the tablet application carries the default.
    static constexpr const char *kHeartBeatTagKey = "pad/heartBeatTag";
    static constexpr const char *kDefaultHeartBeatTag = "Tpad";
    static constexpr quint16 kFirstPort = 56789;
    static constexpr int kPortAttempts = 100;
    static constexpr int kHeartBeatIntervalMs = 5000;
    // A connection is closed on the check after this many checks without a HeartBeat.
    static constexpr int kHeartBeatChecks = 6;

    PadTcpManager(const QString &userId, const QString &userName, QObject *parent = nullptr);
    ~PadTcpManager() override;

    // The listening port; 0 when the server already existed or no port could be opened.
    unsigned short startTcpServer();
    QString getLocalIPAddress() const;

    quint16 getServerPort() const { return serverPort; }
    bool isPadControl() const { return padControl; }
    QString getIpAddress() const { return localAddress; }
    QString getIpNumber() const { return localAddressNumberText; }

    // For tests: the keep-alive check interval.
    void setHeartBeatInterval(int msec);

signals:
    void sendTcpMessageBAOut(QByteArray payload, qintptr socketId);
    void disConnect(qintptr socketId);
    void newConnectOut(uchar from);
    void disConnectOut(uchar from);
    void readPPtMessageOut(PPtMessage message, GlobalEnum::PPMFromType from);

public slots:
    void newConnect(qintptr socketId, QString address, uint port);
    void delConnect(qintptr socketId, QString address, uint port);
    void readTcpMessageIn(QByteArray payload, qintptr socketId);
    void sendPPtMessageIn(PPtMessage message);
    void disConnectIn();
    void checkHeartBeat();

private:
    void readPPCtrlMessage(const PPCtrlMessage &message, int socketId);
    void sendPPCtrlMessage(const PPCtrlMessage &message, int socketId);
    void startPadControl(int socketId);
    bool verifyPPCtrlPassword(const PPCtrlMessage &message) const;
    PPCtrlMessage identityMessage(int type) const;

    QString userId;
    QString userName;
    QString localAddress;
    quint16 serverPort = 0;
    QString localAddressNumberText;
    quint32 localAddressNumber = 0;
    QString machineId;
    QString heartBeatTag;
    QTimer *heartBeatTimer = nullptr;
    bool padControl = false;
    int controlSocketId = 0;
    TcpServer *server = nullptr;
    QHash<int, uchar> *heartBeatTable = nullptr;
    QReadWriteLock *tableLock = nullptr;
};
