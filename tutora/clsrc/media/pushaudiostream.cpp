/*
 * Captures the microphone and pushes it as AAC. audioInitialIn opens the device through a
 * CaptureReader while the guard counts silence, then openEncoder sets up the encoder and its
 * format converter. audioEncodeIn runs the capture loop on the calling thread until the flag
 * drops, the output breaks or the device goes silent. Each pass decodes packets into pending,
 * waits until soundStart has placed the sound on the timeline, cleans whole blocks into a FIFO in
 * the encoder's format, and drain encodes frames stamped with their capture position and writes
 * them under the context's lock. audioResetIn frees what initial made.
 */
#include "media/pushaudiostream.h"

#include "media/captureopener.h"
#include "media/capturereader.h"
#include "media/microphonecleaner.h"
#include "media/monoresampler.h"
#include "media/pushstreamcontext.h"
#include "platform/capturesource.h"
#include "platform/echocanceller.h"
#include "platform/microphoneboostcontrol.h"
#include "utils/logentry.h"

#include <QElapsedTimer>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

PushAudioStream::PushAudioStream(PushStreamContext &context, QObject *parent)
    : QObject(parent), context(context), guard(context, QStringLiteral("麦克风没有声音,推流已结束"))
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    // Frames and packets are allocated up front; when that fails, audioInitialIn retries the
    // allocation before anything else and reports AudioAllocFailed only if it fails again.
    initial();
}

PushAudioStream::~PushAudioStream()
{
    LOG_ENTRY(Debug);
    // Closes the reader, encoder and converter through the same path a reset uses, then frees the
    // two frames and two packets that ffmpegInitial made.
    audioResetIn();
    av_frame_free(&decodeFrame);
    av_frame_free(&encodeFrame);
    av_packet_free(&readPacket);
    av_packet_free(&encodePacket);
}

void PushAudioStream::initial()
{
    audioIndex = -1;
    pushAudioFlag = false;
    // Remembered so that a failed allocation is retried in audioInitialIn rather than left failed
    // for good.
    isFFmpegInitial = ffmpegInitial();
}

bool PushAudioStream::ffmpegInitial()
{
    // Each one is allocated only while it is still null, so a retry after a partial failure keeps
    // what was made and allocates only the missing ones.
    if (!decodeFrame)
        decodeFrame = av_frame_alloc();
    if (!encodeFrame)
        encodeFrame = av_frame_alloc();
    if (!readPacket)
        readPacket = av_packet_alloc();
    if (!encodePacket)
        encodePacket = av_packet_alloc();
    return decodeFrame && encodeFrame && readPacket && encodePacket;
}

void PushAudioStream::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

void PushAudioStream::pushAudioStop()
{
    LOG_ENTRY(Debug) << "thread:" << QThread::currentThread();
    pushAudioFlag = false;
}

void PushAudioStream::audioInitialIn(const QString &audioDeviceName)
{
    LOG_ENTRY(Debug) << "adn:" << audioDeviceName;
    // The second clause assigns: the allocation is retried only when the earlier attempt failed,
    // and its result is stored for the next call.
    if (!isFFmpegInitial && !(isFFmpegInitial = ffmpegInitial())) {
        emit audioInitialResultOut(AudioAllocFailed);
        return;
    }
    qDebug() << "Initial::::1";
    this->audioDeviceName = audioDeviceName;
    if (audioDeviceName.isEmpty()) {
        emit audioInitialResultOut(AudioNameEmpty);
        return;
    }
    // Raised here so that audioEncodeIn's loop runs; a pushAudioStop arriving between the two
    // clears it, and audioEncodeIn then skips the loop.
    pushAudioFlag = true;
    qDebug() << "Initial::::2";
    // Indexed by the step at which the open stopped, so its entries must stay in the order of
    // CaptureOpener's steps.
    static const AudioInitialType openResults[] = {
        AudioInitialSuccess,     AudioBufferOptionFailed, AudioCaptureOptionFailed,
        AudioOpenInputFailed,    AudioStreamInfoFailed,   AudioNoStream,
        AudioNoDecoder,          AudioDecoderAllocFailed, AudioParametersFailed,
        AudioDecoderOpenFailed};
    // A reader left over from an earlier initial is released before it is replaced.
    if (audioReader)
        audioReader->release();
    audioReader = CaptureReader::create(CaptureSource::microphoneInput(audioDeviceName, captureBufferMs),
                                        AVMEDIA_TYPE_AUDIO, QStringLiteral("PushAudioStream::audioInitialIn"));
    // Counting silence during the open lets a device whose open hangs for silenceLimitMs be given
    // up; disarm stops the count until the encode loop arms it again.
    guard.arm();
    const CaptureOpener::Step step = audioReader->open([this] { return guard.givesUp(); });
    guard.disarm();
    if (step != CaptureOpener::Opened) {
        emit audioInitialResultOut(openResults[step]);
        return;
    }
    // The decoder belongs to the reader: audioResetIn only clears this pointer and leaves closing
    // it to the reader.
    audio_ifmt_codec_ctx = audioReader->decoder();
    audioIndex = audioReader->streamIndex();
    qDebug() << "Initial::::11";
    emit audioInitialResultOut(openEncoder());
}

PushAudioStream::AudioInitialType PushAudioStream::openEncoder()
{
    encoderCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoderCodec)
        return AudioNoEncoder;
    audio_dev_codec_ctx = avcodec_alloc_context3(encoderCodec);
    if (!audio_dev_codec_ctx)
        return AudioEncoderAllocFailed;
    AVCodecContext *c = audio_dev_codec_ctx;
    // Mono at 32000 Hz, in the encoder's first listed sample format or planar float when it lists
    // none; a time base of 1/32000 makes each pts a sample count, which drain relies on.
    av_channel_layout_default(&c->ch_layout, 1);
    c->sample_rate = sampleRate;
    c->sample_fmt = encoderCodec->sample_fmts ? encoderCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->bit_rate = bitRate;
    c->time_base = AVRational{1, sampleRate};
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int openResult = avcodec_open2(c, encoderCodec, nullptr);
    // On failure the context stays allocated; audioResetIn frees it.
    if (openResult != 0) {
        CaptureOpener::printFFmpegError(openResult, QStringLiteral("PushAudioStream::audioInitialIn@avcodec_open2"));
        return AudioEncoderOpenFailed;
    }
    qDebug() << "Initial::::14";
    // From the canceller's 16-bit mono at 32000 Hz to the encoder's sample format.
    const int allocResult = swr_alloc_set_opts2(&audio_dev_convert_ctx, &c->ch_layout, c->sample_fmt,
                                                sampleRate, &c->ch_layout, AV_SAMPLE_FMT_S16,
                                                sampleRate, 0, nullptr);
    if (allocResult < 0 || !audio_dev_convert_ctx)
        return AudioConverterAllocFailed;
    if (swr_init(audio_dev_convert_ctx) != 0)
        return AudioConverterInitFailed;
    qDebug() << "Initial::::16";
    return AudioInitialSuccess;
}

void PushAudioStream::audioEncodeIn()
{
    LOG_ENTRY(Debug);
    AVCodecContext *c = audio_dev_codec_ctx;
    // The FIFO starts with room for one sample and grows as it is written; a missing encoder
    // context (no successful initial, or a reset) is reported as AudioFifoFailed too.
    AVAudioFifo *fifo = c ? av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 1) : nullptr;
    if (!fifo) {
        emit audioEncodeResultOut(AudioFifoFailed);
        return;
    }
    // The canceller is reset here, which is why the cleaner is rebuilt below for this run.
    if (EchoCanceller *canceller = EchoCanceller::instance())
        canceller->reset();
    MicrophoneBoostControl boost;
    boost.selectBoostPart(boost.captureDevice());
    boost.setBoostLevel(0.0f);

    // From whatever the microphone delivers to 16-bit mono at 32000 Hz.
    SwrContext *resampler = MonoResampler::create(audio_ifmt_codec_ctx, sampleRate);
    if (!resampler) {
        av_audio_fifo_free(fifo);
        emit audioEncodeResultOut(AudioPlanesFailed);
        return;
    }
    // Per-run state starts over: soundStart begins from the context's timeline origin at 32000 Hz
    // and the current time, and places the sound later from what arrives.
    pending.clear();
    // The canceller was reset above: its first block is its own silence again.
    cleaner = MicrophoneCleaner();
    sampleClock = 0;
    firstSample = 0;
    soundStart.begin(context.timelineOrigin(), sampleRate, PushStreamContext::nowUs());

    // A stop that came after initial skips the loop, yet AudioEncodeFinished is still sent once
    // the resampler and FIFO are freed.
    if (pushAudioFlag) {
        emit audioEncodeResultOut(AudioEncodeStarted);
        guard.arm();
        encodeLoop(fifo, resampler);
        guard.disarm();
    }
    swr_free(&resampler);
    av_audio_fifo_free(fifo);
    pending.clear();
    emit audioEncodeResultOut(AudioEncodeFinished);
}

int PushAudioStream::readPacketIn()
{
    // A microphone whose read never returns is given up once it has been silent for the bound.
    return audioReader ? audioReader->read(readPacket, [this] { return !pushAudioFlag || guard.givesUp(); })
                       : AVERROR(EINVAL);
}

void PushAudioStream::encodeLoop(AVAudioFifo *fifo, SwrContext *resampler)
{
    // A frame size of 0 falls back to 1024 samples per encoded frame.
    const int frameSize = audio_dev_codec_ctx->frame_size > 0 ? audio_dev_codec_ctx->frame_size : 1024;
    // A microphone that stops delivering (its reads fail, or block past the guard's bound)
    // ends the push, as a broken output does.
    while (pushAudioFlag && !context.isBroken() && !guard.endIfSilent()) {
        QThread::msleep(2);
        // Reads until the FIFO holds one whole encoder frame; while soundPlaced is false, samples
        // only pile up in pending.
        while (av_audio_fifo_size(fifo) < frameSize && pushAudioFlag && !context.isBroken()
               && !guard.endIfSilent()) {
            capturePacket(resampler);
            if (soundPlaced())
                cleanAndQueue(fifo);
        }
        drain(fifo);
    }
}

void PushAudioStream::capturePacket(SwrContext *resampler)
{
    QElapsedTimer timer;
    timer.start();
    const int readResult = readPacketIn();
    // Taken right after the read returns, so soundStart sees when each packet's sound arrived.
    const int64_t arrivalUs = PushStreamContext::nowUs();
    if (readResult != 0) {
        qWarning() << "the readResult != 0! readResult:" << readResult << "elapsed:" << timer.elapsed();
        av_packet_unref(readPacket);
        // A microphone that fails at once would otherwise spin this thread.
        QThread::msleep(10);
        return;
    }
    // Packets of other streams are dropped without counting as a delivery, so a device that sends
    // only those still goes silent.
    if (readPacket->stream_index != audioIndex) {
        av_packet_unref(readPacket);
        return;
    }
    guard.delivered();
    const int sendPacketResult = avcodec_send_packet(audio_ifmt_codec_ctx, readPacket);
    av_packet_unref(readPacket);
    if (sendPacketResult < 0) {
        qWarning() << "the sendPacketResult < 0 error! sendPacketResult:" << sendPacketResult;
        return;
    }
    // One packet can decode into several frames; the loop ends when the decoder wants more input
    // or reports EOF.
    while (true) {
        const int receiveFrameResult = avcodec_receive_frame(audio_ifmt_codec_ctx, decodeFrame);
        if (receiveFrameResult == AVERROR(EAGAIN) || receiveFrameResult == AVERROR_EOF)
            return;
        if (receiveFrameResult < 0) {
            qWarning() << "the receiveFrameResult < 0 error ! receiveFrameResult:" << receiveFrameResult;
            return;
        }
        // The samples this packet really holds, after resampling: never a fixed 100 ms.
        const int converted = MonoResampler::append(resampler, decodeFrame, pending);
        if (converted < 0)
            qWarning() << "the convertResult < 0! convertResult:" << converted;
        else if (decodeFrame->sample_rate > 0)
            soundStart.arrived(int64_t(decodeFrame->nb_samples) * 1000000 / decodeFrame->sample_rate, converted,
                               arrivalUs);
        av_frame_unref(decodeFrame);
    }
}

// Once placed, the sound stays placed; the first placement sets both sampleClock and firstSample,
// so drain's first pts is that position and any earlier encoder packet is dropped.
bool PushAudioStream::soundPlaced()
{
    if (soundStart.isPlaced())
        return true;
    int64_t position = 0;
    if (!soundStart.place(pending, PushStreamContext::nowUs(), position))
        return false;
    sampleClock = position;
    firstSample = position;
    return true;
}

void PushAudioStream::cleanAndQueue(AVAudioFifo *fifo)
{
    // The cleaner consumes count samples from the front of pending; the kept ones start lagged
    // samples in.
    const MicrophoneCleaner::Taken taken = cleaner.clean(EchoCanceller::instance(), sampleRate, pending);
    const int count = taken.count;
    const int kept = taken.kept();
    // When nothing is kept, the consumed samples are erased without reaching the FIFO and
    // sampleClock does not move.
    if (kept == 0) {
        pending.erase(pending.begin(), pending.begin() + count);
        return;
    }

    uint8_t **planes = nullptr;
    AVCodecContext *c = audio_dev_codec_ctx;
    const int allocResult = av_samples_alloc_array_and_samples(&planes, nullptr, c->ch_layout.nb_channels,
                                                               kept, c->sample_fmt, 0);
    if (allocResult < 0) {
        qWarning() << "the allocResult < 0! allocResult:" << allocResult;
    } else {
        const uint8_t *in = reinterpret_cast<const uint8_t *>(pending.data() + taken.lagged);
        // The input pointer addresses the 16-bit samples from pending plus lagged.
        const int convertResult = swr_convert(audio_dev_convert_ctx, planes, kept, &in, kept);
        if (convertResult < 0) {
            qWarning() << "the convertResult < 0! convertResult:" << convertResult;
        } else {
            // sampleClock grows only by samples that really entered the FIFO, so it stays the
            // position just past the FIFO's last sample.
            const int writeResult = av_audio_fifo_write(fifo, reinterpret_cast<void **>(planes), convertResult);
            if (writeResult != convertResult)
                qWarning() << "the writeResult != resample_output_frameNBSamples! writeResult:"
                           << writeResult << "resample_output_frameNBSamples:" << convertResult;
            else
                sampleClock += writeResult;
        }
        // planes[0] holds the one allocation for all planes and is freed before the pointer array.
        av_freep(&planes[0]);
    }
    av_freep(&planes);
    // The consumed samples are erased in every case, so samples lost to a failed allocation or
    // conversion are not retried.
    pending.erase(pending.begin(), pending.begin() + count);
}

void PushAudioStream::drain(AVAudioFifo *fifo)
{
    AVCodecContext *c = audio_dev_codec_ctx;
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= frameSize && pushAudioFlag && !context.isBroken()) {
        // The capture position of the first sample of this frame.
        const int64_t position = sampleClock - av_audio_fifo_size(fifo);
        av_frame_unref(encodeFrame);
        encodeFrame->nb_samples = frameSize;
        av_channel_layout_copy(&encodeFrame->ch_layout, &c->ch_layout);
        encodeFrame->format = c->sample_fmt;
        encodeFrame->sample_rate = c->sample_rate;
        // A fresh buffer is needed for each frame, since the frame is unreferenced after every
        // send.
        const int getResult = av_frame_get_buffer(encodeFrame, 0);
        if (getResult != 0) {
            qWarning() << "the getResult != 0! getResult:" << getResult;
            return;
        }
        const int fifoReadResult = av_audio_fifo_read(fifo, reinterpret_cast<void **>(encodeFrame->data), frameSize);
        if (fifoReadResult != frameSize) {
            qWarning() << "the fifoReadResult != outputFrameSize! fifoReadResult:" << fifoReadResult
                       << "outputFrameSize:" << frameSize;
            continue;
        }
        // In samples, matching the encoder's 1/32000 time base.
        encodeFrame->pts = position;
        const int sendFrameResult = avcodec_send_frame(c, encodeFrame);
        av_frame_unref(encodeFrame);
        if (sendFrameResult < 0) {
            qWarning() << "the sendFrameResult < 0 error! sendFrameResult:" << sendFrameResult;
            continue;
        }
        // Takes every packet the encoder has ready; EAGAIN ends the round quietly.
        while (true) {
            const int receivePacketResult = avcodec_receive_packet(c, encodePacket);
            if (receivePacketResult < 0) {
                if (receivePacketResult != AVERROR(EAGAIN))
                    qWarning() << "the receivePacketResult < 0 error! receivePacketResult:" << receivePacketResult;
                break;
            }
            // The encoder's priming samples come before the first captured one.
            if (encodePacket->pts < firstSample) {
                av_packet_unref(encodePacket);
                continue;
            }
            // The output context is read and written here only while the context's lock is held.
            context.lock();
            if (context.avFormatContext) {
                // The encoder's own pts is the capture position of the frame it finished.
                const AVRational outBase = context.avFormatContext->streams[0]->time_base;
                // From samples to the output stream's base: with a base of 1/1000, a pts of 32000
                // samples becomes 1000.
                const int64_t ts = av_rescale_q(encodePacket->pts, AVRational{1, sampleRate}, outBase);
                encodePacket->pts = ts;
                encodePacket->dts = ts;
                encodePacket->duration = av_rescale_q(encodePacket->duration, AVRational{1, sampleRate}, outBase);
                encodePacket->stream_index = 0;
                const int writeResult = context.writeLocked(encodePacket);
                if (writeResult != 0)
                    CaptureOpener::printFFmpegError(writeResult, QStringLiteral("PushAudioStream::audioEncodeIn@av_interleaved_write_frame"));
            }
            context.unlock();
            av_packet_unref(encodePacket);
        }
    }
}

void PushAudioStream::audioResetIn()
{
    LOG_ENTRY(Debug);
    // Lowered first so that a read still under way gives up, as readPacketIn's check sees the
    // flag.
    pushAudioFlag = false;
    audioIndex = -1;
    // The reader closes the microphone and its decoder, later when a read still blocks.
    if (audioReader) {
        audioReader->release();
        audioReader.reset();
        qDebug() << "audio_ifmt_ctx:" << audioReader.get();
    }
    audio_ifmt_codec_ctx = nullptr;
    // swr_free and avcodec_free_context null their pointers, so a second reset finds them null and
    // skips them.
    if (audio_dev_codec_ctx) {
        avcodec_free_context(&audio_dev_codec_ctx);
        qDebug() << "audio_dev_codec_ctx:" << audio_dev_codec_ctx;
    }
    if (audio_dev_convert_ctx) {
        swr_free(&audio_dev_convert_ctx);
        qDebug() << "audio_dev_convert_ctx:" << audio_dev_convert_ctx;
    }
    emit audioResetResultOut(1);
}
