/*
 * Runs a push as a state machine on the engine's thread. startPushStreamIn asks the workers to
 * open their devices; pushInitialResult collects their answers and, by PushStreamType, picks the
 * streams that go on; connectToServer opens the FLV output over RTMP; pushEncodeResult gathers the
 * encoding loops' starts. Bit sets (audioBit 1, videoBit 2) record which worker answered each
 * phase. pushStreamFinishIn frees the output once every running loop ended, and pushResetResultIn
 * ends the push when both workers reset. A stop clears pushStreamCmdFlag, which each later step
 * checks.
 */
#include "media/pushstreamengine.h"

#include "media/captureopener.h"
#include "media/latestframerelay.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/threadfactory.h"

#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Example: a prefix with n=3 gives the prefix followed by "3".
QString numbered(const char *prefix, int n)
{
    return QString::fromUtf8(prefix) + QString::number(n);
}

} // namespace

// The enums are registered so that they can travel through queued connections between the engine's
// thread and the workers' threads.
PushStreamEngine::PushStreamEngine(const QString &url, QObject *parent)
    : QObject(parent), pushStreamUrl(url)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    qRegisterMetaType<PushStreamEngine::PushStreamType>("PushStreamEngine::PushStreamType");
    qRegisterMetaType<PushAudioStream::AudioInitialType>("PushAudioStream::AudioInitialType");
    qRegisterMetaType<PushAudioStream::AudioEncodeType>("PushAudioStream::AudioEncodeType");
    qRegisterMetaType<PushVideoStream::VideoInitialType>("PushVideoStream::VideoInitialType");
    qRegisterMetaType<PushVideoStream::VideoEncodeType>("PushVideoStream::VideoEncodeType");
    initial();
}

// Each worker is deleted on its own thread, and that thread's id is unbound from the factory.
PushStreamEngine::~PushStreamEngine()
{
    LOG_ENTRY(Debug);
    ThreadFactory &factory = ThreadFactory::getInstance();
    if (audioStream) {
        QThread *audioThread = audioStream->thread();
        audioStream->deleteLater();
        if (!factory.unbindThreadId(factory.getThreadId(audioThread)))
            qWarning() << "removeAudioThread error! audioThread:" << audioThread;
    }
    if (videoStream) {
        QThread *videoThread = videoStream->thread();
        videoStream->deleteLater();
        if (!factory.unbindThreadId(factory.getThreadId(videoThread)))
            qWarning() << "removeVideoThread error! videoThread:" << videoThread;
    }
}

QString PushStreamEngine::pushUrl(const QString &pushStreamId)
{
    return QStringLiteral("rtmp://%1:%2/live/%3").arg(g_lessonMediaHost).arg(g_lessonMediaPort).arg(pushStreamId);
}

std::shared_ptr<LatestFrameRelay> PushStreamEngine::previewRelay(PushStreamEngine *engine)
{
    // The last owner may be the engine's connection on the engine's thread: the relay is deleted
    // on its own thread, never while it delivers there.
    std::shared_ptr<LatestFrameRelay> relay(new LatestFrameRelay, [](LatestFrameRelay *r) { r->deleteLater(); });
    // The lambda holds a copy of the shared_ptr, so the connection keeps the relay alive.
    // DirectConnection makes postFrame run on the engine's thread at each emit.
    connect(
        engine, &PushStreamEngine::showVideoImageOut, engine,
        [relay](const QImage &image) { relay->postFrame(QString(), image); }, Qt::DirectConnection);
    return relay;
}

// Each worker is created without a parent, so it can be moved to its own factory thread. Both
// workers' reset answers go to the same pushResetResultIn, which waits for both bits.
void PushStreamEngine::initial()
{
    pushStreamCmdFlag = false;
    resultSetInitial();
    ThreadFactory &factory = ThreadFactory::getInstance();

    audioStream = new PushAudioStream(context, nullptr);
    QThread *audioThread = factory.getThread(factory.bindThread());
    audioThread->setObjectName(QStringLiteral("Push Audio"));
    audioStream->moveThread(audioThread);

    videoStream = new PushVideoStream(context, nullptr);
    QThread *videoThread = factory.getThread(factory.bindThread());
    videoThread->setObjectName(QStringLiteral("Push Video"));
    videoStream->moveThread(videoThread);

    connect(audioStream, &PushAudioStream::audioInitialResultOut, this, &PushStreamEngine::audioInitialResultIn);
    connect(audioStream, &PushAudioStream::audioResetResultOut, this, &PushStreamEngine::pushResetResultIn);
    connect(audioStream, &PushAudioStream::audioEncodeResultOut, this, &PushStreamEngine::audioEncodeResultIn);
    connect(this, &PushStreamEngine::audioInitialOut, audioStream, &PushAudioStream::audioInitialIn);
    connect(this, &PushStreamEngine::audioResetOut, audioStream, &PushAudioStream::audioResetIn);
    connect(this, &PushStreamEngine::audioEncodeOut, audioStream, &PushAudioStream::audioEncodeIn);
    connect(videoStream, &PushVideoStream::videoInitialResultOut, this, &PushStreamEngine::videoInitialResultIn);
    connect(videoStream, &PushVideoStream::videoResetResultOut, this, &PushStreamEngine::pushResetResultIn);
    connect(videoStream, &PushVideoStream::videoEncodeResultOut, this, &PushStreamEngine::videoEncodeResultIn);
    connect(videoStream, &PushVideoStream::showVideoImageOut, this, &PushStreamEngine::showVideoImageOut);
    connect(this, &PushStreamEngine::videoInitialOut, videoStream, &PushVideoStream::videoInitialIn);
    connect(this, &PushStreamEngine::videoResetOut, videoStream, &PushVideoStream::videoResetIn);
    connect(this, &PushStreamEngine::videoEncodeOut, videoStream, &PushVideoStream::videoEncodeIn);

    QThread *ownThread = factory.getThread(factory.bindThread());
    ownThread->setObjectName(QStringLiteral("Push Stream"));
    moveThread(ownThread);
}

void PushStreamEngine::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

// Only touches the context, whose flags and deadlines are atomic. Status and pushStreamCmdFlag
// stay as they are, so the queued stopPushStreamIn is still needed.
void PushStreamEngine::cutShort()
{
    LOG_ENTRY(Debug);
    context.requestStop();
}

void PushStreamEngine::releaseEngine()
{
    LOG_ENTRY(Debug);
    // releaseEngineIn is a slot, which lets invokeMethod find it by name. useCount is only changed
    // on the engine's thread.
    if (QThread::currentThread() == thread())
        releaseEngineIn();
    else
        QMetaObject::invokeMethod(this, "releaseEngineIn", Qt::QueuedConnection);
}

void PushStreamEngine::releaseEngineIn()
{
    dropUse();
}

// useCount starts at 1 for the creator, and each accepted start adds one, which pushResetResultIn
// drops again. Example: the creator releases during a push (2 to 1), then the push ends (1 to 0)
// and the thread is unbound with the engine.
void PushStreamEngine::dropUse()
{
    if (--useCount > 0)
        return;
    ThreadFactory &factory = ThreadFactory::getInstance();
    factory.unbindThread(this, factory.getThreadId(thread()));
}

void PushStreamEngine::resultSetInitial()
{
    initialResultSet = 0;
    initialExecSet = 0;
    encodeResultSet = 0;
    encodeExecSet = 0;
    finishResultSet = 0;
    resetResultSet = 0;
}

void PushStreamEngine::startPushStreamIn(const PushStreamType type, const QString &audioDeviceName,
                                         const QString &videoDeviceName, const QSize &pushVideoSize)
{
    LOG_ENTRY(Debug) << "pst:" << type << "adn:" << audioDeviceName << "vdn:" << videoDeviceName
                     << "pvs:" << pushVideoSize;
    // Only an idle engine accepts a start; a start while starting or pushing is answered false at
    // once and changes nothing.
    switch (status.getPushStreamStatus()) {
    case StreamMediaStatus::PushIdle:
        break;
    case StreamMediaStatus::PushStarting:
        emit pushStreamResultOut(false, QStringLiteral("正在初始化推流"));
        return;
    case StreamMediaStatus::PushPushing:
        emit pushStreamResultOut(false, QStringLiteral("正在推流中"));
        return;
    default:
        qWarning() << "the pushStreamStatus unknown error! pushStreamStatus:" << status.getPushStreamStatus();
        return;
    }
    // An unknown type is only logged: no result is sent, and no use is counted.
    if (type < PushAudioVideoBoth || type > PushVideoStreamOnly) {
        qWarning() << "the pushStreamType unknown error! pushStreamType:" << type;
        return;
    }
    status.setPushStreamStatus(StreamMediaStatus::PushStarting);
    ++useCount;
    pushStreamCmdFlag = true;
    // The phase bit sets and the context are reset, so nothing from the previous push decides this
    // one.
    resultSetInitial();
    context.prepare();
    pushStreamType = type;
    // An audio-only push never opens the camera, and a video-only push never opens the microphone.
    // Only one answer then arrives, and pushInitialResult handles it in its second switch.
    if (type != PushVideoStreamOnly) {
        this->audioDeviceName = audioDeviceName;
        emit audioInitialOut(audioDeviceName);
    }
    if (type != PushAudioStreamOnly) {
        this->videoDeviceName = videoDeviceName;
        emit videoInitialOut(videoDeviceName, pushVideoSize);
    }
}

void PushStreamEngine::audioInitialResultIn(PushAudioStream::AudioInitialType result)
{
    LOG_ENTRY(Debug) << "ait:" << result;
    // Codes 1 to 16 become a numbered failure message; any other code is only logged.
    if (result == PushAudioStream::AudioInitialSuccess)
        pushInitialResult(true, QString(), true);
    else if (result >= 1 && result <= 16)
        pushInitialResult(false, numbered("音频设备初始化失败", result), true);
    else
        qWarning() << "the ait type unknown error! ait:" << result;
}

void PushStreamEngine::videoInitialResultIn(PushVideoStream::VideoInitialType result)
{
    LOG_ENTRY(Debug) << "vit:" << result;
    if (result == PushVideoStream::VideoInitialSuccess)
        pushInitialResult(true, QString(), false);
    else if (result >= 1 && result <= 15)
        pushInitialResult(false, numbered("视频设备初始化失败", result), false);
    else
        qWarning() << "the vit type unknown error! vit:" << result;
}

// For two-stream types the first answer is kept in firstInitialResult and firstInitialMsg, and the
// second decides. Example, Either: audio fails first, video succeeds second, so audioOk is false,
// videoOk is true and connectStreams(2) runs with video alone.
void PushStreamEngine::pushInitialResult(bool result, const QString &msg, bool isAudio)
{
    const unsigned char bit = isAudio ? audioBit : videoBit;
    initialResultSet |= bit;
    if (initialResultSet == (audioBit | videoBit)) {
        const bool audioOk = isAudio ? result : firstInitialResult;
        const bool videoOk = isAudio ? firstInitialResult : result;
        const QString audioMsg = isAudio ? msg : firstInitialMsg;
        const QString videoMsg = isAudio ? firstInitialMsg : msg;
        switch (pushStreamType) {
        case PushAudioVideoBoth:
            // Both: the message of the earlier failure, in order of arrival, is the one reported.
            if (!firstInitialResult)
                pushInitialFail(firstInitialMsg);
            else if (!result)
                pushInitialFail(msg);
            else
                connectStreams(audioBit | videoBit);
            break;
        case PushAudioVideoEither:
            if (!audioOk && !videoOk)
                pushInitialFail(msg);
            else
                connectStreams((audioOk ? audioBit : 0) | (videoOk ? videoBit : 0));
            break;
        case PushAudioVideoNeedAudio:
            if (!audioOk)
                pushInitialFail(audioMsg);
            else
                connectStreams(audioBit | (videoOk ? videoBit : 0));
            break;
        case PushAudioVideoNeedVideo:
            if (!videoOk)
                pushInitialFail(videoMsg);
            else
                connectStreams(videoBit | (audioOk ? audioBit : 0));
            break;
        case PushAudioStreamOnly:
            qWarning() << "the pushStreamType is PushAudioStreamOnly error! pushStreamType:" << pushStreamType;
            break;
        case PushVideoStreamOnly:
            qWarning() << "the pushStreamType is PushVideoStreamOnly error! pushStreamType:" << pushStreamType;
            break;
        }
        return;
    }
    switch (pushStreamType) {
    case PushAudioVideoBoth:
    case PushAudioVideoEither:
    case PushAudioVideoNeedAudio:
    case PushAudioVideoNeedVideo:
        firstInitialResult = result;
        firstInitialMsg = msg;
        break;
    case PushAudioStreamOnly:
        if (!isAudio)
            qWarning() << "the pushStreamType is PushAudioStreamOnly error! pushStreamType:" << pushStreamType;
        else if (result)
            connectStreams(audioBit);
        else
            pushInitialFail(msg);
        break;
    case PushVideoStreamOnly:
        if (isAudio)
            qWarning() << "the pushStreamType is PushVideoStreamOnly error! pushStreamType:" << pushStreamType;
        else if (result)
            connectStreams(videoBit);
        else
            pushInitialFail(msg);
        break;
    }
}

void PushStreamEngine::connectStreams(unsigned char streams)
{
    // A stop asked while the devices opened: connecting would only delay the tear-down.
    if (!pushStreamCmdFlag) {
        pushInitialFail(QString());
        return;
    }
    QString msg;
    // The output is connected on the engine's thread, so the engine handles no queued stop until
    // this returns; cutShort can still end it early.
    if (connectToServer(streams, msg))
        pushInitailSuccess(streams);
    else
        pushInitialFail(msg);
}

// Returns true only when the output is fully built; only then is it handed to the context under
// the lock, so the workers never see it half-made. The fail lambda closes any opened I/O, frees
// the context, clears the deadline and sets msg.
bool PushStreamEngine::connectToServer(const unsigned char streams, QString &msg)
{
    LOG_ENTRY(Debug) << "streams:" << streams;
    AVFormatContext *output = avformat_alloc_context();
    if (!output) {
        msg = QStringLiteral("连接服务器错误1");
        return false;
    }
    const auto fail = [&](const char *text) {
        if (output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
        context.setIoDeadline(0);
        msg = QString::fromUtf8(text);
        return false;
    };
    output->oformat = av_guess_format("flv", nullptr, nullptr);
    output->url = av_strdup(pushStreamUrl.toUtf8().constData());
    if (!output->oformat || !output->url)
        return fail("连接服务器错误2");
    // The callback is installed before any I/O, so the connect deadline and a stop can end
    // avio_open2.
    output->interrupt_callback.callback = &PushStreamContext::interruptCallback;
    output->interrupt_callback.opaque = &context;
    // Returns 0 on success, 1 when no stream could be added (no codec, no encoder or
    // avformat_new_stream failed), and 2 when the encoder's parameters could not be copied.
    const auto addStream = [&](const AVCodec *codec, AVCodecContext *encoder) {
        AVStream *stream = codec && encoder ? avformat_new_stream(output, codec) : nullptr;
        if (!stream)
            return 1;
        stream->time_base = encoder->time_base;
        stream->avg_frame_rate = encoder->framerate;
        return avcodec_parameters_from_context(stream->codecpar, encoder) < 0 ? 2 : 0;
    };
    // Audio is added first, so it is stream 0 and video is stream 1 whenever both are sent.
    if (streams & audioBit) {
        const int added = addStream(audioStream->audioCodec(), audioStream->audioCodecContext());
        if (added == 1)
            return fail("连接服务器错误3");
        if (added == 2)
            return fail("连接服务器错误4");
    }
    if (streams & videoBit) {
        const int added = addStream(videoStream->videoCodec(), videoStream->videoCodecContext());
        if (added == 1)
            return fail("连接服务器错误5");
        if (added == 2)
            return fail("连接服务器错误6");
    }
    // Handed down by the RTMP layer to its TCP connection.
    AVDictionary *tcpOptions = nullptr;
    // watchBefore runs before avio_open2, so the sockets it notes all predate the connect.
    av_dict_set_int(&tcpOptions, "recv_buffer_size", context.watchBefore(pushStreamUrl), 0);
    // One deadline covers both avio_open2 and avformat_write_header, until it is cleared below.
    context.setIoDeadline(PushStreamContext::connectDeadlineMs);
    int result = avio_open2(&output->pb, pushStreamUrl.toUtf8().constData(), AVIO_FLAG_WRITE,
                            &output->interrupt_callback, &tcpOptions);
    av_dict_free(&tcpOptions);
    if (result < 0) {
        CaptureOpener::printFFmpegError(result, QStringLiteral("PushStreamEngine::connectToServer@avio_open"));
        return fail("连接服务器错误7");
    }
    if (output->nb_streams == 0)
        return fail("连接服务器错误9");
    result = avformat_write_header(output, nullptr);
    // avformat_write_header returns 0 or 1 on success, depending on where the muxer initialised
    // its streams.
    if (result != 0 && result != 1) {
        CaptureOpener::printFFmpegError(result, QStringLiteral("PushStreamEngine::connectToServer@avformat_write_header"));
        return fail("连接服务器错误8");
    }
    context.setIoDeadline(0);
    // The socket exists only after the connect, so the watch is set up here, before any packet is
    // written.
    context.watchAfter();
    context.lock();
    context.avFormatContext = output;
    context.unlock();
    qInfo() << "connect to server success";
    return true;
}

void PushStreamEngine::pushInitailSuccess(unsigned char streams)
{
    LOG_ENTRY(Debug) << "streams:" << streams;
    if (!(streams & (audioBit | videoBit))) {
        qWarning() << "the type unknown error! type:" << streams;
        return;
    }
    // When pushStreamCmdFlag is cleared, the output just opened is freed, the workers are reset
    // and the answer is false with no message.
    if (!pushStreamCmdFlag) {
        if (context.freeAVFormatContext()) {
            emit audioResetOut();
            emit videoResetOut();
            emit pushStreamResultOut(false, QString());
        }
        return;
    }
    initialExecSet = streams;
    // The timeline starts before either loop is told to encode, so both loops stamp from the same
    // origin.
    context.startTimeline();
    if (streams & audioBit)
        emit audioEncodeOut();
    if (streams & videoBit)
        emit videoEncodeOut(streams == (audioBit | videoBit) ? 1 : 0);
}

void PushStreamEngine::pushInitialFail(const QString &msg)
{
    LOG_ENTRY(Debug) << "msg:" << msg;
    // Both workers are reset, even one that never opened, so that pushResetResultIn receives both
    // bits.
    emit audioResetOut();
    emit videoResetOut();
    // A stop while the devices opened gives their opens up: the answer is the stop's, not a
    // device's failure.
    emit pushStreamResultOut(false, pushStreamCmdFlag ? msg : QString());
}

void PushStreamEngine::audioEncodeResultIn(PushAudioStream::AudioEncodeType result)
{
    LOG_ENTRY(Debug) << "aet:" << result;
    // Codes 2 to 8 are numbered from 1: code 2 gives the message with "1".
    if (result == PushAudioStream::AudioEncodeStarted)
        pushEncodeResult(true, QString(), true);
    else if (result == PushAudioStream::AudioEncodeFinished)
        pushStreamFinishIn(audioBit);
    else if (result >= 2 && result <= 8)
        pushEncodeResult(false, numbered("音频编码失败", result - 1), true);
    else
        qWarning() << "the aet type unknown error! aet:" << result;
}

void PushStreamEngine::videoEncodeResultIn(PushVideoStream::VideoEncodeType result)
{
    LOG_ENTRY(Debug) << "vet:" << result;
    if (result == PushVideoStream::VideoEncodeStarted)
        pushEncodeResult(true, QString(), false);
    else if (result == PushVideoStream::VideoEncodeFinished)
        pushStreamFinishIn(videoBit);
    else if (result >= 2 && result <= 8)
        pushEncodeResult(false, numbered("视频编码失败", result - 1), false);
    else
        qWarning() << "the vet type unknown error! vet:" << result;
}

// Works like pushInitialResult. For Either, NeedAudio and NeedVideo with only one stream
// initialised, the single answer decides at once. Example: NeedAudio whose camera failed gives
// initialExecSet=1, so audio's answer makes encodeResultSet equal it. For Both, initialExecSet is
// always 3 here, so the first answer is stored.
void PushStreamEngine::pushEncodeResult(bool result, const QString &msg, bool isAudio)
{
    const unsigned char bit = isAudio ? audioBit : videoBit;
    encodeResultSet |= bit;
    if (encodeResultSet == (audioBit | videoBit)) {
        const bool audioOk = isAudio ? result : firstEncodeResult;
        const bool videoOk = isAudio ? firstEncodeResult : result;
        const QString audioMsg = isAudio ? msg : firstEncodeMsg;
        const QString videoMsg = isAudio ? firstEncodeMsg : msg;
        // The loops that did start: a failure passes this set so that those loops are stopped.
        const unsigned char started = (audioOk ? audioBit : 0) | (videoOk ? videoBit : 0);
        switch (pushStreamType) {
        case PushAudioVideoBoth:
            if (audioOk && videoOk)
                pushEncodeSuccess(started);
            else
                pushEncodeFail(started, firstEncodeResult ? msg : firstEncodeMsg);
            break;
        case PushAudioVideoEither:
            if (started)
                pushEncodeSuccess(started);
            else
                pushEncodeFail(0, firstEncodeMsg);
            break;
        case PushAudioVideoNeedAudio:
            if (!audioOk)
                pushEncodeFail(started, audioMsg);
            else
                pushEncodeSuccess(started);
            break;
        case PushAudioVideoNeedVideo:
            if (!videoOk)
                pushEncodeFail(started, videoMsg);
            else
                pushEncodeSuccess(started);
            break;
        case PushAudioStreamOnly:
            qWarning() << "the pushStreamType is PushAudioStreamOnly error! ";
            break;
        case PushVideoStreamOnly:
            qWarning() << "the pushStreamType is PushVideoStreamOnly error! ";
            break;
        }
        return;
    }
    if (encodeResultSet == initialExecSet
        && (pushStreamType == PushAudioVideoEither || pushStreamType == PushAudioVideoNeedAudio
            || pushStreamType == PushAudioVideoNeedVideo)) {
        if (result)
            pushEncodeSuccess(bit);
        else
            pushEncodeFail(bit, msg);
        return;
    }
    switch (pushStreamType) {
    case PushAudioVideoBoth:
    case PushAudioVideoEither:
    case PushAudioVideoNeedAudio:
    case PushAudioVideoNeedVideo:
        firstEncodeResult = result;
        firstEncodeMsg = msg;
        break;
    case PushAudioStreamOnly:
        if (!isAudio)
            qWarning() << "the pushStreamType is PushAudioStreamOnly error! ";
        else if (result)
            pushEncodeSuccess(audioBit);
        else
            pushEncodeFail(0, msg);
        break;
    case PushVideoStreamOnly:
        if (isAudio)
            qWarning() << "the pushStreamType is PushVideoStreamOnly error! ";
        else if (result)
            pushEncodeSuccess(videoBit);
        else
            pushEncodeFail(0, msg);
        break;
    }
}

void PushStreamEngine::stopLoops(unsigned char streams)
{
    if (streams & audioBit)
        audioStream->pushAudioStop();
    if (streams & videoBit)
        videoStream->pushVideoStop();
}

// setPublishing gives later stops the stopGraceMs for the trailer. A stop that came while starting
// instead ends the loops that started and answers false.
void PushStreamEngine::pushEncodeSuccess(unsigned char streams)
{
    LOG_ENTRY(Debug) << "streams:" << streams;
    encodeExecSet = streams;
    if (pushStreamCmdFlag) {
        context.setPublishing();
        status.setPushStreamStatus(StreamMediaStatus::PushPushing);
        emit pushStreamResultOut(true, QString());
    } else {
        stopLoops(streams);
        emit pushStreamResultOut(false, QString());
    }
    // A loop that already ended (its output broke at once) has nothing more to report.
    if (encodeExecSet && (finishResultSet & encodeExecSet) == encodeExecSet)
        pushStreamFinishIn(0);
}

// The result is sent only when an output existed to be freed; otherwise only a warning is logged.
void PushStreamEngine::pushEncodeFail(unsigned char streams, const QString &msg)
{
    LOG_ENTRY(Debug) << "streams:" << streams << "msg:" << msg;
    encodeExecSet = streams;
    stopLoops(streams);
    if (context.freeAVFormatContext()) {
        emit audioResetOut();
        emit videoResetOut();
        emit pushStreamResultOut(false, msg);
    } else {
        qWarning() << "the avFormatContext free fail error! ";
    }
}

void PushStreamEngine::stopPushStreamIn()
{
    LOG_ENTRY(Debug) << "pushStreamStatus:" << status.getPushStreamStatus()
                     << "pushStreamCmdFlag:" << pushStreamCmdFlag << "encodeExecSet:" << encodeExecSet;
    // While starting, requestStop ends blocked I/O at once because the push is not publishing yet.
    // While pushing, only the first stop acts: its deadline leaves stopGraceMs, and the loops in
    // encodeExecSet are told to stop.
    switch (status.getPushStreamStatus()) {
    case StreamMediaStatus::PushIdle:
        break;
    case StreamMediaStatus::PushStarting:
        // Devices that open and a connect under way give up at once: nothing of it is wanted.
        pushStreamCmdFlag = false;
        context.requestStop();
        break;
    case StreamMediaStatus::PushPushing:
        if (pushStreamCmdFlag) {
            pushStreamCmdFlag = false;
            context.requestStop();
            stopLoops(encodeExecSet);
        }
        break;
    default:
        qWarning() << "the pushStreamStatus unknown error! pushStreamStatus:" << status.getPushStreamStatus();
        break;
    }
}

// Collects finished loops. Once every loop in encodeExecSet has finished, the output is freed
// (with the trailer unless it broke) and both workers are reset. A call with stream 0 only repeats
// the check, so it logs no warning.
void PushStreamEngine::pushStreamFinishIn(unsigned char stream)
{
    LOG_ENTRY(Debug) << "stream:" << stream;
    finishResultSet |= stream;
    if (!encodeExecSet || (finishResultSet & encodeExecSet) != encodeExecSet)
        return;
    if (context.freeAVFormatContext()) {
        emit audioResetOut();
        emit videoResetOut();
    } else if (stream) {
        qWarning() << "the avFormatContext free fail error! ";
    }
}

// The push is over only when both workers have reset. The bit set is cleared for the next push.
void PushStreamEngine::pushResetResultIn(uchar stream)
{
    LOG_ENTRY(Debug) << "stream:" << stream;
    resetResultSet |= stream;
    if (resetResultSet != (audioBit | videoBit))
        return;
    resetResultSet = 0;
    // The status is read before it becomes idle: a push still pushing with no stop asked ended by
    // itself, so its broken reason is reported.
    const bool endedByItself = status.getPushStreamStatus() == StreamMediaStatus::PushPushing && pushStreamCmdFlag;
    const QString reason = context.brokenReason();
    status.setPushStreamStatus(StreamMediaStatus::PushIdle);
    if (endedByItself && !reason.isEmpty())
        emit pushStreamBrokenOut(reason);
    emit pushStreamExitOut();
    // Matches the ++useCount of the accepted start.
    dropUse();
}
