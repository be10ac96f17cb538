/*
 * Finds the first stream of a requested media kind in an opened source, opens a decoder for it and
 * reports as a Step how far it got. FFmpeg error codes are logged with their text, written into a
 * buffer the caller supplies.
 */
#include "media/pulldecoderopener.h"

#include <QDebug>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace PullDecoderOpener {

Step open(AVFormatContext *formatContext, int mediaType, int &index, const AVCodec *&codec,
          AVCodecContext *&context, char *errorBuffer, const QString &where)
{
    AVStream *stream = nullptr;
    // The scan stops at the first match, so with two audio streams the lower-numbered one is
    // decoded; a null formatContext ends the loop at once and yields NoStream.
    for (unsigned int i = 0; formatContext && i < formatContext->nb_streams; ++i) {
        if (formatContext->streams[i]->codecpar->codec_type == mediaType) {
            index = static_cast<int>(i);
            stream = formatContext->streams[i];
            break;
        }
    }
    if (!stream)
        return NoStream;
    codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return NoDecoder;
    context = avcodec_alloc_context3(codec);
    if (!context)
        return NoContext;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0)
        return ParametersRefused;
    // Gives the decoder the stream's time base so it reads packet time stamps in the stream's
    // units.
    context->pkt_timebase = stream->time_base;
    const int openResult = avcodec_open2(context, codec, nullptr);
    // Only a failed open is logged with FFmpeg's text; the earlier steps return without logging.
    if (openResult != 0) {
        printFFmpegError(errorBuffer, openResult, where);
        return OpenFailed;
    }
    return Opened;
}

void printFFmpegError(char *errorBuffer, int errorId, const QString &msg)
{
    qWarning() << "errorId:" << errorId << "msg:" << msg;
    if (av_strerror(errorId, errorBuffer, errorBufferSize) == 0)
        qWarning() << "ffmpegErrorString:" << errorBuffer;
    else
        qWarning() << "the av_strerror exec error! ";
}

} // namespace PullDecoderOpener
