/*
 * Opens an FFmpeg capture input and the decoder of its first stream of a given kind. Device
 * formats are registered once per process. A buffer size option is built first, and the input's
 * own options are added after it. The input is then opened by format name, probed, and its first
 * matching stream's decoder is allocated and opened. Every failure returns its own Step. Any
 * format or decoder context already created is left in the out-pointers for the caller.
 */
#include "media/captureopener.h"

#include <QDebug>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <mutex>

void CaptureOpener::printFFmpegError(int errorId, const QString &msg)
{
    qWarning() << "errorId:" << errorId << "msg:" << msg;
    char text[1024] = {0};
    // av_strerror returns 0 only when it found text for the error number.
    if (av_strerror(errorId, text, sizeof text) == 0)
        qWarning() << "ffmpegErrorString:" << text;
    else
        qWarning() << "the av_strerror exec error! ";
}

CaptureOpener::Step CaptureOpener::open(const CaptureInput &input, AVMediaType kind,
                                        const QString &keyPrefix, AVFormatContext **formatContext,
                                        AVCodecContext **decoderContext, int *streamIndex,
                                        const AVIOInterruptCB *interrupt)
{
    static std::once_flag devicesRegistered;
    // call_once keeps registration to a single run even when both workers open at the same time.
    std::call_once(devicesRegistered, [] { avdevice_register_all(); });

    AVDictionary *options = nullptr;
    // Flag 0 lets a later av_dict_set replace this entry, so the input's options may set a
    // different rtbufsize.
    int result = av_dict_set(&options, "rtbufsize", "600M", 0);
    if (result < 0) {
        printFFmpegError(result, keyPrefix + QStringLiteral("@av_dict_set"));
        return BufferOptionFailed;
    }
    for (const auto &option : input.options) {
        result = av_dict_set(&options, option.first.toUtf8().constData(),
                             option.second.toUtf8().constData(), 0);
        if (result < 0) {
            av_dict_free(&options);
            printFFmpegError(result, keyPrefix + QStringLiteral("@av_dict_set"));
            return CaptureOptionFailed;
        }
    }
    const AVInputFormat *format = av_find_input_format(input.format.toUtf8().constData());
    // The context is preallocated only to carry the interrupt callback into avformat_open_input.
    // It is allocated only once a format is known, so the unknown-format path never creates one.
    if (interrupt && format) {
        *formatContext = avformat_alloc_context();
        if (*formatContext)
            (*formatContext)->interrupt_callback = *interrupt;
    }
    // An unknown format name goes down the same open-failure path, carrying FFmpeg's
    // demuxer-not-found error.
    result = format ? avformat_open_input(formatContext, input.url.toUtf8().constData(), format,
                                          &options)
                    : AVERROR_DEMUXER_NOT_FOUND;
    // On failure, avformat_open_input frees the context and nulls *formatContext.
    av_dict_free(&options);
    if (result != 0) {
        printFFmpegError(result, keyPrefix + QStringLiteral("@avformat_open_input"));
        return OpenInputFailed;
    }
    result = avformat_find_stream_info(*formatContext, nullptr);
    if (result < 0) {
        printFFmpegError(result, keyPrefix + QStringLiteral("@avformat_find_stream_info"));
        return StreamInfoFailed;
    }
    *streamIndex = -1;
    // The first stream of the requested kind is taken; with none, the index stays -1 and the
    // result is NoStream.
    for (unsigned i = 0; i < (*formatContext)->nb_streams; ++i) {
        if ((*formatContext)->streams[i]->codecpar->codec_type == kind) {
            *streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (*streamIndex < 0)
        return NoStream;
    AVStream *stream = (*formatContext)->streams[*streamIndex];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return NoDecoder;
    *decoderContext = avcodec_alloc_context3(decoder);
    if (!*decoderContext)
        return DecoderAllocFailed;
    if (avcodec_parameters_to_context(*decoderContext, stream->codecpar) < 0)
        return ParametersFailed;
    (*decoderContext)->pkt_timebase = stream->time_base;
    result = avcodec_open2(*decoderContext, decoder, nullptr);
    if (result != 0) {
        printFFmpegError(result, keyPrefix + QStringLiteral("@avcodec_open2"));
        return DecoderOpenFailed;
    }
    return Opened;
}
