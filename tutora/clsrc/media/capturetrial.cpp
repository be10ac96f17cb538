#include "media/capturetrial.h"

#include "media/captureopener.h"
#include "media/capturereader.h"
#include "media/latestframerelay.h"
#include "media/monoresampler.h"
#include "media/pushaudiostream.h"
#include "media/pushcaptureguard.h"
#include "platform/capturesource.h"

#include <QDebug>
#include <QElapsedTimer>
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

// The reader of the last trial of each kind: a device is opened again only once that one has
// closed it (a camera node opens once at a time), or is stuck in a call past the silence bound
// (a wedged device is not waited for). The lock is held only to look and to claim.
QMutex g_lastReaderLock;
std::weak_ptr<CaptureReader> g_lastReader[2];

constexpr int claimRetryMs = 20;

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
    thread->setObjectName(QStringLiteral("Capture Trial"));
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

std::shared_ptr<CaptureReader> CaptureTrial::claimDevice()
{
    const bool microphone = kind == Microphone;
    while (!stopAsked.load()) {
        {
            QMutexLocker locker(&g_lastReaderLock);
            const std::shared_ptr<CaptureReader> before = g_lastReader[kind].lock();
            if (!before || before->hasLetGo(PushCaptureGuard::silenceLimitMs)) {
                const CaptureInput input = microphone
                    ? CaptureSource::microphoneInput(deviceName, PushAudioStream::captureBufferMs)
                    : CaptureSource::cameraInput(deviceName);
                std::shared_ptr<CaptureReader> reader = CaptureReader::create(
                    input, microphone ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO, QStringLiteral("CaptureTrial::run"));
                g_lastReader[kind] = reader;
                return reader;
            }
        }
        QThread::msleep(claimRetryMs);
    }
    return nullptr;
}

void CaptureTrial::run()
{
    const std::shared_ptr<CaptureReader> reader = claimDevice();
    if (!reader)
        return;
    // A device that takes longer than the push allows to open is given up as the push gives it up.
    QElapsedTimer opening;
    opening.start();
    const CaptureOpener::Step step = reader->open(
        [this, &opening] { return stopAsked.load() || opening.elapsed() > PushCaptureGuard::silenceLimitMs; });
    if (step != CaptureOpener::Opened) {
        qWarning() << "the capture device did not open! device:" << deviceName << "step:" << step;
        post(&CaptureTrial::failedOut);
    } else {
        post(&CaptureTrial::openedOut);
        readLoop(*reader);
        if (!stopAsked.load())
            qWarning() << "the capture device stopped delivering! device:" << deviceName;
        post(&CaptureTrial::endedOut);
    }
    reader->release();
}

void CaptureTrial::readLoop(CaptureReader &reader)
{
    AVCodecContext *decoder = reader.decoder();
    const int streamIndex = reader.streamIndex();
    // A read that has brought nothing of the device for the bound ends the trial, also when the
    // read itself never returns.
    QElapsedTimer quiet;
    quiet.start();
    const CaptureReader::GiveUp giveUp = [this, &quiet] {
        return stopAsked.load() || quiet.elapsed() > PushCaptureGuard::silenceLimitMs;
    };
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // The sound as the push takes it from the microphone; pictures at the size shown.
    SwrContext *resampler = kind == Microphone ? MonoResampler::create(decoder, PushAudioStream::sampleRate) : nullptr;
    SwsContext *scaler = nullptr;
    std::vector<int16_t> samples;
    const bool ready = packet && frame && (kind == Camera || resampler);
    while (ready && !stopAsked.load()) {
        const int readResult = reader.read(packet, giveUp);
        if (readResult == AVERROR(EAGAIN) && !giveUp()) {
            QThread::msleep(5);
            continue;
        }
        // A device that fails to read has gone; a stop ends a read under way the same way.
        if (readResult < 0)
            break;
        if (packet->stream_index == streamIndex)
            quiet.restart();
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
