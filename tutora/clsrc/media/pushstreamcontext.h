#pragma once

#include <QMutex>

#include <atomic>
#include <cstdint>

struct AVFormatContext;
struct AVPacket;

// The output of one push, shared by the engine and its two workers. The workers write under
// the lock and drop their packet when the output is gone.
//
// Every network operation of the output runs under a deadline: a server that stops reading
// cannot hold a writer (and so the push and its stop) for longer than that. A write that fails
// for good marks the output broken; both workers then end their loops and the push tears down.
class PushStreamContext
{
public:
    // Longest a connect, one write or the closing trailer may take.
    static constexpr int connectDeadlineMs = 10000;
    static constexpr int writeDeadlineMs = 5000;
    static constexpr int closeDeadlineMs = 2000;
    // After a stop, blocked I/O gives up this soon.
    static constexpr int stopGraceMs = 1000;

    PushStreamContext();
    virtual ~PushStreamContext();
    PushStreamContext(const PushStreamContext &) = delete;
    PushStreamContext &operator=(const PushStreamContext &) = delete;

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    // Writes the trailer, closes the I/O and frees the output; false when there was none.
    bool freeAVFormatContext();

    // A fresh push: not broken, no stop asked.
    void prepare();
    // A stop was asked: blocked I/O ends within stopGraceMs.
    void requestStop();
    bool isBroken() const { return broken.load(); }
    // Writes one packet; the caller holds the lock and has checked avFormatContext.
    int writeLocked(AVPacket *packet);
    // Deadline for the I/O that follows (0: none).
    void setIoDeadline(int milliseconds);
    // Given to FFmpeg as the output's interrupt callback.
    static int interruptCallback(void *opaque);

    AVFormatContext *avFormatContext = nullptr;

private:
    static int64_t nowMs();

    QMutex mutex;
    std::atomic<bool> broken{false};
    std::atomic<int64_t> ioDeadline{0};
    std::atomic<int64_t> stopDeadline{0};
};
