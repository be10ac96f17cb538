#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

// Microphone sound as the echo canceller and the encoders take it: 16-bit mono at one rate,
// from whatever format, rate and layout the capture decoder delivers.
class MonoResampler final
{
public:
    MonoResampler() = delete;

    // A resampler from the decoder's output to 16-bit mono at `rate`; null on failure.
    static SwrContext *create(const AVCodecContext *decoder, int rate);
    // Appends the samples the frame really holds after resampling (never a fixed count);
    // returns that count, or a negative error.
    static int append(SwrContext *resampler, const AVFrame *frame, std::vector<int16_t> &out);
};
