/*
 * Holds the shared state of one push's output: the FFmpeg output context behind a mutex, atomic
 * broken, stop and publishing flags, and I/O deadlines that interruptCallback reads so blocked
 * FFmpeg I/O gives up. Writers call writeLocked, which puts a deadline around each packet, marks
 * the push broken on a lasting error and samples the socket watch to catch a server that stopped
 * acknowledging. prepare resets the state for each push, requestStop may come from any thread, and
 * freeAVFormatContext closes and frees the output.
 */
#include "media/pushstreamcontext.h"

#include "utils/logentry.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>

PushStreamContext::PushStreamContext() = default;

PushStreamContext::~PushStreamContext() = default;

int64_t PushStreamContext::nowMs()
{
    return nowUs() / 1000;
}

// The steady clock is used so that changes to the wall clock cannot move any deadline.
int64_t PushStreamContext::nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PushStreamContext::prepare()
{
    broken = false;
    stopAsked = false;
    publishing = false;
    ioDeadline = 0;
    stopDeadline = 0;
    QMutexLocker locker(&reasonMutex);
    reason.clear();
}

// compare_exchange_strong keeps the first stop deadline, so a repeated stop never pushes it later.
// When not publishing, the deadline is now, and interruptCallback's now >= stop fires at once;
// when publishing at t=10000 it becomes 10500.
void PushStreamContext::requestStop()
{
    stopAsked = true;
    int64_t expected = 0;
    stopDeadline.compare_exchange_strong(expected, nowMs() + (publishing ? stopGraceMs : 0));
}

void PushStreamContext::markBroken(const QString &why)
{
    {
        QMutexLocker locker(&reasonMutex);
        if (reason.isEmpty())
            reason = why;
    }
    // exchange returns the old value, so only the first call logs, while the reason above already
    // keeps the first text given.
    if (!broken.exchange(true))
        qWarning() << "the push ends! reason:" << why;
}

QString PushStreamContext::brokenReason() const
{
    QMutexLocker locker(&reasonMutex);
    return reason;
}

// The stall clock starts at the connect, not at zero, so the first write cannot look stalled for
// 4000 ms already.
void PushStreamContext::watchAfter()
{
    socketWatch.findAfter();
    lastAcked = 0;
    lastProgressMs = nowMs();
    lastSampleMs = 0;
}

// Samples at most once every 100 ms. Progress is counted when nothing waits or acked moved.
// Example: acked stays 5000 with 3000 bytes waiting from t=1000 on, so the push is marked broken
// at the first sample after t=5000. When sample fails, there is no stall check.
void PushStreamContext::checkProgress()
{
    const int64_t now = nowMs();
    if (now - lastSampleMs < 100)
        return;
    lastSampleMs = now;
    uint64_t acked = 0;
    int waiting = 0;
    if (!socketWatch.sample(acked, waiting))
        return;
    if (waiting == 0 || acked != lastAcked) {
        lastAcked = acked;
        lastProgressMs = now;
        return;
    }
    if (now - lastProgressMs > stallLimitMs) {
        qWarning() << "the server has taken nothing for" << now - lastProgressMs << "ms! waiting:" << waiting;
        markBroken(QStringLiteral("媒体服务器无响应,推流已结束"));
    }
}

void PushStreamContext::setIoDeadline(int milliseconds)
{
    // Zero or a negative value clears the deadline.
    ioDeadline = milliseconds > 0 ? nowMs() + milliseconds : 0;
}

// Returning 1 makes FFmpeg abandon blocked I/O. A deadline of 0 means none is set; the I/O
// deadline must be strictly passed, while the stop deadline counts once it is reached.
int PushStreamContext::interruptCallback(void *opaque)
{
    auto *self = static_cast<PushStreamContext *>(opaque);
    if (self->broken)
        return 1;
    const int64_t now = nowMs();
    const int64_t io = self->ioDeadline;
    const int64_t stop = self->stopDeadline;
    return (io && now > io) || (stop && now >= stop) ? 1 : 0;
}

int PushStreamContext::writeLocked(AVPacket *packet)
{
    setIoDeadline(writeDeadlineMs);
    int result = av_interleaved_write_frame(avFormatContext, packet);
    setIoDeadline(0);
    // A packet the muxer refuses (a timestamp out of order) costs that packet only; anything
    // else means the connection is gone.
    const QString lost = QStringLiteral("与媒体服务器的连接已断开,推流已结束");
    if (result < 0 && result != AVERROR(EINVAL)) {
        qWarning() << "the output is broken! result:" << result;
        markBroken(lost);
    }
    // A write can report success while the buffered I/O context already holds an error, so that
    // error is checked as well.
    if (result >= 0 && avFormatContext->pb && avFormatContext->pb->error < 0) {
        result = avFormatContext->pb->error;
        qWarning() << "the output is broken! ioError:" << result;
        markBroken(lost);
    }
    if (result >= 0)
        checkProgress();
    return result;
}

// Runs under the write lock, so no writer can use the context while it is freed. The close gets
// its own fresh closeDeadlineMs, even after the trailer used one. Returns false once the output is
// gone, which callers use to answer only once.
bool PushStreamContext::freeAVFormatContext()
{
    LOG_ENTRY(Debug);
    QMutexLocker locker(&mutex);
    if (!avFormatContext)
        return false;
    // A finished stream is closed properly: the trailer tells the server the stream ended.
    if (!broken) {
        setIoDeadline(closeDeadlineMs);
        const int trailer = av_write_trailer(avFormatContext);
        if (trailer < 0)
            qWarning() << "the av_write_trailer error! result:" << trailer;
    }
    setIoDeadline(closeDeadlineMs);
    avio_closep(&avFormatContext->pb);
    setIoDeadline(0);
    socketWatch.release();
    avformat_free_context(avFormatContext);
    avFormatContext = nullptr;
    return true;
}
