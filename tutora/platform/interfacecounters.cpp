/*
 * Sums the receive and transmit byte counters in /proc/net/dev-style text over every readable row
 * that names a non-loopback interface, and reads a boot-time millisecond clock. readCounters only
 * opens the file and passes its whole text to parseCounters, which leaves out unchanged when no
 * row counted.
 */
#include "platform/interfacecounters.h"

#include <QFile>
#include <QList>
#include <QtDebug>

#include <ctime>

namespace {

// ARPHRD_LOOPBACK in /sys/class/net/<name>/type.
constexpr int kLoopbackType = 772;

bool isLoopback(const QByteArray &name)
{
    // A name counts as loopback when it is lo or its sysfs type file holds kLoopbackType; a name
    // with a slash or a leading dot, or an unreadable file, counts as not loopback.
    if (name == "lo")
        return true;
    // Only a plain interface name may become part of the path.
    if (name.contains('/') || name.startsWith('.'))
        return false;
    QFile type(QStringLiteral("/sys/class/net/%1/type").arg(QString::fromLatin1(name)));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    return ok && value == kLoopbackType;
}

} // namespace

bool InterfaceTable::parseCounters(const QByteArray &table, InterfaceCounters &out)
{
    InterfaceCounters sums;
    const QList<QByteArray> lines = table.split('\n');
    for (int row = 0; row < lines.size(); ++row) {
        const QByteArray &line = lines.at(row);
        const int colon = line.indexOf(':');
        // The two heading lines have '|' and no ':'.
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        // Receive: bytes packets errs drop fifo frame compressed multicast; then transmit bytes.
        bool receivedOk = false;
        bool sentOk = false;
        // A row needs at least 16 fields, eight receive then eight transmit: in "eth0: 1500 10 0 0
        // 0 0 0 0 900 ..." received is 1500 and sent is 900; a shorter row leaves both flags false
        // and is skipped.
        const quint64 received = fields.size() >= 16 ? fields.at(0).toULongLong(&receivedOk) : 0;
        const quint64 sent = fields.size() >= 16 ? fields.at(8).toULongLong(&sentOk) : 0;
        if (name.isEmpty() || !receivedOk || !sentOk) {
            qWarning() << "InterfaceTable::parseCounters unreadable row" << row << "of the table";
            continue;
        }
        if (isLoopback(name))
            continue;
        sums.receivedOctets += received;
        sums.sentOctets += sent;
        ++sums.interfaces;
    }
    if (sums.interfaces == 0)
        return false;
    out = sums;
    return true;
}

bool InterfaceTable::readCounters(const QString &path, InterfaceCounters &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "InterfaceTable::readCounters cannot open" << path << file.errorString();
        return false;
    }
    // Files under /proc report no size; read until the end.
    return parseCounters(file.readAll(), out);
}

quint64 InterfaceTable::bootClockMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    // Example: 12 s and 345678901 ns give 12345 ms; 0 means the clock could not be read.
    return quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
}
