/*
 * Builds chat messages stamped with the user's id and the current time, and hands text messages to
 * the ChatEngine so they show at once. It then encodes every kind of message as a chat packet and
 * sends it as a server forward, either to the class or to one receiver. Received messages come in
 * through readChatMessage; the engine's signals bring sent and received text messages back to
 * addChatMessgae, which files them per conversation and passes them on to the panel. The client
 * owns the engine and the history map and deletes both.
 */
#include "chat/chatclient.h"

#include "chat/chatengine.h"
#include "container/userinfohash.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

namespace {
// Chat and device packets travel as server forwards of this type.
const QString kForwardTsPacket = QStringLiteral("0");
}

// The engine has no parent and the map is a plain heap object, so the destructor must delete both
// itself.
ChatClient::ChatClient(QObject *parent)
    : QObject(parent)
    , chatEngine(new ChatEngine(nullptr))
    , chatListMap(new QMap<QString, QList<ChatMessage>>)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // Sent and received messages of both kinds reach the same handler, so a message the user sends
    // is filed and shown by the same path as one that arrives.
    connect(chatEngine, &ChatEngine::schoolClassMsgSend, this, &ChatClient::addChatMessgae);
    connect(chatEngine, &ChatEngine::schoolClassMsgReceived, this, &ChatClient::addChatMessgae);
    connect(chatEngine, &ChatEngine::personalMsgSend, this, &ChatClient::addChatMessgae);
    connect(chatEngine, &ChatEngine::personalMsgReceived, this, &ChatClient::addChatMessgae);
    // Mute messages are forwarded signal to signal and never enter the conversation history.
    connect(chatEngine, &ChatEngine::schoolNoTalkMsgReceived, this, &ChatClient::addNoTalkMessage);
}

ChatClient::~ChatClient()
{
    LOG_ENTRY(Debug);
    delete chatEngine;
    delete chatListMap;
}

// The sender is always the current user, and the send and receive times are both set to now.
ChatMessage ChatClient::newMessage(int kind, const QString &toId, const QString &content)
{
    ChatMessage message;
    message.setCmType(kind);
    message.setFromId(g_userId);
    message.setSendTime(QDateTime::currentDateTime());
    message.setToId(toId);
    message.setRecvTime(QDateTime::currentDateTime());
    message.setContent(content);
    return message;
}

void ChatClient::readChatMessage(const ChatMessage &message)
{
    chatEngine->readMessage(message);
}

void ChatClient::sendSchoolClassChatMessage(const QString &text)
{
    LOG_ENTRY(Debug);
    const ChatMessage message = newMessage(ChatMessage::Class, g_classId, text);
    // The sender sees the message at once, whatever becomes of the packet.
    chatEngine->sendMessage(message);
    // The packet is filled by the encoder; when encoding fails or no socket manager exists,
    // nothing is sent, though the message has already been shown and recorded.
    QString packet;
    if (TSProtocolAnalysis::sendChatMessage(message, packet) && g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(packet, kForwardTsPacket);
}

void ChatClient::sendPersonalChatMessage(const QString &toId, const QString &text)
{
    LOG_ENTRY(Debug) << "toId:" << toId;
    const ChatMessage message = newMessage(ChatMessage::Personal, toId, text);
    chatEngine->sendMessage(message);
    QString packet;
    if (TSProtocolAnalysis::sendChatMessage(message, packet) && g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(toId, packet, kForwardTsPacket);
}

// A mute message does not go through the engine, so the sender's own panel shows nothing for it;
// its content is empty and toId names the user being muted.
void ChatClient::sendNoTalkSchoolClassMessage(const QString &toId, bool on)
{
    LOG_ENTRY(Debug) << "toId:" << toId << "on:" << on;
    const ChatMessage message =
        newMessage(on ? ChatMessage::MuteOn : ChatMessage::MuteOff, toId, QString());
    QString packet;
    if (TSProtocolAnalysis::sendChatMessage(message, packet) && g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(packet, kForwardTsPacket);
}

// The forward goes to receiver, while toId inside the message names the user being muted or
// unmuted.
void ChatClient::sendNoTalkPersonalMessage(const QString &receiver, const QString &toId, bool on)
{
    LOG_ENTRY(Debug) << "receiver:" << receiver << "toId:" << toId << "on:" << on;
    const ChatMessage message =
        newMessage(on ? ChatMessage::MuteOn : ChatMessage::MuteOff, toId, QString());
    QString packet;
    if (TSProtocolAnalysis::sendChatMessage(message, packet) && g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(receiver, packet, kForwardTsPacket);
}

// Text messages are filed by kind; any other kind is only logged, and no signal is emitted for it.
void ChatClient::addChatMessgae(const ChatMessage &message)
{
    switch (message.getCmType()) {
    case ChatMessage::Class:
        // The class has one conversation, whatever id the packet names.
        remember(g_classId, message);
        emit addSchoolClassMessage(message);
        break;
    case ChatMessage::Personal: {
        // A conversation is named after the other party, and kept only for a participant the
        // class knows: ids made up in packets open no conversations.
        const QString other =
            message.getFromId() == g_userId ? message.getToId() : message.getFromId();
        if (g_userInfoHash.containsUserInfo(other))
            remember(other, message);
        emit addPersonalMessage(message);
        break;
    }
    default:
        qCritical() << "ChatClient::addChatMessgae the cmType error! cmType:"
                    << message.getCmType();
        break;
    }
}

// The subscript creates an empty list on a conversation's first message; the oldest messages are
// dropped past historyLimit, so a 51st message removes the first and the list stays at 50.
void ChatClient::remember(const QString &conversationId, const ChatMessage &message)
{
    QList<ChatMessage> &list = (*chatListMap)[conversationId];
    list.append(message);
    while (list.size() > historyLimit)
        list.removeFirst();
}

// Returns a copy of the list; an unknown id gives an empty list without adding an entry.
QList<ChatMessage> ChatClient::getChatMessage(const QString &id)
{
    if (!chatListMap->contains(id)) {
        qDebug() << "ChatClient::getChatMessage chatListMap not contains id:" << id;
        return {};
    }
    return chatListMap->value(id);
}

// Clearing keeps the key with an empty list, so a later getChatMessage for this id returns an
// empty list without logging anything.
void ChatClient::delChatMessage(const QString &id)
{
    if (!chatListMap->contains(id)) {
        qWarning() << "ChatClient::delChatMessage chatListMap not contains id:" << id;
        return;
    }
    (*chatListMap)[id].clear();
}
