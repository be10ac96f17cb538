#include "record/screenrecorder.h"

#include "media/captureopener.h"
#include "media/monoresampler.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"
#include "platform/windowgrab.h"
#include "record/media.h"
#include "record/sharertmpcontext.h"
#include "utils/logentry.h"

#include <QDateTime>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

std::atomic<bool> g_recordPaused{false};
std::atomic<bool> g_shareActive{false};

const char *const ScreenRecorder::windowTitle = "Tutora.exe";

namespace {

constexpr int pictureBytes = ScreenRecorder::videoWidth * ScreenRecorder::videoHeight * 3 / 2;
constexpr int catchUpLimitMs = 500;
// One picture per slot of the declared rate (the encoder's time base).
constexpr int64_t frameIntervalUs = 1000000 / ScreenRecorder::frameRate;
// Slots a late picture may fill with the one before it; a longer stall leaves a gap.
constexpr int64_t maxCatchUpSlots = 5 * ScreenRecorder::frameRate;
// How often what the muxer wrote is pushed to the disk: a crash loses at most about this.
constexpr int64_t flushIntervalUs = 500000;

struct StepFailure
{
    int code;
    const char *text;
};

int64_t nowUs()
{
    return av_gettime_relative();
}

} // namespace

ScreenRecorder::ScreenRecorder(Media *media, QObject *parent) : QObject(parent), media(media)
{
    LOG_ENTRY(Debug);
}

ScreenRecorder::~ScreenRecorder()
{
    LOG_ENTRY(Debug);
    if (media) {
        media->audioRun = false;
        media->videoRun = false;
        media->loopRun = false;
    }
    if (videoThread.joinable())
        videoThread.join();
    if (audioThread.joinable())
        audioThread.join();
}

void ScreenRecorder::setRecordFile(const QString &file)
{
    LOG_ENTRY(Debug) << "file:" << file;
    recordFile = file;
}

void ScreenRecorder::QuitRecord()
{
    LOG_ENTRY(Info) << "state:" << state.load();
    stopRequested = true;
    if (state == Starting) {
        media->audioRun = false;
        media->videoRun = false;
        media->loopRun = false;
        qInfo() << "record clicked busy";
    } else {
        quitRequested = true;
    }
}

// The pause is timed here, when the teacher presses it, not when the recording loop next looks:
// a loop that is behind (a loaded machine) would otherwise fill the time until it looked with
// the picture before the pause.
void ScreenRecorder::PauseRecord()
{
    LOG_ENTRY(Info);
    if (!g_recordPaused.exchange(true))
        pauseStartedUs = nowUs();
}

void ScreenRecorder::restoreRecord()
{
    LOG_ENTRY(Info);
    // Counted before the flag drops, so the loop that sees the pause gone also sees its length.
    if (g_recordPaused)
        pausedTotal += nowUs() - pauseStartedUs;
    g_recordPaused = false;
}

int ScreenRecorder::endStart(int code, const char *text)
{
    // A failed or stopped start releases what it opened and ends like a recording does, so the
    // manager frees this recorder and reuses the record only after signalRecordExit.
    if (code != 0) {
        qWarning() << text << "code:" << code;
        emit signalRecordFail(code);
    } else {
        qInfo() << "the start was stopped:" << text;
    }
    media->audioRun = false;
    media->videoRun = false;
    media->loopRun = false;
    g_recordPaused = false;
    finish();
    return -1;
}

int ScreenRecorder::recordFileOrRtmp()
{
    LOG_ENTRY(Info) << "start";
    state = Starting;
    quitRequested = false;
    alreadyExitThread = 0;
    ended = false;

    if (stopRequested)
        return endStart(0, "before the microphone");
    if (const int code = initAudioDevice())
        return endStart(code, "open audio fail");
    if (stopRequested)
        return endStart(0, "after the microphone");
    if (const int code = InitGDIDevice(QRect(), false))
        return endStart(code, "open video fail");
    media->startTime = nowUs();
    if (stopRequested)
        return endStart(0, "after the window");
    if (const int code = recordFileOutput())
        return endStart(code, "open output file fail");
    qInfo() << "record initila ok";

    av_fifo_freep2(&media->videoFifo);
    media->videoFifo = av_fifo_alloc2(pictureBytes, 1, 0);
    if (media->audioRecordFifo)
        av_audio_fifo_free(media->audioRecordFifo);
    media->audioRecordFifo = av_audio_fifo_alloc(media->audioEncoder->sample_fmt,
                                                 media->audioEncoder->ch_layout.nb_channels, 1);
    if (!media->videoFifo || !media->audioRecordFifo)
        return endStart(30, "the fifos could not be allocated");

    media->audioRun = true;
    media->videoRun = true;
    media->loopRun = true;
    if (stopRequested)
        return endStart(0, "before the capture threads");
    videoThread = std::thread(&ScreenRecorder::thread_gdi_fifo, this);
    qInfo() << "print state2:" << QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    audioThread = std::thread(&ScreenRecorder::thread_audio_fifo, this);
    qInfo() << "audio flag:" << media->audioRun.load() << media->videoRun.load() << media->loopRun.load();

    recordPts = 0;
    state = Recording;
    emit signalRecordSuccess();
    loopStartTime = nowUs();
    mainLoop();
    return 0;
}

int ScreenRecorder::initAudioDevice()
{
    LOG_ENTRY(Debug) << "initAudioDevice start";
    // The first microphone: the first input that is not the monitor of an output.
    for (const QString &name : CaptureSource::microphoneNames()) {
        if (!name.endsWith(QLatin1String(".monitor"))) {
            media->audioDeviceName = name;
            break;
        }
    }
    if (media->audioDeviceName.isEmpty())
        return 1;
    // One packet per 100 ms capture buffer.
    const CaptureInput input = CaptureSource::microphoneInput(media->audioDeviceName, 100);
    media->audioDeviceUrl = input.url.toUtf8();
    const CaptureOpener::Step step = CaptureOpener::open(
        input, AVMEDIA_TYPE_AUDIO, QStringLiteral("ScreenRecorder::initAudioDevice"), &media->audioInput,
        &media->audioDecoder, &media->audioStreamIndex);
    // The code and log text of each step that can fail, in the order of CaptureOpener::Step.
    static const StepFailure audioFailures[] = {
        {0, nullptr},
        {33, "an input option could not be set"},
        {33, "an input option could not be set"},
        {3, "Couldn't open input audio stream!errorId:"},
        {4, "Couldn't find audio stream information.errorId:"},
        {5, "Couldn't find audio stream!"},
        {4, "no decoder for the audio stream"},
        {30, "avcodec_alloc_context3() failed"},
        {31, "avcodec_parameters_to_context() failed"},
        {6, "Couldn't open audio codec!errorId"}};
    if (step != CaptureOpener::Opened) {
        qWarning() << audioFailures[step].text << media->audioDeviceUrl;
        return audioFailures[step].code;
    }

    media->audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!media->audioCodec) {
        qWarning() << "Couldn't find output audio encoder!errorId:";
        return 8;
    }
    AVCodecContext *c = avcodec_alloc_context3(media->audioCodec);
    if (!c)
        return 9;
    media->audioEncoder = c;
    av_channel_layout_default(&c->ch_layout, 1);
    c->sample_rate = sampleRate;
    c->sample_fmt = media->audioCodec->sample_fmts ? media->audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->bit_rate = 32000;
    c->time_base = AVRational{1, sampleRate};
    c->frame_size = 1024;
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(c, media->audioCodec, nullptr);
    if (result != 0) {
        CaptureOpener::printFFmpegError(result, QStringLiteral("Couldn't open audio encoder!errorId:"));
        return 9;
    }
    qDebug() << "end";
    return 0;
}

int ScreenRecorder::InitGDIDevice(const QRect &area, const bool &useArea)
{
    LOG_ENTRY(Debug) << "area:" << area << "useArea:" << useArea;
    videoStreamIndex = -1;
    CaptureInput input;
    if (!WindowGrab::windowInput(QString::fromLatin1(windowTitle), input)) {
        qWarning() << "avformat_open_input error:" << "no window titled" << windowTitle;
        return 10;
    }
    if (useArea) {
        input.options << qMakePair(QStringLiteral("grab_x"), QString::number(area.left()))
                      << qMakePair(QStringLiteral("grab_y"), QString::number(area.top()))
                      << qMakePair(QStringLiteral("video_size"),
                                   QStringLiteral("%1x%2").arg(area.width()).arg(area.height()));
    }
    const CaptureOpener::Step step = CaptureOpener::open(
        input, AVMEDIA_TYPE_VIDEO, QStringLiteral("ScreenRecorder::InitGDIDevice"), &media->videoInput,
        &media->videoDecoder, &videoStreamIndex);
    static const StepFailure videoFailures[] = {
        {0, nullptr},
        {10, "avformat_open_input error:"},
        {10, "avformat_open_input error:"},
        {10, "avformat_open_input error:"},
        {11, "Couldn't find stream information."},
        {12, "Failed find video stream"},
        {11, "no decoder for the captured pictures"},
        {30, "avcodec_alloc_context3() failed"},
        {32, "avcodec_parameters_to_context() failed"},
        {13, "avcodec_open2() failed"}};
    if (step != CaptureOpener::Opened) {
        qWarning() << videoFailures[step].text;
        return videoFailures[step].code;
    }
    qInfo() << "Success find video stream" << videoStreamIndex;

    media->videoCodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    AVCodecContext *c = media->videoCodec ? avcodec_alloc_context3(media->videoCodec) : nullptr;
    if (!c) {
        qWarning() << "can not open video encoder";
        return 13;
    }
    media->videoEncoder = c;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->width = videoWidth;
    c->height = videoHeight;
    c->gop_size = 10;
    c->time_base = AVRational{1, frameRate};
    c->framerate = AVRational{frameRate, 1};
    c->qmin = 10;
    c->qmax = 30;
    c->qcompress = 0.6f;
    c->bit_rate = 60000;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "profile", "baseline", 0);
    const int result = avcodec_open2(c, media->videoCodec, nullptr);
    if (result != 0) {
        qWarning() << "can not open video encoder" << result;
        return 13;
    }
    qDebug() << "ok";
    return 0;
}

int ScreenRecorder::recordFileOutput()
{
    LOG_ENTRY(Debug) << "file:" << recordFile;
    const QByteArray path = recordFile.toUtf8();
    if (avformat_alloc_output_context2(&media->fileOutput, nullptr, nullptr, path.constData()) < 0
        || !media->fileOutput) {
        qWarning() << "can not create the output of the file!" << recordFile;
        return 28;
    }
    AVFormatContext *out = media->fileOutput;
    AVStream *audio = avformat_new_stream(out, media->audioCodec);
    if (!audio || avcodec_parameters_from_context(audio->codecpar, media->audioEncoder) < 0) {
        avformat_free_context(out);
        media->fileOutput = nullptr;
        return 27;
    }
    audio->time_base = media->audioEncoder->time_base;
    AVStream *video = avformat_new_stream(out, media->videoCodec);
    if (!video || avcodec_parameters_from_context(video->codecpar, media->videoEncoder) < 0) {
        avformat_free_context(out);
        media->fileOutput = nullptr;
        return 26;
    }
    video->time_base = media->videoEncoder->time_base;
    qDebug() << "set tbn:" << av_q2d(av_inv_q(video->time_base)) << recordFile;
    qDebug() << "set tbc:" << av_q2d(av_inv_q(media->videoEncoder->time_base));
    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_open(&out->pb, path.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            CaptureOpener::printFFmpegError(result, QStringLiteral("ScreenRecorder::recordFileOutput@avio_open"));
            avformat_free_context(out);
            media->fileOutput = nullptr;
            return 28;
        }
    }
    // A stream that has no packets yet (a microphone that starts late) holds the other one in
    // the muxer's interleaving queue only this long: what is held is lost in a crash.
    out->max_interleave_delta = flushIntervalUs;
    const int result = avformat_write_header(out, nullptr);
    if (result < 0) {
        qWarning() << "can not write the header of the output file!" << result;
        avio_closep(&out->pb);
        avformat_free_context(out);
        media->fileOutput = nullptr;
        return 29;
    }
    qInfo() << "start write the header of the output file!";
    return 0;
}

void ScreenRecorder::mainLoop()
{
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    bool first = true;
    bool inPause = false;
    int64_t videoOrigin = -1;
    int64_t nextSlot = 0;
    bool havePicture = false;
    int64_t previousVideoPts = 0;
    int64_t audioCount = 0;
    std::vector<uint8_t> pictureBuffer(pictureBytes);
    av_image_fill_arrays(picture->data, picture->linesize, pictureBuffer.data(), AV_PIX_FMT_YUV420P, videoWidth,
                         videoHeight, 1);
    picture->width = videoWidth;
    picture->height = videoHeight;
    picture->format = AV_PIX_FMT_YUV420P;
    pausedTotal = 0;
    picturesWritten = 0;
    soundFramesWritten = 0;
    lastFlush = nowUs();

    while (media->loopRun) {
        if (first) {
            first = false;
            emit signalGUIResponse();
        }
        if (stopRequested || (media->audioRun && quitRequested)) {
            media->audioRun = false;
            media->videoRun = false;
            QThread::msleep(100);
            media->loopRun = false;
            break;
        }
        closeShareIfCleared();
        if (g_recordPaused) {
            if (!inPause) {
                inPause = true;
                // The pass that saw the pause may still have encoded what was taken before it.
                qInfo() << "the recording is paused at" << recordPts.load() << "s";
            }
            QThread::msleep(10);
            continue;
        }
        inPause = false;
        const int64_t now = nowUs();

        // Video: the newest whole picture from the capture thread.
        {
            QReadLocker locker(&media->videoFifoLock);
            if (media->videoFifo && av_fifo_can_read(media->videoFifo) >= size_t(pictureBytes)
                && av_fifo_read(media->videoFifo, pictureBuffer.data(), pictureBytes) >= 0) {
                havePicture = true;
            }
        }
        // The file runs at the declared rate from the first picture on: each slot of the
        // timeline gets the newest picture, and a picture that comes late leaves the one before
        // it standing in the slots it missed rather than a hole (as a viewer would see it).
        if (havePicture) {
            if (videoOrigin < 0)
                videoOrigin = now - pausedTotal;
            int64_t due = (now - videoOrigin - pausedTotal) / frameIntervalUs;
            if (due - nextSlot > maxCatchUpSlots) {
                qWarning() << "the recording stalled for" << (due - nextSlot) * frameIntervalUs / 1000
                           << "ms; its pictures resume after a gap";
                nextSlot = due - maxCatchUpSlots;
            }
            while (nextSlot <= due) {
                if (!encodePicture(picture, packet, nextSlot, previousVideoPts)) {
                    QThread::msleep(2);
                    break;
                }
            }
        }
        // Every whole audio frame waiting: a pass slowed by pictures must not leave sound behind.
        while (audioStep(packet, audioCount)) {
        }
        QThread::msleep(1);
    }

    flushEncoders(packet, audioCount, previousVideoPts);
    // A recording stopped before its first picture or sound was taken holds nothing.
    qInfo() << "the recording holds" << picturesWritten << "pictures and" << soundFramesWritten << "sound frames";
    recordPts = 0;
    g_recordPaused = false;
    media->audioRun = false;
    av_frame_free(&picture);
    av_packet_free(&packet);
    exitThread(4, "RecordFile exit,alreadyExitThread:", "last exit thread:RecordFile");
    emit signalFileUpload();
    emit signalGUIResponse();
    qInfo() << "record_file thread exit end";
}

bool ScreenRecorder::encodePicture(AVFrame *picture, AVPacket *packet, int64_t &slot, int64_t &previousPts)
{
    picture->pts = slot;
    const int sent = avcodec_send_frame(media->videoEncoder, picture);
    if (sent < 0) {
        qWarning() << "avcodec_send_frame failed" << sent;
        return false;
    }
    ++slot;
    for (;;) {
        const int received = avcodec_receive_packet(media->videoEncoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            qWarning() << "Error during decoding video" << received;
            return true;
        }
        // Slots of the encoder's time base (the declared rate) on the 90 kHz clock.
        int64_t pts = av_rescale_q(packet->pts, media->videoEncoder->time_base, AVRational{1, 90000});
        if (previousPts > 0 && pts <= previousPts)
            pts = previousPts + 1;
        packet->pts = pts;
        packet->dts = pts;
        packet->pos = -1;
        packet->stream_index = 1;
        packet->duration = frameIntervalUs * 9 / 100;
        previousPts = pts;
        writePacket(packet, false);
    }
}

bool ScreenRecorder::audioStep(AVPacket *packet, int64_t &count)
{
    if (!media->audioRecordFifo) {
        qWarning() << "audioRecordFifo not inital";
        return false;
    }
    const int frameSize = std::min(media->audioEncoder->frame_size > 0 ? media->audioEncoder->frame_size : 1024, 1024);
    AVFrame *frame = nullptr;
    {
        QReadLocker locker(&media->audioFifoLock);
        if (av_audio_fifo_size(media->audioRecordFifo) < frameSize) {
            if (!media->audioRun)
                qDebug() << "not enough data for audioRecord";
            return false;
        }
        frame = av_frame_alloc();
        frame->nb_samples = frameSize;
        av_channel_layout_copy(&frame->ch_layout, &media->audioEncoder->ch_layout);
        frame->format = media->audioEncoder->sample_fmt;
        frame->sample_rate = media->audioEncoder->sample_rate;
        if (av_frame_get_buffer(frame, 0) < 0
            || av_audio_fifo_read(media->audioRecordFifo, reinterpret_cast<void **>(frame->data), frameSize) < frameSize) {
            av_frame_free(&frame);
            return false;
        }
    }
    // The samples that really entered the FIFO, counted from the first: frames of frameSize.
    frame->pts = count * frameSize;
    const int sent = avcodec_send_frame(media->audioEncoder, frame);
    av_frame_free(&frame);
    if (sent < 0) {
        qWarning() << "avcodec_send_frame audio failed" << sent;
        return false;
    }
    while (avcodec_receive_packet(media->audioEncoder, packet) == 0) {
        const int64_t pts = count * 2880;
        packet->pts = pts;
        packet->dts = pts;
        packet->duration = 2880;
        packet->pos = -1;
        packet->stream_index = 0;
        recordPts = count * frameSize / sampleRate;
        writePacket(packet, true);
        ++count;
    }
    return true;
}

void ScreenRecorder::flushEncoders(AVPacket *packet, int64_t &audioCount, int64_t &previousVideoPts)
{
    // What the encoders still hold belongs to the end of the recording.
    if (media->audioEncoder && avcodec_send_frame(media->audioEncoder, nullptr) == 0) {
        while (avcodec_receive_packet(media->audioEncoder, packet) == 0) {
            packet->pts = packet->dts = audioCount * 2880;
            packet->duration = 2880;
            packet->pos = -1;
            packet->stream_index = 0;
            writePacket(packet, true);
            ++audioCount;
        }
    }
    if (media->videoEncoder && avcodec_send_frame(media->videoEncoder, nullptr) == 0) {
        while (avcodec_receive_packet(media->videoEncoder, packet) == 0) {
            const int64_t pts = previousVideoPts + 9000;
            packet->pts = packet->dts = pts;
            packet->duration = 9000;
            packet->pos = -1;
            packet->stream_index = 1;
            previousVideoPts = pts;
            writePacket(packet, false);
        }
    }
}

void ScreenRecorder::writePacket(AVPacket *packet, bool audio)
{
    QWriteLocker locker(&media->outputLock);
    ShareRtmpContext *share = g_shareActive ? media->shareOutput.get() : nullptr;
    AVPacket *copy = nullptr;
    if (share && !share->isBroken()) {
        copy = av_packet_clone(packet);
        if (copy) {
            // The share runs on wall-clock time from the loop's start: a pause shows as a gap.
            const AVRational base = share->getOutputContext()->streams[0]->time_base;
            copy->pts = copy->dts = av_rescale_q(nowUs() - loopStartTime, AVRational{1, 1000000}, base);
            copy->duration = av_rescale_q(copy->duration, AVRational{1, 90000}, base);
        }
    }
    AVFormatContext *file = media->fileOutput;
    AVStream *stream = file->streams[packet->stream_index];
    av_packet_rescale_ts(packet, AVRational{1, 90000}, stream->time_base);
    ++(audio ? soundFramesWritten : picturesWritten);
    int result = av_interleaved_write_frame(file, packet);
    // MPEG-TS plays from any prefix: what is on the disk is a whole recording up to there.
    if (result >= 0 && file->pb && nowUs() - lastFlush >= flushIntervalUs) {
        avio_flush(file->pb);
        lastFlush = nowUs();
    }
    if (result >= 0 && file->pb && file->pb->error < 0)
        result = file->pb->error;
    if (result < 0) {
        // A full disk or a lost file is noticed, also while sharing.
        if (fileWriteFailures++ % 100 == 0)
            CaptureOpener::printFFmpegError(result, audio ? QStringLiteral("write audio fail file")
                                                          : QStringLiteral(" write video fail"));
    }
    if (copy) {
        const int shared = share->writePacket(copy);
        if (shared < 0)
            CaptureOpener::printFFmpegError(shared, audio ? QStringLiteral("write audio fail rtmp")
                                                          : QStringLiteral(" write video fail"));
        av_packet_free(&copy);
    }
    av_packet_unref(packet);
}

void ScreenRecorder::closeShareIfCleared()
{
    std::unique_ptr<ShareRtmpContext> closing;
    {
        QWriteLocker locker(&media->outputLock);
        if (media->shareOutput && (!g_shareActive || media->shareOutput->isBroken())) {
            if (media->shareOutput->isBroken()) {
                qWarning() << "the share is broken, it is closed; the recording goes on";
                g_shareActive = false;
            }
            closing = std::move(media->shareOutput);
        }
    }
    // Closed outside the lock: its trailer runs under its own deadline.
    if (closing)
        closing->close();
}

void ScreenRecorder::thread_gdi_fifo()
{
    AVFrame *frame = av_frame_alloc();
    AVFrame *yuv = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    std::vector<uint8_t> buffer(pictureBytes);
    av_image_fill_arrays(yuv->data, yuv->linesize, buffer.data(), AV_PIX_FMT_YUV420P, videoWidth,
                         videoHeight, 1);
    AVCodecContext *d = media->videoDecoder;
    media->videoScaler = sws_getContext(d->width, d->height, d->pix_fmt, videoWidth, videoHeight,
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    qDebug() << "output format:" << d->width << d->height << d->pix_fmt;

    // Drop what the capture buffered before the recording began: reads that come back at once.
    const int64_t catchUpStart = nowUs();
    if (av_read_frame(media->videoInput, packet) >= 0)
        av_packet_unref(packet);
    while (media->videoRun && nowUs() - catchUpStart < catchUpLimitMs * 1000) {
        const int64_t before = nowUs();
        const int result = av_read_frame(media->videoInput, packet);
        av_packet_unref(packet);
        if (result < 0 || nowUs() - before >= 15000)
            break;
        qDebug() << "Lose some video frames";
    }

    while (media->videoRun) {
        if (av_read_frame(media->videoInput, packet) < 0) {
            QThread::msleep(10);
            continue;
        }
        if (g_recordPaused) {
            av_packet_unref(packet);
            QThread::msleep(10);
            continue;
        }
        if (packet->stream_index != videoStreamIndex) {
            qWarning() << "abnormal packet_index: " << packet->stream_index;
            av_packet_unref(packet);
            QThread::msleep(50);
            continue;
        }
        if (avcodec_send_packet(d, packet) < 0)
            qWarning() << "video:avcodec_send_packet failed";
        av_packet_unref(packet);
        if (avcodec_receive_frame(d, frame) < 0) {
            qWarning() << "video:avcodec_receive_frame encoder failed!";
            continue;
        }
        if (media->videoScaler && frame->width == d->width && frame->height == d->height) {
            sws_scale(media->videoScaler, frame->data, frame->linesize, 0, frame->height, yuv->data,
                      yuv->linesize);
            // The newest picture replaces one the recording has not taken yet.
            QWriteLocker locker(&media->videoFifoLock);
            if (media->videoFifo) {
                av_fifo_reset2(media->videoFifo);
                av_fifo_write(media->videoFifo, buffer.data(), pictureBytes);
            }
        }
        av_frame_unref(frame);
        QThread::msleep(50);
    }
    av_packet_free(&packet);
    av_frame_free(&yuv);
    av_frame_free(&frame);
    exitThread(2, "thread_gdi_fifo exit,alreadyExitThread:", "last exit thread:thread_gdi_fifo");
    qDebug() << "video_fifo thread exit end";
}

void ScreenRecorder::thread_audio_fifo()
{
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    AVCodecContext *d = media->audioDecoder;
    AVCodecContext *e = media->audioEncoder;

    // 16-bit mono at the encoder's rate to the encoder's sample format.
    swr_free(&media->audioConverter);
    swr_alloc_set_opts2(&media->audioConverter, &e->ch_layout, e->sample_fmt, sampleRate, &e->ch_layout,
                        AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
    if (media->audioConverter && swr_init(media->audioConverter) < 0)
        swr_free(&media->audioConverter);
    // A canceller of its own: the recording has no far end, only the noise processing.
    EchoCanceller canceller;
    canceller.reset();
    // Whatever the microphone delivers to 16-bit mono at the encoder's rate.
    SwrContext *resampler = MonoResampler::create(d, sampleRate);
    std::vector<int16_t> pending;

    // Drop what the capture buffered before the recording began.
    const int64_t catchUpStart = nowUs();
    if (av_read_frame(media->audioInput, packet) >= 0)
        av_packet_unref(packet);
    while (media->audioRun && nowUs() - catchUpStart < catchUpLimitMs * 1000) {
        const int64_t before = nowUs();
        const int result = av_read_frame(media->audioInput, packet);
        av_packet_unref(packet);
        if (result < 0 || nowUs() - before >= 50000)
            break;
        qDebug() << "Lose some audio samples";
    }
    qDebug() << "fifo audio frame" << media->audioRun.load();

    while (media->audioRun && resampler && media->audioConverter) {
        if (av_read_frame(media->audioInput, packet) < 0) {
            qWarning() << "Couldn't read audio frame";
            QThread::msleep(10);
            continue;
        }
        // The pause drops every packet as it comes: the read itself keeps the pace, so the capture
        // never falls behind, whatever its packet size, and nothing of the pause is left waiting
        // for the resume. What was read before the pause and is not yet whole goes too.
        if (g_recordPaused) {
            av_packet_unref(packet);
            pending.clear();
            continue;
        }
        if (nowUs() - media->startTime < 300000 || packet->stream_index != media->audioStreamIndex) {
            qDebug() << "audio packet read fast,ignore";
            av_packet_unref(packet);
            continue;
        }
        const int sent = avcodec_send_packet(d, packet);
        av_packet_unref(packet);
        if (sent < 0) {
            qWarning() << "avcodec send packet failed" << sent;
            continue;
        }
        while (avcodec_receive_frame(d, frame) == 0) {
            // The samples this packet really holds after resampling, never a fixed block.
            if (MonoResampler::append(resampler, frame, pending) < 0)
                qWarning() << "audio resample failed";
            av_frame_unref(frame);
        }
        const int block = EchoCanceller::blockSamples;
        const int count = int(pending.size()) / block * block;
        if (count == 0)
            continue;
        for (int i = 0; i < count; i += block)
            canceller.processRecord(sampleRate, 1, block, pending.data() + i);

        uint8_t **planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, e->ch_layout.nb_channels, count,
                                               e->sample_fmt, 0) < 0) {
            qWarning() << "Couldn't allocate converted input samples.";
            pending.erase(pending.begin(), pending.begin() + count);
            continue;
        }
        const uint8_t *in = reinterpret_cast<const uint8_t *>(pending.data());
        const int converted = swr_convert(media->audioConverter, planes, count, &in, count);
        pending.erase(pending.begin(), pending.begin() + count);
        if (converted < 0) {
            qWarning() << "Couldn't convert input samples.";
        } else if (media->loopRun && !g_recordPaused) {
            QWriteLocker locker(&media->audioFifoLock);
            if (!media->audioRecordFifo)
                qWarning() << "record audio fifo nullptr";
            else if (av_audio_fifo_write(media->audioRecordFifo, reinterpret_cast<void **>(planes), converted)
                     < converted)
                qWarning() << "Couldn't write data to FIFO.";
        }
        av_freep(&planes[0]);
        av_freep(&planes);
    }
    swr_free(&resampler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    media->audioStreamIndex = -1;
    exitThread(1, "thread_audio_fifo exit,alreadyExitThread:", "last exit thread:thread_audio_fifo");
    qDebug() << "audio_fifo thread exit end";
}

void ScreenRecorder::exitThread(int bit, const char *text, const char *lastText)
{
    bool last = false;
    {
        QMutexLocker locker(&media->exitMutex);
        alreadyExitThread |= bit;
        qInfo() << text << alreadyExitThread;
        if (alreadyExitThread == 7) {
            alreadyExitThread = 0;
            last = true;
            qInfo() << lastText;
        }
    }
    if (last) {
        state = Leaving;
        finish();
    }
}

void ScreenRecorder::finish()
{
    resetMediaCtx(media);
    state = Idle;
    ended = true;
    media->busy = false;
    emit signalRecordExit();
}

void ScreenRecorder::resetMediaCtx(Media *media)
{
    LOG_ENTRY(Debug) << "start";
    std::unique_ptr<ShareRtmpContext> share;
    {
        QWriteLocker locker(&media->outputLock);
        if (media->fileOutput) {
            // The trailer writes what the muxer still holds: the last packets are kept.
            if (media->fileOutput->pb) {
                const int trailer = av_write_trailer(media->fileOutput);
                if (trailer < 0)
                    qWarning() << "the av_write_trailer error! result:" << trailer;
            }
            if (!(media->fileOutput->oformat->flags & AVFMT_NOFILE))
                avio_closep(&media->fileOutput->pb);
            avformat_free_context(media->fileOutput);
            media->fileOutput = nullptr;
        }
        // The share belongs to this recording: it ends with it.
        share = std::move(media->shareOutput);
        g_shareActive = false;
        qDebug() << "step 1";
        // A share being opened reads the encoders under this lock.
        avcodec_free_context(&media->videoEncoder);
        avcodec_free_context(&media->audioEncoder);
    }
    if (share)
        share->close();
    sws_freeContext(media->videoScaler);
    media->videoScaler = nullptr;
    avcodec_free_context(&media->videoDecoder);
    swr_free(&media->audioConverter);
    avcodec_free_context(&media->audioDecoder);
    qDebug() << "step 2";
    {
        QWriteLocker locker(&media->videoFifoLock);
        av_fifo_freep2(&media->videoFifo);
    }
    {
        QWriteLocker locker(&media->audioFifoLock);
        if (media->audioRecordFifo)
            av_audio_fifo_free(media->audioRecordFifo);
        media->audioRecordFifo = nullptr;
    }
    qDebug() << "audio resetDevice 1";
    if (media->audioInput)
        avformat_close_input(&media->audioInput);
    qDebug() << "audio resetDevice 2";
    if (media->videoInput)
        avformat_close_input(&media->videoInput);
    qDebug() << "end";
}
