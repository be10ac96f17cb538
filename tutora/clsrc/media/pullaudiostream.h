#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
class PullStreamContext;
class QThread;

// The sound decoder of one pull ("Pull Audio " thread): decodes the queued audio packets, moves
// the context's audio clock, converts every frame to the playback format (16-bit mono 32000 Hz,
// whatever the source's rate and channels) and writes it to the AudioPlayer.
class PullAudioStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullAudioStream)

public:
    enum AudioInitialType {
        AudioInitialSuccess = 0,
        AudioFrameFailed = 1,
        AudioNoStream = 2,
        AudioNoDecoder = 3,
        AudioContextFailed = 4,
        AudioParametersFailed = 5,
        AudioOpenFailed = 6,
        AudioResamplerInitFailed = 7,
        AudioResamplerFailed = 60,
        AudioResamplerOptionsFailed = 70
    };
    Q_ENUM(AudioInitialType)

    enum AudioDecodeType { AudioDecodeStarted = 0, AudioDecodeFinished = 1 };
    Q_ENUM(AudioDecodeType)

    static constexpr unsigned char audioBit = 1;
    // The converted output of one frame is bounded by this many bytes.
    static constexpr int outputBufferBytes = 384000;

    PullAudioStream(PullStreamContext &context, QObject *parent);
    ~PullAudioStream() override;

    void moveThread(QThread *thread);
    // Both may be called from any thread.
    void stopDecode() { running.store(false); }
    void setPlayAudio(bool flag);
    bool isRunning() const { return running.load(); }

public slots:
    void audioInitialIn(bool playAudio);
    void audioResetIn();
    void audioDecodeIn();

signals:
    void audioInitialResultOut(PullAudioStream::AudioInitialType result);
    void audioResetResultOut(uchar type);
    void audioDecodeResultOut(PullAudioStream::AudioDecodeType result);

private:
    void decodePacket(uint8_t *output);
    // The converter from this layout, rate and sample format to the playback format.
    AudioInitialType openResampler(const AVChannelLayout &layout, int rate, int format);
    // The frame's layout, rate or format differs from what the converter was made for.
    bool resamplerDiffers(const AVFrame *frame) const;

    std::atomic<bool> running{false};
    std::atomic<bool> playAudio{true};
    char *ffmpegErrorString = nullptr;
    PullStreamContext &context;
    bool ffmpegReady = false;
    AVFrame *decodedFrame = nullptr;
    AVPacket *decodeAVPacket = nullptr;
    AVCodecContext *codecContext = nullptr;
    int audioStreamIndex = -1;
    const AVCodec *codec = nullptr;
    SwrContext *swrContext = nullptr;
    // What swrContext converts from.
    AVChannelLayout resamplerLayout{};
    int resamplerRate = 0;
    int resamplerFormat = -1;
};
