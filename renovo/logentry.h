#pragma once

#include <string>

#include "updatelog.h"

// Writes one log entry: the time stamp, each item in turn, the line feed.
namespace ZQ {

// Each item in the form its writer in updatelog.h gives it.
inline void appendLogItem(std::string &line, const char *text)
{
    if (text)
        line += text;
}

inline void appendLogItem(std::string &line, const std::string &text)
{
    line += text;
}

inline void appendLogItem(std::string &line, int value)
{
    line += std::to_string(value);
}

inline void appendLogItem(std::string &line, long long value)
{
    line += std::to_string(value);
}

inline void appendLogItem(std::string &line, unsigned long long value)
{
    line += std::to_string(static_cast<long long>(value));
}

// The entry is put together first and appended in one write: one open of the file per entry
// instead of one per item, and entries of two threads never interleave.
template <typename... Items>
void logEntry(const Items &...items)
{
    if (!logEnabled())
        return;
    std::string line = currentTimeText();
    (appendLogItem(line, items), ...);
    line.push_back('\n');
    logString(line);
}

} // namespace ZQ
