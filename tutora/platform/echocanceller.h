#pragma once

#include <QMutex>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

// Acoustic echo cancellation of the microphone against what the client plays, on 10 ms blocks
// of 16-bit mono PCM at 32000 Hz (320 samples). One process-wide instance, created by main
// before the audio player and freed after it (create() / destroy()), never by static
// destruction.
//
// The far end (what is played) arrives one block every 10 ms from the audio device's thread;
// the near end (the microphone) arrives in bursts of ten blocks. Each far-end block waits in a
// bounded queue of our own and is paired with the next near-end block, so the canceller's
// reference keeps its order whatever the two rhythms.
class EchoCanceller final
{
public:
    static constexpr int sampleRate = 32000;
    static constexpr int blockSamples = 320;
    // Far-end blocks kept while no near end arrives (one second); older ones are dropped.
    static constexpr int farQueueBlocks = 100;

    static void create();
    static void destroy();
    // The process-wide canceller, or null outside create()/destroy().
    static EchoCanceller *instance();

    EchoCanceller();
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller &) = delete;
    EchoCanceller &operator=(const EchoCanceller &) = delete;

    // A fresh instance: echo cancellation on, expected far-to-near delay 160 ms.
    void reset();

    // Near end: cleans one block of the microphone in place. Blocks of another rate, channel
    // count or length pass unchanged, as all do while the instance is off. True when the block
    // went through the noise stage: what it gives back is then the block before it (a fresh
    // instance's first is silence), since that stage works on overlapping windows.
    bool processRecord(int rate, int channels, int samples, int16_t *block);
    // Far end: one block of what is played, taken as reference for the next near-end block.
    void processPlayback(int rate, int channels, int samples, const int16_t *block);

    // The seven operations of the preprocessing library, on this object's instance.
    void init();
    void deinit();
    void setEnable(bool on);
    void setAECEnable(bool on);
    // The expected delay in milliseconds between a played block and its echo at the
    // microphone; the echo filter covers twice that.
    void setDelay(int milliseconds);

    int queuedFarBlocks() const;

private:
    void buildStateLocked();
    void freeStateLocked();

    mutable QMutex m_lock;
    SpeexEchoState_ *m_echo = nullptr;
    SpeexPreprocessState_ *m_preprocess = nullptr;
    bool m_enabled = false;
    bool m_aecEnabled = false;
    int m_delayMs = 160;
    std::deque<std::vector<int16_t>> m_farQueue;
    std::vector<int16_t> m_out;
    std::vector<int16_t> m_silence;
};
