/*
 * Member-wise copy, assignment and equality for a chat message; two messages are equal only when
 * type, sender, receiver, both times and text all match.
 */
#include "message/chatmessage.h"

ChatMessage::ChatMessage() = default;

ChatMessage::ChatMessage(const ChatMessage &other)
    : cmType(other.cmType),
      fromId(other.fromId),
      toId(other.toId),
      sendTime(other.sendTime),
      recvTime(other.recvTime),
      content(other.content)
{
}

// Self-assignment is harmless because each member is just copied onto itself.
ChatMessage &ChatMessage::operator=(const ChatMessage &other)
{
    cmType = other.cmType;
    fromId = other.fromId;
    toId = other.toId;
    sendTime = other.sendTime;
    recvTime = other.recvTime;
    content = other.content;
    return *this;
}

ChatMessage::~ChatMessage() = default;

bool ChatMessage::operator==(const ChatMessage &other) const
{
    return cmType == other.cmType && fromId == other.fromId && toId == other.toId
           && sendTime == other.sendTime && recvTime == other.recvTime && content == other.content;
}
