#pragma once

#include <QtGlobal>

// The process's own memory as the kernel counts it (/proc/self/status), in bytes; 0 when unknown.
namespace ResidentMemory {

// Resident now (VmRSS).
qint64 current();
// The most resident so far (VmHWM).
qint64 peak();
// Starts the peak over from what is resident now (/proc/self/clear_refs); false when the kernel
// does not allow it.
bool resetPeak();

} // namespace ResidentMemory
