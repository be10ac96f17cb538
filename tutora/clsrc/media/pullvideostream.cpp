/*
 * Decodes the video stream of a shared PullStreamContext and emits each picture as an RGB24
 * QImage. videoInitialIn opens the decoder under the context's format-context lock and prepares a
 * scaler. videoDecodeIn then loops without returning to its thread's event loop: it takes packets
 * from the context, decodes them, holds pictures that run ahead of the heard audio clock and
 * converts them. pullVideoStop or videoResetIn end that loop by clearing the atomic running flag,
 * which the loop checks on every pass.
 */
#include "media/pullvideostream.h"

#include "media/pulldecoderopener.h"
#include "media/pullstreamcontext.h"
#include "utils/logentry.h"

#include <QElapsedTimer>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

PullVideoStream::PullVideoStream(PullStreamContext &context, QObject *parent)
    : QObject(parent), ffmpegErrorString(new char[PullDecoderOpener::errorBufferSize]), context(context)
{
    initial();
}

PullVideoStream::~PullVideoStream()
{
    freePictureBuffer();
    if (swsContext)
        sws_freeContext(swsContext);
    avcodec_free_context(&codecContext);
    av_frame_free(&decodedFrame);
    av_frame_free(&rgbFrame);
    delete[] ffmpegErrorString;
}

void PullVideoStream::initial()
{
    videoStreamIndex = -1;
    running.store(false);
    // framesReady records whether both frames were allocated, so a failure here is retried by
    // videoInitialIn instead of failing construction.
    framesReady = ffmpegInitial();
}

bool PullVideoStream::ffmpegInitial()
{
    if (!decodedFrame)
        decodedFrame = av_frame_alloc();
    if (!rgbFrame)
        rgbFrame = av_frame_alloc();
    return decodedFrame && rgbFrame;
}

void PullVideoStream::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

void PullVideoStream::pullVideoStop()
{
    LOG_ENTRY(Debug) << "thread:" << QThread::currentThread();
    // Only clears the flag. The decode loop sees it at its next check and leaves by itself,
    // releasing its buffer and reporting VideoDecodeFinished.
    running.store(false);
}

void PullVideoStream::videoInitialIn()
{
    LOG_ENTRY(Debug);
    if (!framesReady) {
        if (!ffmpegInitial()) {
            emit videoInitialResultOut(VideoFramesFailed);
            return;
        }
        framesReady = true;
    }
    running.store(true);
    // A set-up tried again while the sound plays starts from nothing: what an earlier failed
    // one left is freed first.
    avcodec_free_context(&codecContext);
    if (swsContext) {
        sws_freeContext(swsContext);
        swsContext = nullptr;
    }
    // The format-context lock is held from the stream walk until the decoder is open, so the
    // reader does not read meanwhile.
    context.lockFormatContext();
    // failures is indexed by the opener's step, so its entries must follow the order of
    // PullDecoderOpener::Step, with index 0 meaning success.
    static const VideoInitialType failures[] = {VideoInitialSuccess, VideoNoStream, VideoNoDecoder,
                                                VideoContextFailed, VideoParametersFailed, VideoOpenFailed};
    const PullDecoderOpener::Step step =
        PullDecoderOpener::open(context.formatContext(), AVMEDIA_TYPE_VIDEO, videoStreamIndex, codec, codecContext,
                                ffmpegErrorString, QStringLiteral("PullVideoStream::videoInitialIn@avcodec_open2"));
    // A NoStream result leaves the context's video index unchanged; any other result publishes the
    // index found, even when opening the decoder then failed.
    if (step != PullDecoderOpener::NoStream)
        context.setVideoStreamIndex(videoStreamIndex);
    const VideoInitialType failure = failures[step];
    context.unlockFormatContext();
    if (failure != VideoInitialSuccess) {
        emit videoInitialResultOut(failure);
        return;
    }
    qDebug() << "pullStreamSize:" << codecContext->width << codecContext->height;
    // With unknownSizeAccepted set, a stream whose size is not yet known succeeds without a
    // scaler, and sendFrame builds one for the first picture's size.
    if (codecContext->width <= 0 || codecContext->height <= 0) {
        if (unknownSizeAccepted.load()) {
            emit videoInitialResultOut(VideoInitialSuccess);
            return;
        }
        emit videoInitialResultOut(VideoSizeInvalid);
        return;
    }
    // The scaler converts at native size to RGB24. The source size and format recorded below let
    // prepareConversion reuse it while pictures keep them.
    swsContext = sws_getContext(codecContext->width, codecContext->height, codecContext->pix_fmt,
                                codecContext->width, codecContext->height, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
    if (!swsContext) {
        emit videoInitialResultOut(VideoScalerFailed);
        return;
    }
    sourceWidth = codecContext->width;
    sourceHeight = codecContext->height;
    sourceFormat = codecContext->pix_fmt;
    emit videoInitialResultOut(VideoInitialSuccess);
}

void PullVideoStream::videoResetIn()
{
    LOG_ENTRY(Debug);
    running.store(false);
    // Undoes what videoInitialIn built. sourceFormat -1 matches no real pixel format, so the next
    // picture rebuilds the conversion.
    videoStreamIndex = -1;
    avcodec_free_context(&codecContext);
    if (swsContext) {
        sws_freeContext(swsContext);
        swsContext = nullptr;
    }
    sourceWidth = sourceHeight = 0;
    sourceFormat = -1;
    emit videoResetResultOut(videoBit);
}

void PullVideoStream::freePictureBuffer()
{
    if (rgbFrame)
        av_frame_unref(rgbFrame);
    // av_freep also nulls pictureBuffer, so prepareConversion's fast path fails until a new buffer
    // exists.
    av_freep(&pictureBuffer);
}

bool PullVideoStream::prepareConversion(int width, int height, int format)
{
    if (pictureBuffer && swsContext && width == sourceWidth && height == sourceHeight && format == sourceFormat)
        return true;
    qDebug() << "pullStreamSize:" << width << height << "format:" << format;
    freePictureBuffer();
    // sws_getCachedContext keeps the old scaler when its parameters match, and frees and replaces
    // it otherwise.
    swsContext = sws_getCachedContext(swsContext, width, height, static_cast<AVPixelFormat>(format), width,
                                      height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!swsContext)
        return false;
    // Alignment 1 packs rows tightly, so each row is 3 × width bytes, the stride sendFrame gives
    // QImage. Example: 640×480 needs 921600 bytes.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
    if (size < 0)
        return false;
    pictureBuffer = static_cast<unsigned char *>(av_malloc(static_cast<size_t>(size)));
    if (!pictureBuffer)
        return false;
    if (av_image_fill_arrays(rgbFrame->data, rgbFrame->linesize, pictureBuffer, AV_PIX_FMT_RGB24, width, height, 1)
        < 0) {
        av_freep(&pictureBuffer);
        return false;
    }
    sourceWidth = width;
    sourceHeight = height;
    sourceFormat = format;
    return true;
}

void PullVideoStream::videoDecodeIn()
{
    LOG_ENTRY(Debug);
    // Without a decoder the size is 0 × 0, which av_image_get_buffer_size rejects, ending with
    // VideoBufferSizeFailed.
    const int width = codecContext ? codecContext->width : 0;
    const int height = codecContext ? codecContext->height : 0;
    freePictureBuffer();
    // A stream of unknown size gets its picture buffer with its first picture.
    const bool sizeLater = codecContext && unknownSizeAccepted.load() && (width <= 0 || height <= 0);
    const int size = sizeLater ? 0 : av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
    if (size < 0) {
        emit videoDecodeResultOut(VideoBufferSizeFailed);
        return;
    }
    if (!sizeLater) {
        pictureBuffer = static_cast<unsigned char *>(av_malloc(static_cast<size_t>(size)));
        if (!pictureBuffer) {
            emit videoDecodeResultOut(VideoBufferFailed);
            return;
        }
        if (av_image_fill_arrays(rgbFrame->data, rgbFrame->linesize, pictureBuffer, AV_PIX_FMT_RGB24, width, height,
                                 1)
            < 0) {
            av_freep(&pictureBuffer);
            emit videoDecodeResultOut(VideoBufferBindFailed);
            return;
        }
    }
    // VideoDecodeStarted is sent only if no stop came first; VideoDecodeFinished is sent at the
    // end either way.
    if (running.load())
        emit videoDecodeResultOut(VideoDecodeStarted);
    while (running.load()) {
        // Each pass sleeps 2 ms, and an empty packet queue adds 30 ms before the next try.
        QThread::msleep(2);
        // A taken packet belongs to this loop, which frees it on every path below.
        if (!context.takeVideoPacket(decodeAVPacket)) {
            QThread::msleep(30);
            continue;
        }
        // Pts 0 is a real time stamp (a push's first key frame); only an unset one is dropped.
        if (!decodeAVPacket->data || decodeAVPacket->size <= 0 || decodeAVPacket->pts == AV_NOPTS_VALUE) {
            qWarning() << "the decodeAVPacket unknown error! data:" << static_cast<void *>(decodeAVPacket->data)
                       << "size:" << decodeAVPacket->size << "pts:" << decodeAVPacket->pts;
            av_packet_free(&decodeAVPacket);
            continue;
        }
        QElapsedTimer decodeTimer;
        decodeTimer.start();
        const int sendPacketResult = avcodec_send_packet(codecContext, decodeAVPacket);
        // The heard audio clock is sampled right after the packet is sent, and is compared with
        // that packet's pts below.
        int64_t audioClock = context.getHeardAudioClock();
        const int64_t currentVideoPts = decodeAVPacket->pts;
        av_packet_free(&decodeAVPacket);
        if (sendPacketResult < 0) {
            qWarning() << "the sendPacketResult < 0 error! sendPacketResult:" << sendPacketResult;
            continue;
        }
        if (avcodec_receive_frame(codecContext, decodedFrame) < 0) {
            av_frame_unref(decodedFrame);
            continue;
        }
        // Decode time is only logged; a slow picture is still shown.
        if (decodeTimer.elapsed() >= 2000)
            qWarning() << "avcodec_decode_video2() elapsed:" << decodeTimer.elapsed();
        // Hold a picture that runs too far ahead of the sound heard; with no sound the clock is
        // noAudioClock and nothing waits.
        // The bound is read again on every wait: the sound may be switched on meanwhile.
        const auto holdBackUs = [this] { return context.isSoundPlayed() ? videoDelayTimeUs : silentVideoDelayTimeUs; };
        // Pictures level with or behind the sound are shown at once. Example with a bound of
        // 100000: a pts of 5000000 against a clock of 4800000 gives a delta of 200000, so the
        // picture waits in 30 ms steps until the clock passes 4900000.
        int64_t delta = audioClock == PullStreamContext::noAudioClock ? 0 : currentVideoPts - audioClock;
        while (delta >= holdBackUs() && running.load()) {
            QThread::msleep(30);
            qDebug() << "currentVideoPts" << currentVideoPts << "videoDelayTimeUs" << holdBackUs() << "delta"
                     << delta;
            audioClock = context.getHeardAudioClock();
            delta = audioClock == PullStreamContext::noAudioClock ? 0 : currentVideoPts - audioClock;
        }
        // A stop that arrives during the wait drops the held picture instead of showing it.
        if (running.load())
            sendFrame();
        av_frame_unref(decodedFrame);
    }
    // The picture buffer is released when the loop ends, so a later run starts from a fresh
    // allocation.
    freePictureBuffer();
    emit videoDecodeResultOut(VideoDecodeFinished);
}

void PullVideoStream::sendFrame()
{
    // The conversion follows each picture's own size and format, so a size change mid-stream
    // rebuilds the scaler and buffer; a picture that can't be converted is skipped.
    if (!prepareConversion(decodedFrame->width, decodedFrame->height, decodedFrame->format)) {
        qWarning() << "the picture conversion fail error! width:" << decodedFrame->width
                   << "height:" << decodedFrame->height << "format:" << decodedFrame->format;
        return;
    }
    sws_scale(swsContext, decodedFrame->data, decodedFrame->linesize, 0, decodedFrame->height, rgbFrame->data,
              rgbFrame->linesize);
    rgbFrame->width = sourceWidth;
    rgbFrame->height = sourceHeight;
    rgbFrame->format = AV_PIX_FMT_RGB24;
    const QImage view(pictureBuffer, sourceWidth, sourceHeight, 3 * sourceWidth, QImage::Format_RGB888);
    // The view only wraps pictureBuffer, which the next picture overwrites and freePictureBuffer
    // releases; the emitted image is a deep copy that owns its pixels.
    const QImage copy = view.copy();
    if (!copy.isNull())
        emit showVideoImageOut(copy);
}
