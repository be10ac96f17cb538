#pragma once

#include "media/pullaudiostream.h"
#include "media/pullstreamcontext.h"
#include "media/pullvideostream.h"
#include "media/streammediastatus.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>

class PullReadAllStream;
class QThread;
class QTimer;

// Plays one remote RTMP stream until told to stop: opens it, starts the decoders the pull type
// needs, runs the reader, and retries for as long as the pull is wanted. Reports to the pool:
// started (after every successful attempt), stopped, and exited (the engine is free again).
// Runs on its own thread; the reader and the two decoders each have one more.
class PullStreamEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullStreamEngine)

public:
    enum PullStreamType {
        PullAudioVideoBoth = 0,
        PullAudioVideoEither = 1,
        PullAudioVideoNeedAudio = 2,
        PullAudioVideoNeedVideo = 3,
        PullAudioStreamOnly = 4,
        PullVideoStreamOnly = 5
    };
    Q_ENUM(PullStreamType)

    // Pull states kept in the StreamMediaStatus: 0 idle, 1 an attempt is being set up, 2 the
    // stream has played in this pull.
    static constexpr int PullStreamInit = StreamMediaStatus::PullStreamInit;
    static constexpr int PullStreamExec = StreamMediaStatus::PullStreamExec;
    // Attempts after this many follow a pause.
    static constexpr int quickAttempts = 10;
    static constexpr int retryPauseMs = 1000;
    // Longest further analysis (microseconds) while an announced stream has not appeared.
    static constexpr long long lateStreamAnalyzeUs = 1000000;
    // While the sound plays alone because the picture could not be opened, the picture is
    // tried again this often (a live source's video stream may appear after the probe).
    static constexpr int videoRetryMs = 1000;

    PullStreamEngine(const QString &pullObjId, QObject *parent);
    ~PullStreamEngine() override;

    void moveThread(QThread *thread);
    // Direct call from the pool's thread.
    void setPlayAudio(bool flag);
    // Teardown, from any thread: every loop of the engine and its workers is told to end and
    // every blocking network call gives up.
    void abortAll();
    // The threads of the engine and its three workers.
    QList<QThread *> threads() const;
    QString getPullObjId() const { return pullObjId; }

public slots:
    void startPullStreamIn(const QString &userId, const PullStreamEngine::PullStreamType type,
                           const QString &pullStreamUrl, const bool playAudio);
    void stopPullStreamIn();

signals:
    void pullStreamResultOut(QString pullObjId, bool result, QString msg);
    void pullStreamExitOut(QString pullObjId);
    void showVideoImageOut(QString userId, QImage image);

    void audioInitialOut(bool playAudio);
    void audioResetOut();
    void audioDecodeOut();
    void videoInitialOut();
    void videoResetOut();
    void videoDecodeOut();
    void startReadStreamOut();

private slots:
    void audioInitialResultIn(PullAudioStream::AudioInitialType result);
    void videoInitialResultIn(PullVideoStream::VideoInitialType result);
    void audioDecodeResultIn(PullAudioStream::AudioDecodeType result);
    void videoDecodeResultIn(PullVideoStream::VideoDecodeType result);
    void pullResetResultIn(uchar type);
    void readStreamExitIn();
    void showVideoImageIn(QImage image);
    void retryPauseEndIn();
    void videoRetryIn();

private:
    void initial();
    void resultSetInitial();
    void startPullStream();
    bool connectToServer(QString &msg);
    void printFFmpegError(int errorId, const QString &msg);
    int pullStatus() const { return status.getPullStreamStatus(); }
    void setPullStatus(int value);
    void pullInitialResult(bool result, const QString &msg, bool isAudio);
    void pullInitialSuccess(unsigned char set);
    void pullInitialFail(const QString &msg, bool opened);
    void pullDecodeResult(bool result, const QString &msg, bool isAudio);
    void pullDecodeSuccess(unsigned char set);
    void pullDecodeFail(unsigned char set, unsigned char finished, const QString &msg);
    void stopComponents(unsigned char set);
    void pullStreamFinishIn(unsigned char type);
    void freeAndReset(const char *failText);
    void lateVideoResult(bool opened);
    // The pull has ended: idle again, the pool is told.
    void windDown();

    QString pullObjId;
    QString userId;
    PullStreamType pullStreamType = PullAudioVideoNeedAudio;
    StreamMediaStatus status;
    PullReadAllStream *readAllStream = nullptr;
    PullAudioStream *audioStream = nullptr;
    PullVideoStream *videoStream = nullptr;
    QString pullStreamUrl;
    std::atomic<bool> pullStreamCmdFlag{false};
    std::atomic<bool> playAudioCmdFlag{true};
    unsigned char attemptCount = 0;
    bool firstInitialResult = false;
    QString firstInitialMsg;
    unsigned char initialResultSet = 0;
    unsigned char decodeStartSet = 0;
    bool firstDecodeResult = false;
    QString firstDecodeMsg;
    unsigned char decodeResultSet = 0;
    unsigned char decodeExecSet = 4;
    unsigned char decodeFinishSet = 0;
    unsigned char resetResultSet = 0;
    char *ffmpegErrorString = nullptr;
    // The pause before a later attempt: a timer, so a stop meanwhile is taken at once.
    QTimer *retryTimer = nullptr;
    QTimer *videoRetryTimer = nullptr;
    // This attempt's reader runs.
    bool playing = false;
    // A late picture set-up, then its decoder's start, are under way.
    bool videoRetrying = false;
    bool lateVideoStarting = false;
    PullStreamContext context;
};

