/*
 * Pure rules of the system check, each mapping one measured value to statusOk or a fault text.
 */
#include "class/systemcheckrules.h"

namespace SystemCheckRules {

const QString statusOk = QStringLiteral("正常");

QString wordSize(const QString &cpuIdentifier)
{
    // Checked first, so text containing both "86" and "64" gives "32位".
    if (cpuIdentifier.contains(QLatin1String("86")))
        return QStringLiteral("32位");
    if (cpuIdentifier.contains(QLatin1String("64")))
        return QStringLiteral("64位");
    return cpuIdentifier;
}

QString processorStatus(qint64 loadPercent)
{
    return loadPercent < 80 ? statusOk : QStringLiteral("处理器占用过高");
}

QString memoryStatus(int memoryLoadPercent)
{
    return memoryLoadPercent < 80 ? statusOk : QStringLiteral("内存占用过高");
}

QString diskStatus(qint64 freeBytes)
{
    // Example: 536870912 bytes is exactly 0.5 GB and already fails.
    const double freeGb = double(freeBytes) / 1024 / 1024 / 1024;
    return freeGb <= 0.5 ? QStringLiteral("硬盘剩余过小") : statusOk;
}

QString networkStatus(const QString &latencyText)
{
    return latencyText.endsWith(QLatin1String("ms")) ? statusOk : QStringLiteral("网络异常");
}

QString latencyText(int elapsedMs)
{
    // Exactly 1000 ms still gives "1000 ms", which networkStatus passes.
    return elapsedMs > 1000 ? QStringLiteral("超时") : QStringLiteral("%1 ms").arg(elapsedMs);
}

} // namespace SystemCheckRules
