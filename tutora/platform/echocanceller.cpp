/*
 * Wraps one speexdsp echo state and one preprocess state behind a single mutex, shared by the
 * thread that queues played blocks and the thread that cleans microphone blocks. processPlayback
 * copies each played block into a bounded deque, and processRecord pairs the oldest one (or
 * silence) with the next microphone block, cancels, runs the preprocess stage and writes the
 * result back in place. Every delay change, init or reset frees and rebuilds both states, which
 * also empties the queue.
 */
#include "platform/echocanceller.h"

#include "utils/logentry.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>

namespace {
EchoCanceller *g_echoCanceller = nullptr;
}

void EchoCanceller::create()
{
    LOG_ENTRY(Info);
    // Repeated calls keep the existing instance and its state.
    if (!g_echoCanceller)
        g_echoCanceller = new EchoCanceller;
}

void EchoCanceller::destroy()
{
    LOG_ENTRY(Info);
    delete g_echoCanceller;
    g_echoCanceller = nullptr;
}

EchoCanceller *EchoCanceller::instance()
{
    return g_echoCanceller;
}

EchoCanceller::EchoCanceller()
    : m_out(blockSamples), m_silence(blockSamples, 0)
{
    // m_out and m_silence are sized once to one block; reset then turns both stages on and builds
    // the states for a 160 ms delay.
    reset();
}

EchoCanceller::~EchoCanceller()
{
    QMutexLocker locker(&m_lock);
    freeStateLocked();
}

void EchoCanceller::reset()
{
    LOG_ENTRY(Debug);
    QMutexLocker locker(&m_lock);
    freeStateLocked();
    m_enabled = true;
    m_aecEnabled = true;
    m_delayMs = 160;
    buildStateLocked();
}

void EchoCanceller::init()
{
    QMutexLocker locker(&m_lock);
    freeStateLocked();
    buildStateLocked();
}

void EchoCanceller::deinit()
{
    QMutexLocker locker(&m_lock);
    freeStateLocked();
}

void EchoCanceller::setEnable(bool on)
{
    QMutexLocker locker(&m_lock);
    m_enabled = on;
}

void EchoCanceller::setAECEnable(bool on)
{
    QMutexLocker locker(&m_lock);
    m_aecEnabled = on;
}

void EchoCanceller::setDelay(int milliseconds)
{
    QMutexLocker locker(&m_lock);
    m_delayMs = std::clamp(milliseconds, 10, 1000);
    // The state is rebuilt only when one exists, so after deinit the new delay waits for init.
    if (m_echo) {
        freeStateLocked();
        buildStateLocked();
    }
}

int EchoCanceller::queuedFarBlocks() const
{
    QMutexLocker locker(&m_lock);
    return static_cast<int>(m_farQueue.size());
}

void EchoCanceller::buildStateLocked()
{
    // speexdsp assumes 8000 Hz unless told otherwise.
    int rate = sampleRate;
    // Example: 160 ms gives 32 * 160 * 2 = 10240 filter samples; a request of 5 ms is raised to
    // 10, which gives 640.
    const int filterSamples = sampleRate / 1000 * m_delayMs * 2;
    m_echo = speex_echo_state_init(blockSamples, filterSamples);
    speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    m_preprocess = speex_preprocess_state_init(blockSamples, sampleRate);
    // Only the residual echo is suppressed: noise reduction and gain control would change the
    // teacher's own voice, which must pass as it is.
    int off = 0;
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DENOISE, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, m_echo);
    m_farQueue.clear();
}

void EchoCanceller::freeStateLocked()
{
    if (m_preprocess)
        speex_preprocess_state_destroy(m_preprocess);
    if (m_echo)
        speex_echo_state_destroy(m_echo);
    m_preprocess = nullptr;
    m_echo = nullptr;
    m_farQueue.clear();
}

void EchoCanceller::processPlayback(int rate, int channels, int samples, const int16_t *block)
{
    if (rate != sampleRate || channels != 1 || samples != blockSamples || !block)
        return;
    QMutexLocker locker(&m_lock);
    if (!m_echo || !m_enabled || !m_aecEnabled)
        return;
    // At 100 waiting blocks the oldest is dropped before the new one is added, so the queue never
    // holds more than the last second played.
    if (static_cast<int>(m_farQueue.size()) >= farQueueBlocks)
        m_farQueue.pop_front();
    m_farQueue.emplace_back(block, block + blockSamples);
}

bool EchoCanceller::processRecord(int rate, int channels, int samples, int16_t *block)
{
    if (rate != sampleRate || channels != 1 || samples != blockSamples || !block)
        return false;
    QMutexLocker locker(&m_lock);
    if (!m_echo || !m_enabled)
        return false;
    // With cancellation off, only the preprocess stage runs, and processPlayback stops queueing
    // blocks.
    if (!m_aecEnabled) {
        speex_preprocess_run(m_preprocess, block);
        return true;
    }
    // Without a played block the reference is silence: the microphone passes cleaned of
    // nothing but keeps the filter's time line.
    const int16_t *far = m_silence.data();
    // The taken block is moved out of the deque into this local, so far stays valid through the
    // cancellation call.
    std::vector<int16_t> taken;
    if (!m_farQueue.empty()) {
        taken = std::move(m_farQueue.front());
        m_farQueue.pop_front();
        far = taken.data();
    }
    // The canceller writes into m_out rather than in place; the cleaned block is copied back over
    // the caller's buffer afterwards.
    speex_echo_cancellation(m_echo, block, far, m_out.data());
    speex_preprocess_run(m_preprocess, m_out.data());
    std::copy(m_out.begin(), m_out.end(), block);
    return true;
}
