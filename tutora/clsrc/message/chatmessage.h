/*
 * A value type carrying one chat message with its kind, both ends, both times and its text,
 * declared as a Qt meta-type so it can be held in a QVariant.
 */
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One chat message of the class: personal (0), class (1), mute lifted (2) or imposed (3).
class ChatMessage
{
public:
    enum ChatMessageType { Personal = 0, Class = 1, MuteOff = 2, MuteOn = 3 };

    ChatMessage();
    ChatMessage(const ChatMessage &other);
    ChatMessage &operator=(const ChatMessage &other);
    virtual ~ChatMessage();

    int getCmType() const { return cmType; }
    void setCmType(int value) { cmType = value; }
    QString getFromId() const { return fromId; }
    void setFromId(const QString &value) { fromId = value; }
    QString getToId() const { return toId; }
    void setToId(const QString &value) { toId = value; }
    QDateTime getSendTime() const { return sendTime; }
    void setSendTime(const QDateTime &value) { sendTime = value; }
    QDateTime getRecvTime() const { return recvTime; }
    void setRecvTime(const QDateTime &value) { recvTime = value; }
    QString getContent() const { return content; }
    void setContent(const QString &value) { content = value; }

    bool operator==(const ChatMessage &other) const;

private:
    // A plain int, so the setter takes any value; the enum only names the known kinds.
    int cmType = Personal;
    QString fromId;
    QString toId;
    // Both times stay invalid QDateTime values until set, and equality compares them as they are.
    QDateTime sendTime;
    QDateTime recvTime;
    QString content;
};

Q_DECLARE_METATYPE(ChatMessage)
