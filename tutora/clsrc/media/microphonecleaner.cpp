/*
 * Passes pending's whole blocks through the canceller in place and, when any block returns true,
 * charges what is left of the one-time lag against them.
 */
#include "media/microphonecleaner.h"

#include <algorithm>

MicrophoneCleaner::Taken MicrophoneCleaner::clean(EchoCanceller *canceller, int rate, std::vector<int16_t> &pending)
{
    const int block = EchoCanceller::blockSamples;
    Taken taken;
    // A tail shorter than one block stays in pending for the next call.
    taken.count = static_cast<int>(pending.size()) / block * block;
    bool delayed = false;
    for (int i = 0; canceller && i < taken.count; i += block)
        delayed = canceller->processRecord(rate, 1, block, pending.data() + i) || delayed;
    if (delayed) {
        taken.lagged = std::min(lag, taken.count);
        lag -= taken.lagged;
    }
    return taken;
}
