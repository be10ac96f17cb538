/*
 * Decodes the audio of a pulled stream on its own thread, converts it to the player's format and
 * writes it to the shared AudioPlayer, advancing the context's audio clock packet by packet.
 * audioInitialIn opens the decoder under the context's format lock and then the converter;
 * audioDecodeIn then loops over packets taken from the context until running is cleared, which
 * audioResetIn does before freeing the decoder. The converter is rebuilt whenever a decoded
 * frame's rate, format or layout stops matching the one it was built for.
 */
#include "media/pullaudiostream.h"

#include "media/audioplayer.h"
#include "media/pulldecoderopener.h"
#include "media/pullstreamcontext.h"
#include "platform/echocanceller.h"
#include "utils/logentry.h"

#include <QThread>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// The error text buffer lives as long as the object and is released with delete[] in the
// destructor.
PullAudioStream::PullAudioStream(PullStreamContext &context, QObject *parent)
    : QObject(parent), ffmpegErrorString(new char[PullDecoderOpener::errorBufferSize]), context(context)
{
}

PullAudioStream::~PullAudioStream()
{
    // Each free call takes the pointer's address and nulls it, so an object that never opened a
    // decoder or converter can be destroyed too.
    swr_free(&swrContext);
    av_channel_layout_uninit(&resamplerLayout);
    avcodec_free_context(&codecContext);
    av_frame_free(&decodedFrame);
    delete[] ffmpegErrorString;
}

void PullAudioStream::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

void PullAudioStream::setPlayAudio(bool flag)
{
    // The decode thread reads this flag for every packet, so muting takes effect without stopping
    // the loop.
    playAudio.store(flag);
    context.setSoundPlayed(flag);
}

void PullAudioStream::audioInitialIn(bool playAudio)
{
    LOG_ENTRY(Debug) << "playAudio:" << playAudio;
    // The frame is allocated on the first call only and reused by later runs.
    if (!ffmpegReady) {
        decodedFrame = av_frame_alloc();
        if (!decodedFrame) {
            emit audioInitialResultOut(AudioFrameFailed);
            return;
        }
        ffmpegReady = true;
    }
    setPlayAudio(playAudio);
    running.store(true);

    context.lockFormatContext();
    // Indexed by the opener's step, so this table's order must follow PullDecoderOpener::Step's
    // values; NoStream, for example, maps to AudioNoStream.
    static const AudioInitialType failures[] = {AudioInitialSuccess, AudioNoStream, AudioNoDecoder,
                                                AudioContextFailed, AudioParametersFailed, AudioOpenFailed};
    const PullDecoderOpener::Step step =
        PullDecoderOpener::open(context.formatContext(), AVMEDIA_TYPE_AUDIO, audioStreamIndex, codec, codecContext,
                                ffmpegErrorString, QStringLiteral("PullAudioStream::audioInitialIn@avcodec_open2"));
    // The index is recorded whenever a stream was found, even when opening its decoder failed
    // later.
    if (step != PullDecoderOpener::NoStream)
        context.setAudioStreamIndex(audioStreamIndex);
    const AudioInitialType failure = failures[step];
    context.unlockFormatContext();
    if (failure != AudioInitialSuccess) {
        emit audioInitialResultOut(failure);
        return;
    }

    // Built from the decoder's declared parameters; decodePacket rebuilds it when the first real
    // frame differs.
    const AudioInitialType resampler =
        openResampler(codecContext->ch_layout, codecContext->sample_rate, codecContext->sample_fmt);
    emit audioInitialResultOut(resampler);
}

PullAudioStream::AudioInitialType PullAudioStream::openResampler(const AVChannelLayout &layout, int rate, int format)
{
    // Clearing the stored rate and format first means any failure below leaves values no real
    // frame matches, so resamplerDiffers asks for a new converter on the next frame.
    swr_free(&swrContext);
    av_channel_layout_uninit(&resamplerLayout);
    resamplerRate = 0;
    resamplerFormat = -1;
    swrContext = swr_alloc();
    if (!swrContext)
        return AudioResamplerFailed;
    // Every source is converted to the one playback format here, so the mixer sums like with like.
    // Both layouts start zeroed: av_channel_layout_copy first frees what its target holds, and a
    // layout left as stack garbage made it free a wild pointer.
    AVChannelLayout inLayout{};
    // An unspecified order or a zero count falls back to a default layout, with zero channels
    // treated as mono.
    if (layout.order != AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels > 0)
        av_channel_layout_copy(&inLayout, &layout);
    else
        av_channel_layout_default(&inLayout, layout.nb_channels > 0 ? layout.nb_channels : 1);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, AudioPlayer::channels);
    // The chain stops at the first option the converter rejects.
    const bool optionsOk = av_opt_set_chlayout(swrContext, "in_chlayout", &inLayout, 0) >= 0
                           && av_opt_set_int(swrContext, "in_sample_rate", rate, 0) >= 0
                           && av_opt_set_sample_fmt(swrContext, "in_sample_fmt", static_cast<AVSampleFormat>(format), 0) >= 0
                           && av_opt_set_chlayout(swrContext, "out_chlayout", &outLayout, 0) >= 0
                           && av_opt_set_int(swrContext, "out_sample_rate", AudioPlayer::sampleRate, 0) >= 0
                           && av_opt_set_sample_fmt(swrContext, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0) >= 0;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (!optionsOk)
        return AudioResamplerOptionsFailed;
    const int initResult = swr_init(swrContext);
    if (initResult < 0) {
        PullDecoderOpener::printFFmpegError(ffmpegErrorString, initResult, QStringLiteral("PullAudioStream::audioInitialIn@swr_init"));
        return AudioResamplerInitFailed;
    }
    // Compared as given (an unspecified order included), the way the decoder hands out frames.
    av_channel_layout_copy(&resamplerLayout, &layout);
    resamplerRate = rate;
    resamplerFormat = format;
    return AudioInitialSuccess;
}

bool PullAudioStream::resamplerDiffers(const AVFrame *frame) const
{
    return !swrContext || frame->sample_rate != resamplerRate || frame->format != resamplerFormat
           || av_channel_layout_compare(&frame->ch_layout, &resamplerLayout) != 0;
}

void PullAudioStream::audioResetIn()
{
    LOG_ENTRY(Debug);
    // Clearing running ends audioDecodeIn's loop after its current packet.
    running.store(false);
    audioStreamIndex = -1;
    avcodec_free_context(&codecContext);
    swr_free(&swrContext);
    av_channel_layout_uninit(&resamplerLayout);
    emit audioResetResultOut(audioBit);
}

void PullAudioStream::audioDecodeIn()
{
    LOG_ENTRY(Debug);
    std::vector<uint8_t> output(outputBufferBytes);
    if (running.load())
        emit audioDecodeResultOut(AudioDecodeStarted);
    // The canceller is reset at the start of every decode run.
    if (EchoCanceller *canceller = EchoCanceller::instance())
        canceller->reset();
    AudioPlayer &player = AudioPlayer::instance();
    // The player and the context know this object as the audio source only for the run; both are
    // undone after the loop.
    player.regiser(this);
    context.setAudioSource(this);
    while (running.load()) {
        // With no packet ready the loop polls again every 10 ms.
        if (!context.takeAudioPacket(decodeAVPacket)) {
            QThread::msleep(10);
            continue;
        }
        decodePacket(output.data());
    }
    context.setAudioSource(nullptr);
    player.unregister(this);
    emit audioDecodeResultOut(AudioDecodeFinished);
}

void PullAudioStream::decodePacket(uint8_t *output)
{
    // An empty packet is freed and dropped without moving the clock.
    if (!decodeAVPacket->data || decodeAVPacket->size <= 0) {
        qWarning() << "the decodeAVPacket unknown error! data:" << static_cast<void *>(decodeAVPacket->data)
                   << "size:" << decodeAVPacket->size;
        av_packet_free(&decodeAVPacket);
        return;
    }
    const int64_t packetPts = decodeAVPacket->pts;
    const int sendPacketResult = avcodec_send_packet(codecContext, decodeAVPacket);
    // The packet is freed whether or not the decoder accepted it.
    av_packet_free(&decodeAVPacket);
    if (sendPacketResult < 0) {
        qWarning() << "the sendPacketResult < 0 error ! sendPacketResult:" << sendPacketResult;
        // On a rejected packet the clock still moves, to the packet's start.
        context.setAudioClock(packetPts);
        return;
    }
    const int receiveFrameResult = avcodec_receive_frame(codecContext, decodedFrame);
    if (receiveFrameResult < 0) {
        qWarning() << "the receiveFrameResult < 0 error ! receiveFrameResult:" << receiveFrameResult;
        context.setAudioClock(packetPts);
        return;
    }
    // The clock reaches the packet's end only once its samples are in the player: the heard
    // clock (this less what the player holds) is then where the sound heard is, never ahead of it.
    const int64_t packetEnd = decodedFrame->sample_rate > 0
                                  ? packetPts + int64_t(decodedFrame->nb_samples) * 1000000 / decodedFrame->sample_rate
                                  : packetPts;
    // A source may change its sound inside the stream (a new AAC header with fewer channels, or
    // another rate): the converter follows the frame, never the other way round.
    if (resamplerDiffers(decodedFrame)) {
        qInfo() << "the sound format changed, the converter is made again! rate:" << decodedFrame->sample_rate
                << "channels:" << decodedFrame->ch_layout.nb_channels << "format:" << decodedFrame->format;
        const AudioInitialType made =
            openResampler(decodedFrame->ch_layout, decodedFrame->sample_rate, decodedFrame->format);
        if (made != AudioInitialSuccess) {
            qWarning() << "the converter for the new sound format failed! result:" << made;
            // Freeing the converter keeps resamplerDiffers true, so the next frame tries again;
            // the clock still moves to the packet's end.
            swr_free(&swrContext);
            av_frame_unref(decodedFrame);
            context.setAudioClock(packetEnd);
            return;
        }
    }
    // Capacity counts samples per channel: bytes over two bytes per sample times the player's
    // channels, so an 8192-byte buffer with two channels holds 2048.
    const int capacity = outputBufferBytes / (2 * AudioPlayer::channels);
    uint8_t *planes[1] = {output};
    const int samples = swr_convert(swrContext, planes, capacity, const_cast<const uint8_t **>(decodedFrame->extended_data),
                                    decodedFrame->nb_samples);
    // Exactly what the conversion produced reaches the player.
    if (samples > 0 && playAudio.load())
        AudioPlayer::instance().write(this, output, samples * 2 * AudioPlayer::channels);
    context.setAudioClock(packetEnd);
    // The frame's buffers are released so the next packet can reuse it.
    av_frame_unref(decodedFrame);
}
