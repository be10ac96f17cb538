/*
 * Wraps one descriptor, -1 while closed. open makes a fresh non-blocking socket, and beginConnect
 * starts a connect that usually answers InProgress. waitWritable followed by connectSucceeded
 * finishes the connect, and send and receive move bytes between waits. Every wait polls in slices
 * of at most 50 ms and asks the stop check before each slice.
 */
#include "platform/tcpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZQ {

namespace {
// Longest single poll, so a stop condition is noticed within this many milliseconds.
constexpr int kSliceMs = 50;
}

TcpSocket::~TcpSocket()
{
    close();
}

bool TcpSocket::resolveIpv4(const std::string &host, std::string *dotted)
{
    if (host.empty())
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // Only the first result is used; the AF_INET hint makes its address IPv4, so the cast to
    // sockaddr_in below holds.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto *addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (ok && dotted)
        *dotted = text;
    return ok;
}

bool TcpSocket::open()
{
    // Reopening drops any earlier socket, so one object can serve a fresh connection attempt.
    close();
    // Close-on-exec: the updater starts the client, which must not inherit our sockets.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool TcpSocket::close()
{
    if (m_fd < 0)
        return true;
    const int rc = ::close(m_fd);
    m_fd = -1;
    // After EINTR the descriptor is gone on Linux; only a real error counts.
    return rc == 0 || errno == EINTR;
}

TcpSocket::ConnectResult TcpSocket::beginConnect(const std::string &dottedAddress, int port)
{
    // A port outside 1..65535 would not fit the 16-bit field (70000 would wrap), so it fails here.
    if (m_fd < 0 || port <= 0 || port > 65535)
        return ConnectResult::Failed;
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, dottedAddress.c_str(), &addr.sin_addr) != 1)
        return ConnectResult::Failed;
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
        return ConnectResult::Connected;
    return errno == EINPROGRESS ? ConnectResult::InProgress : ConnectResult::Failed;
}

bool TcpSocket::connectSucceeded() const
{
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the outcome of the pending connect; zero means it connected.
    return m_fd >= 0 && getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

TcpSocket::WaitResult TcpSocket::waitWritable(int timeoutMs, const StopCheck &stop) const
{
    return wait(POLLOUT, timeoutMs, stop);
}

TcpSocket::WaitResult TcpSocket::waitReadable(int timeoutMs, const StopCheck &stop) const
{
    return wait(POLLIN, timeoutMs, stop);
}

TcpSocket::WaitResult TcpSocket::wait(short events, int timeoutMs, const StopCheck &stop) const
{
    if (m_fd < 0)
        return WaitResult::Failed;
    int left = timeoutMs;
    for (;;) {
        if (stop && stop())
            return WaitResult::Interrupted;
        pollfd pfd;
        pfd.fd = m_fd;
        pfd.events = events;
        pfd.revents = 0;
        // Example: timeoutMs 120 polls for 50, 50, then 20 ms and returns TimedOut after the third
        // empty poll; a timeoutMs of 0 polls once without waiting.
        const int slice = left < kSliceMs ? left : kSliceMs;
        const int rc = ::poll(&pfd, 1, slice);
        if (rc < 0) {
            // A signal retries the slice without taking it off the time left.
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        if (rc > 0) {
            if (pfd.revents & events)
                return WaitResult::Ready;
            // While waiting to read, an error or hang-up is reported Ready so that the next
            // receive returns 0 or Error; POLLNVAL, a descriptor that is not open, fails either
            // way.
            if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
                return events == POLLIN && !(pfd.revents & POLLNVAL) ? WaitResult::Ready
                                                                     : WaitResult::Failed;
        }
        left -= slice;
        if (left <= 0)
            return WaitResult::TimedOut;
    }
}

long TcpSocket::send(const char *data, unsigned long size)
{
    if (m_fd < 0)
        return Error;
    for (;;) {
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        // A partial send returns only the count written; nothing is retried here.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : Error;
    }
}

long TcpSocket::receive(char *buffer, unsigned long size)
{
    if (m_fd < 0)
        return Error;
    for (;;) {
        // Zero from recv is passed on as the peer's orderly close, distinct from WouldBlock.
        const ssize_t n = ::recv(m_fd, buffer, size, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? WouldBlock : Error;
    }
}

} // namespace ZQ
