#include "media/capturetrial.h"

#include "media/captureopener.h"
#include "media/latestframerelay.h"
#include "media/monoresampler.h"
#include "media/pushaudiostream.h"
#include "platform/capturesource.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace {

// Held by the trial that has a device of its kind open: a device is opened again only once the
// trial before has closed it (a camera node opens once at a time).
QMutex &deviceHeld(CaptureTrial::Kind kind)
{
    static QMutex held[2];
    return held[kind];
}

} // namespace

CaptureTrial::CaptureTrial(Kind kind, const QString &deviceName, const QSize &pictureSize)
    : kind(kind), deviceName(deviceName), pictureSize(pictureSize)
{
    pictures = new LatestFrameRelay(this);
    connect(pictures, &LatestFrameRelay::frameOut, this, [this](const QString &, const QImage &picture) {
        if (!stopAsked.load())
            emit pictureOut(picture);
    });
}

CaptureTrial::~CaptureTrial() = default;

void CaptureTrial::start()
{
    thread = QThread::create([this] { run(); });
    thread->setParent(this);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    thread->start();
}

void CaptureTrial::stop()
{
    stopAsked = true;
    if (!thread)
        deleteLater();
}

template <typename Emit>
static void postUnlessStopped(CaptureTrial *trial, Emit emitSignal)
{
    QMetaObject::invokeMethod(trial, [trial, emitSignal] {
        if (!trial->isStopped())
            emitSignal();
    }, Qt::QueuedConnection);
}

void CaptureTrial::post(void (CaptureTrial::*signal)())
{
    postUnlessStopped(this, [this, signal] { (this->*signal)(); });
}

int CaptureTrial::interruptCallback(void *opaque)
{
    return static_cast<const CaptureTrial *>(opaque)->stopAsked.load() ? 1 : 0;
}

void CaptureTrial::run()
{
    QMutexLocker held(&deviceHeld(kind));
    if (stopAsked.load())
        return;
    const bool microphone = kind == Microphone;
    const CaptureInput input = microphone
        ? CaptureSource::microphoneInput(deviceName, PushAudioStream::captureBufferMs)
        : CaptureSource::cameraInput(deviceName);
    const AVIOInterruptCB interrupt{&CaptureTrial::interruptCallback, this};
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    int streamIndex = -1;
    const CaptureOpener::Step step = CaptureOpener::open(
        input, microphone ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO, QStringLiteral("CaptureTrial::run"),
        &format, &decoder, &streamIndex, &interrupt);
    if (step != CaptureOpener::Opened) {
        qWarning() << "the capture device did not open! device:" << deviceName << "step:" << step;
        post(&CaptureTrial::failedOut);
    } else {
        post(&CaptureTrial::openedOut);
        readLoop(format, decoder, streamIndex);
        if (!stopAsked.load())
            qWarning() << "the capture device stopped delivering! device:" << deviceName;
        post(&CaptureTrial::endedOut);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
}

void CaptureTrial::readLoop(AVFormatContext *format, AVCodecContext *decoder, int streamIndex)
{
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // The sound as the push takes it from the microphone; pictures at the size shown.
    SwrContext *resampler = kind == Microphone ? MonoResampler::create(decoder, PushAudioStream::sampleRate) : nullptr;
    SwsContext *scaler = nullptr;
    std::vector<int16_t> samples;
    const bool ready = packet && frame && (kind == Camera || resampler);
    while (ready && !stopAsked.load()) {
        const int readResult = av_read_frame(format, packet);
        if (readResult == AVERROR(EAGAIN)) {
            QThread::msleep(5);
            continue;
        }
        // A device that fails to read has gone; a stop ends a read under way the same way.
        if (readResult < 0)
            break;
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder, packet) >= 0) {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                if (kind == Microphone) {
                    samples.clear();
                    if (MonoResampler::append(resampler, frame, samples) > 0) {
                        const QByteArray bytes(reinterpret_cast<const char *>(samples.data()),
                                               int(samples.size() * sizeof(int16_t)));
                        postUnlessStopped(this, [this, bytes] { emit soundOut(bytes); });
                    }
                } else {
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), pictureSize.width(),
                                                  pictureSize.height(), AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                                  nullptr, nullptr);
                    QImage picture(pictureSize, QImage::Format_RGB888);
                    if (scaler && !picture.isNull()) {
                        uint8_t *planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
                        const int lines[4] = {int(picture.bytesPerLine()), 0, 0, 0};
                        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, lines);
                        pictures->postFrame(QString(), picture);
                    }
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
