#pragma once

#include <QDebug>

// Logs the entry of a method with its full signature, at the given level (Debug, Info, Warning):
//     LOG_ENTRY(Debug);
//     LOG_ENTRY(Info) << "parent:" << parent;
// The log handler adds time, thread name, level word and the function name to the line.
#define LOG_ENTRY(level) q##level().noquote() << Q_FUNC_INFO
