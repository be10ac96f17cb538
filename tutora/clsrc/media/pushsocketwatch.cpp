/*
 * Finds the push's own TCP connection among the process's sockets so that its sending progress can
 * be sampled. noteBefore records the inodes of the sockets already connected to the output port
 * and returns a receive buffer size for the caller's connect; findAfter then keeps a duplicate
 * descriptor of the one new socket whose buffer reports as that size does. sample reads the
 * acknowledged bytes and the unacknowledged queue from the copy, and release closes it.
 */
#include "media/pushsocketwatch.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <atomic>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

PushSocketWatch::~PushSocketWatch()
{
    release();
}

namespace {

// Receive buffer sizes asked for nowhere else: each push's connect takes the next one.
int nextMark()
{
    static std::atomic<int> pushes{0};
    // For example, the third push (counter 2) gets 98304 + 32 = 98336; the sizes repeat after 1024
    // pushes.
    return 96 * 1024 + 16 * (pushes.fetch_add(1) % 1024);
}

// What the kernel reports for a socket whose receive buffer was asked at this size (it keeps
// twice the size, within its own limit); 0 when that cannot be learnt.
int reportedFor(int asked)
{
    // A throwaway socket learns how the kernel reports the asked size, since findAfter must
    // compare against the reported value rather than the mark itself.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    int reported = 0;
    socklen_t length = sizeof reported;
    if (setsockopt(probe, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked) != 0
        || getsockopt(probe, SOL_SOCKET, SO_RCVBUF, &reported, &length) != 0)
        reported = 0;
    close(probe);
    return reported;
}

} // namespace

int PushSocketWatch::noteBefore(const QString &url)
{
    release();
    // Port 1935 is used when the URL names none.
    port = QUrl(url).port(1935);
    before.clear();
    for (const auto &socket : connectedSockets())
        before.insert(socket.first);
    const int mark = nextMark();
    markReported = reportedFor(mark);
    return mark;
}

bool PushSocketWatch::findAfter()
{
    release();
    QList<QPair<uint64_t, int>> fresh;
    for (const auto &socket : connectedSockets()) {
        if (before.contains(socket.first))
            continue;
        int size = 0;
        socklen_t length = sizeof size;
        if (markReported > 0 && getsockopt(socket.second, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0
            && size == markReported)
            fresh << socket;
    }
    // No match, or more than one, leaves nothing watched.
    if (fresh.size() != 1) {
        qWarning() << "the output socket is not watched! candidates:" << fresh.size() << "port:" << port;
        return false;
    }
    // A copy of the descriptor keeps the socket in reach whatever its number becomes; it must
    // still be the socket found (the number may have been reused meanwhile).
    const int copy = fcntl(fresh.first().second, F_DUPFD_CLOEXEC, 0);
    struct stat info {};
    // The inode check confirms that the duplicate still refers to the socket that was found.
    if (copy < 0 || fstat(copy, &info) != 0 || static_cast<uint64_t>(info.st_ino) != fresh.first().first) {
        if (copy >= 0)
            close(copy);
        qWarning() << "the output socket is not watched! port:" << port;
        return false;
    }
    fd = copy;
    return true;
}

void PushSocketWatch::release()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

bool PushSocketWatch::sample(uint64_t &acked, int &unacknowledged) const
{
    if (fd < 0)
        return false;
    struct tcp_info info {};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    int queued = 0;
    // SIOCOUTQ gives the bytes in the send queue that the peer has not yet acknowledged.
    if (ioctl(fd, SIOCOUTQ, &queued) != 0)
        return false;
    acked = info.tcpi_bytes_acked;
    unacknowledged = queued;
    return true;
}

QList<QPair<uint64_t, int>> PushSocketWatch::connectedSockets() const
{
    QList<QPair<uint64_t, int>> sockets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry names a descriptor whose link target reads "socket:[inode]" for a socket.
    for (const QString &entry : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(entry));
        if (!target.contains(QLatin1String("socket:[")))
            continue;
        const int descriptor = entry.toInt();
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        if (getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
        if (peerPort != port)
            continue;
        // The inode is the number between the brackets of the link target.
        const QString inode = target.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
        sockets << qMakePair(static_cast<uint64_t>(inode.toULongLong()), descriptor);
    }
    return sockets;
}
