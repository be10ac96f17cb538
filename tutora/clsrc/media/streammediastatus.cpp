/*
 * Stores and returns the push and pull states of one engine, logging each read and write at debug
 * level. The setters accept any value and keep no rule on which state may follow which.
 */
#include "media/streammediastatus.h"

#include "utils/logentry.h"

// The constructor only logs; both states start idle from their member initializers.
StreamMediaStatus::StreamMediaStatus()
{
    qInfo() << "start";
    qInfo() << "end";
}

StreamMediaStatus::~StreamMediaStatus()
{
    LOG_ENTRY(Debug);
}

StreamMediaStatus::PushStreamStatus StreamMediaStatus::getPushStreamStatus() const
{
    LOG_ENTRY(Debug) << "pss:" << pushStreamStatus;
    return pushStreamStatus;
}

void StreamMediaStatus::setPushStreamStatus(PushStreamStatus status)
{
    LOG_ENTRY(Debug) << "pss:" << status;
    pushStreamStatus = status;
}

StreamMediaStatus::PullStreamStatus StreamMediaStatus::getPullStreamStatus() const
{
    LOG_ENTRY(Debug) << "pss:" << pullStreamStatus;
    return pullStreamStatus;
}

void StreamMediaStatus::setPullStreamStatus(PullStreamStatus status)
{
    LOG_ENTRY(Debug) << "pss:" << status;
    pullStreamStatus = status;
}
