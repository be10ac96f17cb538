/*
 * Runs one pull as a chain of signals. startPullStreamIn opens the input in connectToServer and
 * asks the audio and video workers to set up. Their answers are combined according to the pull
 * type, the chosen decoders are started, and then the reader runs. Bit sets built from the worker
 * bits track each attempt: which decoders have answered, which components run (decodeExecSet) and
 * which have ended (decodeFinishSet). When the running and ended sets match, the input is closed
 * and both decoders are reset. Their reset replies then start another attempt, at once or after
 * retryTimer, or wind the pull down, while videoRetryTimer retries a picture that failed to open.
 */
#include "media/pullstreamengine.h"

#include "media/pulldecoderopener.h"
#include "media/pullreadallstream.h"
#include "media/pullstreamurl.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/threadfactory.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The worker bits are ORed into the one-byte sets below; kBothDecoders is a set that names both
// decoders.
constexpr unsigned char kAudioBit = PullAudioStream::audioBit;
constexpr unsigned char kVideoBit = PullVideoStream::videoBit;
constexpr unsigned char kReaderBit = PullReadAllStream::readerBit;
constexpr unsigned char kBothDecoders = kAudioBit | kVideoBit;

// Joins a fixed prefix and a number, as used for set-up codes 1 to 9 and for decode failures.
QString numbered(const char *prefix, int n)
{
    return QString::fromUtf8(prefix) + QString::number(n);
}

// Maps an audio set-up code to its message. Code 0 and any code without a case give an empty text,
// which audioInitialResultIn treats as unknown unless the code is 0.
QString audioInitialText(int value)
{
    switch (value) {
    case 10: return QStringLiteral("音频流异常");
    case 20: return QStringLiteral("没找到音频编码器");
    case 30: return QStringLiteral("没找到音频解码器");
    case 40: return QStringLiteral("打开音频解码器失败");
    case 50: return QStringLiteral("打开扬声器失败");
    case 60: return QStringLiteral("分配音频转换器内存失败");
    case 70: return QStringLiteral("设置音频转换器参数失败");
    default: return value >= 1 && value <= 9 ? numbered("音频流初始化失败", value) : QString();
    }
}

// The video counterpart of audioInitialText, with its own codes; unknown codes also give an empty
// text.
QString videoInitialText(int value)
{
    switch (value) {
    case 20: return QStringLiteral("视频流信息无效");
    case 21: return QStringLiteral("没找到视频编码器");
    case 22: return QStringLiteral("没找到视频解码器");
    case 23: return QStringLiteral("打开视频解码器失败");
    default: return value >= 1 && value <= 9 ? numbered("视频流初始化失败", value) : QString();
    }
}

// Releases a worker's thread; the worker is deleted at once when its thread has ended.
void releaseWorker(QObject *worker, const char *failText)
{
    // A worker that was never created is skipped.
    if (!worker)
        return;
    ThreadFactory &factory = ThreadFactory::getInstance();
    QThread *thread = worker->thread();
    // Once its thread has finished, or when the worker lives on this very thread, it is deleted at
    // once; otherwise the deletion is posted to the worker's own thread.
    if (!thread || thread->isFinished() || thread == QThread::currentThread())
        delete worker;
    else
        worker->deleteLater();
    // The thread's binding is handed back to ThreadFactory in every case; a refused unbind is only
    // logged.
    if (thread && !factory.unbindThreadId(factory.getThreadId(thread)))
        qWarning() << failText << thread;
}

} // namespace

// ffmpegErrorString holds PullDecoderOpener::errorBufferSize chars and is freed in the destructor.
PullStreamEngine::PullStreamEngine(const QString &pullObjId, QObject *parent)
    : QObject(parent), pullObjId(pullObjId), ffmpegErrorString(new char[PullDecoderOpener::errorBufferSize])
{
    // These enums travel in signals between the engine and its workers' threads, so each is
    // registered under the name its signatures use.
    qRegisterMetaType<PullStreamEngine::PullStreamType>("PullStreamEngine::PullStreamType");
    qRegisterMetaType<PullAudioStream::AudioInitialType>("PullAudioStream::AudioInitialType");
    qRegisterMetaType<PullAudioStream::AudioDecodeType>("PullAudioStream::AudioDecodeType");
    qRegisterMetaType<PullVideoStream::VideoInitialType>("PullVideoStream::VideoInitialType");
    qRegisterMetaType<PullVideoStream::VideoDecodeType>("PullVideoStream::VideoDecodeType");
    // Both timers are children of the engine, so moveThread carries them along and their
    // single-shot time-outs fire on the engine's thread.
    retryTimer = new QTimer(this);
    retryTimer->setSingleShot(true);
    connect(retryTimer, &QTimer::timeout, this, &PullStreamEngine::retryPauseEndIn);
    videoRetryTimer = new QTimer(this);
    videoRetryTimer->setSingleShot(true);
    connect(videoRetryTimer, &QTimer::timeout, this, &PullStreamEngine::videoRetryIn);
    initial();
}

PullStreamEngine::~PullStreamEngine()
{
    LOG_ENTRY(Debug) << "pullObjId:" << pullObjId;
    delete[] ffmpegErrorString;
    // The workers have no parent, so the engine must release each of them and its thread here.
    releaseWorker(readAllStream, "removeReadThread error! readThread:");
    releaseWorker(audioStream, "removeAudioThread error! audioThread:");
    releaseWorker(videoStream, "removeVideoThread error! videoThread:");
}

void PullStreamEngine::initial()
{
    pullStreamCmdFlag.store(false);
    attemptCount = 0;
    resultSetInitial();
    ThreadFactory &factory = ThreadFactory::getInstance();
    // The first six characters of pullObjId tell each pull's three worker threads apart by name.
    const QString tag = pullObjId.left(6);
    // Each worker gets a fresh thread bound through ThreadFactory; releaseWorker unbinds it again.
    auto threadNamed = [&factory](const QString &name) {
        QThread *thread = factory.getThread(factory.bindThread());
        thread->setObjectName(name);
        return thread;
    };

    // Workers are built without a parent because they move to other threads. All three get the
    // engine's one context, which cannot be copied, so they share the input, the packet queues and
    // the clock.
    readAllStream = new PullReadAllStream(context, nullptr);
    readAllStream->moveThread(threadNamed(QStringLiteral("Pull Read ") + tag));
    connect(readAllStream, &PullReadAllStream::readStreamExitOut, this, &PullStreamEngine::readStreamExitIn);
    connect(this, &PullStreamEngine::startReadStreamOut, readAllStream, &PullReadAllStream::startReadStream);

    audioStream = new PullAudioStream(context, nullptr);
    audioStream->moveThread(threadNamed(QStringLiteral("Pull Audio ") + tag));
    connect(audioStream, &PullAudioStream::audioInitialResultOut, this, &PullStreamEngine::audioInitialResultIn);
    // Both decoders answer resets to the same slot, which ORs their bits until both have answered.
    connect(audioStream, &PullAudioStream::audioResetResultOut, this, &PullStreamEngine::pullResetResultIn);
    connect(audioStream, &PullAudioStream::audioDecodeResultOut, this, &PullStreamEngine::audioDecodeResultIn);
    connect(this, &PullStreamEngine::audioInitialOut, audioStream, &PullAudioStream::audioInitialIn);
    connect(this, &PullStreamEngine::audioResetOut, audioStream, &PullAudioStream::audioResetIn);
    connect(this, &PullStreamEngine::audioDecodeOut, audioStream, &PullAudioStream::audioDecodeIn);

    videoStream = new PullVideoStream(context, nullptr);
    videoStream->moveThread(threadNamed(QStringLiteral("Pull Video ") + tag));
    connect(videoStream, &PullVideoStream::videoInitialResultOut, this, &PullStreamEngine::videoInitialResultIn);
    connect(videoStream, &PullVideoStream::videoDecodeResultOut, this, &PullStreamEngine::videoDecodeResultIn);
    connect(videoStream, &PullVideoStream::videoResetResultOut, this, &PullStreamEngine::pullResetResultIn);
    connect(videoStream, &PullVideoStream::showVideoImageOut, this, &PullStreamEngine::showVideoImageIn);
    connect(this, &PullStreamEngine::videoInitialOut, videoStream, &PullVideoStream::videoInitialIn);
    connect(this, &PullStreamEngine::videoResetOut, videoStream, &PullVideoStream::videoResetIn);
    connect(this, &PullStreamEngine::videoDecodeOut, videoStream, &PullVideoStream::videoDecodeIn);
}

// Only the engine and its timers move; the workers keep the threads given to them in initial().
void PullStreamEngine::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

QList<QThread *> PullStreamEngine::threads() const
{
    return {thread(), readAllStream->thread(), audioStream->thread(), videoStream->thread()};
}

// Unlike stopPullStreamIn, this calls into the workers directly rather than through signals. The
// abort flag makes the interrupt callback end any open, probe or read in progress.
void PullStreamEngine::abortAll()
{
    pullStreamCmdFlag.store(false);
    context.setAborted(true);
    readAllStream->stopReadStream();
    audioStream->stopDecode();
    videoStream->pullVideoStop();
}

void PullStreamEngine::setPullStatus(int value)
{
    status.setPullStreamStatus(static_cast<StreamMediaStatus::PullStreamStatus>(value));
}

void PullStreamEngine::resultSetInitial()
{
    // Called at the start of each attempt. decodeExecSet starts with the reader because every
    // attempt that reaches decoding counts the reader's end: either it exits, or pullDecodeSuccess
    // or pullDecodeFail mark it ended because it never ran.
    initialResultSet = 0;
    decodeStartSet = 0;
    decodeResultSet = 0;
    decodeFinishSet = 0;
    resetResultSet = 0;
    decodeExecSet = kReaderBit;
    playing = false;
}

void PullStreamEngine::startPullStreamIn(const QString &userId, const PullStreamEngine::PullStreamType type,
                                         const QString &pullStreamUrl, const bool playAudio)
{
    LOG_ENTRY(Debug) << "uid:" << userId << "pst:" << type << "psu:" << pullStreamUrl << "playAudio:" << playAudio;
    // Only an idle engine accepts a start; a start during set-up or play is refused with a
    // warning.
    switch (pullStatus()) {
    case StreamMediaStatus::PullIdle:
        break;
    case PullStreamInit:
        qWarning() << "the pullStreamType is PullStreamInit error! ";
        return;
    case PullStreamExec:
        qWarning() << "the pullStreamType is PullStreamExec error! ";
        return;
    default:
        qWarning() << "the pullStreamStatusType unknown error! pullStreamStatusType:" << pullStatus();
        return;
    }
    // After abortAll the engine accepts no more starts.
    if (context.isAborted())
        return;
    setPullStatus(PullStreamInit);
    pullStreamCmdFlag.store(true);
    playAudioCmdFlag.store(playAudio);
    // attemptCount is reset only here, not after a successful attempt, so every attempt in one
    // pull counts toward the retry pause.
    attemptCount = 0;
    this->userId = userId;
    pullStreamType = type;
    this->pullStreamUrl = pullStreamUrl;
    startPullStream();
}

void PullStreamEngine::startPullStream()
{
    LOG_ENTRY(Debug) << "playAudioCmdFlag:" << playAudioCmdFlag.load();
    // pullResetResultIn compares this count with quickAttempts.
    ++attemptCount;
    resultSetInitial();
    // A type outside the enum's range stops the attempt here with only a warning.
    if (pullStreamType < PullAudioVideoBoth || pullStreamType > PullVideoStreamOnly) {
        qWarning() << "the pullStreamType unknown error! pullStreamType:" << pullStreamType;
        return;
    }
    // Only a picture set up while the sound plays may wait for its size.
    videoStream->acceptUnknownSize(false);
    QString msg;
    // A failed open goes to pullInitialFail with opened false: there is no input to close, but the
    // decoders are still reset, and their replies drive the retry.
    if (!connectToServer(msg)) {
        pullInitialFail(msg, false);
        return;
    }
    // Each decoder is set up only if the type can use it: audio for every type except
    // PullVideoStreamOnly, video for every type except PullAudioStreamOnly.
    if (pullStreamType != PullVideoStreamOnly)
        emit audioInitialOut(playAudioCmdFlag.load());
    if (pullStreamType != PullAudioStreamOnly)
        emit videoInitialOut();
}

void PullStreamEngine::printFFmpegError(int errorId, const QString &msg)
{
    PullDecoderOpener::printFFmpegError(ffmpegErrorString, errorId, msg);
}

bool PullStreamEngine::connectToServer(QString &msg)
{
    LOG_ENTRY(Debug) << "msg:" << msg << "pullStreamUrl:" << pullStreamUrl;
    // g_pullOpenLock is held through the open and the probe, so engines that share it open their
    // inputs one at a time.
    QMutexLocker openLocker(&g_pullOpenLock);
    const PullStreamUrl url = PullStreamUrl::parse(pullStreamUrl);
    AVFormatContext *formatContext = avformat_alloc_context();
    if (!formatContext) {
        msg = QStringLiteral("连接服务器错误1");
        return false;
    }
    // The callback receives this engine's context, whose timer, mode, cap and abort flag decide
    // when FFmpeg gives up.
    formatContext->interrupt_callback.callback = &PullStreamContext::interruptCallBackFun;
    formatContext->interrupt_callback.opaque = &context;
    formatContext->flags |= AVFMT_FLAG_NONBLOCK | AVFMT_FLAG_IGNDTS;
    AVDictionary *options = nullptr;
    // analyzeduration is given in microseconds, so the probe normally lasts one millisecond.
    // rtmp_live is set only when the parsed URL says the stream is live.
    if (av_dict_set(&options, "analyzeduration", "1000", 0) < 0) {
        msg = QStringLiteral("连接服务器错误2");
    } else if (av_dict_set(&options, "seekable", "0", 0) < 0
               || (url.live && av_dict_set(&options, "rtmp_live", "live", 0) < 0)) {
        msg = QStringLiteral("连接服务器错误3");
    }
    // Any option failure frees both the unopened context and the dictionary.
    if (!msg.isEmpty()) {
        avformat_free_context(formatContext);
        av_dict_free(&options);
        return false;
    }
    // The open deadline starts here, in open mode with a fresh timer. It also covers
    // avformat_find_stream_info, because reading mode is switched on only after the probe.
    context.setTimeoutCapMs(url.timeoutMs);
    context.setReadingMode(false);
    context.restartInterruptTimer();
    int result = avformat_open_input(&formatContext, url.openUrl.toLocal8Bit().constData(), nullptr, &options);
    // The dictionary is freed whether or not the open succeeded.
    av_dict_free(&options);
    if (result != 0) {
        printFFmpegError(result, QStringLiteral("PullStreamEngine::connectToServer@avformat_open_input"));
        msg = QStringLiteral("无法打开输入流");
        avformat_close_input(&formatContext);
        return false;
    }
    // A live FLV source creates each stream with its first packet; a one-millisecond analysis
    // ends before the first picture and the pull would never show video. While the demuxer
    // still expects announced streams the analysis goes on until they have appeared (it ends
    // as soon as they have), within the same open deadline.
    if (pullStreamType != PullAudioStreamOnly && (formatContext->ctx_flags & AVFMTCTX_NOHEADER))
        formatContext->max_analyze_duration = lateStreamAnalyzeUs;
    result = avformat_find_stream_info(formatContext, nullptr);
    if (result < 0) {
        printFFmpegError(result, QStringLiteral("PullStreamEngine::connectToServer@avformat_find_stream_info"));
        msg = QStringLiteral("无法找到输入流");
        avformat_close_input(&formatContext);
        return false;
    }
    // A probe that succeeds but finds no stream leaves nothing to decode, so it fails like an
    // open.
    if (formatContext->nb_streams == 0) {
        msg = QStringLiteral("连接服务器错误4");
        avformat_close_input(&formatContext);
        return false;
    }
    // From here on, the reader's blocking reads use readTimeoutMs. The context is handed over
    // under its lock because the workers read it under that lock.
    context.setReadingMode(true);
    context.lockFormatContext();
    context.setFormatContext(formatContext);
    context.unlockFormatContext();
    return true;
}

void PullStreamEngine::audioInitialResultIn(PullAudioStream::AudioInitialType result)
{
    // An unknown nonzero code is dropped with a warning, so that decoder counts as not having
    // answered.
    const int value = result;
    if (value != 0 && audioInitialText(value).isEmpty()) {
        qWarning() << "the ait type unknown error! ait:" << value;
        return;
    }
    pullInitialResult(value == 0, audioInitialText(value), true);
}

void PullStreamEngine::videoInitialResultIn(PullVideoStream::VideoInitialType result)
{
    const int value = result;
    // An answer to a set-up started by videoRetryIn goes to lateVideoResult and stays out of
    // initialResultSet, which belongs to the attempt's first set-up.
    if (videoRetrying) {
        videoRetrying = false;
        lateVideoResult(value == 0);
        return;
    }
    if (value != 0 && videoInitialText(value).isEmpty()) {
        qWarning() << "the vit type unknown error! vit:" << value;
        return;
    }
    pullInitialResult(value == 0, videoInitialText(value), false);
}

// For a single-stream type, the first answer decides. For the four combined types, the first
// answer is parked in firstInitialResult and firstInitialMsg and the second decides. Example:
// PullAudioVideoEither, video fails first, then audio succeeds; audioOk is true and videoOk false,
// so only the audio decoder starts.
void PullStreamEngine::pullInitialResult(bool result, const QString &msg, bool isAudio)
{
    LOG_ENTRY(Debug) << "result:" << result << "msg:" << msg << "isAudio:" << isAudio;
    initialResultSet |= isAudio ? kAudioBit : kVideoBit;
    if (pullStreamType == PullAudioStreamOnly || pullStreamType == PullVideoStreamOnly) {
        const bool expected = isAudio == (pullStreamType == PullAudioStreamOnly);
        if (!expected || initialResultSet == kBothDecoders) {
            qWarning() << (pullStreamType == PullAudioStreamOnly
                               ? "the pullStreamType is PullAudioStreamOnly error! pullStreamType:"
                               : "the pullStreamType is PullVideoStreamOnly error! pullStreamType:")
                       << pullStreamType;
            return;
        }
        if (result)
            pullInitialSuccess(isAudio ? kAudioBit : kVideoBit);
        else
            pullInitialFail(msg, true);
        return;
    }
    if (initialResultSet != kBothDecoders) {
        firstInitialResult = result;
        firstInitialMsg = msg;
        return;
    }
    const bool audioOk = isAudio ? result : firstInitialResult;
    const bool videoOk = isAudio ? firstInitialResult : result;
    const QString audioMsg = isAudio ? msg : firstInitialMsg;
    const QString videoMsg = isAudio ? firstInitialMsg : msg;
    if (audioOk && videoOk) {
        pullInitialSuccess(kBothDecoders);
        return;
    }
    switch (pullStreamType) {
    case PullAudioVideoBoth:
        // When both fail, the message of the answer that came first is reported.
        pullInitialFail(!audioOk && !videoOk ? firstInitialMsg : (!audioOk ? audioMsg : videoMsg), true);
        break;
    case PullAudioVideoEither:
        if (audioOk)
            pullInitialSuccess(kAudioBit);
        else if (videoOk)
            pullInitialSuccess(kVideoBit);
        else
            pullInitialFail(firstInitialMsg, true);
        break;
    case PullAudioVideoNeedAudio:
        if (audioOk)
            pullInitialSuccess(kAudioBit);
        else
            pullInitialFail(audioMsg, true);
        break;
    case PullAudioVideoNeedVideo:
        if (videoOk)
            pullInitialSuccess(kVideoBit);
        else
            pullInitialFail(videoMsg, true);
        break;
    default:
        qWarning() << "the pullStreamType unknown error! pullStreamType:" << pullStreamType;
    }
}

void PullStreamEngine::pullInitialSuccess(unsigned char set)
{
    LOG_ENTRY(Debug) << "type:" << set << "pullObjId:" << pullObjId;
    // A set that names no decoder starts nothing.
    if (!(set & kBothDecoders)) {
        qWarning() << "the type unknown error! type:" << set;
        return;
    }
    // decodeStartSet tells pullDecodeResult how many decode answers to wait for.
    if (pullStreamCmdFlag.load()) {
        decodeStartSet = set;
        if (set & kAudioBit)
            emit audioDecodeOut();
        if (set & kVideoBit)
            emit videoDecodeOut();
        return;
    }
    // A stop arrived during set-up: the failure is reported and the input is closed, and the reset
    // replies that follow wind the pull down.
    emit pullStreamResultOut(pullObjId, false, QStringLiteral("老师已下课"));
    freeAndReset("freeAVFormatContext fail! ");
}

void PullStreamEngine::freeAndReset(const char *failText)
{
    // Resets are sent only once an input has actually been closed; their replies in
    // pullResetResultIn choose the next step.
    if (context.freeAVFormatContext()) {
        emit audioResetOut();
        emit videoResetOut();
    } else {
        qWarning() << failText;
    }
}

void PullStreamEngine::pullInitialFail(const QString &msg, bool opened)
{
    LOG_ENTRY(Debug) << "msg:" << msg << "flag:" << opened;
    // With opened false the connect itself failed, so the close is skipped and the resets go out
    // directly.
    if (opened && !context.freeAVFormatContext()) {
        qWarning() << "falg:" << opened << "free fail!";
    } else {
        emit audioResetOut();
        emit videoResetOut();
    }
    // While the pull is still wanted, the failure is only logged and the reset replies start the
    // next attempt; after a stop it is reported to the pool.
    if (pullStreamCmdFlag.load())
        qDebug() << "at count:" << attemptCount;
    else
        emit pullStreamResultOut(pullObjId, false, QString());
}

void PullStreamEngine::audioDecodeResultIn(PullAudioStream::AudioDecodeType result)
{
    // Codes: 0 means started, 1 means finished, and 2 to 8 are failures shown as numbers 1 to 7.
    const int value = result;
    if (value == 0)
        pullDecodeResult(true, QString(), true);
    else if (value == 1)
        pullStreamFinishIn(kAudioBit);
    else if (value >= 2 && value <= 8)
        pullDecodeResult(false, numbered("音频解码失败", value - 1), true);
    else
        qWarning() << "the vet type unknown error! aet:" << value;
}

void PullStreamEngine::videoDecodeResultIn(PullVideoStream::VideoDecodeType result)
{
    const int value = result;
    // The start of a late picture decoder is answered here and kept out of decodeResultSet, which
    // the attempt's first start already filled.
    if (lateVideoStarting) {
        lateVideoStarting = false;
        // Started: it runs beside the sound. Finished before it began (a stop): counted below.
        if (value == 0)
            return;
        // A failed late start removes video from decodeExecSet and rechecks with type 0. That ends
        // the attempt only if everything still counted has already finished; otherwise the sound
        // keeps playing.
        if (value != 1) {
            qWarning() << "the late picture decoder failed! vet:" << value;
            decodeExecSet &= ~kVideoBit;
            pullStreamFinishIn(0);
            return;
        }
    }
    if (value == 0)
        pullDecodeResult(true, QString(), false);
    else if (value == 1)
        pullStreamFinishIn(kVideoBit);
    else if (value >= 2 && value <= 8)
        pullDecodeResult(false, numbered("视频解码失败", value - 1), false);
    else
        qWarning() << "the vet type unknown error! vet:" << value;
}

// This follows pullInitialResult, but when only one decoder was started its answer decides at
// once. Example: with decodeStartSet equal to kAudioBit, the audio answer leaves decodeResultSet
// equal to decodeStartSet.
void PullStreamEngine::pullDecodeResult(bool result, const QString &msg, bool isAudio)
{
    LOG_ENTRY(Debug) << "result:" << result << "msg:" << msg << "isAudio:" << isAudio;
    const unsigned char bit = isAudio ? kAudioBit : kVideoBit;
    decodeResultSet |= bit;
    if (pullStreamType == PullAudioStreamOnly || pullStreamType == PullVideoStreamOnly) {
        const bool expected = isAudio == (pullStreamType == PullAudioStreamOnly);
        if (!expected || decodeResultSet == kBothDecoders) {
            qWarning() << (pullStreamType == PullAudioStreamOnly ? "the pullStreamType is PullAudioStreamOnly error! "
                                                                 : "the pullStreamType is PullVideoStreamOnly error! ");
            return;
        }
        if (result)
            pullDecodeSuccess(bit);
        else
            pullDecodeFail(bit, bit, msg);
        return;
    }
    if (decodeResultSet != kBothDecoders) {
        if (decodeResultSet == decodeStartSet) {
            if (result)
                pullDecodeSuccess(bit);
            else
                pullDecodeFail(bit, bit, msg);
        } else {
            firstDecodeResult = result;
            firstDecodeMsg = msg;
        }
        return;
    }
    const bool audioOk = isAudio ? result : firstDecodeResult;
    const bool videoOk = isAudio ? firstDecodeResult : result;
    // failMsg is the failing side's message; when both failed, it is the message of the later
    // answer.
    const QString failMsg = result ? firstDecodeMsg : msg;
    // When one side fails, Either or the Need type of the working side keeps playing with that
    // side alone; otherwise both decoders stop. Example: PullAudioVideoBoth with video failed puts
    // both decoders in the running set and video in the ended set, so the running audio decoder is
    // stopped.
    if (audioOk && videoOk) {
        pullDecodeSuccess(kBothDecoders);
    } else if (!audioOk && !videoOk) {
        pullDecodeFail(kBothDecoders, kBothDecoders, failMsg);
    } else if (audioOk) {
        // video failed
        if (pullStreamType == PullAudioVideoEither || pullStreamType == PullAudioVideoNeedAudio)
            pullDecodeSuccess(kAudioBit);
        else
            pullDecodeFail(kBothDecoders, kVideoBit, failMsg);
    } else {
        if (pullStreamType == PullAudioVideoEither || pullStreamType == PullAudioVideoNeedVideo)
            pullDecodeSuccess(kVideoBit);
        else
            pullDecodeFail(kBothDecoders, kAudioBit, failMsg);
    }
}

// decodeExecSet now holds the reader and the decoders that run; pullStreamFinishIn waits for the
// end of each of them.
void PullStreamEngine::pullDecodeSuccess(unsigned char set)
{
    LOG_ENTRY(Debug) << "type:" << set;
    decodeExecSet |= set;
    if (pullStreamCmdFlag.load()) {
        // The reader's flag is set here, before its loop is queued: a stop that follows at once
        // clears it and the loop ends as soon as it begins.
        readAllStream->armReadStream();
        emit startReadStreamOut();
        setPullStatus(PullStreamExec);
        playing = true;
        // When only the sound runs and the type could show pictures, the late picture retries
        // begin.
        if (!(decodeExecSet & kVideoBit) && pullStreamType != PullAudioStreamOnly) {
            qInfo() << "the picture could not be opened, it is tried again while the sound plays! pullObjId:"
                    << pullObjId;
            videoRetryTimer->start(videoRetryMs);
        }
        // This is reported after every successful attempt, retries included.
        emit pullStreamResultOut(pullObjId, true, QString());
        return;
    }
    // A stop arrived while the decoders were starting: they are stopped, and the reader, which
    // never ran, is counted as finished.
    stopComponents(decodeExecSet);
    emit pullStreamResultOut(pullObjId, false, QString());
    pullStreamFinishIn(kReaderBit);
}

void PullStreamEngine::pullDecodeFail(unsigned char set, unsigned char finished, const QString &msg)
{
    LOG_ENTRY(Debug) << "type:" << set << "finishType:" << finished << "msg:" << msg;
    // finished names decoders that already ended through their failure, so no finish is awaited
    // from them; stopComponents still stops the ones running.
    decodeExecSet |= set;
    decodeFinishSet |= finished;
    stopComponents(decodeExecSet);
    pullStreamFinishIn(kReaderBit);
}

// Each bit in the set leads to a direct stop call into that worker.
void PullStreamEngine::stopComponents(unsigned char set)
{
    if (set & kAudioBit)
        audioStream->stopDecode();
    if (set & kVideoBit)
        videoStream->pullVideoStop();
    if (set & kReaderBit)
        readAllStream->stopReadStream();
}

// When the reader's loop exits, it counts as the reader finishing.
void PullStreamEngine::readStreamExitIn()
{
    pullStreamFinishIn(kReaderBit);
}

// Collects ends into decodeFinishSet and drives the rest of the teardown. Example, with all three
// running: audio finishes and nothing is done; then the reader exits, so both decoders are told to
// stop. Video's finish then makes the sets equal and the input is closed. If both decoders finish
// first, only the reader is missing, and it is told to stop.
void PullStreamEngine::pullStreamFinishIn(unsigned char type)
{
    LOG_ENTRY(Debug) << "type:" << type << "decodeFinishSet:" << decodeFinishSet << "decodeExecSet:" << decodeExecSet;
    if (type) {
        // The attempt is ending: no late picture is tried any more.
        playing = false;
        videoRetryTimer->stop();
    }
    decodeFinishSet |= type;
    if (decodeFinishSet == decodeExecSet)
        freeAndReset("the avFormatContext free fail error! ");
    else if ((decodeFinishSet | kReaderBit) == decodeExecSet)
        readAllStream->stopReadStream();
    else if (decodeFinishSet & kReaderBit)
        stopComponents(kBothDecoders);
}

// Only after both decoders have answered the reset is the attempt over. Example: attemptCount 11
// exceeds quickAttempts, so the twelfth attempt waits retryPauseMs, while the first eleven follow
// each other at once.
void PullStreamEngine::pullResetResultIn(uchar type)
{
    LOG_ENTRY(Debug) << "type:" << type;
    resetResultSet |= type;
    if (resetResultSet != kBothDecoders)
        return;
    if (pullStreamCmdFlag.load() && !context.isAborted()) {
        if (attemptCount > quickAttempts)
            retryTimer->start(retryPauseMs);
        else
            startPullStream();
        return;
    }
    windDown();
}

// The pause may end after a stop or an abort, and the pull then winds down instead.
void PullStreamEngine::retryPauseEndIn()
{
    if (pullStreamCmdFlag.load() && !context.isAborted())
        startPullStream();
    else
        windDown();
}

// Clearing pullStreamCmdFlag here also makes showVideoImageIn drop late pictures.
void PullStreamEngine::windDown()
{
    setPullStatus(StreamMediaStatus::PullIdle);
    pullStreamCmdFlag.store(false);
    emit pullStreamExitOut(pullObjId);
}

// A retry happens only while this attempt's reader runs and video is not yet in decodeExecSet; its
// answer returns through videoRetrying.
void PullStreamEngine::videoRetryIn()
{
    if (!playing || !pullStreamCmdFlag.load() || context.isAborted() || (decodeExecSet & kVideoBit))
        return;
    videoRetrying = true;
    videoStream->acceptUnknownSize(true);
    emit videoInitialOut();
}

// A failed late set-up schedules another try. A success adds video to decodeExecSet before its
// decoder starts, so its end is awaited like the others.
void PullStreamEngine::lateVideoResult(bool opened)
{
    LOG_ENTRY(Debug) << "opened:" << opened << "playing:" << playing;
    if (!playing || !pullStreamCmdFlag.load() || context.isAborted())
        return;
    if (!opened) {
        videoRetryTimer->start(videoRetryMs);
        return;
    }
    qInfo() << "the picture opened late, it is shown from now on! pullObjId:" << pullObjId;
    decodeExecSet |= kVideoBit;
    lateVideoStarting = true;
    emit videoDecodeOut();
}

// During set-up, clearing the flag is enough, since pullInitialSuccess, pullDecodeSuccess and
// pullResetResultIn read it. While playing, exchange makes sure the components are stopped only
// once. The status stays Exec through later attempts, since startPullStream does not change it.
void PullStreamEngine::stopPullStreamIn()
{
    LOG_ENTRY(Debug) << "thread:" << QThread::currentThread() << "pullStreamStatus:" << pullStatus()
                     << "decodeExecSet" << decodeExecSet << "pullStreamCmdFlag" << pullStreamCmdFlag.load();
    switch (pullStatus()) {
    case StreamMediaStatus::PullIdle:
        break;
    case PullStreamInit:
        pullStreamCmdFlag.store(false);
        break;
    case PullStreamExec:
        if (pullStreamCmdFlag.exchange(false))
            stopComponents(decodeExecSet);
        break;
    default:
        qDebug() << "the pullStreamStatus unknown error! pullStreamStatus:" << pullStatus();
    }
    playing = false;
    videoRetryTimer->stop();
    // Between two attempts nothing runs: the pull ends here and now.
    if (retryTimer->isActive()) {
        retryTimer->stop();
        windDown();
    }
}

void PullStreamEngine::setPlayAudio(bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag;
    // The flag is read at the next attempt's audio set-up, and the running audio worker is told
    // directly.
    playAudioCmdFlag.store(flag);
    audioStream->setPlayAudio(flag);
}

void PullStreamEngine::showVideoImageIn(QImage image)
{
    // Pictures that arrive after a stop are dropped; each one passed on is tagged with the user id
    // given at the start.
    if (pullStreamCmdFlag.load())
        emit showVideoImageOut(userId, image);
}
