#pragma once

#include <QString>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;

// What the two decoders of a pull share: opening a decoder for the first stream of one kind,
// and logging FFmpeg's text for an error code.
namespace PullDecoderOpener {

enum Step { Opened = 0, NoStream, NoDecoder, NoContext, ParametersRefused, OpenFailed };

// Walks the streams of an opened source (the caller holds the format-context lock) and opens a
// decoder for the first one of mediaType (an AVMediaType). index, codec and context are set as
// far as the opening came; a context left by a failure is the caller's to free.
Step open(AVFormatContext *formatContext, int mediaType, int &index, const AVCodec *&codec,
          AVCodecContext *&context, char *errorBuffer, const QString &where);

// Warning "errorId:" "msg:", then FFmpeg's text for the code (into errorBuffer, 1024 bytes).
void printFFmpegError(char *errorBuffer, int errorId, const QString &msg);

constexpr int errorBufferSize = 1024;

} // namespace PullDecoderOpener
