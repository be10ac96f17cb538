#pragma once

#include <QByteArray>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct AVAudioFifo;
struct AVCodec;
struct AVCodecContext;
struct AVFifo;
struct AVFormatContext;
struct SwrContext;
struct SwsContext;

class CaptureReader;
class ShareRtmpContext;

// The context of one recording: inputs, coders, the two FIFOs between the capture threads and
// the main routine, and the outputs. One per recording manager, reused by every recording; the
// pointers are owned here until ScreenRecorder::resetMediaCtx releases them.
class Media
{
public:
    Media();
    virtual ~Media();
    Media(const Media &) = delete;
    Media &operator=(const Media &) = delete;

    AVFormatContext *videoInput = nullptr;
    AVCodecContext *videoDecoder = nullptr;
    AVCodecContext *videoEncoder = nullptr;
    const AVCodec *videoCodec = nullptr;
    AVFifo *videoFifo = nullptr;       // whole YUV 4:2:0 pictures, room for exactly one
    int64_t pictureTakenUs = 0;        // when the picture in videoFifo was grabbed (under its lock)
    SwsContext *videoScaler = nullptr;
    QReadWriteLock videoFifoLock;

    // The microphone, opened and read on a thread of its own: a wedged device or a frozen sound
    // server holds that thread, never the recording's.
    std::shared_ptr<CaptureReader> audioReader;
    AVCodecContext *audioEncoder = nullptr;
    const AVCodec *audioCodec = nullptr;
    int audioStreamIndex = -1;
    SwrContext *audioConverter = nullptr; // 16-bit mono to the encoder's sample format
    AVAudioFifo *audioRecordFifo = nullptr;
    // Where the first sample that enters audioRecordFifo lies on the recording's timeline, in
    // samples (set before that sample enters, under its lock).
    int64_t soundStartSamples = 0;
    QReadWriteLock audioFifoLock;
    QByteArray audioDeviceUrl;

    std::atomic<bool> audioRun{false};
    std::atomic<bool> videoRun{false};
    std::atomic<bool> loopRun{false};

    AVFormatContext *fileOutput = nullptr;
    // The live share of the running recording, swapped under outputLock; owned here while set.
    std::unique_ptr<ShareRtmpContext> shareOutput;
    QReadWriteLock outputLock;

    QString audioDeviceName;
    std::atomic<int64_t> startTime{0}; // microseconds, when the window capture opened
    QMutex exitMutex;

    // A recorder's routines are using this record (set by the manager before the start, cleared
    // by the recorder once all its routines have ended and the record is released).
    std::atomic<bool> busy{false};
};
