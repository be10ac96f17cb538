#pragma once

#include <functional>
#include <string>

namespace ZQ {

// A non-blocking IPv4 TCP client socket on POSIX. Every wait is a poll with a time-out, cut
// into short slices so that a caller's stop condition (a deadline, an abort) is seen quickly.
class TcpSocket final
{
public:
    enum class WaitResult { Ready, TimedOut, Failed, Interrupted };
    enum class ConnectResult { Connected, InProgress, Failed };
    // What receive() returns besides a byte count.
    static constexpr long WouldBlock = -2;
    static constexpr long Error = -1;

    using StopCheck = std::function<bool()>;

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    // Resolves a host name (or dotted address) to the dotted text of its first IPv4 address.
    static bool resolveIpv4(const std::string &host, std::string *dotted);

    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Closes the socket; false when the system reports an error while closing.
    bool close();

    ConnectResult beginConnect(const std::string &dottedAddress, int port);
    // After the socket became writable: whether the pending connect succeeded.
    bool connectSucceeded() const;

    // Waits up to timeoutMs for the socket to become writable (a connect or a send) or
    // readable. A hang-up or socket error while waiting for writability counts as Failed;
    // while waiting for readability it counts as Ready, so the following read sees it.
    WaitResult waitWritable(int timeoutMs, const StopCheck &stop) const;
    WaitResult waitReadable(int timeoutMs, const StopCheck &stop) const;

    // Bytes sent (0 when the socket would block) or Error. Never raises SIGPIPE.
    long send(const char *data, unsigned long size);
    // Bytes read, 0 when the peer closed, WouldBlock or Error.
    long receive(char *buffer, unsigned long size);

private:
    WaitResult wait(short events, int timeoutMs, const StopCheck &stop) const;

    int m_fd = -1;
};

} // namespace ZQ
