/*
 * Runs the tablet link for one signed-in user. startTcpServer opens the listening port, and
 * connection, disconnection and payload notices flow from the server into newConnect, delConnect
 * and readTcpMessageIn. Control messages are checked against the shared tag, the machine id and
 * the password before one connection id is made the controlling one. Only that connection's
 * courseware messages are passed on, and only it receives outgoing ones. A timer ages a
 * per-connection counter that each HeartBeat resets, and asks the server to drop connections whose
 * counter runs out.
 */
#include "maintool/padtcpmanager.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QReadWriteLock>
#include <QTime>
#include <QTimer>

#include "message/ppctrlmessage.h"
#include "message/ppprotocolanalysis.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "utils/tcpserver.h"

PadTcpManager::PadTcpManager(const QString &userId, const QString &userName, QObject *parent)
    : QObject(parent), userId(userId), userName(userName)
{
    LOG_ENTRY(Debug) << "uid:" << userId << "un:" << userName << " parent:" << parent;
    localAddress = getLocalIPAddress();
    localAddressNumber = localAddress.isEmpty() ? 0 : QHostAddress(localAddress).toIPv4Address();
    localAddressNumberText = QString::number(localAddressNumber);
    machineId = g_machineId;
    // A missing or empty setting falls back to the default tag, so a tablet with the default tag
    // still matches.
    heartBeatTag = SettingConfig::getSetting().getValue(QString::fromLatin1(kHeartBeatTagKey));
    if (heartBeatTag.isEmpty())
        heartBeatTag = QString::fromLatin1(kDefaultHeartBeatTag);
    // The table and its lock exist for the whole life of the object, so slots may use them before
    // the server is started.
    heartBeatTable = new QHash<int, uchar>;
    tableLock = new QReadWriteLock(QReadWriteLock::NonRecursive);
    heartBeatTimer = new QTimer;
    connect(heartBeatTimer, &QTimer::timeout, this, &PadTcpManager::checkHeartBeat);
    // Checks run from construction on; until connections arrive the table is empty and a check
    // does nothing.
    heartBeatTimer->start(kHeartBeatIntervalMs);
}

PadTcpManager::~PadTcpManager()
{
    LOG_ENTRY(Debug);
    // The server goes first, while the slots it is wired to still have their object.
    delete server;
    server = nullptr;
    delete heartBeatTimer;
    delete heartBeatTable;
    delete tableLock;
}

void PadTcpManager::setHeartBeatInterval(int msec)
{
    // QTimer::start on a running timer restarts it with the new interval.
    heartBeatTimer->start(msec);
}

unsigned short PadTcpManager::startTcpServer()
{
    LOG_ENTRY(Debug);
    // A second call leaves the existing server and its port alone and reports 0.
    if (server) {
        qWarning() << "hostPort:" << serverPort;
        return 0;
    }
    server = new TcpServer(10000, this);
    server->setProxy(QNetworkProxy::NoProxy);

    // The seed is the seconds since midnight (0 to 86399), so the fallback ports differ between
    // runs started at different times.
    QRandomGenerator random(quint32(QTime(0, 0).secsTo(QTime::currentTime())));
    quint16 port = kFirstPort;
    bool listening = false;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // The first attempt uses kFirstPort; each later one draws from 50000 to 59999, and a drawn
        // port may repeat.
        if (attempt > 0)
            port = quint16(50000 + random.bounded(10000));
        if (server->listen(QHostAddress::Any, port)) {
            listening = true;
            break;
        }
    }
    // The server object stays set, so a later call takes the early return above rather than trying
    // again.
    if (!listening) {
        qWarning() << "no port could be opened for the tablet server";
        return serverPort;
    }
    serverPort = port;
    // The signals are wired only once a port is listening, so nothing is relayed through a server
    // that never listened.
    connect(this, &PadTcpManager::sendTcpMessageBAOut, server, &TcpServer::sendMessagesIn);
    connect(this, &PadTcpManager::disConnect, server, &TcpServer::sendDisConnect);
    connect(server, &TcpServer::readMessagesOut, this, &PadTcpManager::readTcpMessageIn);
    connect(server, &TcpServer::connectClient, this, &PadTcpManager::newConnect);
    connect(server, &TcpServer::sockDisConnect, this, &PadTcpManager::delConnect);
    qInfo() << "tablet server listening, port:" << serverPort;
    return serverPort;
}

QString PadTcpManager::getLocalIPAddress() const
{
    // RFC 3927: hosts pick dynamic link-local addresses from 169.254.1.0 to 169.254.254.255.
    const quint32 linkLocalFirst = QHostAddress(QStringLiteral("169.254.1.0")).toIPv4Address();
    const quint32 linkLocalLast = QHostAddress(QStringLiteral("169.254.254.255")).toIPv4Address();
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
                        | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
    QString result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &netInterface : interfaces) {
        const auto flags = netInterface.flags();
        // Only interfaces that are up, running and able to broadcast and multicast count, and
        // loopback never does.
        if ((flags & wanted) != wanted || (flags & QNetworkInterface::IsLoopBack))
            continue;
        // Host sides of two virtual-machine networks.
        const QString hardware = netInterface.hardwareAddress().toUpper();
        if (hardware == QLatin1String("00:50:56:C0:00:01")
            || hardware == QLatin1String("00:50:56:C0:00:08"))
            continue;
        const auto entries = netInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 number = ip.toIPv4Address();
            // Addresses in the link-local range are skipped; 169.254.0.x and 169.254.255.x fall
            // outside the tested bounds.
            if (number >= linkLocalFirst && number <= linkLocalLast)
                continue;
            // The break leaves only the address loop, so the result is the first suitable IPv4
            // address of the last suitable interface.
            result = ip.toString();
            break;
        }
    }
    return result;
}

void PadTcpManager::newConnect(qintptr socketId, QString address, uint port)
{
    LOG_ENTRY(Debug) << "sid:" << socketId << "ip:" << address << "port:" << port;
    // Every connection must keep itself alive, whether or not a tablet holds control.
    QWriteLocker locker(tableLock);
    // The counter starts at 0; checkHeartBeat raises it and each valid HeartBeat sets it back to
    // 0.
    heartBeatTable->insert(int(socketId), 0);
}

void PadTcpManager::delConnect(qintptr socketId, QString address, uint port)
{
    LOG_ENTRY(Debug) << "sid:" << socketId << "ip:" << address << "port:" << port;
    // Losing the controlling connection releases control, so a later password login from any
    // connection can take it.
    if (padControl && int(socketId) == controlSocketId) {
        padControl = false;
        controlSocketId = 0;
        emit disConnectOut(0);
    }
    QWriteLocker locker(tableLock);
    heartBeatTable->remove(int(socketId));
}

void PadTcpManager::readTcpMessageIn(QByteArray payload, qintptr socketId)
{
    // The payload may hold the tablet password: kind and size only.
    LOG_ENTRY(Debug) << "msg: kind:" << (payload.isEmpty() ? -1 : int(uchar(payload.at(0))))
                     << "size:" << payload.size() << "sid:" << socketId;
    // Shorter payloads are dropped before the type is read.
    if (payload.size() < 2) {
        qWarning() << "the msgSize < 2 error! msg: size:" << payload.size();
        return;
    }
    const int sid = int(socketId);
    switch (int(PPProtocolAnalysis::readDataPacketType(payload))) {
    case PPProtocolAnalysis::PPCtrl: {
        PPCtrlMessage message;
        if (PPProtocolAnalysis::readPPCtrlMessage(message, payload))
            readPPCtrlMessage(message, sid);
        break;
    }
    case PPProtocolAnalysis::PPt: {
        // Courseware messages are passed on only from the connection that holds control.
        if (!padControl || sid != controlSocketId) {
            // Any peer can send these; a warning each would let it flood the log.
            qDebug() << "a courseware message from a connection without control, sid:" << sid;
            break;
        }
        PPtMessage message;
        if (PPProtocolAnalysis::readPPtMessage(message, payload))
            emit readPPtMessageOut(message, GlobalEnum::FromPad);
        break;
    }
    // Type 3 and error packets are accepted without any action or log.
    case 3:
    case PPProtocolAnalysis::PPError:
        break;
    default:
        qWarning() << "the ppType unknown error! msg: kind:" << int(uchar(payload.at(0)))
                   << "size:" << payload.size() << "sid:" << sid;
        break;
    }
}

PPCtrlMessage PadTcpManager::identityMessage(int type) const
{
    PPCtrlMessage message(type);
    message.setUserId(userId);
    message.setMachineId(machineId);
    message.setUserName(userName);
    return message;
}

void PadTcpManager::readPPCtrlMessage(const PPCtrlMessage &message, int socketId)
{
    if (!message.isValid()) {
        qWarning() << "PadTcpManager::readPPCtrlMessage the ppcm does not init! sid:" << socketId;
        return;
    }
    switch (message.getPpcmType()) {
    case PPCtrlMessage::LoginReq:
        // A LoginReq without the shared tag gets no answer at all.
        if (message.getHeartBeat() != heartBeatTag) {
            qWarning() << "PadTcpManager::readPPCtrlMessage the heartBeat string error! hBStr: length:"
                       << message.getHeartBeat().size();
            return;
        }
        // The identity goes only to a peer that has shown the tag; while another tablet holds
        // control the answer says so.
        if (padControl && controlSocketId != socketId)
            sendPPCtrlMessage(identityMessage(PPCtrlMessage::LoginRep), socketId);
        else
            sendPPCtrlMessage(identityMessage(PPCtrlMessage::LoginMsg), socketId);
        return;
    case PPCtrlMessage::LoginPwd:
        // The password is checked only when the message names this machine; both must hold to take
        // control.
        if (message.getMachineId() == machineId && verifyPPCtrlPassword(message))
            startPadControl(socketId);
        return;
    case PPCtrlMessage::HeartBeat: {
        if (message.getMachineId() != machineId || message.getHeartBeat() != heartBeatTag)
            return;
        {
            QWriteLocker locker(tableLock);
            // insert overwrites, so the count goes back to 0, and a connection missing from the
            // table is added again.
            heartBeatTable->insert(socketId, 0);
        }
        PPCtrlMessage answer(PPCtrlMessage::HeartBeat);
        answer.setMachineId(machineId);
        answer.setHeartBeat(heartBeatTag);
        sendPPCtrlMessage(answer, socketId);
        return;
    }
    case PPCtrlMessage::LoginMsg:
        qWarning() << "PadTcpManager::readPPCtrlMessage th ppcmType LoginMsg error! sid:" << socketId;
        return;
    case PPCtrlMessage::LoginSuc:
        qWarning() << "PadTcpManager::readPPCtrlMessage th ppcmType LoginSuc error! sid:" << socketId;
        return;
    case PPCtrlMessage::LoginRep:
        qWarning() << "PadTcpManager::readPPCtrlMessage th ppcmType LoginRep error! sid:" << socketId;
        return;
    default:
        qWarning() << "PadTcpManager::readPPCtrlMessage the ppcmType unknown error! sid:"
                   << socketId;
        return;
    }
}

bool PadTcpManager::verifyPPCtrlPassword(const PPCtrlMessage &message) const
{
    LOG_ENTRY(Debug);
    // The expected password is the user id followed by the machine id, e.g. user "42" on machine
    // "M1" expects "42M1".
    const QString expected = userId + machineId;
    return message.getPassword() == expected;
}

void PadTcpManager::startPadControl(int socketId)
{
    LOG_ENTRY(Info) << "sid:" << socketId;
    // A later successful login replaces the held connection id with this one.
    padControl = true;
    controlSocketId = socketId;
    PPCtrlMessage answer(PPCtrlMessage::LoginSuc);
    answer.setMachineId(machineId);
    answer.setHeartBeat(heartBeatTag);
    sendPPCtrlMessage(answer, socketId);
    emit newConnectOut(0);
}

void PadTcpManager::sendPPCtrlMessage(const PPCtrlMessage &message, int socketId)
{
    LOG_ENTRY(Debug) << "sid:" << socketId << "ppcmType:" << message.getPpcmType();
    QByteArray payload;
    if (PPProtocolAnalysis::sendPPCtrlMessage(message, payload))
        emit sendTcpMessageBAOut(payload, socketId);
}

void PadTcpManager::sendPPtMessageIn(PPtMessage message)
{
    // Without a controlling tablet the message is dropped.
    if (!padControl)
        return;
    QByteArray payload;
    if (PPProtocolAnalysis::sendPPtMessage(message, payload))
        emit sendTcpMessageBAOut(payload, controlSocketId);
}

void PadTcpManager::disConnectIn()
{
    LOG_ENTRY(Debug) << "sid:" << controlSocketId;
    // Id 0 stands for no controlling connection, so nothing is asked of the server then.
    if (controlSocketId != 0)
        emit disConnect(controlSocketId);
}

void PadTcpManager::checkHeartBeat()
{
    QList<int> expired;
    {
        QWriteLocker locker(tableLock);
        for (auto it = heartBeatTable->begin(); it != heartBeatTable->end();) {
            // With the defaults a silent connection reaches 7 on its seventh check and is removed,
            // about 30 to 35 seconds after its last HeartBeat.
            const int count = it.value() + 1;
            qWarning() << "PadTcpManager::checkHeartBeat the heartBeat timeout! sid:" << it.key()
                       << "times:" << count;
            if (count > kHeartBeatChecks) {
                expired.append(it.key());
                it = heartBeatTable->erase(it);
            } else {
                it.value() = uchar(count);
                ++it;
            }
        }
    }
    // Signals go out only after the lock is released; the lock is non-recursive, and delConnect,
    // wired to the server's disconnect notice, takes it again.
    for (int socketId : qAsConst(expired))
        emit disConnect(socketId);
}
