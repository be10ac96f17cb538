#pragma once

#include <QString>
#include <QtGlobal>

// The judgements of the system check page, apart from the page so they can be checked as
// tables. A status of "正常" passes; every other status names the fault.
namespace SystemCheckRules {

// "32位" when the processor identifier contains "86", else "64位" when it contains "64", else
// the identifier itself.
QString wordSize(const QString &cpuIdentifier);

QString processorStatus(qint64 loadPercent);  // fails from 80
QString memoryStatus(int memoryLoadPercent);  // fails from 80
QString diskStatus(qint64 freeBytes);         // fails at 0.5 GB free or less
QString networkStatus(const QString &latencyText); // passes when the text ends with "ms"

// Latency text of a heartbeat: "超时" above 1000 ms, else "<ms> ms".
QString latencyText(int elapsedMs);

extern const QString statusOk; // "正常"

} // namespace SystemCheckRules
