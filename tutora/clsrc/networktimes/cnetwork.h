#pragma once

#include <QDateTime>
#include <QStringList>

// Asks time servers for the current time with a minimal SNTP exchange and falls back to the
// local clock when none answers.
class CNetwork
{
public:
    static constexpr quint16 defaultPort = 123;

    // The servers of the deployment: TUTORA_TIME_SERVERS (comma-separated "host" or
    // "host:port"; set but empty means none) when set, else the four public servers.
    CNetwork();
    // Entries "host" or "host:port", tried in order.
    explicit CNetwork(const QStringList &servers);

    // Network time in local time, or the local time when no server answered. Blocks up to
    // 3 s + 5 s per server that does not answer.
    QDateTime verifyTime() const;
    // The local time corrected by the offset the last answered verifyTime measured; asks no
    // server, so it never blocks. The local time while no server has answered.
    QDateTime currentTime() const;
    qint64 measuredOffsetSeconds() const { return measuredOffsetSecs; }

    QStringList servers() const { return timeServers; }

    // Seconds since 1970-01-01 UTC of an SNTP reply, or -1 when it is no usable answer
    // (shorter than a header, or a zero transmit time).
    static qint64 replyUnixSeconds(const QByteArray &reply);
    // The 48-byte request, stamped with the given local time.
    static QByteArray requestPacket(const QDateTime &now);

private:
    QStringList timeServers;
    // Network time minus local time. Measured and read on the GUI thread.
    mutable qint64 measuredOffsetSecs = 0;
};

// The time servers asked at start and by the class list.
extern CNetwork g_networkTime;
