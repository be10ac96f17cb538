#pragma once

#include "platform/echocanceller.h"

#include <cstdint>
#include <vector>

// The microphone's sound through an echo canceller in its 10 ms blocks, kept on its capture
// time. The canceller's noise stage works on overlapping windows and hands each block back one
// block late: what a run of it gives first is its own silence, and sound placed on a timeline by
// its capture time would come that much after its picture. Those samples are dropped once, so
// the first sample handed on is the first one captured. One object per run of the canceller.
class MicrophoneCleaner final
{
public:
    // What one clean() did to the front of the pending samples.
    struct Taken
    {
        // Samples of the whole blocks cleaned in place: pending's first `count`.
        int count = 0;
        // Of them, at their front: the canceller's own silence, not to be handed on.
        int lagged = 0;
        int kept() const { return count - lagged; }
    };

    // Cleans the whole blocks at the front of pending (16-bit mono at `rate`) in place through
    // the canceller; with none, or in a format it does not clean, they pass as they are and
    // nothing is dropped. The caller hands on `kept()` samples from pending.data() + lagged and
    // then erases `count`.
    Taken clean(EchoCanceller *canceller, int rate, std::vector<int16_t> &pending);

private:
    int lag = EchoCanceller::blockSamples;
};
