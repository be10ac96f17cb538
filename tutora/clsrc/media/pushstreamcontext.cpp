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
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PushStreamContext::prepare()
{
    broken = false;
    ioDeadline = 0;
    stopDeadline = 0;
}

void PushStreamContext::requestStop()
{
    int64_t expected = 0;
    stopDeadline.compare_exchange_strong(expected, nowMs() + stopGraceMs);
}

void PushStreamContext::setIoDeadline(int milliseconds)
{
    ioDeadline = milliseconds > 0 ? nowMs() + milliseconds : 0;
}

int PushStreamContext::interruptCallback(void *opaque)
{
    auto *self = static_cast<PushStreamContext *>(opaque);
    if (self->broken)
        return 1;
    const int64_t now = nowMs();
    const int64_t io = self->ioDeadline;
    const int64_t stop = self->stopDeadline;
    return (io && now > io) || (stop && now > stop) ? 1 : 0;
}

int PushStreamContext::writeLocked(AVPacket *packet)
{
    setIoDeadline(writeDeadlineMs);
    int result = av_interleaved_write_frame(avFormatContext, packet);
    setIoDeadline(0);
    // A packet the muxer refuses (a timestamp out of order) costs that packet only; anything
    // else means the connection is gone.
    if (result < 0 && result != AVERROR(EINVAL) && !broken.exchange(true))
        qWarning() << "the output is broken, the push ends! result:" << result;
    if (result >= 0 && avFormatContext->pb && avFormatContext->pb->error < 0) {
        result = avFormatContext->pb->error;
        if (!broken.exchange(true))
            qWarning() << "the output is broken, the push ends! ioError:" << result;
    }
    return result;
}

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
    avformat_free_context(avFormatContext);
    avFormatContext = nullptr;
    return true;
}
