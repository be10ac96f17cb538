/*
 * Two device messages are equal only when kind, user and both device counts match.
 */
#include "message/devicemessage.h"

DeviceMessage::DeviceMessage() = default;

DeviceMessage::~DeviceMessage() = default;

bool DeviceMessage::operator==(const DeviceMessage &other) const
{
    return type == other.type && userId == other.userId
           && microphoneCount == other.microphoneCount && cameraCount == other.cameraCount;
}
