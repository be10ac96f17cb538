/*
 * Runs the read loop of one pull. Each pass reads one packet from the shared source under the
 * context's format lock, with the interrupt timer restarted so a stalled read is cut off. It then
 * converts the packet's time stamps to microseconds and hands it to the audio or video queue that
 * the decoders drain. The loop ends on a read error, a failed allocation, a missing source or
 * stopReadStream, then reports its exit with readerBit.
 */
#include "media/pullreadallstream.h"

#include "media/pullstreamcontext.h"
#include "utils/logentry.h"

#include <QElapsedTimer>
#include <QThread>

extern "C" {
#include <libavformat/avformat.h>
}

PullReadAllStream::PullReadAllStream(PullStreamContext &context, QObject *parent)
    : QObject(parent), context(context)
{
}

PullReadAllStream::~PullReadAllStream() = default;

void PullReadAllStream::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

void PullReadAllStream::startReadStream()
{
    LOG_ENTRY(Debug);
    // Indexes are cached here and read again only when a packet matches neither.
    int audioStreamIndex = context.getAudioStreamIndex();
    int videoStreamIndex = context.getVideoStreamIndex();
    // Until a key frame arrives, video packets would decode without their reference.
    bool waitKeyFrame = true;
    while (running.load()) {
        AVPacket *packet = av_packet_alloc();
        if (!packet) {
            qWarning() << "the decodeAVPacket == nullptr error! ";
            break;
        }
        // Held only for the read and the time-base lookup; freeAVFormatContext takes the same
        // lock, so the source is not closed in the middle of a read.
        context.lockFormatContext();
        AVFormatContext *formatContext = context.formatContext();
        if (!formatContext) {
            context.unlockFormatContext();
            av_packet_free(&packet);
            qWarning() << "the avFormatContext == nullptr error! ";
            break;
        }
        // Restarted before each read so the interrupt callback measures this read alone.
        context.restartInterruptTimer();
        QElapsedTimer readTimer;
        readTimer.start();
        const int readResult = av_read_frame(formatContext, packet);
        const qint64 elapsed = readTimer.elapsed();
        AVRational timeBase{0, 1};
        // Checked while the lock is held, because nb_streams and streams belong to the locked
        // context.
        const bool knownStream = readResult == 0 && packet->stream_index >= 0
                                 && packet->stream_index < static_cast<int>(formatContext->nb_streams);
        if (knownStream)
            timeBase = formatContext->streams[packet->stream_index]->time_base;
        context.unlockFormatContext();
        if (elapsed >= 2000)
            qDebug() << "av_read_frame! time:" << elapsed;
        // Any read error, end of stream or an interrupt included, ends the loop; there is no
        // retry.
        if (readResult != 0) {
            qWarning() << "the readResult != 0 error! readResult:" << readResult;
            av_packet_free(&packet);
            break;
        }
        // A pts of 0 is a real time stamp (a push's first key frame); only an unset one is skipped.
        if (packet->pts == AV_NOPTS_VALUE) {
            av_packet_free(&packet);
            continue;
        }
        if (!knownStream) {
            qWarning() << "the decodeAVPacket stream_index >= nb_streams error! decodeAVPacketStreamIndex:"
                       << packet->stream_index;
            av_packet_free(&packet);
            continue;
        }
        // Example: pts 90000 in a 1/90000 time base becomes 1000000 µs; dts is set to the same
        // value, so downstream sees one time per packet.
        packet->pts = av_rescale_q(packet->pts, timeBase, AVRational{1, 1000000});
        packet->dts = packet->pts;
        packet->pos = -1;
        // A decoder set up while reading (the picture of a source whose video came late)
        // makes its stream known here.
        if (packet->stream_index != audioStreamIndex && packet->stream_index != videoStreamIndex) {
            audioStreamIndex = context.getAudioStreamIndex();
            videoStreamIndex = context.getVideoStreamIndex();
        }
        // Checked before appending: with 61 or more video packets waiting, both queues are freed
        // and video waits again for a key frame.
        if (context.videoPacketCount() > maxQueuedVideoPackets) {
            context.clearAudioPacketQueue();
            context.clearVideoPacketQueue();
            waitKeyFrame = true;
        }
        if (packet->stream_index == audioStreamIndex) {
            // From here the queue owns the packet; the loop no longer frees it.
            context.appendAudioPacket(packet);
        } else if (packet->stream_index == videoStreamIndex) {
            if (waitKeyFrame && !(packet->flags & AV_PKT_FLAG_KEY)) {
                av_packet_free(&packet);
                continue;
            }
            waitKeyFrame = false;
            context.appendVideoPacket(packet);
        } else {
            qWarning() << "the decodeAVPacket stream_index unknown error! decodeAVPacketStreamIndex:"
                       << packet->stream_index << "audioStraamIndex:" << audioStreamIndex
                       << "videoStreamIndex:" << videoStreamIndex;
            av_packet_free(&packet);
        }
    }
    // Cleared here too, so isRunning is false for a loop that ended on its own.
    running.store(false);
    emit readStreamExitOut(readerBit);
}
