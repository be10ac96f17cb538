/*
 * Holds what the reader and the decoders of one pull share: the opened source under its own lock,
 * one packet queue per kind, the stream indexes, the audio clock and the timing that FFmpeg's
 * interrupt callback checks. Each group has its own mutex, so a reader appending video never waits
 * on the audio decoder. Queued packets belong to the context until they are taken; any left in a
 * queue are freed along with the source.
 */
#include "media/pullstreamcontext.h"

#include "media/audioplayer.h"

#include "utils/logentry.h"

#include <QMutexLocker>

extern "C" {
#include <libavformat/avformat.h>
}

PullStreamContext::PullStreamContext() = default;

PullStreamContext::~PullStreamContext()
{
    freeAVFormatContext();
}

bool PullStreamContext::freeAVFormatContext()
{
    // Held across the whole reset, so the reader cannot be inside av_read_frame while the source
    // closes and the queues empty.
    QMutexLocker locker(&formatMutex);
    const bool hadContext = avFormatContext != nullptr;
    if (avFormatContext)
        avformat_close_input(&avFormatContext);
    clearAudioPacketQueue();
    clearVideoPacketQueue();
    // The clock goes back to noAudioClock so a later source does not inherit the old time.
    setAudioClock(noAudioClock);
    return hadContext;
}

void PullStreamContext::appendAudioPacket(AVPacket *packet)
{
    QMutexLocker locker(&audioQueueMutex);
    audioPacketQueue.append(packet);
}

void PullStreamContext::appendVideoPacket(AVPacket *packet)
{
    QMutexLocker locker(&videoQueueMutex);
    videoPacketQueue.append(packet);
}

bool PullStreamContext::takeAudioPacket(AVPacket *&packet)
{
    QMutexLocker locker(&audioQueueMutex);
    if (audioPacketQueue.isEmpty())
        return false;
    // The packet now belongs to the caller, which must free it.
    packet = audioPacketQueue.takeFirst();
    return true;
}

bool PullStreamContext::takeVideoPacket(AVPacket *&packet)
{
    QMutexLocker locker(&videoQueueMutex);
    if (videoPacketQueue.isEmpty())
        return false;
    packet = videoPacketQueue.takeFirst();
    return true;
}

int PullStreamContext::videoPacketCount() const
{
    QMutexLocker locker(&videoQueueMutex);
    return videoPacketQueue.size();
}

void PullStreamContext::clearQueue(QList<AVPacket *> &queue)
{
    qDebug() << "size:" << queue.size();
    // av_packet_free nulls only the loop's copy of the pointer; the list is cleared right after,
    // so no freed pointer stays in it.
    for (AVPacket *packet : queue)
        av_packet_free(&packet);
    queue.clear();
}

void PullStreamContext::clearAudioPacketQueue()
{
    QMutexLocker locker(&audioQueueMutex);
    clearQueue(audioPacketQueue);
}

void PullStreamContext::clearVideoPacketQueue()
{
    QMutexLocker locker(&videoQueueMutex);
    clearQueue(videoPacketQueue);
}

int64_t PullStreamContext::getAudioClock() const
{
    QMutexLocker locker(&clockMutex);
    return audioClock;
}

int64_t PullStreamContext::getHeardAudioClock() const
{
    const int64_t clock = getAudioClock();
    if (clock == noAudioClock)
        return clock;
    // Subtracts what the player still holds for this source to give the time actually heard;
    // example: clock 5000000 with 200000 held gives 4800000.
    return clock - AudioPlayer::instance().heldUs(audioSource.load());
}

void PullStreamContext::setAudioClock(int64_t clock)
{
    QMutexLocker locker(&clockMutex);
    audioClock = clock;
}

int PullStreamContext::getAudioStreamIndex() const
{
    QMutexLocker locker(&indexMutex);
    qDebug() << "audioStreamIndex:" << audioStreamIndex;
    return audioStreamIndex;
}

void PullStreamContext::setAudioStreamIndex(int index)
{
    QMutexLocker locker(&indexMutex);
    qDebug() << "asi:" << index;
    audioStreamIndex = index;
}

int PullStreamContext::getVideoStreamIndex() const
{
    QMutexLocker locker(&indexMutex);
    qDebug() << "videoStreamIndex:" << videoStreamIndex;
    return videoStreamIndex;
}

void PullStreamContext::setVideoStreamIndex(int index)
{
    QMutexLocker locker(&indexMutex);
    qDebug() << "vsi:" << index;
    videoStreamIndex = index;
}

void PullStreamContext::setReadingMode(bool reading)
{
    QMutexLocker locker(&interruptMutex);
    readingMode = reading;
}

void PullStreamContext::restartInterruptTimer()
{
    QMutexLocker locker(&interruptMutex);
    interruptTimer.start();
}

void PullStreamContext::setTimeoutCapMs(int milliseconds)
{
    QMutexLocker locker(&interruptMutex);
    timeoutCapMs = milliseconds;
}

bool PullStreamContext::isInterruptTimeout() const
{
    // An abort answers at once, without taking the mutex and whatever the timer shows.
    if (abortFlag.load())
        return true;
    QMutexLocker locker(&interruptMutex);
    // Before the first restart the timer is invalid and nothing times out.
    if (!interruptTimer.isValid())
        return false;
    // The reading or opening limit, lowered to timeoutCapMs when that is set and smaller; a cap of
    // 0, or one above the limit, leaves the limit as it is.
    int limit = readingMode ? readTimeoutMs : openTimeoutMs;
    if (timeoutCapMs > 0 && timeoutCapMs < limit)
        limit = timeoutCapMs;
    return interruptTimer.elapsed() > limit;
}

// FFmpeg calls this while it blocks, and a nonzero answer makes the blocked call return with an
// error; opaque is this context, and a null one aborts.
int PullStreamContext::interruptCallBackFun(void *opaque)
{
    if (!opaque) {
        qWarning() << "the ctx == nullptr error! ";
        return 1;
    }
    return static_cast<const PullStreamContext *>(opaque)->isInterruptTimeout() ? 1 : 0;
}
