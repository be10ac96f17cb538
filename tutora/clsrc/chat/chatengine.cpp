/*
 * Routes chat messages by their kind. readMessage turns an incoming message into one of the
 * received signals, or drops it. sendMessage records personal and class messages under their
 * target id in msgStore, then emits a matching sent signal; mute kinds pass through silently. The
 * chat client connects all of these signals.
 */
#include "chat/chatengine.h"

#include "chat/msgtoid.h"
#include "chat/msgtoidhash.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

ChatEngine::ChatEngine(QObject *parent)
    : QObject(parent)
    , msgStore(new MsgToIdHash)
{
    LOG_ENTRY(Info) << "parent:" << parent;
}

ChatEngine::~ChatEngine()
{
    LOG_ENTRY(Debug);
    delete msgStore;
}

void ChatEngine::readMessage(const ChatMessage &message)
{
    // The kind is switched on as unsigned, so any value outside the known kinds falls to the
    // default branch and is logged.
    const uint kind = uint(message.getCmType());
    switch (kind) {
    case ChatMessage::Personal:
        // A personal message from the user was already shown when it was sent, so its echo from
        // the server is dropped.
        if (message.getFromId() != g_userId)
            emit personalMsgReceived(message);
        break;
    case ChatMessage::Class:
        // The user's own class messages were shown when sent; type 5 sees only the echo.
        if (message.getFromId() != g_userId || GlobalFunc::isCurrentUserType5())
            emit schoolClassMsgReceived(message);
        break;
    case ChatMessage::MuteOff:
    case ChatMessage::MuteOn:
        emit schoolNoTalkMsgReceived(message);
        break;
    default:
        qCritical() << "ChatEngine::readMessage the cmType unknown error! cmType:"
                    << message.getCmType();
        break;
    }
}

void ChatEngine::sendMessage(const ChatMessage &message)
{
    switch (message.getCmType()) {
    case ChatMessage::Personal:
        recordMessage(message);
        emit personalMsgSend(message);
        break;
    case ChatMessage::Class:
        recordMessage(message);
        emit schoolClassMsgSend(message);
        break;
    case ChatMessage::MuteOff:
    case ChatMessage::MuteOn:
        break;
    default:
        qCritical() << "ChatEngine::sendMessage the cmType unknown error! cmType:"
                    << message.getCmType();
        break;
    }
}

// The first message to a target creates a record holding that message's kind and target id; later
// messages to the same id only append, so the record keeps the kind of its first message.
void ChatEngine::recordMessage(const ChatMessage &message)
{
    if (msgStore->containsMsgToId(message.getToId())) {
        msgStore->selectMsgToId(message.getToId())->insertMessage(message);
        return;
    }
    MsgToId *record = new MsgToId;
    record->setKind(message.getCmType());
    record->setId(message.getToId());
    record->insertMessage(message);
    msgStore->insertMsgToId(message.getToId(), record);
}
