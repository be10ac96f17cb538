#pragma once

#include "media/pushsocketwatch.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>

struct AVFormatContext;
struct AVPacket;

// The output of one push, shared by the engine and its two workers. The workers write under
// the lock and drop their packet when the output is gone.
//
// Every network operation of the output runs under a deadline: a server that stops reading
// cannot hold a writer (and so the push and its stop) for longer than that. A write that fails
// for good, a server that has taken nothing for stallLimitMs, or a device that has gone silent
// marks the push broken with its reason; both workers then end their loops and the push tears
// down.
class PushStreamContext
{
public:
    // Longest a connect, one write or the closing trailer may take.
    static constexpr int connectDeadlineMs = 10000;
    static constexpr int writeDeadlineMs = 5000;
    static constexpr int closeDeadlineMs = 2000;
    // After a stop while publishing, blocked I/O gives up this soon (the trailer's chance);
    // a stop while starting ends blocked I/O at once.
    static constexpr int stopGraceMs = 500;
    // Data waits unacknowledged this long without the server taking any: the push ends.
    static constexpr int stallLimitMs = 4000;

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
    // A stop was asked, from any thread: blocked I/O ends at once, or within stopGraceMs
    // once the push publishes.
    void requestStop();
    void setPublishing() { publishing = true; }
    bool isStopAsked() const { return stopAsked.load(); }
    bool isBroken() const { return broken.load(); }
    // The push cannot go on: both loops end. The first reason given is kept for the teacher.
    void markBroken(const QString &reason);
    QString brokenReason() const;
    // Around the connect: the output's socket is found, then watched by every write. The
    // connect asks for the receive buffer size returned, which marks its socket.
    int watchBefore(const QString &url) { return socketWatch.noteBefore(url); }
    void watchAfter();
    // Writes one packet; the caller holds the lock and has checked avFormatContext.
    int writeLocked(AVPacket *packet);
    // Deadline for the I/O that follows (0: none).
    void setIoDeadline(int milliseconds);
    // Given to FFmpeg as the output's interrupt callback.
    static int interruptCallback(void *opaque);

    AVFormatContext *avFormatContext = nullptr;

    // Milliseconds of the steady clock all deadlines of a push are counted in.
    static int64_t nowMs();
    // The same clock in microseconds: the capture times of sound and pictures.
    static int64_t nowUs();
    // Where both streams' timestamps start: set before the loops start, so the sound and the
    // pictures are stamped by their capture times on this one clock.
    void startTimeline() { timelineOriginUs = nowUs(); }
    int64_t timelineOrigin() const { return timelineOriginUs.load(); }

private:
    // Called by writes: has the server taken any of what waits for it lately?
    void checkProgress();

    QMutex mutex;
    std::atomic<bool> broken{false};
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> publishing{false};
    mutable QMutex reasonMutex;
    QString reason;
    PushSocketWatch socketWatch;
    uint64_t lastAcked = 0;
    int64_t lastProgressMs = 0;
    int64_t lastSampleMs = 0;
    std::atomic<int64_t> ioDeadline{0};
    std::atomic<int64_t> stopDeadline{0};
    std::atomic<int64_t> timelineOriginUs{0};
};
