// The recorder's encoding and writing: the file's muxer, the encoders' packets stamped on the
// file's clock, and the live share that receives a copy of each.
#include "record/screenrecorder.h"

#include "media/captureopener.h"
#include "record/media.h"
#include "record/screenrecorderparts.h"
#include "record/sharertmpcontext.h"
#include "utils/logentry.h"

#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

using namespace ScreenRecorderParts;

int ScreenRecorder::recordFileOutput()
{
    LOG_ENTRY(Debug) << "file:" << recordFile;
    const QByteArray path = recordFile.toUtf8();
    if (avformat_alloc_output_context2(&media->fileOutput, nullptr, nullptr, path.constData()) < 0
        || !media->fileOutput) {
        qWarning() << "can not create the output of the file!" << recordFile;
        return 28;
    }
    AVFormatContext *out = media->fileOutput;
    AVStream *audio = avformat_new_stream(out, media->audioCodec);
    if (!audio || avcodec_parameters_from_context(audio->codecpar, media->audioEncoder) < 0) {
        avformat_free_context(out);
        media->fileOutput = nullptr;
        return 27;
    }
    audio->time_base = media->audioEncoder->time_base;
    AVStream *video = avformat_new_stream(out, media->videoCodec);
    if (!video || avcodec_parameters_from_context(video->codecpar, media->videoEncoder) < 0) {
        avformat_free_context(out);
        media->fileOutput = nullptr;
        return 26;
    }
    video->time_base = media->videoEncoder->time_base;
    qDebug() << "set tbn:" << av_q2d(av_inv_q(video->time_base)) << recordFile;
    qDebug() << "set tbc:" << av_q2d(av_inv_q(media->videoEncoder->time_base));
    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_open(&out->pb, path.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            CaptureOpener::printFFmpegError(result, QStringLiteral("ScreenRecorder::recordFileOutput@avio_open"));
            avformat_free_context(out);
            media->fileOutput = nullptr;
            return 28;
        }
    }
    // A stream that has no packets yet (a microphone that starts late) holds the other one in
    // the muxer's interleaving queue only this long: what is held is lost in a crash.
    out->max_interleave_delta = flushIntervalUs;
    const int result = avformat_write_header(out, nullptr);
    if (result < 0) {
        qWarning() << "can not write the header of the output file!" << result;
        avio_closep(&out->pb);
        avformat_free_context(out);
        media->fileOutput = nullptr;
        return 29;
    }
    qInfo() << "start write the header of the output file!";
    return 0;
}

bool ScreenRecorder::encodePicture(AVFrame *picture, AVPacket *packet, int64_t &slot, int64_t &previousPts)
{
    picture->pts = slot;
    const int sent = avcodec_send_frame(media->videoEncoder, picture);
    if (sent < 0) {
        qWarning() << "avcodec_send_frame failed" << sent;
        return false;
    }
    ++slot;
    for (;;) {
        const int received = avcodec_receive_packet(media->videoEncoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            qWarning() << "Error during decoding video" << received;
            return true;
        }
        // Slots of the encoder's time base (the declared rate) on the 90 kHz clock.
        int64_t pts = av_rescale_q(packet->pts, media->videoEncoder->time_base, AVRational{1, 90000});
        if (previousPts > 0 && pts <= previousPts)
            pts = previousPts + 1;
        packet->pts = pts;
        packet->dts = pts;
        packet->pos = -1;
        packet->stream_index = 1;
        packet->duration = frameIntervalUs * 9 / 100;
        previousPts = pts;
        writePacket(packet, false);
    }
}

bool ScreenRecorder::audioStep(AVPacket *packet, int64_t &count)
{
    if (!media->audioRecordFifo) {
        qWarning() << "audioRecordFifo not inital";
        return false;
    }
    const int frameSize = std::min(media->audioEncoder->frame_size > 0 ? media->audioEncoder->frame_size : 1024, 1024);
    AVFrame *frame = nullptr;
    {
        QReadLocker locker(&media->audioFifoLock);
        if (av_audio_fifo_size(media->audioRecordFifo) < frameSize) {
            if (!media->audioRun)
                qDebug() << "not enough data for audioRecord";
            return false;
        }
        frame = av_frame_alloc();
        frame->nb_samples = frameSize;
        av_channel_layout_copy(&frame->ch_layout, &media->audioEncoder->ch_layout);
        frame->format = media->audioEncoder->sample_fmt;
        frame->sample_rate = media->audioEncoder->sample_rate;
        if (av_frame_get_buffer(frame, 0) < 0
            || av_audio_fifo_read(media->audioRecordFifo, reinterpret_cast<void **>(frame->data), frameSize) < frameSize) {
            av_frame_free(&frame);
            return false;
        }
        if (count == 0)
            soundStart = media->soundStartSamples;
    }
    // The samples that really entered the FIFO, from where the first lies on the recording's
    // clock: frames of frameSize.
    frame->pts = soundStart + count * frameSize;
    const int sent = avcodec_send_frame(media->audioEncoder, frame);
    av_frame_free(&frame);
    if (sent < 0) {
        qWarning() << "avcodec_send_frame audio failed" << sent;
        return false;
    }
    ++count;
    recordPts = count * frameSize / sampleRate;
    writeSound(packet);
    return true;
}

void ScreenRecorder::writeSound(AVPacket *packet)
{
    while (avcodec_receive_packet(media->audioEncoder, packet) == 0) {
        // The encoder's priming comes before the first sample captured.
        if (packet->pts < soundStart) {
            av_packet_unref(packet);
            continue;
        }
        // The encoder's own time: the position of the samples the packet decodes to.
        const int64_t pts = av_rescale_q(packet->pts, AVRational{1, sampleRate}, AVRational{1, 90000});
        packet->pts = pts;
        packet->dts = pts;
        packet->duration = av_rescale_q(packet->duration, AVRational{1, sampleRate}, AVRational{1, 90000});
        packet->pos = -1;
        packet->stream_index = 0;
        writePacket(packet, true);
    }
}

void ScreenRecorder::flushEncoders(AVPacket *packet, int64_t &previousVideoPts)
{
    // What the encoders still hold belongs to the end of the recording.
    if (media->audioEncoder && avcodec_send_frame(media->audioEncoder, nullptr) == 0)
        writeSound(packet);
    if (media->videoEncoder && avcodec_send_frame(media->videoEncoder, nullptr) == 0) {
        while (avcodec_receive_packet(media->videoEncoder, packet) == 0) {
            const int64_t pts = previousVideoPts + 9000;
            packet->pts = packet->dts = pts;
            packet->duration = 9000;
            packet->pos = -1;
            packet->stream_index = 1;
            previousVideoPts = pts;
            writePacket(packet, false);
        }
    }
}

void ScreenRecorder::writePacket(AVPacket *packet, bool audio)
{
    QWriteLocker locker(&media->outputLock);
    ShareRtmpContext *share = g_shareActive ? media->shareOutput.get() : nullptr;
    AVPacket *copy = nullptr;
    if (share && !share->isBroken()) {
        copy = av_packet_clone(packet);
        if (copy) {
            // The share runs on wall-clock time from the loop's start: a pause shows as a gap.
            const AVRational base = share->getOutputContext()->streams[0]->time_base;
            copy->pts = copy->dts = av_rescale_q(nowUs() - loopStartTime, AVRational{1, 1000000}, base);
            copy->duration = av_rescale_q(copy->duration, AVRational{1, 90000}, base);
        }
    }
    AVFormatContext *file = media->fileOutput;
    AVStream *stream = file->streams[packet->stream_index];
    av_packet_rescale_ts(packet, AVRational{1, 90000}, stream->time_base);
    ++(audio ? soundFramesWritten : picturesWritten);
    int result = av_interleaved_write_frame(file, packet);
    // MPEG-TS plays from any prefix: what is on the disk is a whole recording up to there.
    if (result >= 0 && file->pb && nowUs() - lastFlush >= flushIntervalUs) {
        avio_flush(file->pb);
        lastFlush = nowUs();
    }
    if (result >= 0 && file->pb && file->pb->error < 0)
        result = file->pb->error;
    if (result < 0) {
        // A full disk or a lost file is noticed, also while sharing.
        if (fileWriteFailures++ % 100 == 0)
            CaptureOpener::printFFmpegError(result, audio ? QStringLiteral("write audio fail file")
                                                          : QStringLiteral(" write video fail"));
    }
    if (copy) {
        const int shared = share->writePacket(copy);
        if (shared < 0)
            CaptureOpener::printFFmpegError(shared, audio ? QStringLiteral("write audio fail rtmp")
                                                          : QStringLiteral(" write video fail"));
        av_packet_free(&copy);
    }
    av_packet_unref(packet);
}

void ScreenRecorder::closeShareIfCleared()
{
    std::unique_ptr<ShareRtmpContext> closing;
    {
        QWriteLocker locker(&media->outputLock);
        if (media->shareOutput && (!g_shareActive || media->shareOutput->isBroken())) {
            if (media->shareOutput->isBroken()) {
                qWarning() << "the share is broken, it is closed; the recording goes on";
                g_shareActive = false;
            }
            closing = std::move(media->shareOutput);
        }
    }
    // Closed outside the lock: its trailer runs under its own deadline.
    if (closing)
        closing->close();
}
