/*
 * Builds a participant's pull record and logs its uid; a reset returns it to idle but keeps uid
 * and pushStreamId.
 */
#include "model/pulluserinfo.h"

#include "utils/logentry.h"

PullUserInfo::PullUserInfo(const QString &uid) : uid(uid)
{
    LOG_ENTRY(Info) << "uid:" << uid;
}

PullUserInfo::~PullUserInfo() = default;

void PullUserInfo::resetPull()
{
    swapToUserId.clear();
    swapFromUserId.clear();
    pullFromType = 0;
    pullStreamState = 0;
    pullShowState = 0;
    playAudio = false;
}
