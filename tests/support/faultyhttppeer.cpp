/*
 * Serves test files over loopback TCP with raw POSIX sockets, answering ranged GETs correctly or
 * with one injected fault. start() binds a free port and runs acceptLoop on its own thread, which
 * polls the listening socket every 20 ms and starts one serve thread per connection. Each serve
 * thread reads the request head, records it, copies the fault, raw head and resource under
 * m_mutex, then writes the reply and closes the socket. stop() raises m_stopping and joins the
 * accept thread before it takes and joins the connection threads, so no thread is added after the
 * swap; the listening socket is closed last.
 */
#include "faultyhttppeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loops because send may accept fewer bytes than asked. MSG_NOSIGNAL turns a write to a peer that
// hung up into an error instead of SIGPIPE. Returns false on any error other than EINTR, and on a
// zero-byte send.
bool sendAll(int fd, const std::string &data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Matches the name exactly, case included, and only right after a CRLF, so the request line itself
// never matches. Leading blanks are skipped, and a missing header gives an empty string. Example:
// a head holding "\r\nRange: bytes=7-\r\n" gives "bytes=7-".
std::string headerValue(const std::string &head, const std::string &name)
{
    const std::string key = "\r\n" + name + ":";
    const std::size_t at = head.find(key);
    if (at == std::string::npos)
        return std::string();
    std::size_t begin = at + key.size();
    while (begin < head.size() && head[begin] == ' ')
        ++begin;
    const std::size_t end = head.find("\r\n", begin);
    return head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

} // namespace

FaultyHttpPeer::FaultyHttpPeer() = default;

FaultyHttpPeer::~FaultyHttpPeer()
{
    stop();
}

bool FaultyHttpPeer::start()
{
    // Calling stop first lets start run again: the earlier threads are joined and the old socket
    // is closed before m_stopping is cleared.
    stop();
    m_stopping = false;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    const int yes = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for any free port, and getsockname then reads back the one it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, 16) != 0
        || getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    // The thread starts only after m_port is set, so url() is valid once start returns true.
    m_acceptThread = std::thread(&FaultyHttpPeer::acceptLoop, this);
    return true;
}

void FaultyHttpPeer::stop()
{
    // Set before joining. The poll loops in acceptLoop and serve check it every 20 ms, so the
    // joins finish even while a Stall client is connected.
    m_stopping = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The accept thread is already joined, so m_connections can no longer grow. The threads
        // are joined outside the lock because serve takes m_mutex.
        connections.swap(m_connections);
    }
    for (std::thread &t : connections)
        t.join();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

std::string FaultyHttpPeer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void FaultyHttpPeer::setResource(const std::string &path, const std::string &content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resources[path] = content;
}

// A negative count makes the fault permanent. Zero turns it off, because serve applies the fault
// only while m_faultsLeft is nonzero.
void FaultyHttpPeer::setFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
    m_faultsLeft = count;
}

void FaultyHttpPeer::setRawHead(const std::string &head)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawHead = head;
}

std::vector<std::string> FaultyHttpPeer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FaultyHttpPeer::ranges() const
{
    std::vector<std::string> result;
    // Goes through requests(), so the copy is taken under the lock and the headers are parsed
    // outside it.
    for (const std::string &head : requests())
        result.push_back(headerValue(head, "Range"));
    return result;
}

void FaultyHttpPeer::acceptLoop()
{
    while (!stopping()) {
        // The 20 ms timeout bounds how long stop waits for this loop to notice m_stopping.
        pollfd pfd{m_listenFd, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each connection gets its own thread, kept here for stop() to join.
        m_connections.emplace_back(&FaultyHttpPeer::serve, this, fd);
    }
}

void FaultyHttpPeer::serve(int fd)
{
    // Read the request head, bounded in time.
    std::string head;
    // Reads until the blank line that ends the head. It gives up on stop, when the client closes,
    // or after 250 empty 20 ms polls (about 5 s); time spent receiving is not counted. Bytes after
    // the blank line may be read but are ignored.
    for (int waited = 0; head.find("\r\n\r\n") == std::string::npos && waited < 5000;) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0) {
            waited += 20;
            if (stopping())
                break;
            continue;
        }
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a complete head, nothing is recorded and no reply is sent.
    if (head.find("\r\n\r\n") == std::string::npos) {
        ::close(fd);
        return;
    }

    Fault fault = Fault::None;
    std::string rawHead;
    std::string content;
    bool found = false;
    // The path is the second space-separated word of the request line, so "GET /a.bin HTTP/1.1"
    // gives "/a.bin". It is looked up in m_resources as it stands, query string included.
    const std::size_t pathStart = head.find(' ');
    const std::size_t pathEnd = head.find(' ', pathStart + 1);
    const std::string path = pathStart == std::string::npos || pathEnd == std::string::npos
                                 ? std::string()
                                 : head.substr(pathStart + 1, pathEnd - pathStart - 1);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
        // Each request uses up one fault. For example, setFault(Stall, 2) hits the first two
        // requests, and later ones get Fault::None.
        if (m_faultsLeft != 0) {
            fault = m_fault;
            if (m_faultsLeft > 0)
                --m_faultsLeft;
        }
        rawHead = m_rawHead;
        const auto it = m_resources.find(path);
        found = it != m_resources.end();
        if (found)
            content = it->second;
    }

    if (!found) {
        sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(fd);
        return;
    }

    // Only the start of "bytes=N-" is used. strtoull stops at the dash, so "bytes=100-199" also
    // runs from 100 to the end. A start past the content is clamped, which leaves rest empty.
    unsigned long long from = 0;
    const std::string range = headerValue(head, "Range");
    if (range.compare(0, 6, "bytes=") == 0)
        from = std::strtoull(range.c_str() + 6, nullptr, 10);
    const unsigned long long total = content.size();
    if (from > total)
        from = total;
    const std::string rest = content.substr(static_cast<std::size_t>(from));

    // Builds a 206 head for bytes first..total-1, with Content-Length always rest.size(). Example:
    // 10-byte content and bytes=4- give "Content-Range: bytes 4-9/10" and Content-Length 6. The
    // extra header goes just before the Connection line.
    auto rangeHead = [&](unsigned long long first, const std::string &extra) {
        const unsigned long long last = total ? total - 1 : 0;
        return "HTTP/1.1 206 Partial Content\r\nServer: faulty\r\nContent-Length: "
               + std::to_string(rest.size()) + "\r\nContent-Range: bytes " + std::to_string(first)
               + "-" + std::to_string(last) + "/" + std::to_string(total) + "\r\n" + extra
               + "Connection: close\r\n\r\n";
    };

    // Without this branch, empty content would be announced by rangeHead as "bytes 0-0/0".
    if (total == 0 && fault == Fault::None) {
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(fd);
        return;
    }

    switch (fault) {
    case Fault::None:
        sendAll(fd, rangeHead(from, std::string()) + rest);
        break;
    case Fault::NoContentRange:
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total)
                        + "\r\nConnection: close\r\n\r\n" + content);
        break;
    case Fault::WrongStart:
        // Announces a start one byte past the one asked for and skips the first byte of the body.
        // The rest.empty() check keeps substr in range.
        sendAll(fd, rangeHead(from + 1, std::string()) + rest.substr(rest.empty() ? 0 : 1));
        break;
    case Fault::TotalZero:
        sendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/0\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
        break;
    case Fault::LongHeader:
        // 1100 padding characters push the head past 1024 bytes while the range itself stays
        // correct.
        sendAll(fd, rangeHead(from, "X-Padding: " + std::string(1100, 'p') + "\r\n") + rest);
        break;
    case Fault::CloseMidBody:
        // SHUT_WR sends FIN right after half the body, so the client sees the stream end early.
        sendAll(fd, rangeHead(from, std::string()) + rest.substr(0, rest.size() / 2));
        ::shutdown(fd, SHUT_WR);
        break;
    case Fault::Stall: {
        // Sends at most 10 body bytes; a rest shorter than 10 bytes sends only the head.
        sendAll(fd, rangeHead(from, std::string()) + rest.substr(0, rest.size() < 10 ? 0 : 10));
        // Silence until the client hangs up or the peer stops.
        while (!stopping()) {
            pollfd pfd{fd, POLLIN, 0};
            // Reads and discards one byte at a time. A recv of 0 or an error means the client hung
            // up.
            if (::poll(&pfd, 1, 20) > 0) {
                char byte;
                if (::recv(fd, &byte, 1, 0) <= 0)
                    break;
            }
        }
        break;
    }
    case Fault::ExtraBytes:
        sendAll(fd, rangeHead(from, std::string()) + rest + "EXTRA BYTES BEYOND THE TOTAL");
        break;
    case Fault::RawHead:
        // The raw head is sent byte for byte, so it must carry its own status line and ending
        // blank line.
        sendAll(fd, rawHead + rest);
        break;
    }
    ::close(fd);
}
