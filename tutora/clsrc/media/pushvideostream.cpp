/*
 * Reads frames from one camera and decodes them. Each frame is scaled into a YUV frame for an
 * H.264 encoder and an RGB picture for the preview, and the encoded packets are written into the
 * push context's shared output. videoInitialIn opens the camera through a CaptureReader, then the
 * encoder and two scalers, and reports the result as a signal. videoEncodeIn then gives the frames
 * their buffers and drops what the camera has queued. It runs the encode loop until pushVideoFlag
 * is cleared, the context breaks or the guard finds the camera silent. videoResetIn closes the
 * reader, encoder and scalers and is also run by the destructor. The guard is armed only around
 * the open and the encode loop.
 */
#include "media/pushvideostream.h"

#include "media/captureopener.h"
#include "media/capturereader.h"
#include "media/pushstreamcontext.h"
#include "platform/capturesource.h"
#include "utils/logentry.h"

#include <QThread>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

PushVideoStream::PushVideoStream(PushStreamContext &context, QObject *parent)
    : QObject(parent), context(context), guard(context, QStringLiteral("摄像头没有画面,推流已结束"))
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    initial();
}

PushVideoStream::~PushVideoStream()
{
    LOG_ENTRY(Debug);
    // Resetting first releases the reader, encoder and scalers. The frames and packets are freed
    // afterwards; both free calls accept null pointers.
    videoResetIn();
    av_frame_free(&decodeFrame);
    av_frame_free(&yuvFrame);
    av_frame_free(&rgbFrame);
    av_packet_free(&readPacket);
    av_packet_free(&encodePacket);
}

void PushVideoStream::initial()
{
    videoIndex = -1;
    pushVideoFlag = false;
    // An allocation failure does not fail construction; videoInitialIn retries it.
    isFFmpegInitial = ffmpegInitial();
}

bool PushVideoStream::ffmpegInitial()
{
    // Each object is allocated only if it is missing, so a retry does not leak the ones that
    // already succeeded.
    if (!decodeFrame)
        decodeFrame = av_frame_alloc();
    if (!yuvFrame)
        yuvFrame = av_frame_alloc();
    if (!rgbFrame)
        rgbFrame = av_frame_alloc();
    if (!readPacket)
        readPacket = av_packet_alloc();
    if (!encodePacket)
        encodePacket = av_packet_alloc();
    return decodeFrame && yuvFrame && rgbFrame && readPacket && encodePacket;
}

void PushVideoStream::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

void PushVideoStream::pushVideoStop()
{
    LOG_ENTRY(Debug) << "thread:" << QThread::currentThread();
    // Only clears the flag. The loops test it on every pass, and readFrame's wait callback tests
    // it too, so a blocked read can also give up.
    pushVideoFlag = false;
}

void PushVideoStream::videoInitialIn(const QString &videoDeviceName, const QSize &pushVideoSize)
{
    LOG_ENTRY(Debug) << "vdn:" << videoDeviceName << "pushVideoSize:" << pushVideoSize;
    // The assignment inside the condition records a successful retry, so the next call skips it.
    if (!isFFmpegInitial && !(isFFmpegInitial = ffmpegInitial())) {
        emit videoInitialResultOut(VideoAllocFailed);
        return;
    }
    qDebug() << "Initial::::1";
    this->videoDeviceName = videoDeviceName;
    if (videoDeviceName.isEmpty()) {
        emit videoInitialResultOut(VideoNameEmpty);
        return;
    }
    // On every earlier return the flag stays false, so videoEncodeIn would only free its buffers
    // and report that it finished.
    pushVideoFlag = true;
    qDebug() << "Initial::::2";

    // openResults[step] is indexed by the step's value, so the entries must stay in the order of
    // CaptureOpener::Step.
    static const VideoInitialType openResults[] = {
        VideoInitialSuccess,    VideoBufferOptionFailed, VideoBufferOptionFailed,
        VideoOpenInputFailed,   VideoStreamInfoFailed,   VideoNoStream,
        VideoNoDecoder,         VideoDecoderAllocFailed, VideoParametersFailed,
        VideoDecoderOpenFailed};
    // A reader left from an earlier initialisation is released before the new one replaces it.
    if (videoReader)
        videoReader->release();
    videoReader = CaptureReader::create(CaptureSource::cameraInput(videoDeviceName), AVMEDIA_TYPE_VIDEO,
                                        QStringLiteral("PushVideoStream::videoInitialIn"));
    // Arming around the open lets the open's callback give up on a camera that hangs while
    // opening.
    guard.arm();
    const CaptureOpener::Step step = videoReader->open([this] { return guard.givesUp(); });
    guard.disarm();
    if (step != CaptureOpener::Opened) {
        emit videoInitialResultOut(openResults[step]);
        return;
    }
    // The decoder belongs to the reader. videoResetIn only forgets this pointer and does not free
    // it.
    video_ifmt_codec_ctx = videoReader->decoder();
    videoIndex = videoReader->streamIndex();
    qDebug() << "Initial::::10";
    // The encoder is sized to the requested push size, not to the camera's picture; the scalers
    // bridge the two.
    emit videoInitialResultOut(openEncoder(pushVideoSize));
}

PushVideoStream::VideoInitialType PushVideoStream::openEncoder(const QSize &pushVideoSize)
{
    encoderCodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoderCodec)
        return VideoNoEncoder;
    video_dev_codec_ctx = avcodec_alloc_context3(encoderCodec);
    if (!video_dev_codec_ctx)
        return VideoEncoderAllocFailed;
    qDebug() << "Initial::::12";
    AVCodecContext *c = video_dev_codec_ctx;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->codec_id = encoderCodec->id;
    c->width = pushVideoSize.width();
    c->height = pushVideoSize.height();
    // The encoder sees the rate the loop produces, whatever the camera's own time base.
    c->time_base = AVRational{frameIntervalMs, 1000};
    c->framerate = AVRational{1000, frameIntervalMs};
    c->qcompress = 0.6f;
    // A keyframe comes every 15 frames. With no B-frames the output order equals the input order,
    // which encodeFrame relies on when it sets dts equal to pts.
    c->gop_size = 15;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->qmin = 10;
    c->qmax = 51;
    c->max_b_frames = 0;
    c->has_b_frames = 0;
    // A failed option is only logged; the encoder is still opened without it.
    const int set1Result = av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (set1Result != 0)
        qWarning() << "the set1Result != 0 error! set1Result:" << set1Result;
    const int set2Result = av_opt_set(c->priv_data, "profile", "baseline", 0);
    if (set2Result != 0)
        qWarning() << "the set2Result != 0 error! set2Result:" << set2Result;
    const int openResult = avcodec_open2(c, encoderCodec, nullptr);
    if (openResult != 0) {
        CaptureOpener::printFFmpegError(openResult, QStringLiteral("PushVideoStream::videoInitialIn@avcodec_open2"));
        return VideoEncoderOpenFailed;
    }
    qDebug() << "Initial::::14";
    AVCodecContext *d = video_ifmt_codec_ctx;
    // Both scalers take the camera's size and format to the push size: one to RGB24 for the
    // preview, one to the encoder's YUV420P.
    rgbConvertCtx = sws_getContext(d->width, d->height, d->pix_fmt, c->width, c->height,
                                   AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!rgbConvertCtx)
        return VideoRgbScalerFailed;
    yuvConvertCtx = sws_getContext(d->width, d->height, d->pix_fmt, c->width, c->height,
                                   c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!yuvConvertCtx)
        return VideoYuvScalerFailed;
    qDebug() << "Initial::::17";
    return VideoInitialSuccess;
}

void PushVideoStream::videoEncodeIn(const unsigned char index)
{
    LOG_ENTRY(Debug) << "index:" << index;
    AVCodecContext *c = video_dev_codec_ctx;
    uint8_t *yuvBuffer = nullptr;
    uint8_t *rgbBuffer = nullptr;
    const auto fail = [&](VideoEncodeType result) {
        av_free(yuvBuffer);
        av_free(rgbBuffer);
        emit videoEncodeResultOut(result);
    };
    if (!c) {
        fail(VideoYuvSizeFailed);
        return;
    }
    // Buffers are allocated for each encode session with alignment 1. For example, 320x240 needs
    // 115200 bytes of YUV420P and 230400 bytes of RGB24.
    const int yuvSize = av_image_get_buffer_size(c->pix_fmt, c->width, c->height, 1);
    if (yuvSize < 0)
        return fail(VideoYuvSizeFailed);
    yuvBuffer = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(yuvSize)));
    if (!yuvBuffer)
        return fail(VideoYuvAllocFailed);
    if (av_image_fill_arrays(yuvFrame->data, yuvFrame->linesize, yuvBuffer, c->pix_fmt, c->width,
                             c->height, 1) < 0)
        return fail(VideoYuvFillFailed);
    const int rgbSize = av_image_get_buffer_size(AV_PIX_FMT_RGB24, c->width, c->height, 1);
    if (rgbSize < 0)
        return fail(VideoRgbSizeFailed);
    rgbBuffer = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(rgbSize)));
    if (!rgbBuffer)
        return fail(VideoRgbAllocFailed);
    if (av_image_fill_arrays(rgbFrame->data, rgbFrame->linesize, rgbBuffer, AV_PIX_FMT_RGB24,
                             c->width, c->height, 1) < 0)
        return fail(VideoRgbFillFailed);

    // If a stop came before this point, the buffers are still freed and Finished is reported
    // without Started.
    if (pushVideoFlag) {
        emit videoEncodeResultOut(VideoEncodeStarted);
        guard.arm();
        catchUp();
        encodeLoop(index);
        guard.disarm();
    }
    av_free(yuvBuffer);
    av_free(rgbBuffer);
    // The frames are made to point at nothing once their buffers are freed. The next session fills
    // them again.
    for (AVFrame *frame : {yuvFrame, rgbFrame}) {
        for (auto &plane : frame->data)
            plane = nullptr;
    }
    emit videoEncodeResultOut(VideoEncodeFinished);
}

void PushVideoStream::catchUp()
{
    // Drop what the camera has buffered: reads that come back at once. Bounded in time and
    // ended by a stop, since a paced source answers every read quickly.
    QElapsedTimer total;
    total.start();
    QElapsedTimer read;
    // For example, frames already queued come back in under 15 ms each and are discarded. The
    // first read that takes 15 ms or more shows the queue is empty and the camera is live.
    while (pushVideoFlag && total.elapsed() < catchUpLimitMs) {
        read.start();
        const int result = readFrame();
        av_packet_unref(readPacket);
        if (result != 0 || read.elapsed() >= 15)
            break;
        // Each drained frame still counts as a delivery, so the guard does not judge the camera
        // silent while it catches up.
        guard.delivered();
    }
}

int PushVideoStream::readFrame()
{
    // A camera whose read never returns is given up once it has been silent for the bound.
    return videoReader ? videoReader->read(readPacket, [this] { return !pushVideoFlag || guard.givesUp(); })
                       : AVERROR(EINVAL);
}

void PushVideoStream::encodeLoop(unsigned char index)
{
    int64_t lastTs = -1;
    int64_t frameCount = 0;
    QElapsedTimer frameTimer;
    frameTimer.start();
    bool first = true;
    // A camera that stops delivering (its reads fail, or block past the guard's bound) ends the
    // push, as a broken output does.
    while (pushVideoFlag && !context.isBroken() && !guard.endIfSilent()) {
        // Every pass sleeps 2 ms, and a failed read adds 10 ms.
        QThread::msleep(2);
        const int readResult = readFrame();
        // A live camera hands a frame over as it is taken: its capture time on the push's clock.
        const int64_t capturedUs = PushStreamContext::nowUs();
        if (readResult == 0 && readPacket->stream_index == videoIndex)
            guard.delivered();
        if (readResult != 0) {
            qWarning() << "the readResult != 0 error! readResult:" << readResult;
            av_packet_unref(readPacket);
            QThread::msleep(10);
            continue;
        }
        // Packets that arrive less than frameIntervalMs after the last used one are dropped before
        // decoding; the first packet is always used. For example, with 40 ms and a camera at 33 ms
        // per frame, the frame at 33 ms is dropped and the one at 66 ms is used.
        if (readPacket->stream_index != videoIndex
            || (!first && frameTimer.elapsed() < frameIntervalMs)) {
            av_packet_unref(readPacket);
            continue;
        }
        first = false;
        frameTimer.restart();
        timeRecord.start();
        const int sendResult = avcodec_send_packet(video_ifmt_codec_ctx, readPacket);
        av_packet_unref(readPacket);
        // One packet in, one frame out. When the decoder needs more input, receiving fails and the
        // packet produces no output.
        if (sendResult < 0 || avcodec_receive_frame(video_ifmt_codec_ctx, decodeFrame) < 0)
            continue;
        if (timeRecord.elapsed() > 2000)
            qWarning() << "the timeRecord elapsed:" << timeRecord.elapsed();
        encodeFrame(index, capturedUs, lastTs, frameCount);
    }
}

void PushVideoStream::encodeFrame(unsigned char index, int64_t capturedUs, int64_t &lastTs, int64_t &frameCount)
{
    AVCodecContext *c = video_dev_codec_ctx;
    yuvFrame->width = c->width;
    yuvFrame->height = c->height;
    yuvFrame->format = c->pix_fmt;
    // Scaling covers the full decoded height, and writes into the encoder-sized frames.
    sws_scale(yuvConvertCtx, decodeFrame->data, decodeFrame->linesize, 0, decodeFrame->height,
              yuvFrame->data, yuvFrame->linesize);
    sws_scale(rgbConvertCtx, decodeFrame->data, decodeFrame->linesize, 0, decodeFrame->height,
              rgbFrame->data, rgbFrame->linesize);
    // The preview keeps the real bytes per line: a row of RGB888 need not be a multiple of 4.
    const QImage preview = QImage(rgbFrame->data[0], c->width, c->height, rgbFrame->linesize[0],
                                  QImage::Format_RGB888)
                               .copy();
    if (!preview.isNull())
        emit showVideoImageOut(preview);
    av_frame_unref(decodeFrame);

    // The encoder's pts is a plain frame counter in its own time base. The packet's timestamps are
    // replaced below.
    yuvFrame->pts = frameCount++;
    if (avcodec_send_frame(c, yuvFrame) < 0)
        return;
    // When the encoder returns no packet yet, nothing is written for this frame.
    if (avcodec_receive_packet(c, encodePacket) < 0)
        return;
    // The lock covers the whole stamp-and-write, because the output is shared with whatever else
    // writes through the context.
    context.lock();
    if (context.avFormatContext) {
        // The sound is stamped on the same clock from the same origin.
        const AVRational outBase = context.avFormatContext->streams[0]->time_base;
        // For example, a capture 1,250,000 µs after the origin, with an output base of 1/1000,
        // gives 1250. If the last stamp was already 1250, this one becomes 1251, so stamps always
        // rise. A capture before the origin is clamped to 0.
        const int64_t ts = std::max(lastTs + 1, av_rescale_q(std::max<int64_t>(0, capturedUs - context.timelineOrigin()),
                                                             AVRational{1, 1000000}, outBase));
        lastTs = ts;
        encodePacket->pts = ts;
        encodePacket->dts = ts;
        encodePacket->stream_index = index;
        encodePacket->pos = -1;
        // Write errors are only logged. The loop keeps running, and context.isBroken decides
        // whether the push ends.
        const int writeResult = context.writeLocked(encodePacket);
        if (writeResult != 0)
            CaptureOpener::printFFmpegError(writeResult, QStringLiteral("PushVideoStream::videoEncodeIn@av_interleaved_write_frame"));
    }
    context.unlock();
    av_packet_unref(encodePacket);
}

void PushVideoStream::videoResetIn()
{
    LOG_ENTRY(Debug);
    // The flag is cleared first so any loop still running stops at its next test.
    pushVideoFlag = false;
    videoIndex = -1;
    qDebug() << "vss:" << videoReader.get() << video_ifmt_codec_ctx << video_dev_codec_ctx
             << rgbConvertCtx << yuvConvertCtx;
    // The reader closes the camera and its decoder, later when a read still blocks.
    if (videoReader) {
        videoReader->release();
        videoReader.reset();
        qDebug() << "video_ifmt_ctx:" << videoReader.get();
    }
    video_ifmt_codec_ctx = nullptr;
    if (video_dev_codec_ctx) {
        // avcodec_free_context nulls the pointer, and sws_freeContext accepts null, so a second
        // reset does nothing harmful.
        avcodec_free_context(&video_dev_codec_ctx);
        qDebug() << "video_dev_codec_ctx:" << video_dev_codec_ctx;
    }
    sws_freeContext(rgbConvertCtx);
    sws_freeContext(yuvConvertCtx);
    rgbConvertCtx = nullptr;
    yuvConvertCtx = nullptr;
    emit videoResetResultOut(2);
}
