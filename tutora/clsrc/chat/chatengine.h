#pragma once

#include "message/chatmessage.h"

#include <QObject>

class MsgToIdHash;

// Routes chat messages by kind between the chat client and the panel: drops the server's echo
// of the user's own messages and records every text message sent, per target.
class ChatEngine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatEngine)

public:
    explicit ChatEngine(QObject *parent = nullptr);
    ~ChatEngine() override;

    MsgToIdHash *store() const { return msgStore; }

public slots:
    void readMessage(const ChatMessage &message);
    void sendMessage(const ChatMessage &message);

signals:
    void personalMsgReceived(const ChatMessage &message);
    void schoolClassMsgReceived(const ChatMessage &message);
    void personalMsgSend(const ChatMessage &message);
    void schoolClassMsgSend(const ChatMessage &message);
    void schoolNoTalkMsgReceived(const ChatMessage &message);

private:
    void recordMessage(const ChatMessage &message);

    MsgToIdHash *msgStore;
};
