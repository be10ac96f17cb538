#pragma once

#include <string>

#include "updatelog.h"

// Writes one log entry: the time stamp, each item in turn, the line feed.
namespace ZQ {

inline void logItem(const char *text)
{
    logText(text);
}

inline void logItem(const std::string &text)
{
    logString(text);
}

inline void logItem(int value)
{
    logInt(value);
}

inline void logItem(long long value)
{
    logInt64(value);
}

inline void logItem(unsigned long long value)
{
    logInt64(static_cast<long long>(value));
}

template <typename... Items>
void logEntry(const Items &...items)
{
    if (!logEnabled())
        return;
    logTime();
    (logItem(items), ...);
    logChar('\n');
}

} // namespace ZQ
