/*
 * Equality over all five fields: user, kind, stage, count and UI type must all agree.
 */
#include "message/ctrlmessage.h"

CtrlMessage::CtrlMessage() = default;

CtrlMessage::~CtrlMessage() = default;

bool CtrlMessage::operator==(const CtrlMessage &other) const
{
    return userId == other.userId && cmType == other.cmType && lateCtrlType == other.lateCtrlType
           && lateCountSum == other.lateCountSum && uiCtrlType == other.uiCtrlType;
}
