/*
 * Equality compares every field: two messages are equal only when type, file id, time, length and
 * pause flag all match.
 */
#include "message/videocoursemessage.h"

VideoCourseMessage::VideoCourseMessage() = default;

VideoCourseMessage::~VideoCourseMessage() = default;

bool VideoCourseMessage::operator==(const VideoCourseMessage &other) const
{
    return vcmType == other.vcmType && fileIdAll == other.fileIdAll
           && videoTime == other.videoTime && videoLength == other.videoLength
           && isPause == other.isPause;
}
