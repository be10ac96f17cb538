#pragma once

#include "classserverpeer.h"

#include "message/streammediamessage.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"

#include <QList>
#include <QSignalSpy>
#include <QStringList>

// The stream-control messages between a client and the class-server peer: what the peer
// received (class-wide or personal forwards, class lines) and messages it forwards to the
// client as another client of the class would.
namespace StreamForwards {

// One stream-control message the peer received: to the class (toUser empty) or to one user.
struct Forward
{
    QString toUser;
    StreamMediaMessage message;
};

// Every stream-control message the peer received so far, in order.
inline QList<Forward> forwards(const ClassServerPeer &peer)
{
    QList<Forward> out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11)) {
        if (line.fields.size() < 4)
            continue;
        Forward forward;
        if (line.fields.at(1) == QLatin1String("1"))
            forward.toUser = line.fields.at(2);
        TSProtocolAnalysis::readStreamMediaMessage(line.fields.at(3), forward.message);
        out << forward;
    }
    return out;
}

// "kind>target" of every forward ("0>class", "16>s1").
inline QStringList forwardKinds(const ClassServerPeer &peer)
{
    QStringList out;
    for (const Forward &f : forwards(peer))
        out << QStringLiteral("%1>%2").arg(f.message.getSmmType())
                   .arg(f.toUser.isEmpty() ? QStringLiteral("class") : f.toUser);
    return out;
}

// The class lines (type 8) the peer received, as raw text.
inline QStringList classLines(const ClassServerPeer &peer)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(8))
        out << QString::fromUtf8(line.raw);
    return out;
}

// A message arriving from the class server as a personal forward; true once the client's
// manager has read it.
inline bool receive(SocketClientManager &manager, ClassServerPeer &peer, int kind, const QString &from,
                    const QString &streamId = QString(), int errorType = 0, const QString &to = QString())
{
    StreamMediaMessage smm;
    smm.setSmmType(kind);
    smm.setFromUserId(from);
    smm.setStreamId(streamId);
    smm.setErrorType(errorType);
    smm.setToUserId(to);
    QString packet;
    if (!TSProtocolAnalysis::sendStreamMediaMessage(smm, packet))
        return false;
    QSignalSpy arrived(&manager, &SocketClientManager::readStreamMediaMessage);
    // A wait for the line, not a bound on it: a loaded machine running sanitized pulls beside it
    // took past 5 s to read one.
    return peer.sendLine({"11", "1", packet}) && arrived.wait(30000);
}

} // namespace StreamForwards
