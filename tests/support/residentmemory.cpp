/*
 * Reads fields of /proc/self/status, given there in kB and returned in bytes, with 0 when the file
 * or field is missing. resetPeak writes "5" to /proc/self/clear_refs and reports whether that one
 * byte was written.
 */
#include "residentmemory.h"

#include <QFile>

namespace {

qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key)) // "VmRSS:	  12345 kB"
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

namespace ResidentMemory {

qint64 current()
{
    return statusField("VmRSS");
}

qint64 peak()
{
    return statusField("VmHWM");
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace ResidentMemory
