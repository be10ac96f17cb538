#pragma once

#include <QString>
#include <QtGlobal>

// Figures about the computer for the system check, read from the files the kernel and the
// distribution provide. The paths are settable so tests can feed fixture files.
struct SystemInfoPaths
{
    QString osRelease = QStringLiteral("/etc/os-release");
    QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    QString stat = QStringLiteral("/proc/stat");
    QString memInfo = QStringLiteral("/proc/meminfo");
};

// Replaces the paths and forgets the processor times of earlier calls.
void setSystemInfoPaths(const SystemInfoPaths &paths);

// Name of the operating system ("PRETTY_NAME", else "NAME" of os-release); "" when absent.
QString getSystemName();

// Processor identifier in the form "<architecture> Family F Model M Stepping S, <vendor>":
// the architecture word is "Intel64" or "AMD64" on a 64-bit x86 processor (flag "lm"), "x86"
// on a 32-bit one, and the kernel's own word elsewhere. On a 64-bit processor a family, model
// or stepping number containing "86" is left out, so the identifier never reads as 32-bit.
QString getCpuIdentifier();

// The processor's marketing name ("model name"); "" when absent.
QString getCpuName();

// Processor load in percent over the interval since the previous call. When no processor time
// passed (or the figures cannot be read) the previous value is returned.
qint64 getCpuUsage();

// "<available>/<total> GB (<load>%)" with the available and total physical memory; the memory
// load is the used share in whole percent. All figures are 0 when they cannot be read.
QString getMemoryInfoText(quint64 &availableBytes, quint64 &totalBytes, int &memoryLoad);
