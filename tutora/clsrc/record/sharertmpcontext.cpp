/*
 * Builds an FLV output over RTMP that reuses the recorder's encoders, and drives it through a
 * PushStreamContext whose interrupt callback and deadline bound every blocking call. Calls go in
 * order: set the encoders and URL, then prepareStreams (context and streams, no I/O), then
 * openAndWriteHeader (connect and header), then writePacket for each packet, then close.
 * prepareStreams refuses to run while a context exists. A failed step frees the context and leaves
 * it null, so the sequence can start again from prepareStreams.
 */
#include "record/sharertmpcontext.h"

#include "media/captureopener.h"
#include "utils/logentry.h"

#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The share address may carry the stream's key: the log names only its scheme and host.
QString loggedAddress(const QString &url)
{
    const QUrl parsed(url);
    return parsed.scheme() + QStringLiteral("://") + parsed.host();
}

} // namespace

ShareRtmpContext::ShareRtmpContext() = default;

ShareRtmpContext::~ShareRtmpContext()
{
    // Frees any context still held.
    close();
}

bool ShareRtmpContext::isShareUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("rtmp") || scheme == QLatin1String("rtmps"))
           && !parsed.host().isEmpty();
}

bool ShareRtmpContext::prepareStreams()
{
    LOG_ENTRY(Debug) << "url:" << loggedAddress(rtmpUrl);
    // A context that already exists makes this refuse, so a second call never replaces a live
    // output.
    if (!audioEncoder || !videoEncoder || output.avFormatContext)
        return false;
    output.prepare();
    AVFormatContext *context = nullptr;
    // The muxer is named explicitly as FLV, so the format is not taken from the URL.
    if (avformat_alloc_output_context2(&context, nullptr, "flv", rtmpUrl.toUtf8().constData()) < 0
        || !context)
        return false;
    context->interrupt_callback.callback = &PushStreamContext::interruptCallback;
    // The opaque pointer is the PushStreamContext, so its deadline and stop request can abort
    // blocked FFmpeg calls.
    context->interrupt_callback.opaque = &output;
    // Audio then video: the streams get indices 0 and 1.
    for (AVCodecContext *encoder : {audioEncoder, videoEncoder}) {
        AVStream *stream = avformat_new_stream(context, encoder->codec);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
            avformat_free_context(context);
            return false;
        }
        // The stream starts in its encoder's time base; avformat_write_header may still change it.
        stream->time_base = encoder->time_base;
    }
    output.avFormatContext = context;
    return true;
}

bool ShareRtmpContext::openAndWriteHeader()
{
    LOG_ENTRY(Debug) << "url:" << loggedAddress(rtmpUrl);
    AVFormatContext *context = output.avFormatContext;
    if (!context)
        return false;
    // The deadline covers both the open and the header, and it is reset to 0 on every path that
    // leaves this method.
    output.setIoDeadline(openDeadlineMs);
    if (!(context->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_open2(&context->pb, rtmpUrl.toUtf8().constData(), AVIO_FLAG_WRITE,
                                      &context->interrupt_callback, nullptr);
        if (result < 0) {
            output.setIoDeadline(0);
            CaptureOpener::printFFmpegError(result, QStringLiteral("ShareRtmpContext::writeHeader@avio_open2"));
            avformat_free_context(context);
            output.avFormatContext = nullptr;
            return false;
        }
    }
    const int result = avformat_write_header(context, nullptr);
    output.setIoDeadline(0);
    if (result < 0) {
        qWarning() << "can not write the header rtmp!" << result;
        avio_closep(&context->pb);
        avformat_free_context(context);
        output.avFormatContext = nullptr;
        return false;
    }
    headerWritten = true;
    return true;
}

bool ShareRtmpContext::writeHeader()
{
    return prepareStreams() && openAndWriteHeader();
}

int ShareRtmpContext::writePacket(AVPacket *packet)
{
    if (!output.avFormatContext || output.isBroken())
        return AVERROR(EPIPE);
    return output.writeLocked(packet);
}

void ShareRtmpContext::close()
{
    if (!output.avFormatContext)
        return;
    LOG_ENTRY(Debug) << "url:" << loggedAddress(rtmpUrl);
    // With a header written, the PushStreamContext frees the context; otherwise it is freed here
    // directly.
    if (headerWritten) {
        output.freeAVFormatContext();
    } else {
        avformat_free_context(output.avFormatContext);
        output.avFormatContext = nullptr;
    }
    headerWritten = false;
}
