/*
 * Two messages are equal only when the type, error code and all five id strings match.
 */
#include "message/streammediamessage.h"

StreamMediaMessage::StreamMediaMessage() = default;

StreamMediaMessage::~StreamMediaMessage() = default;

bool StreamMediaMessage::operator==(const StreamMediaMessage &other) const
{
    return smmType == other.smmType && errorType == other.errorType
           && fromUserId == other.fromUserId && toUserId == other.toUserId
           && tripartiteUserId == other.tripartiteUserId && streamId == other.streamId
           && firstReplyId == other.firstReplyId;
}
