#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>

#include <atomic>
#include <cstdint>

struct AVFormatContext;
struct AVPacket;

// What one pull engine, its reader and its two decoders share. Every field has its own mutex;
// the format-context lock may be held while a field's mutex is taken, never the other way round.
class PullStreamContext
{
public:
    // The clock while no sound has been decoded: pictures are then never held.
    static constexpr int64_t noAudioClock = INT64_MAX;
    // Blocking network work is aborted after these, unless the URL asks for less.
    static constexpr int openTimeoutMs = 3000;
    static constexpr int readTimeoutMs = 1000;

    PullStreamContext();
    virtual ~PullStreamContext();
    PullStreamContext(const PullStreamContext &) = delete;
    PullStreamContext &operator=(const PullStreamContext &) = delete;

    void lockFormatContext() { formatMutex.lock(); }
    void unlockFormatContext() { formatMutex.unlock(); }
    // Callers hold the format-context lock.
    AVFormatContext *formatContext() const { return avFormatContext; }
    void setFormatContext(AVFormatContext *context) { avFormatContext = context; }
    // Closes the input (false when there was none), empties both queues, forgets the clock.
    bool freeAVFormatContext();

    void appendAudioPacket(AVPacket *packet);
    void appendVideoPacket(AVPacket *packet);
    bool takeAudioPacket(AVPacket *&packet);
    bool takeVideoPacket(AVPacket *&packet);
    int videoPacketCount() const;
    void clearAudioPacketQueue();
    void clearVideoPacketQueue();

    // The clock of the sound decoded: the end of the last packet decoded, set once its samples
    // are in the player.
    int64_t getAudioClock() const;
    void setAudioClock(int64_t clock);
    // The clock of the sound heard: the audio clock less what the playing source still holds.
    // The audio worker names its source while it is registered with the player.
    int64_t getHeardAudioClock() const;
    void setAudioSource(const void *source) { audioSource.store(source); }
    // Whether the pull's sound goes to the speaker; pictures keep close to the sound only then.
    void setSoundPlayed(bool played) { soundPlayed.store(played); }
    bool isSoundPlayed() const { return soundPlayed.load(); }

    int getAudioStreamIndex() const;
    void setAudioStreamIndex(int index);
    int getVideoStreamIndex() const;
    void setVideoStreamIndex(int index);

    // The interrupt rule: reads give up after readTimeoutMs, the open and probe together after
    // openTimeoutMs, both capped by the URL's own time-out (0: none given).
    void setReadingMode(bool reading);
    void restartInterruptTimer();
    bool isInterruptTimeout() const;
    void setTimeoutCapMs(int milliseconds);
    // Set when the engine is torn down: every blocking network call gives up at once.
    void setAborted(bool aborted) { abortFlag.store(aborted); }
    bool isAborted() const { return abortFlag.load(); }

    // Installed as FFmpeg's interrupt callback with the context as opaque pointer.
    static int interruptCallBackFun(void *opaque);

private:
    static void clearQueue(QList<AVPacket *> &queue);

    mutable QMutex formatMutex;
    AVFormatContext *avFormatContext = nullptr;
    mutable QMutex clockMutex;
    int64_t audioClock = noAudioClock;
    mutable QMutex audioQueueMutex;
    QList<AVPacket *> audioPacketQueue;
    mutable QMutex videoQueueMutex;
    QList<AVPacket *> videoPacketQueue;
    mutable QMutex indexMutex;
    int audioStreamIndex = -1;
    int videoStreamIndex = -1;
    mutable QMutex interruptMutex;
    bool readingMode = false;
    QElapsedTimer interruptTimer;
    int timeoutCapMs = 0;
    std::atomic<bool> abortFlag{false};
    std::atomic<const void *> audioSource{nullptr};
    std::atomic<bool> soundPlayed{false};
};
