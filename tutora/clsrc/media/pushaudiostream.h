#pragma once

#include "media/microphonecleaner.h"
#include "media/pushcaptureguard.h"
#include "media/soundstart.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct AVAudioFifo;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
class CaptureReader;
class PushStreamContext;
class QThread;

// Captures the microphone for a push on its own thread ("Push Audio"): the sound is resampled
// to mono 32000 Hz, cleaned by the echo canceller in 10 ms blocks, encoded as AAC at 32 kbit/s
// and written into the engine's output as the first stream.
class PushAudioStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushAudioStream)

public:
    enum AudioInitialType {
        AudioInitialSuccess = 0,
        AudioAllocFailed = 1,
        AudioNameEmpty = 2,
        AudioBufferOptionFailed = 3,
        AudioCaptureOptionFailed = 4,
        AudioOpenInputFailed = 5,
        AudioStreamInfoFailed = 6,
        AudioNoStream = 7,
        AudioNoDecoder = 8,
        AudioDecoderAllocFailed = 9,
        AudioParametersFailed = 10,
        AudioDecoderOpenFailed = 11,
        AudioNoEncoder = 12,
        AudioEncoderAllocFailed = 13,
        AudioEncoderOpenFailed = 14,
        AudioConverterAllocFailed = 15,
        AudioConverterInitFailed = 16
    };
    Q_ENUM(AudioInitialType)

    enum AudioEncodeType {
        AudioEncodeStarted = 0,
        AudioEncodeFinished = 1,
        AudioFifoFailed = 2,
        AudioPlanesFailed = 3
    };
    Q_ENUM(AudioEncodeType)

    static constexpr int sampleRate = 32000;
    static constexpr int bitRate = 32000;
    // The capture buffer the microphone is opened with.
    static constexpr int captureBufferMs = 100;

    PushAudioStream(PushStreamContext &context, QObject *parent = nullptr);
    ~PushAudioStream() override;

    void moveThread(QThread *thread);
    void pushAudioStop();

    const AVCodec *audioCodec() const { return encoderCodec; }
    AVCodecContext *audioCodecContext() const { return audio_dev_codec_ctx; }

public slots:
    void audioInitialIn(const QString &audioDeviceName);
    void audioEncodeIn();
    void audioResetIn();

signals:
    void audioInitialResultOut(PushAudioStream::AudioInitialType result);
    void audioResetResultOut(uchar stream);
    void audioEncodeResultOut(PushAudioStream::AudioEncodeType result);

private:
    void initial();
    bool ffmpegInitial();
    AudioInitialType openEncoder();
    int readPacketIn();
    void encodeLoop(AVAudioFifo *fifo, SwrContext *resampler);
    // Decodes one packet into 16-bit mono samples at 32000 Hz appended to pending.
    void capturePacket(SwrContext *resampler);
    // Until the sound's place on the push's timeline is known, pending holds what arrived.
    bool soundPlaced();
    // Cleans the whole 10 ms blocks of pending and moves them into the FIFO.
    void cleanAndQueue(AVAudioFifo *fifo);
    void drain(AVAudioFifo *fifo);

    QString audioDeviceName;
    std::atomic<bool> pushAudioFlag{false};
    PushStreamContext &context;
    // The device's silence and the stop, seen by its open and its reads.
    PushCaptureGuard guard;
    bool isFFmpegInitial = false;
    AVFrame *decodeFrame = nullptr;
    AVFrame *encodeFrame = nullptr;
    AVPacket *readPacket = nullptr;
    AVPacket *encodePacket = nullptr;
    // The microphone, opened and read on a thread that a wedged device holds instead of this one.
    std::shared_ptr<CaptureReader> audioReader;
    // The reader's decoder.
    AVCodecContext *audio_ifmt_codec_ctx = nullptr;
    int audioIndex = -1;
    AVCodecContext *audio_dev_codec_ctx = nullptr;
    const AVCodec *encoderCodec = nullptr;
    SwrContext *audio_dev_convert_ctx = nullptr;

    // Per encode run: samples resampled but not yet a whole block, the push's timeline position
    // of the next sample to enter the FIFO (the audio clock, in 1/32000 s), and that of the first.
    std::vector<int16_t> pending;
    // Drops the canceller's first block, its own silence, so the sound keeps its capture time.
    MicrophoneCleaner cleaner;
    int64_t sampleClock = 0;
    int64_t firstSample = 0;
    // Where the captured sound lies on the timeline the pictures share.
    SoundStart soundStart;
};

Q_DECLARE_METATYPE(PushAudioStream::AudioInitialType)
Q_DECLARE_METATYPE(PushAudioStream::AudioEncodeType)
