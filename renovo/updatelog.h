#pragma once

#include <string>

// The updater's own text log, "updatelog.txt" in the working folder. It is off unless the
// command line asks for it. Each item is appended and the file closed again at once, so the
// log survives any way the process ends.
//
// An entry is written as logTime(), one writer call per item, then logChar('\n'); logEntry()
// (logentry.h) writes the same text as one item.

// The log's file name in the working folder.
const char *updateLogFileName();

// Switches the log on or off; off at start.
void setLogEnabled(bool enabled);
bool logEnabled();

// Starts an entry with the time stamp "[%Y-%m-%d %H:%M:%S]:" (local time).
void logTime();
void logText(const char *text);
void logString(const std::string &text);
void logInt(int value);
void logInt64(long long value);
void logChar(char c);

std::string currentTimeText();
