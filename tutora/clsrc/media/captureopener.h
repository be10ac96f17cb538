#pragma once

#include "platform/capturesource.h"

#include <QString>

extern "C" {
#include <libavutil/avutil.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVIOInterruptCB;

// Opens a capture input and the decoder of its first stream of one kind, for both push
// workers. Each step that fails is named, so the worker can report its own number.
class CaptureOpener final
{
public:
    CaptureOpener() = delete;

    enum Step {
        Opened = 0,
        BufferOptionFailed,   // the "rtbufsize" option
        CaptureOptionFailed,  // an option of the capture layer
        OpenInputFailed,
        StreamInfoFailed,
        NoStream,
        NoDecoder,
        DecoderAllocFailed,
        ParametersFailed,
        DecoderOpenFailed
    };

    // keyPrefix names the caller in the warnings ("PushVideoStream::videoInitialIn"). An
    // interrupt callback, when given, guards the open and every later read of the input.
    static Step open(const CaptureInput &input, AVMediaType kind, const QString &keyPrefix,
                     AVFormatContext **formatContext, AVCodecContext **decoderContext,
                     int *streamIndex, const AVIOInterruptCB *interrupt = nullptr);

    // Warning with the step's key and FFmpeg's text for the error number.
    static void printFFmpegError(int errorId, const QString &msg);
};
