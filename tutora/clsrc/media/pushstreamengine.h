#pragma once

#include "media/pushaudiostream.h"
#include "media/pushstreamcontext.h"
#include "media/pushvideostream.h"
#include "media/streammediastatus.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class LatestFrameRelay;
class QThread;

// Publishes a microphone and a camera as one live RTMP stream (FLV, AAC first, H.264 second).
// It lives on its thread "Push Stream" and conducts the two workers on "Push Audio" and
// "Push Video": initialise, connect, encode, tear down. Every accepted start ends with one
// pushStreamResultOut and one pushStreamExitOut. A running push that ends by itself (the
// connection lost, a server that takes nothing, a silent camera or microphone) says why with
// pushStreamBrokenOut just before its exit.
class PushStreamEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushStreamEngine)

public:
    enum PushStreamType {
        PushAudioVideoBoth = 0,
        PushAudioVideoEither = 1,
        PushAudioVideoNeedAudio = 2,
        PushAudioVideoNeedVideo = 3,
        PushAudioStreamOnly = 4,
        PushVideoStreamOnly = 5
    };
    Q_ENUM(PushStreamType)

    // Bits of a stream set.
    static constexpr unsigned char audioBit = 1;
    static constexpr unsigned char videoBit = 2;

    PushStreamEngine(const QString &url, QObject *parent = nullptr);
    ~PushStreamEngine() override;

    // The creator's use ends; the engine deletes itself on its thread once no push runs.
    // May be called from any thread.
    void releaseEngine();
    void moveThread(QThread *thread);

    // From any thread, beside the queued stopPushStreamIn: what the push is blocked in (a
    // connect, a device that opens, a write) gives up now, while the engine's thread is still
    // held by it.
    void cutShort();

    // "rtmp://host:port/live/id" on the lesson's push server.
    static QString pushUrl(const QString &pushStreamId);
    // The preview for a creator on the calling thread: the engine's pictures are taken on its own
    // thread as they come, and the relay's frameOut hands over only the newest one each time the
    // calling thread gets to it. The engine's connection shares the relay, which outlives the
    // creator while the engine still ends.
    static std::shared_ptr<LatestFrameRelay> previewRelay(PushStreamEngine *engine);

public slots:
    void startPushStreamIn(const PushStreamEngine::PushStreamType type,
                           const QString &audioDeviceName, const QString &videoDeviceName,
                           const QSize &pushVideoSize);
    void stopPushStreamIn();

signals:
    void pushStreamResultOut(bool result, const QString &msg);
    void pushStreamExitOut();
    void pushStreamBrokenOut(const QString &msg);
    void showVideoImageOut(const QImage &image);

    void audioInitialOut(const QString &audioDeviceName);
    void audioResetOut();
    void audioEncodeOut();
    void videoInitialOut(const QString &videoDeviceName, const QSize &pushVideoSize);
    void videoResetOut();
    void videoEncodeOut(uchar index);

private slots:
    void audioInitialResultIn(PushAudioStream::AudioInitialType result);
    void videoInitialResultIn(PushVideoStream::VideoInitialType result);
    void audioEncodeResultIn(PushAudioStream::AudioEncodeType result);
    void videoEncodeResultIn(PushVideoStream::VideoEncodeType result);
    void pushResetResultIn(uchar stream);
    void releaseEngineIn();

private:
    void initial();
    void resultSetInitial();
    void pushInitialResult(bool result, const QString &msg, bool isAudio);
    void connectStreams(unsigned char streams);
    bool connectToServer(const unsigned char streams, QString &msg);
    void pushInitailSuccess(unsigned char streams);
    void pushInitialFail(const QString &msg);
    void pushEncodeResult(bool result, const QString &msg, bool isAudio);
    void pushEncodeSuccess(unsigned char streams);
    void pushEncodeFail(unsigned char streams, const QString &msg);
    void stopLoops(unsigned char streams);
    void pushStreamFinishIn(unsigned char stream);
    void dropUse();

    int useCount = 1;
    PushStreamType pushStreamType = PushAudioVideoNeedAudio;
    StreamMediaStatus status;
    PushAudioStream *audioStream = nullptr;
    PushVideoStream *videoStream = nullptr;
    QString pushStreamUrl;
    bool pushStreamCmdFlag = false;
    QString audioDeviceName;
    QString videoDeviceName;
    bool firstInitialResult = false;
    QString firstInitialMsg;
    unsigned char initialResultSet = 0;
    unsigned char initialExecSet = 0;
    bool firstEncodeResult = false;
    QString firstEncodeMsg;
    unsigned char encodeResultSet = 0;
    unsigned char encodeExecSet = 0;
    unsigned char finishResultSet = 0;
    unsigned char resetResultSet = 0;
    PushStreamContext context;
};

Q_DECLARE_METATYPE(PushStreamEngine::PushStreamType)
