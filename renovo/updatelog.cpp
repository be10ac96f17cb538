/*
 * Appends log items to "updatelog.txt" in the working folder while a process-wide flag is on. One
 * mutex serialises the appends, so an item from one thread never mixes with another's.
 */
#include "updatelog.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

const char kLogFileName[] = "updatelog.txt";

std::atomic<bool> s_logOn{false};

std::mutex &logLock()
{
    static std::mutex lock;
    return lock;
}

// One item: open for appending, write, close. A file that cannot be written loses the item.
void appendItem(const char *data, std::size_t size)
{
    // The flag is tested before taking the lock, so a log that is off costs no locking.
    if (!s_logOn || !data)
        return;
    std::lock_guard<std::mutex> guard(logLock());
    // The "e" flag, a glibc extension, opens the file close-on-exec, so started processes do not
    // inherit it.
    std::FILE *file = std::fopen(kLogFileName, "ae");
    if (!file)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void appendItem(const std::string &text)
{
    appendItem(text.data(), text.size());
}

} // namespace

const char *updateLogFileName()
{
    return kLogFileName;
}

void setLogEnabled(bool enabled)
{
    s_logOn = enabled;
}

bool logEnabled()
{
    return s_logOn;
}

std::string currentTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local;
    if (!localtime_r(&now, &local))
        return std::string();
    char buffer[30];
    // The stamp is 22 characters for a four-digit year; if it did not fit, strftime would return 0
    // and the stamp would be empty.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "[%Y-%m-%d %H:%M:%S]:", &local);
    return std::string(buffer, n);
}

void logTime()
{
    if (s_logOn)
        appendItem(currentTimeText());
}

void logText(const char *text)
{
    if (text)
        appendItem(std::string(text));
}

void logString(const std::string &text)
{
    appendItem(text);
}

void logInt(int value)
{
    appendItem(std::to_string(value));
}

void logInt64(long long value)
{
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<std::int64_t>(value));
    if (n > 0)
        appendItem(buffer, static_cast<std::size_t>(n));
}

void logChar(char c)
{
    appendItem(&c, 1);
}
