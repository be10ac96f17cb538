/*
 * Reads the operating system's name, the processor's identity and load, and the memory figures
 * from text files whose paths sit in one shared SystemInfoPaths. Each getter reads its file afresh
 * through readLines, which yields an empty list when the file cannot be opened, so each one then
 * falls back to an empty string or zeros. getCpuUsage is the only call that keeps state: it
 * measures against the counters of its previous call. setSystemInfoPaths resets that state, so
 * call it before the first measurement when pointing at other files.
 */
#include "platform/systeminfo.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <QTextStream>

namespace {

// Starts with the struct's default paths and is read by every getter on every call.
SystemInfoPaths g_paths;

// Processor times of the previous call (idle, kernel including idle, user) and its load.
struct CpuTimes
{
    quint64 idle = 0;
    quint64 kernel = 0;
    quint64 user = 0;
};
CpuTimes g_previousTimes;
qint64 g_previousLoad = 0;

// A file that opens but is empty yields one empty string, not an empty list. Only a failed open
// gives the empty list.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Files under /proc report size 0; read until the end instead of by size.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Value of the first "key : value" line of the first processor block of cpuinfo.
QString cpuInfoValue(const QStringList &lines, const QString &key)
{
    // Only the first processor's block is searched, so a key present only in later blocks gives
    // "". The key must equal the whole trimmed left side: "model" does not match a "model name"
    // line.
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            break; // end of the first processor's block
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QString unquoted(QString value)
{
    // Strips one matching pair only: "\"Ubuntu\"" becomes "Ubuntu", while "'Ubuntu\"" stays as it
    // is.
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
        && value.endsWith(value.at(0)))
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

void setSystemInfoPaths(const SystemInfoPaths &paths)
{
    g_paths = paths;
    // Without this reset, the next getCpuUsage would subtract counters read from the old files.
    g_previousTimes = CpuTimes();
    g_previousLoad = 0;
}

QString getSystemName()
{
    QString name;
    // PRETTY_NAME returns at once. NAME keeps the last one seen and is used only when no
    // PRETTY_NAME follows. Lines without '=' or starting with it are skipped.
    for (const QString &line : readLines(g_paths.osRelease)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key == QLatin1String("PRETTY_NAME"))
            return unquoted(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("NAME"))
            name = unquoted(line.mid(eq + 1).trimmed());
    }
    return name;
}

QString getCpuIdentifier()
{
    const QStringList lines = readLines(g_paths.cpuInfo);
    const QString vendor = cpuInfoValue(lines, QStringLiteral("vendor_id"));
    const QString flags = cpuInfoValue(lines, QStringLiteral("flags"));
    if (vendor.isEmpty() && flags.isEmpty()) {
        // Not an x86 processor: the kernel's architecture word says the word size.
        const QString arch = QSysInfo::currentCpuArchitecture();
        return arch == QLatin1String("i386") ? QStringLiteral("x86") : arch;
    }
    // Matches the whole token "lm", so a flag such as "lmx" does not count.
    const bool longMode = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("lm"));
    QString arch = QStringLiteral("x86");
    if (longMode)
        arch = vendor == QLatin1String("GenuineIntel") ? QStringLiteral("Intel64") : QStringLiteral("AMD64");
    QString identifier = arch;
    const std::pair<const char *, const char *> numbers[] = {
        {"Family", "cpu family"}, {"Model", "model"}, {"Stepping", "stepping"}};
    for (const auto &number : numbers) {
        const QString value = cpuInfoValue(lines, QLatin1String(number.second));
        // Example: family 6, model 158, stepping 10 on GenuineIntel with "lm" gives "Intel64
        // Family 6 Model 158 Stepping 10, GenuineIntel". A model of "186" would be dropped.
        if (value.isEmpty() || (longMode && value.contains(QLatin1String("86"))))
            continue;
        identifier += QLatin1Char(' ') + QLatin1String(number.first) + QLatin1Char(' ') + value;
    }
    if (!vendor.isEmpty())
        identifier += QStringLiteral(", ") + vendor;
    return identifier;
}

QString getCpuName()
{
    return cpuInfoValue(readLines(g_paths.cpuInfo), QStringLiteral("model name"));
}

qint64 getCpuUsage()
{
    const QStringList lines = readLines(g_paths.stat);
    // A readable but empty file gives one empty line, which fails the "cpu " test and also keeps
    // the old load.
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("cpu ")))
        return g_previousLoad;
    const QStringList fields = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // cpu user nice system idle iowait irq softirq steal ...
    auto field = [&fields](int i) { return i < fields.size() ? fields.at(i).toULongLong() : 0ULL; };
    CpuTimes now;
    // Field 0 is the word "cpu". Missing fields count as 0. Kernel time includes idle, so the
    // total is user plus kernel.
    now.user = field(1) + field(2) + field(8);
    now.idle = field(4) + field(5);
    now.kernel = field(3) + field(6) + field(7) + now.idle;
    // Differences over the low 32 bits, so a counter that wrapped there still gives its step.
    const quint32 du = quint32(now.user) - quint32(g_previousTimes.user);
    const quint32 dk = quint32(now.kernel) - quint32(g_previousTimes.kernel);
    const quint32 di = quint32(now.idle) - quint32(g_previousTimes.idle);
    const qint64 total = qint64(du) + qint64(dk);
    if (total != 0)
        g_previousLoad = (total - qint64(di)) * 100 / total;
    // Stored even when no time passed, so the next interval starts here.
    g_previousTimes = now;
    return g_previousLoad;
}

QString getMemoryInfoText(quint64 &availableBytes, quint64 &totalBytes, int &memoryLoad)
{
    availableBytes = 0;
    totalBytes = 0;
    for (const QString &line : readLines(g_paths.memInfo)) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        // A value that is not a number reads as 0.
        const quint64 bytes = parts.at(1).toULongLong() * 1024; // the file counts kB
        if (parts.first() == QLatin1String("MemTotal:"))
            totalBytes = bytes;
        else if (parts.first() == QLatin1String("MemAvailable:"))
            availableBytes = bytes;
    }
    // Keeps the subtraction below from wrapping around.
    if (availableBytes > totalBytes)
        availableBytes = totalBytes;
    // Rounds to the nearest percent. With 8 GiB in total and 3 GiB available: (5·100 + 4) / 8 =
    // 63.
    memoryLoad = totalBytes == 0 ? 0 : int(((totalBytes - availableBytes) * 100 + totalBytes / 2) / totalBytes);
    // Binary gigabytes, so 8 GiB prints as "8.00".
    constexpr double gb = 1024.0 * 1024.0 * 1024.0;
    return QStringLiteral("%1/%2 GB (%3%)")
        .arg(availableBytes / gb, 0, 'f', 2)
        .arg(totalBytes / gb, 0, 'f', 2)
        .arg(memoryLoad);
}
