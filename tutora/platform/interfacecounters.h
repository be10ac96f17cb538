#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The computer's network-interface traffic counters, summed over every interface but the
// loopback, as the kernel lists them in /proc/net/dev.
struct InterfaceCounters
{
    quint64 receivedOctets = 0;
    quint64 sentOctets = 0;
    int interfaces = 0; // interfaces counted
};

namespace InterfaceTable {

constexpr const char *kDefaultPath = "/proc/net/dev";

// Reads and sums the table at path. False when the file cannot be read or lists no interface
// that counts; rows that cannot be read are skipped with a warning.
bool readCounters(const QString &path, InterfaceCounters &out);
// The same over the table's text.
bool parseCounters(const QByteArray &table, InterfaceCounters &out);

// Milliseconds since the computer started, suspended time included.
quint64 bootClockMs();

} // namespace InterfaceTable
