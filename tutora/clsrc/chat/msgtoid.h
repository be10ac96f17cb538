#pragma once

#include "message/chatmessage.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QString>

// The messages sent to one target (a user, or the class), in send-time order with at most one
// message per send time. Kind and id are set by the creator right after construction.
class MsgToId
{
public:
    MsgToId();
    virtual ~MsgToId();

    int getKind() const { return kind; }
    void setKind(int value) { kind = value; }
    QString getId() const { return *id; }
    void setId(const QString &value) { *id = value; }

    // Adds a copy unless a message with the same send time is held already.
    void insertMessage(const ChatMessage &message);
    // Copies of the held messages, oldest first.
    QList<ChatMessage> messageList() const;

private:
    Q_DISABLE_COPY(MsgToId)

    int kind = 0;
    QString *id;
    QMap<QDateTime, ChatMessage *> messages;
    QReadWriteLock *lock;
};
