// Server-forward lines (type 11): the classroom traffic between the clients of one class.
#include "socketclientmanager.h"

#include "container/userinfohash.h"
#include "message/tsprotocolanalysis.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDebug>

namespace {

// Above this many users, ordinary chat messages closer than the gap are dropped.
constexpr int kChatFloodUsers = 200;
// Together with kChatFloodUsers: in a class of more than 200 users, an ordinary chat message that
// arrives less than 50 ms after the previous chat message is not emitted; recvForwardPacket traces
// an example.
constexpr qint64 kChatFloodGapMs = 50;

// Values of field 1 of a forward message. recvServerForward refuses any number above
// ForwardPicture, and it accepts ForwardUnused and ForwardQuestion but emits nothing for them.
enum ForwardType : uint {
    ForwardPacket = 0,
    ForwardPacketAlt = 1,
    ForwardLockScreen = 2,
    ForwardHandUp = 3,
    ForwardPraise = 4,
    ForwardUnused = 5,
    ForwardInteraction = 6,
    ForwardLateArrival = 7,
    ForwardAnswerCard = 8,
    ForwardCallRoll = 9,
    ForwardCallRollAlt = 10,
    ForwardEncrptAuto = 11,
    ForwardQuestion = 12,
    ForwardPicture = 13
};

} // namespace

// Registers the record types and the source enum under the names the read* signals use, which Qt
// needs before such values can be queued to a receiver in another thread.
void SocketClientManager::registerForwardMetaTypes()
{
    qRegisterMetaType<ChatMessage>("ChatMessage");
    qRegisterMetaType<PPtMessage>("PPtMessage");
    qRegisterMetaType<CtrlMessage>("CtrlMessage");
    qRegisterMetaType<StreamMediaMessage>("StreamMediaMessage");
    qRegisterMetaType<DeviceMessage>("DeviceMessage");
    qRegisterMetaType<VideoCourseMessage>("VideoCourseMessage");
    qRegisterMetaType<GlobalEnum::PPMFromType>("GlobalEnum::PPMFromType");
}

// Checks the line, then dispatches on the forward type in field 1 with the payload in field 2.
// Each branch either emits its signal (two for auto-encryption) or logs and drops the line. While
// g_boardShown is false, lines are dropped before parsing.
void SocketClientManager::recvServerForward(const QString &message)
{
    LOG_ENTRY(Debug);
    // Only the school-class board takes classroom traffic.
    if (!g_boardShown) {
        qDebug() << "skip data!";
        return;
    }
    // Empty parts are kept so positions stay fixed. A payload that holds a TAB yields more than
    // three fields and is refused below, as is a line with fewer than three.
    const QStringList fields = message.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    if (fields.size() != 3) {
        qWarning().noquote() << "the msgListSize != 3 error! msg:" << message
                             << "msgListSize:" << fields.size();
        return;
    }
    bool ok = false;
    // Base 10 only, so a hexadecimal form such as "0x3" fails and the line is dropped with a
    // warning.
    const uint type = fields.at(1).toUInt(&ok, 10);
    if (!ok) {
        qWarning().noquote() << "the toUInt error! msg:" << message << "msgType:" << fields.at(1);
        return;
    }
    if (type > ForwardPicture) {
        qWarning().noquote() << "the msgType unknown error! msg:" << message << "msgType:" << type;
        return;
    }
    const QString &payload = fields.at(2);

    switch (type) {
    case ForwardPacket:
    case ForwardPacketAlt:
        recvForwardPacket(message, payload);
        break;
    // The payload is the lock type and only 0 and 1 are passed on: "1" emits signalLockScreen(1),
    // while "2" is logged and dropped.
    case ForwardLockScreen: {
        const uint lockType = payload.toUInt(&ok, 10);
        qDebug() << "recv lockScreen lockType:" << lockType;
        if (!ok)
            qWarning().noquote() << "the toUInt error! msg:" << message << "lockType:" << payload;
        else if (lockType <= 1)
            emit signalLockScreen(lockType);
        else
            qWarning().noquote() << "the lockType unknown error! msg:" << message
                                 << "lockType:" << lockType;
        break;
    }
    // The payload has two forms. A bare code "2" emits signalHandUpLock(false) and "3" emits
    // signalHandUpLock(true). The form "user@state" uses state "1" for raised and "0" for lowered.
    case ForwardHandUp: {
        qDebug() << "recv handUp msg";
        if (!payload.contains(QLatin1Char('@'))) {
            if (payload == QLatin1String("2"))
                emit signalHandUpLock(false);
            else if (payload == QLatin1String("3"))
                emit signalHandUpLock(true);
            else
                qWarning().noquote() << "the handUpType unknown error! msg:" << message
                                     << "handUpType:" << payload;
            break;
        }
        // Exactly one '@' is required: "u7@1" emits signalHandUp("u7", true), while "u7@1@x"
        // splits into three parts and is only logged.
        const QStringList parts = payload.split(QLatin1Char('@'), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            qWarning().noquote() << "the conListSize != 2 error! msgCon:" << payload
                                 << "conListSize:" << parts.size();
        else if (parts.at(1) == QLatin1String("0"))
            emit signalHandUp(parts.at(0), false);
        else if (parts.at(1) == QLatin1String("1"))
            emit signalHandUp(parts.at(0), true);
        else
            qWarning().noquote() << "the conListType unknown error! conListType:" << parts.at(1);
        break;
    }
    case ForwardPraise: {
        qDebug() << "recv pride msg";
        // Only a payload of exactly three '@'-separated parts, such as "a@b@c", is emitted;
        // anything else is dropped without a warning.
        const QStringList parts = payload.split(QLatin1Char('@'), Qt::KeepEmptyParts);
        if (payload.contains(QLatin1Char('@')) && parts.size() == 3)
            emit signalPraiseMessage(parts.at(0), parts.at(1), parts.at(2));
        break;
    }
    case ForwardUnused:
        break;
    case ForwardInteraction: {
        qDebug() << "recv interactive msg";
        // The test looks at the whole message, not the payload. When the message ends with "fail",
        // the payload goes out as an abnormal start and no stream pair is parsed.
        if (message.endsWith(QLatin1String("fail"))) {
            emit signalPeerStartAvAbnormal(payload);
            break;
        }
        // Otherwise the payload must be two '#'-separated parts: "s1#s2" emits
        // signalPullStream("s1", "s2").
        const QStringList parts = payload.split(QLatin1Char('#'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            emit signalPullStream(parts.at(0), parts.at(1));
        else
            qWarning().noquote() << "the msgListSize != 2! msg:" << message;
        break;
    }
    case ForwardLateArrival:
        qDebug() << "recv lateArrival msg";
        emit signalStartClass(payload);
        break;
    case ForwardAnswerCard:
        qDebug() << "recv answerCard msg";
        emit signalCloseQuestion();
        break;
    case ForwardCallRoll:
    case ForwardCallRollAlt:
        // A start carries a third section; the students' answers leave it empty.
        if (!payload.section(QLatin1Char('@'), 2, 2).isEmpty())
            emit signalCallRollStart(payload);
        else
            emit signalCallRollResponse(payload);
        break;
    case ForwardEncrptAuto: {
        // Nothing happens when g_lectId equals g_userId; that client ignores these lines.
        if (g_lectId == g_userId)
            break;
        qDebug() << "EncrptAuto:" << payload;
        const QStringList parts = payload.split(QLatin1Char('@'), Qt::KeepEmptyParts);
        // The payload is "user@flag" with flag "0" or "1". Extra parts are ignored, and any other
        // flag drops the line. Both signals go out for every user id, not only this user's.
        if (parts.size() < 2
            || (parts.at(1) != QLatin1String("1") && parts.at(1) != QLatin1String("0")))
            break;
        const bool flag = parts.at(1) == QLatin1String("1");
        if (parts.at(0) == g_userId)
            qDebug() << "EncrptAuto for this user, flag:" << flag;
        emit signalEncrptUser(flag);
        emit signalEncrptionMsg(parts.at(0), flag);
        break;
    }
    case ForwardQuestion:
        break;
    case ForwardPicture:
        emit signalHttpPictureMsg(payload);
        break;
    }
}

// Reads the packet's type and decodes the packet into the matching record, emitting it only when
// decoding succeeds. PPt and video-course records are tagged as coming from the server. Error and
// unknown types are logged with the whole message.
void SocketClientManager::recvForwardPacket(const QString &message, const QString &packet)
{
    const TSProtocolAnalysis::TSType tsType = TSProtocolAnalysis::readDataPacketType(packet);
    switch (tsType) {
    case TSProtocolAnalysis::TSPPt: {
        PPtMessage record;
        if (TSProtocolAnalysis::readPPtMessage(packet, record))
            emit readPPtMessage(record, GlobalEnum::FromServer);
        break;
    }
    case TSProtocolAnalysis::TSChat: {
        ChatMessage record;
        if (!TSProtocolAnalysis::readChatMessage(packet, record))
            break;
        const int kind = record.getCmType();
        // Mute-on and mute-off messages always pass the flood filter below.
        const bool mute = kind == ChatMessage::MuteOff || kind == ChatMessage::MuteOn;
        const qint64 now = m_now();
        // In a large class a burst keeps only its first ordinary message.
        if (mute || g_userInfoHash.userCount() <= kChatFloodUsers
            || now - m_chatClockStart >= kChatFloodGapMs)
            emit readChatMessage(record);
        // The clock moves for every decoded chat message, dropped or not, so gaps are measured
        // from the latest one. With more than 200 users and messages at 0, 30, 60 and 120 ms, 30
        // and 60 are dropped (gaps of 30) and 120 is emitted (gap of 60).
        m_chatClockStart = now;
        break;
    }
    case TSProtocolAnalysis::TSCtrl: {
        CtrlMessage record;
        if (TSProtocolAnalysis::readCtrlMessage(packet, record))
            emit readCtrlMessage(record);
        break;
    }
    case TSProtocolAnalysis::TSStreamMedia: {
        qDebug() << "recv TSStreamMedia msg";
        StreamMediaMessage record;
        if (TSProtocolAnalysis::readStreamMediaMessage(packet, record))
            emit readStreamMediaMessage(record);
        break;
    }
    case TSProtocolAnalysis::TSDevice: {
        qDebug() << "recv TSDevice msg";
        DeviceMessage record;
        if (TSProtocolAnalysis::readDeviceMessage(packet, record))
            emit readDeviceMessage(record);
        break;
    }
    case TSProtocolAnalysis::TSVideoCourse: {
        qDebug() << "recv TSVideoCourse msg";
        VideoCourseMessage record;
        if (TSProtocolAnalysis::readVideoCourseMessage(packet, record))
            emit readVideoCourseMessage(record, GlobalEnum::FromServer);
        break;
    }
    case TSProtocolAnalysis::TSError:
        qWarning().noquote() << "the tsType is TSError error! msg:" << message
                             << "tsType:" << int(tsType);
        break;
    default:
        qWarning().noquote() << "the tsType unknown error! msg:" << message
                             << "tsType:" << int(tsType);
        break;
    }
}
