#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 file server on 127.0.0.1 for the updater's ranged downloads. It answers
// "Range: bytes=N-" requests with 206 and a Content-Range, or with one chosen fault, and
// records every request head. Each connection is served on its own thread; stop() (or the
// destructor) ends them all, stalled ones included.
class FaultyHttpPeer final
{
public:
    enum class Fault {
        None,           // 206 with "Content-Range: bytes N-last/total"
        NoContentRange, // 200 with the whole body and no Content-Range
        WrongStart,     // the range announced starts one byte after the one asked for
        TotalZero,      // "Content-Range: bytes 0-0/0" and no body
        LongHeader,     // a correct answer whose head is longer than 1024 bytes
        CloseMidBody,   // half of the asked range, then the connection is closed
        Stall,          // the head and a few bytes, then silence until the client gives up
        ExtraBytes,     // the asked range followed by bytes beyond the announced total
        RawHead         // the head given to setRawHead, then the asked range
    };

    FaultyHttpPeer();
    ~FaultyHttpPeer();
    FaultyHttpPeer(const FaultyHttpPeer &) = delete;
    FaultyHttpPeer &operator=(const FaultyHttpPeer &) = delete;

    // Listens on 127.0.0.1 at a free port.
    bool start();
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    std::string url(const std::string &path) const;

    // An empty resource is answered as nginx does: 200, "Content-Length: 0", no Content-Range.
    void setResource(const std::string &path, const std::string &content);
    // The fault hits the first `count` requests (every request when negative).
    void setFault(Fault fault, int count = -1);
    void setRawHead(const std::string &head);

    std::vector<std::string> requests() const;
    // The Range header value of each request, "" when it had none.
    std::vector<std::string> ranges() const;

private:
    void acceptLoop();
    void serve(int fd);
    bool stopping() const { return m_stopping; }

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::map<std::string, std::string> m_resources;
    Fault m_fault = Fault::None;
    int m_faultsLeft = -1;
    std::string m_rawHead;
    std::vector<std::string> m_requests;
};
