#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "httpanswerheader.h"
#include "nfile.h"
#include "platform/tcpsocket.h"

namespace ZQ {

// Fetches one resource over HTTP/1.1 on a bare socket. Every request asks for the range from
// the first byte not yet written, so a failed try is resumed by the next one. One thread uses
// an object at a time; abort() may be called from any thread.
class HttpDownload final
{
public:
    // Codes passed to the finish callback.
    enum Result {
        ResultOk = 0,           // the whole resource is in the local file
        ResultFailed = 1,       // every try failed, the deadline passed, or the call was aborted
        ResultNetworkStart = 2, // the network layer could not be started (never on POSIX)
        ResultBadUrl = 3,       // empty URL, no "http://", or a host that cannot be resolved
        ResultLocalFile = 4     // the local file cannot be opened for writing
    };

    using FinishCallback = std::function<void(int)>;
    // Chunk bytes, bytes written so far, total length.
    using ProgressCallback = std::function<void(int &, unsigned long long &, unsigned long long &)>;

    HttpDownload() = default;
    ~HttpDownload();
    HttpDownload(const HttpDownload &) = delete;
    HttpDownload &operator=(const HttpDownload &) = delete;

    // Set before a call.
    void setFinishCallback(FinishCallback callback) { m_finishCallback = std::move(callback); }
    void setProgressCallback(ProgressCallback callback)
    {
        m_progressCallback = std::move(callback);
    }

    // Fetches url into localPath (truncated first). Unless the object is busy, the finish
    // callback gets exactly one code, after the object became idle again.
    bool download(const std::string &url, const std::string &localPath);
    // Asks the server for the total length of a resource; never calls a callback.
    bool getFileLength(unsigned long long *length, const std::string &url);

    // MD5 (32 hex digits) of every byte the last download() wrote, hashed as they arrived:
    // after a success, the local file's digest without reading it again.
    std::string writtenMd5() const;

    // Makes the running call (and every later one) end soon with ResultFailed.
    void abort() { m_aborted = true; }
    bool isAborted() const { return m_aborted; }
    bool isBusy() const { return m_busy; }

    // Longest time one call may take, all tries included, so a server that trickles bytes
    // cannot hold a download slot.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    std::chrono::milliseconds deadline() const { return m_deadline; }

    // Splits "http://host[:port]/path" and resolves the host to its dotted IPv4 address.
    bool parseUrl(const std::string &url);
    const std::string &host() const { return m_strHost; }
    int port() const { return m_port; }
    const std::string &path() const { return m_strPath; }

    // The request sent for the current offset.
    std::string requestText() const;

private:
    enum class WaitStep { Ready, Again, Fail };
    // One wait of a step; Fail on an error, a stop, or one time-out more than allowed.
    WaitStep waitOnce(bool writable, int seconds, int *idle);

    bool begin(const std::string &url);
    bool runTries(bool body, unsigned long long *length);
    bool connectServer();
    bool sendRequest();
    bool readHeader(HttpAnswerHeader *header);
    bool readLengthHeader(unsigned long long *length);
    bool receiveBody();
    // Body bytes: first those read with the head, then from the socket.
    long receiveSome(char *buffer, unsigned long size);
    bool stopRequested() const;
    bool closeSocket();
    bool finishDownload(int code);

    FinishCallback m_finishCallback;
    ProgressCallback m_progressCallback;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_aborted{false};
    std::string m_strHost;
    int m_port = 80;
    std::string m_strPath;
    std::string m_strLocalPath;
    TcpSocket m_socket;
    std::vector<char> m_pending;
    std::size_t m_pendingStart = 0;
    std::FILE *m_file = nullptr;
    unsigned long long m_fileSize = 0;
    bool m_sizeKnown = false;
    unsigned long long m_offset = 0;
    NFile::Md5Context m_md5{};
    std::string m_strFileUrl;
    std::int16_t m_connectTimeout = 2;
    std::int16_t m_sendTimeout = 2;
    std::int16_t m_recvTimeout = 2;
    int m_maxIdleCount = 5;
    int m_tryTimes = 2;
    std::chrono::milliseconds m_deadline{std::chrono::minutes(10)};
    std::chrono::steady_clock::time_point m_callEnd;
};

} // namespace ZQ
