#pragma once

#include "media/pushstreamcontext.h"

#include <QString>

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

// The FLV output of a live share over RTMP, fed with the recorder's own encoded packets. Its
// streams copy the recorder's encoders (0 audio, 1 video) so packets keep their stream index.
// Every network operation runs under a deadline, so a share server that stops answering costs
// a bounded wait and leaves the output broken; the recording goes on without it.
class ShareRtmpContext
{
public:
    // Longest the connect and header may take.
    static constexpr int openDeadlineMs = 5000;

    ShareRtmpContext();
    virtual ~ShareRtmpContext();
    ShareRtmpContext(const ShareRtmpContext &) = delete;
    ShareRtmpContext &operator=(const ShareRtmpContext &) = delete;

    // Only an rtmp or rtmps URL with a host is a share address.
    static bool isShareUrl(const QString &url);

    // Creates the output and its streams from the encoders (no I/O yet); false on failure.
    bool prepareStreams();
    // Connects and writes the header (blocking, bounded by openDeadlineMs).
    bool openAndWriteHeader();
    // prepareStreams and openAndWriteHeader.
    bool writeHeader();
    // Writes one packet (stream index kept, timestamps in the share's own time base).
    int writePacket(AVPacket *packet);
    bool isBroken() const { return output.isBroken(); }
    // Makes blocked I/O (an open in progress) give up soon.
    void requestStop() { output.requestStop(); }
    // Trailer (unless broken), I/O and context, under deadlines. Idempotent.
    void close();

    AVFormatContext *getOutputContext() const { return output.avFormatContext; }
    void setAudioEncoder(AVCodecContext *encoder) { audioEncoder = encoder; }
    void setVideoEncoder(AVCodecContext *encoder) { videoEncoder = encoder; }
    void setRtmpUrl(const QString &url) { rtmpUrl = url; }
    const QString &getRtmpUrl() const { return rtmpUrl; }

private:
    PushStreamContext output;
    AVCodecContext *audioEncoder = nullptr;
    AVCodecContext *videoEncoder = nullptr;
    QString rtmpUrl;
    bool headerWritten = false;
};
