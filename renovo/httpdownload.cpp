#include "httpdownload.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <thread>
#include <vector>

namespace ZQ {

namespace {

constexpr std::size_t kMaxHostLength = 255;
constexpr std::size_t kMaxPathLength = 255;
// One receive and one write per 64 KiB: a system call per KiB dominated large updates.
constexpr unsigned long kChunkSize = 64 * 1024;
// The answer's head is read in blocks of this size; the bytes after it start the body.
constexpr std::size_t kHeadBlock = 4096;
constexpr std::chrono::milliseconds kRetryPause{1000};
constexpr std::chrono::milliseconds kPauseSlice{50};

} // namespace

HttpDownload::~HttpDownload()
{
    if (m_file)
        std::fclose(m_file);
}

bool HttpDownload::stopRequested() const
{
    return m_aborted || std::chrono::steady_clock::now() >= m_callEnd;
}

bool HttpDownload::parseUrl(const std::string &url)
{
    if (url.empty())
        return false;
    const std::size_t scheme = url.find("http://");
    if (scheme == std::string::npos)
        return false;
    const std::string rest = url.substr(scheme + 7);
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    // The path ends at the first blank; control characters end it too, so nothing taken from
    // the update list can add lines to the request.
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c <= 0x20 || c == 0x7f) {
            path.resize(i);
            break;
        }
    }

    std::string host = authority;
    int port = 80;
    const std::size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        const std::string portText = authority.substr(colon + 1);
        if (portText.empty() || portText.size() > 5)
            return false;
        port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return false;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return false;
    }
    if (host.empty() || host.size() > kMaxHostLength || path.size() > kMaxPathLength)
        return false;

    std::string dotted;
    if (!TcpSocket::resolveIpv4(host, &dotted))
        return false;
    m_strHost = dotted;
    m_port = port;
    m_strPath = path;
    return true;
}

std::string HttpDownload::requestText() const
{
    char range[32];
    std::snprintf(range, sizeof range, "%" PRIu64, static_cast<std::uint64_t>(m_offset));
    // The host header carries the dotted address only, as the update server expects.
    return "GET " + m_strPath + " HTTP/1.1\r\nHost: " + m_strHost + "\r\nRange: bytes=" + range
           + "-\r\nConnection: close\r\n\r\n";
}

bool HttpDownload::begin(const std::string &url)
{
    m_strFileUrl = url;
    m_socket.close();
    m_file = nullptr;
    m_fileSize = 0;
    m_sizeKnown = false;
    m_offset = 0;
    NFile::md5Init(m_md5);
    m_callEnd = std::chrono::steady_clock::now() + m_deadline;
    return parseUrl(m_strFileUrl);
}

bool HttpDownload::closeSocket()
{
    return m_socket.close();
}

bool HttpDownload::runTries(bool body, unsigned long long *length)
{
    for (int tries = 0;;) {
        if (stopRequested())
            return false;
        const bool ok = connectServer() && sendRequest()
                        && (body ? receiveBody() : readLengthHeader(length));
        // The server closes after the answer ("Connection: close"); what is left is not read.
        if (!closeSocket())
            return false;
        if (ok)
            return true;
        if (++tries >= m_tryTimes)
            return false;
        const auto resumeAt = std::chrono::steady_clock::now() + kRetryPause;
        while (std::chrono::steady_clock::now() < resumeAt) {
            if (stopRequested())
                return false;
            std::this_thread::sleep_for(kPauseSlice);
        }
    }
}

HttpDownload::WaitStep HttpDownload::waitOnce(bool writable, int seconds, int *idle)
{
    const auto stop = [this] { return stopRequested(); };
    const TcpSocket::WaitResult result = writable ? m_socket.waitWritable(seconds * 1000, stop)
                                                  : m_socket.waitReadable(seconds * 1000, stop);
    if (result == TcpSocket::WaitResult::Ready)
        return WaitStep::Ready;
    if (result == TcpSocket::WaitResult::TimedOut && ++*idle <= m_maxIdleCount)
        return WaitStep::Again;
    return WaitStep::Fail;
}

bool HttpDownload::connectServer()
{
    if (!m_socket.open() || m_strHost.empty())
        return false;
    switch (m_socket.beginConnect(m_strHost, m_port)) {
    case TcpSocket::ConnectResult::Connected:
        return true;
    case TcpSocket::ConnectResult::Failed:
        return false;
    case TcpSocket::ConnectResult::InProgress:
        break;
    }
    for (int idle = 0;;) {
        switch (waitOnce(true, m_connectTimeout, &idle)) {
        case WaitStep::Ready:
            return m_socket.connectSucceeded();
        case WaitStep::Again:
            break;
        case WaitStep::Fail:
            return false;
        }
    }
}

bool HttpDownload::sendRequest()
{
    if (m_strPath.empty())
        return false;
    const std::string request = requestText();
    std::size_t sent = 0;
    // A socket just connected takes the short request at once: it is waited on only when
    // it would block. Partial sends do not reset the idle count.
    for (int idle = 0;;) {
        const long n = m_socket.send(request.data() + sent, request.size() - sent);
        if (n < 0)
            return false;
        sent += static_cast<std::size_t>(n);
        if (sent == request.size())
            return true;
        if (waitOnce(true, m_sendTimeout, &idle) == WaitStep::Fail)
            return false;
    }
}

bool HttpDownload::readHeader(HttpAnswerHeader *header)
{
    header->clear();
    m_pending.clear();
    m_pendingStart = 0;
    // Read in blocks, not a byte per call; what follows the head is the body's start.
    char block[kHeadBlock];
    for (int idle = 0;;) {
        const long n = m_socket.receive(block, sizeof block);
        if (n > 0) {
            idle = 0;
            for (long i = 0; i < n; ++i) {
                switch (header->feed(block[i])) {
                case HttpAnswerHeader::Feed::NeedMore:
                    continue;
                case HttpAnswerHeader::Feed::Complete:
                    m_pending.assign(block + i + 1, block + n);
                    return header->parse() == HttpAnswerHeader::Check::Ok;
                case HttpAnswerHeader::Feed::TooLong:
                    return false;
                }
            }
            continue;
        }
        if (n != TcpSocket::WouldBlock)
            return false; // closed or failed before the head ended
        if (waitOnce(false, m_recvTimeout, &idle) == WaitStep::Fail)
            return false;
    }
}

long HttpDownload::receiveSome(char *buffer, unsigned long size)
{
    if (m_pendingStart < m_pending.size()) {
        const std::size_t n = std::min<std::size_t>(size, m_pending.size() - m_pendingStart);
        std::memcpy(buffer, m_pending.data() + m_pendingStart, n);
        m_pendingStart += n;
        return static_cast<long>(n);
    }
    return m_socket.receive(buffer, size);
}

bool HttpDownload::readLengthHeader(unsigned long long *length)
{
    HttpAnswerHeader header;
    if (!readHeader(&header))
        return false;
    if (length)
        *length = header.total();
    return true;
}

bool HttpDownload::receiveBody()
{
    HttpAnswerHeader header;
    if (!readHeader(&header))
        return false;
    if (!m_sizeKnown) {
        m_fileSize = header.total();
        m_sizeKnown = true;
    } else if (header.total() != m_fileSize) {
        return false; // the resource changed between tries: the bytes written don't fit it
    }
    if (header.firstByte() != m_offset)
        return false;
    if (m_offset == m_fileSize)
        return true;

    std::vector<char> block(kChunkSize);
    char *buffer = block.data();
    // Time-outs count over the whole body, not per gap.
    int idle = 0;
    for (;;) {
        const unsigned long long left = m_fileSize - m_offset;
        // Never past the announced total: extra bytes from the server are not ours.
        const unsigned long want = left < kChunkSize ? static_cast<unsigned long>(left) : kChunkSize;
        const long n = receiveSome(buffer, want);
        if (n > 0) {
            if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), m_file)
                != static_cast<std::size_t>(n))
                return false;
            // Resumed tries append at m_offset, so the digest runs over the file in order.
            NFile::md5Update(m_md5, reinterpret_cast<const unsigned char *>(buffer),
                             static_cast<std::size_t>(n));
            m_offset += static_cast<unsigned long long>(n);
            if (m_progressCallback) {
                int chunk = static_cast<int>(n);
                unsigned long long offset = m_offset;
                unsigned long long size = m_fileSize;
                m_progressCallback(chunk, offset, size);
            }
            if (m_offset == m_fileSize)
                return true;
            continue;
        }
        if (n != TcpSocket::WouldBlock)
            return false; // closed early (the next try resumes) or failed
        if (waitOnce(false, m_recvTimeout, &idle) == WaitStep::Fail)
            return false;
    }
}

std::string HttpDownload::writtenMd5() const
{
    NFile::Md5Context context = m_md5;
    unsigned char digest[16];
    NFile::md5Final(context, digest);
    return NFile::md5Hex(digest);
}

bool HttpDownload::finishDownload(int code)
{
    m_busy = false;
    if (m_finishCallback)
        m_finishCallback(code);
    return code == ResultOk;
}

bool HttpDownload::download(const std::string &url, const std::string &localPath)
{
    if (m_busy.exchange(true))
        return false;
    m_strLocalPath = localPath;
    if (m_aborted)
        return finishDownload(ResultFailed);
    if (!begin(url))
        return finishDownload(ResultBadUrl);
    // Close-on-exec: the client started later must not inherit the file.
    m_file = std::fopen(m_strLocalPath.c_str(), "wbe");
    if (!m_file)
        return finishDownload(ResultLocalFile);
    // Blocks are written as received: one write per block, not the stream buffer's pieces.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    bool ok = runTries(true, nullptr);
    // Buffered bytes reach the disk only here; a failed flush is a failed download.
    if (std::fclose(m_file) != 0)
        ok = false;
    m_file = nullptr;
    return finishDownload(ok ? ResultOk : ResultFailed);
}

bool HttpDownload::getFileLength(unsigned long long *length, const std::string &url)
{
    if (m_busy.exchange(true))
        return false;
    bool ok = false;
    if (!m_aborted && begin(url)) {
        unsigned long long total = 0;
        ok = runTries(false, &total);
        if (ok && length)
            *length = total;
    }
    m_busy = false;
    return ok;
}

} // namespace ZQ
