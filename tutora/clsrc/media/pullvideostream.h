#pragma once

#include <QImage>
#include <QObject>

#include <atomic>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class PullStreamContext;
class QThread;

// The video decoder of one pull ("Pull Video " thread): decodes the queued video packets, holds
// pictures that run too far ahead of the sound and sends each as a 24-bit RGB image. A picture
// whose size or pixel format changes inside the stream is converted at its new size.
class PullVideoStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullVideoStream)

public:
    enum VideoInitialType {
        VideoInitialSuccess = 0,
        VideoFramesFailed = 1,
        VideoNoStream = 2,
        VideoNoDecoder = 3,
        VideoContextFailed = 4,
        VideoParametersFailed = 5,
        VideoOpenFailed = 6,
        VideoSizeInvalid = 7,
        VideoScalerFailed = 8
    };
    Q_ENUM(VideoInitialType)

    enum VideoDecodeType {
        VideoDecodeStarted = 0,
        VideoDecodeFinished = 1,
        VideoBufferSizeFailed = 2,
        VideoBufferFailed = 3,
        VideoBufferBindFailed = 4
    };
    Q_ENUM(VideoDecodeType)

    static constexpr unsigned char videoBit = 2;
    // A picture this far (microseconds) or more ahead of the sound heard waits for it. Shown at
    // most this plus one 30 ms wait ahead of its sound, the sound stays within 125 ms of it even
    // when it arrives in bursts and the player holds a backlog; a steady stream's pictures come
    // with their sound and are not held.
    static constexpr qint64 videoDelayTimeUs = 60000;
    // While the pull's sound is not played nobody hears it to keep in step with: a picture waits
    // only this far ahead of the sound decoded, so a silent pull's pictures are no later than
    // before, yet do not run away from a source whose sound has stalled.
    static constexpr qint64 silentVideoDelayTimeUs = 300000;

    PullVideoStream(PullStreamContext &context, QObject *parent);
    ~PullVideoStream() override;

    void initial();
    bool ffmpegInitial();
    void moveThread(QThread *thread);
    // May be called from any thread.
    void pullVideoStop();
    bool isRunning() const { return running.load(); }
    // For the set-up that follows (from any thread): a stream whose size is not known yet (one
    // that appeared while reading, not probed) is accepted; its first picture brings the size.
    void acceptUnknownSize(bool accept) { unknownSizeAccepted.store(accept); }

public slots:
    void videoInitialIn();
    void videoResetIn();
    void videoDecodeIn();

signals:
    void videoInitialResultOut(PullVideoStream::VideoInitialType result);
    void videoResetResultOut(uchar type);
    void videoDecodeResultOut(PullVideoStream::VideoDecodeType result);
    void showVideoImageOut(QImage image);

private:
    // Scaler and RGB buffer for frames of this size and format; false when they cannot be made.
    bool prepareConversion(int width, int height, int format);
    void freePictureBuffer();
    void sendFrame();

    std::atomic<bool> running{false};
    std::atomic<bool> unknownSizeAccepted{false};
    char *ffmpegErrorString = nullptr;
    PullStreamContext &context;
    bool framesReady = false;
    AVFrame *decodedFrame = nullptr;
    AVFrame *rgbFrame = nullptr;
    AVPacket *decodeAVPacket = nullptr;
    AVCodecContext *codecContext = nullptr;
    int videoStreamIndex = -1;
    const AVCodec *codec = nullptr;
    SwsContext *swsContext = nullptr;
    // What the scaler and the picture buffer are made for.
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourceFormat = -1;
    unsigned char *pictureBuffer = nullptr;
};
