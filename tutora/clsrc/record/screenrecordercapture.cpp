// The recorder's capture: the microphone and the board window opened, and the two threads that
// read them into the FIFOs the timeline takes from.
#include "record/screenrecorder.h"

#include "media/captureopener.h"
#include "media/capturereader.h"
#include "media/microphonecleaner.h"
#include "media/pushcaptureguard.h"
#include "media/monoresampler.h"
#include "media/soundstart.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"
#include "platform/windowgrab.h"
#include "record/media.h"
#include "record/screenrecorderparts.h"
#include "utils/logentry.h"

#include <QElapsedTimer>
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
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

using namespace ScreenRecorderParts;

namespace {

struct StepFailure
{
    int code;
    const char *text;
};

} // namespace

QRect ScreenRecorderParts::pictureArea(int width, int height)
{
    const int fullWidth = ScreenRecorder::videoWidth;
    const int fullHeight = ScreenRecorder::videoHeight;
    if (width <= 0 || height <= 0)
        return QRect(0, 0, fullWidth, fullHeight);
    int w = fullWidth;
    int h = fullHeight;
    // Rounded to the nearest even size: the chroma planes take two lines and two columns at once.
    if (int64_t(width) * fullHeight > int64_t(height) * fullWidth)
        h = int((int64_t(height) * fullWidth + width) / (2 * int64_t(width))) * 2;
    else
        w = int((int64_t(width) * fullHeight + height) / (2 * int64_t(height))) * 2;
    return QRect((fullWidth - w) / 4 * 2, (fullHeight - h) / 4 * 2, w, h);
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
    media->audioReader =
        CaptureReader::create(input, AVMEDIA_TYPE_AUDIO, QStringLiteral("ScreenRecorder::initAudioDevice"));
    // A stop, or a device that does not open within the bound, gives the open up: it fails.
    QElapsedTimer opening;
    opening.start();
    const CaptureOpener::Step step = media->audioReader->open(
        [this, &opening] { return stopRequested.load() || opening.elapsed() > PushCaptureGuard::silenceLimitMs; });
    media->audioStreamIndex = step == CaptureOpener::Opened ? media->audioReader->streamIndex() : -1;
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
    input.options << qMakePair(QStringLiteral("framerate"), QString::number(grabRate));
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

void ScreenRecorder::thread_gdi_fifo()
{
    AVFrame *frame = av_frame_alloc();
    AVFrame *yuv = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    // Black (video range) where the window does not reach.
    std::vector<uint8_t> buffer(pictureBytes, 128);
    std::fill(buffer.begin(), buffer.begin() + videoWidth * videoHeight, 16);
    av_image_fill_arrays(yuv->data, yuv->linesize, buffer.data(), AV_PIX_FMT_YUV420P, videoWidth,
                         videoHeight, 1);
    AVCodecContext *d = media->videoDecoder;
    // The window keeps its proportions in the picture, with bars where they differ from its own.
    const QRect area = pictureArea(d->width, d->height);
    uint8_t *const target[4] = {yuv->data[0] + area.y() * yuv->linesize[0] + area.x(),
                                yuv->data[1] + area.y() / 2 * yuv->linesize[1] + area.x() / 2,
                                yuv->data[2] + area.y() / 2 * yuv->linesize[2] + area.x() / 2, nullptr};
    media->videoScaler = sws_getContext(d->width, d->height, d->pix_fmt, area.width(), area.height(),
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    qDebug() << "output format:" << d->width << d->height << d->pix_fmt << "drawn at" << area;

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

    // The window grab keeps its own pace (a picture per frame of its rate) and takes the window
    // as the read asks: the moment the read returns is when the picture was taken.
    while (media->videoRun) {
        // A read waits for its moment and then takes the window: a read under way when the
        // pause began or ended may have taken the screen of the pause, which is not recorded.
        const bool pausedBefore = g_recordPaused;
        const unsigned pausesBefore = pausesBegun;
        if (av_read_frame(media->videoInput, packet) < 0) {
            QThread::msleep(10);
            continue;
        }
        const int64_t takenUs = nowUs();
        if (pausedBefore || g_recordPaused || pausesBegun != pausesBefore) {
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
            sws_scale(media->videoScaler, frame->data, frame->linesize, 0, frame->height, target,
                      yuv->linesize);
            // The newest picture replaces one the recording has not taken yet.
            QWriteLocker locker(&media->videoFifoLock);
            if (media->videoFifo) {
                av_fifo_reset2(media->videoFifo);
                av_fifo_write(media->videoFifo, buffer.data(), pictureBytes);
                media->pictureTakenUs = takenUs;
            }
        }
        av_frame_unref(frame);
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
    const std::shared_ptr<CaptureReader> reader = media->audioReader;
    AVCodecContext *d = reader->decoder();
    AVCodecContext *e = media->audioEncoder;
    // A read that has brought nothing of the microphone for the bound ends the recording, also
    // when the read itself never returns; the end of the recording gives the read up at once.
    QElapsedTimer quiet;
    quiet.start();
    const CaptureReader::GiveUp giveUp = [this, &quiet] {
        return !media->audioRun || quiet.elapsed() > PushCaptureGuard::silenceLimitMs;
    };

    // 16-bit mono at the encoder's rate to the encoder's sample format.
    swr_free(&media->audioConverter);
    swr_alloc_set_opts2(&media->audioConverter, &e->ch_layout, e->sample_fmt, sampleRate, &e->ch_layout,
                        AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
    if (media->audioConverter && swr_init(media->audioConverter) < 0)
        swr_free(&media->audioConverter);
    // A canceller of its own: the recording has no far end, only the noise processing.
    EchoCanceller canceller;
    canceller.reset();
    // It hands each block back one block late; the cleaner drops its first, its own silence.
    MicrophoneCleaner cleaner;
    // Whatever the microphone delivers to 16-bit mono at the encoder's rate.
    SwrContext *resampler = MonoResampler::create(d, sampleRate);
    std::vector<int16_t> pending;

    // The sound is placed on the recording's clock by when it was captured: what the microphone
    // buffered before the recording began is dropped, and the rest keeps to the pictures.
    SoundStart start;
    start.begin(loopStartTime, sampleRate, nowUs());
    qDebug() << "fifo audio frame" << media->audioRun.load();

    while (media->audioRun && resampler && media->audioConverter) {
        const int readResult = reader->read(packet, giveUp);
        const int64_t arrivalUs = nowUs();
        if (readResult < 0) {
            if (!media->audioRun)
                break;
            if (quiet.elapsed() > PushCaptureGuard::silenceLimitMs) {
                microphoneGone();
                break;
            }
            qWarning() << "Couldn't read audio frame";
            QThread::msleep(10);
            continue;
        }
        if (packet->stream_index != media->audioStreamIndex) {
            av_packet_unref(packet);
            continue;
        }
        quiet.restart();
        const int sent = avcodec_send_packet(d, packet);
        av_packet_unref(packet);
        if (sent < 0) {
            qWarning() << "avcodec send packet failed" << sent;
            continue;
        }
        while (avcodec_receive_frame(d, frame) == 0) {
            // The samples this packet really holds after resampling, never a fixed block.
            const int converted = MonoResampler::append(resampler, frame, pending);
            if (converted < 0)
                qWarning() << "audio resample failed";
            else if (frame->sample_rate > 0)
                start.arrived(int64_t(frame->nb_samples) * 1000000 / frame->sample_rate, converted, arrivalUs);
            av_frame_unref(frame);
        }
        // The pause drops every packet as it comes: the read itself keeps the pace, so the capture
        // never falls behind, whatever its packet size, and nothing of the pause is left waiting
        // for the resume. What was read before the pause and is not yet whole goes too.
        if (g_recordPaused) {
            pending.clear();
            continue;
        }
        if (!start.isPlaced()) {
            int64_t position = 0;
            if (!start.place(pending, nowUs(), position))
                continue;
            QWriteLocker locker(&media->audioFifoLock);
            media->soundStartSamples = position;
        }
        const MicrophoneCleaner::Taken taken = cleaner.clean(&canceller, sampleRate, pending);
        const int count = taken.count;
        const int kept = taken.kept();
        if (kept == 0) {
            pending.erase(pending.begin(), pending.begin() + count);
            continue;
        }

        uint8_t **planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, e->ch_layout.nb_channels, kept,
                                               e->sample_fmt, 0) < 0) {
            qWarning() << "Couldn't allocate converted input samples.";
            pending.erase(pending.begin(), pending.begin() + count);
            continue;
        }
        const uint8_t *in = reinterpret_cast<const uint8_t *>(pending.data() + taken.lagged);
        const int converted = swr_convert(media->audioConverter, planes, kept, &in, kept);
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
    // The decoder goes with the reader, which closes the input once no read is under way.
    reader->release();
    exitThread(1, "thread_audio_fifo exit,alreadyExitThread:", "last exit thread:thread_audio_fifo");
    qDebug() << "audio_fifo thread exit end";
}

void ScreenRecorder::microphoneGone()
{
    // The sound cannot go on: the recording ends whole up to here, and the bar says the
    // microphone failed, as for one that does not open.
    qWarning() << "the microphone delivered nothing for" << PushCaptureGuard::silenceLimitMs
               << "ms; the recording ends";
    emit signalRecordFail(microphoneGoneCode);
    stopRequested = true;
}
