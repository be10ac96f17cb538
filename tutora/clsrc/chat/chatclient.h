#pragma once

#include "message/chatmessage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class ChatEngine;

// The chat panel's link to the class: builds outgoing chat messages, sends them as chat packets
// in server-forward lines, and hands received ones (through the engine) to the panel. It keeps
// the recent text messages of each conversation so the panel can show a conversation again.
class ChatClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatClient)

public:
    // Messages kept per conversation: no more than the panel can show.
    static constexpr int historyLimit = 50;

    explicit ChatClient(QObject *parent = nullptr);
    ~ChatClient() override;

    QList<ChatMessage> getChatMessage(const QString &id);
    void delChatMessage(const QString &id);

    ChatEngine *engine() const { return chatEngine; }

signals:
    void addSchoolClassMessage(const ChatMessage &message);
    void addPersonalMessage(const ChatMessage &message);
    void addNoTalkMessage(const ChatMessage &message);

public slots:
    void readChatMessage(const ChatMessage &message);
    void sendSchoolClassChatMessage(const QString &text);
    void sendPersonalChatMessage(const QString &toId, const QString &text);
    void sendNoTalkSchoolClassMessage(const QString &toId, bool on);
    void sendNoTalkPersonalMessage(const QString &receiver, const QString &toId, bool on);
    void addChatMessgae(const ChatMessage &message);

private:
    static ChatMessage newMessage(int kind, const QString &toId, const QString &content);
    void remember(const QString &conversationId, const ChatMessage &message);

    ChatEngine *chatEngine;
    QMap<QString, QList<ChatMessage>> *chatListMap;
};
