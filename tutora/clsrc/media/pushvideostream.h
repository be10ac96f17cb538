#pragma once

#include <QElapsedTimer>
#include <QImage>
#include "media/pushcaptureguard.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class CaptureReader;
class PushStreamContext;
class QThread;

// Captures the camera for a push on its own thread ("Push Video"): one frame per 60 ms is
// decoded, scaled to the push size, encoded with H.264 and written into the engine's output;
// the same frame goes out as the local preview.
class PushVideoStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushVideoStream)

public:
    enum VideoInitialType {
        VideoInitialSuccess = 0,
        VideoAllocFailed = 1,
        VideoNameEmpty = 2,
        VideoBufferOptionFailed = 3,
        VideoOpenInputFailed = 4,
        VideoStreamInfoFailed = 5,
        VideoNoStream = 6,
        VideoNoDecoder = 7,
        VideoDecoderAllocFailed = 8,
        VideoParametersFailed = 9,
        VideoDecoderOpenFailed = 10,
        VideoNoEncoder = 11,
        VideoEncoderAllocFailed = 12,
        VideoEncoderOpenFailed = 13,
        VideoRgbScalerFailed = 14,
        VideoYuvScalerFailed = 15
    };
    Q_ENUM(VideoInitialType)

    enum VideoEncodeType {
        VideoEncodeStarted = 0,
        VideoEncodeFinished = 1,
        VideoYuvSizeFailed = 2,
        VideoYuvAllocFailed = 3,
        VideoYuvFillFailed = 4,
        VideoRgbSizeFailed = 5,
        VideoRgbAllocFailed = 6,
        VideoRgbFillFailed = 7
    };
    Q_ENUM(VideoEncodeType)

    // One frame is taken per this many milliseconds; it is also the encoder's time base.
    static constexpr int frameIntervalMs = 60;
    // The catch-up at the start drops buffered frames for at most this long.
    static constexpr int catchUpLimitMs = 500;

    PushVideoStream(PushStreamContext &context, QObject *parent = nullptr);
    ~PushVideoStream() override;

    void moveThread(QThread *thread);
    void pushVideoStop();

    const AVCodec *videoCodec() const { return encoderCodec; }
    AVCodecContext *videoCodecContext() const { return video_dev_codec_ctx; }

public slots:
    void videoInitialIn(const QString &videoDeviceName, const QSize &pushVideoSize);
    void videoEncodeIn(const unsigned char index);
    void videoResetIn();

signals:
    void videoInitialResultOut(PushVideoStream::VideoInitialType result);
    void videoResetResultOut(uchar stream);
    void videoEncodeResultOut(PushVideoStream::VideoEncodeType result);
    void showVideoImageOut(const QImage &image);

private:
    void initial();
    bool ffmpegInitial();
    VideoInitialType openEncoder(const QSize &pushVideoSize);
    void encodeLoop(unsigned char index);
    void catchUp();
    int readFrame();
    // Encodes the decoded frame, read from the camera at capturedUs, and writes it stamped with
    // that time on the push's timeline (after lastTs, the frame before it).
    void encodeFrame(unsigned char index, int64_t capturedUs, int64_t &lastTs, int64_t &frameCount);

    QString videoDeviceName;
    QElapsedTimer timeRecord;
    std::atomic<bool> pushVideoFlag{false};
    PushStreamContext &context;
    // The device's silence and the stop, seen by its open and its reads.
    PushCaptureGuard guard;
    bool isFFmpegInitial = false;
    AVFrame *decodeFrame = nullptr;
    AVFrame *yuvFrame = nullptr;
    AVFrame *rgbFrame = nullptr;
    AVPacket *readPacket = nullptr;
    AVPacket *encodePacket = nullptr;
    // The camera, opened and read on a thread that a wedged device holds instead of this one.
    std::shared_ptr<CaptureReader> videoReader;
    // The reader's decoder.
    AVCodecContext *video_ifmt_codec_ctx = nullptr;
    int videoIndex = -1;
    AVCodecContext *video_dev_codec_ctx = nullptr;
    const AVCodec *encoderCodec = nullptr;
    SwsContext *rgbConvertCtx = nullptr;
    SwsContext *yuvConvertCtx = nullptr;
};

Q_DECLARE_METATYPE(PushVideoStream::VideoInitialType)
Q_DECLARE_METATYPE(PushVideoStream::VideoEncodeType)
