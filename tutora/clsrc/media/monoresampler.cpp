/*
 * Builds and drives a libswresample converter that turns the capture decoder's frames into 16-bit
 * mono at a chosen rate, appending each frame's output to a growing sample vector.
 */
#include "media/monoresampler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

SwrContext *MonoResampler::create(const AVCodecContext *decoder, int rate)
{
    SwrContext *resampler = nullptr;
    AVChannelLayout inLayout{};
    // A decoder that reports only a channel count gets that count's default layout, so the
    // converter always receives a complete input layout.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &decoder->ch_layout);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, rate, &inLayout, decoder->sample_fmt,
                            decoder->sample_rate, 0, nullptr) < 0
        || swr_init(resampler) < 0)
        swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    return resampler;
}

int MonoResampler::append(SwrContext *resampler, const AVFrame *frame, std::vector<int16_t> &out)
{
    // The vector first grows by swr's upper bound for this frame, then shrinks to what was really
    // converted; on error it returns to its old size.
    const int room = swr_get_out_samples(resampler, frame->nb_samples);
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(std::max(room, 0)));
    uint8_t *target = reinterpret_cast<uint8_t *>(out.data() + before);
    const int converted = swr_convert(resampler, &target, room,
                                      const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    out.resize(before + static_cast<size_t>(std::max(converted, 0)));
    return converted;
}
