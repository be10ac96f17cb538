#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <cstdint>

// The TCP socket of a push's output, watched from outside the library that owns it: how many
// bytes the server has acknowledged and how many still wait for it. A server that accepts the
// connection and then stops reading is seen here within moments, long before the kernel's
// send buffer fills and a write blocks.
//
// The socket is found by its peer port: the sockets connected to that port before the connect
// are noted, and the one that is new afterwards is the output's. When that cannot be told (a
// second connection to the same port opened at the same moment) nothing is watched.
class PushSocketWatch final
{
public:
    PushSocketWatch() = default;
    ~PushSocketWatch();
    PushSocketWatch(const PushSocketWatch &) = delete;
    PushSocketWatch &operator=(const PushSocketWatch &) = delete;

    // Before the connect: the port of "rtmp://host[:port]/…" (1935 when none is given).
    void noteBefore(const QString &url);
    // After the connect; false when the socket could not be told.
    bool findAfter();
    void release();
    bool isWatching() const { return fd >= 0; }
    // Bytes acknowledged by the server and bytes it has not acknowledged yet.
    bool sample(uint64_t &acked, int &unacknowledged) const;

private:
    // Socket inodes of this process connected to the port, with their descriptors.
    QList<QPair<uint64_t, int>> connectedSockets() const;

    int port = 0;
    QSet<uint64_t> before;
    int fd = -1;
};
