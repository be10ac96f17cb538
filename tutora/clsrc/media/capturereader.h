#pragma once

#include "media/captureopener.h"
#include "platform/capturesource.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

// A capture input opened and read on a thread of its own, one call at a time as its owner asks.
// Device inputs do not consult FFmpeg's interrupt callback: a wedged camera or a frozen sound
// server blocks a read for ever, without an error or an end. The owner therefore waits for each
// call in short slices and may give up at any of them; only the reader's thread stays in the
// call. A reader given up is never waited for: its thread closes the input and frees what it
// holds once its call returns (at once when no call is under way).
class CaptureReader final
{
public:
    // Asked every slice while a call is under way; true gives the reader up.
    using GiveUp = std::function<bool()>;
    static constexpr int sliceMs = 10;

    static std::shared_ptr<CaptureReader> create(const CaptureInput &input, AVMediaType kind,
                                                 const QString &keyPrefix);
    ~CaptureReader();
    CaptureReader(const CaptureReader &) = delete;
    CaptureReader &operator=(const CaptureReader &) = delete;

    // Opens the input and the decoder of its first stream of the kind. Given up: OpenInputFailed.
    CaptureOpener::Step open(const GiveUp &giveUp);
    // The next packet, moved into packet; the result is av_read_frame's, AVERROR_EXIT once given up.
    int read(AVPacket *packet, const GiveUp &giveUp);
    // From a successful open until release(); used by the owner's thread only.
    AVCodecContext *decoder() const { return decoderContext; }
    int streamIndex() const { return index; }

    // The owner is done with the input; never waits.
    void release();
    // The input is closed, or the call under way has been blocked longer than wedgedAfterMs.
    bool hasLetGo(int wedgedAfterMs) const;

    // Readers whose thread has not ended yet (freed everything).
    static int runningCount();

private:
    enum Request { NoRequest, OpenRequest, ReadRequest };

    CaptureReader(const CaptureInput &input, AVMediaType kind, const QString &keyPrefix);
    static void serve(std::shared_ptr<CaptureReader> self);
    bool call(Request what, const GiveUp &giveUp);
    static int interruptCallback(void *opaque);

    const CaptureInput input;
    const AVMediaType kind;
    const QString keyPrefix;

    mutable std::mutex mutex;
    std::condition_variable changed;
    Request request = NoRequest;
    bool done = false;
    bool closed = false;
    // Started when the reader's thread takes a call.
    QElapsedTimer callTimer;
    std::atomic<bool> released{false};

    // Written by the reader's thread during a call, read by the owner after it.
    AVFormatContext *formatContext = nullptr;
    AVCodecContext *decoderContext = nullptr;
    AVPacket *packetRead = nullptr;
    int index = -1;
    CaptureOpener::Step openStep = CaptureOpener::OpenInputFailed;
    int readResult = 0;
};
