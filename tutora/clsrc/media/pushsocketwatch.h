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
// The socket is told by a mark the push's connect gives it: its receive buffer is asked for
// at a size of its own (the server sends the push next to nothing, so the size costs nothing),
// which the kernel then reports for that socket alone. Among the sockets connected to the
// server's port that are new after the connect, the one with that size is the output's, even
// when other connections to the same server (a pull retrying) opened at the same moment.
class PushSocketWatch final
{
public:
    PushSocketWatch() = default;
    ~PushSocketWatch();
    PushSocketWatch(const PushSocketWatch &) = delete;
    PushSocketWatch &operator=(const PushSocketWatch &) = delete;

    // Before the connect: the port of "rtmp://host[:port]/…" (1935 when none is given). Returns
    // the receive buffer size the connect is to ask for ("recv_buffer_size" of the TCP layer).
    int noteBefore(const QString &url);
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
    // The receive buffer size the kernel reports for a socket given the mark; 0 when unknown.
    int markReported = 0;
    QSet<uint64_t> before;
    int fd = -1;
};
