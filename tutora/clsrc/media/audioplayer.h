#pragma once

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <map>

// The one output of all pulled sound. Every source registers while its decode loop runs and
// writes 16-bit mono samples at 32000 Hz (the device format, which is also the echo
// canceller's); the SDL audio thread mixes whatever each source holds into the one device,
// opened once in that format on the speaker chosen in the device check (the default one when
// SDL does not offer or cannot open it), and hands every mixed 10 ms block (320 samples) to the
// echo canceller as far end.
class AudioPlayer final
{
public:
    static constexpr int sampleRate = 32000;
    static constexpr int channels = 1;
    static constexpr int blockSamples = 320;
    static constexpr int blockBytes = blockSamples * 2;
    // SDL's mixer volume for every source (of 128).
    static constexpr int mixVolume = 66;
    // The capacity of a source's buffer, one second of sound: the bound that no backlog, even
    // before the drops below, can pass.
    static constexpr int ringBytes = sampleRate * channels * 2;
    // A source plays the present: what it holds beyond this after a write (a burst after a stall,
    // or the backlog a new pull hands over at once) is cut at once, oldest first. 200 ms is far
    // above the arrival jitter of a steady stream (a packet every 21-64 ms, threads polling every
    // 10 ms), so a steady stream never reaches it.
    static constexpr int burstLimitBytes = 20 * blockBytes;
    // The lead a source keeps for the jitter of its packets: one that ran dry while playing plays
    // again only once it holds this much (resuming with a single block, the next late packet would
    // leave the next gap), and no trim below takes it under this.
    static constexpr int jitterLeadBytes = 6 * blockBytes;
    // A backlog that persists is trimmed too: the lowest level a source held before a block over
    // each half second was never needed, so all of it but the jitter lead is cut, once it exceeds
    // the lead by this much at least. A steady stream's lowest level stays below the lead (it runs
    // down to a block or two between packets); the block or two a late packet's gap adds to it is
    // left alone, as cutting it would only invite the next gap.
    static constexpr int trimWindowBytes = sampleRate * channels * 2 / 2;
    static constexpr int trimLeastBytes = 3 * blockBytes;
    // Every cut is a cross-fade over this many samples (5 ms) from the sound that would have played
    // next to the sound kept, so the sound carries on without a step (a click).
    static constexpr int fadeSamples = 160;

    static AudioPlayer &instance();

    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    // Opens the device when it is not open yet, then gives the source a new, empty buffer.
    void regiser(const void *source);
    void unregister(const void *source);
    // Appends samples of the device format; an unregistered source is ignored.
    void write(const void *source, const uint8_t *bytes, int length);
    // Closes the device; called at exit before the echo canceller is freed.
    void closeDevice();
    bool isDeviceOpen() const { return deviceId.load() != 0; }
    int bufferedBytes(const void *source) const;
    // How long the sound a source holds takes to play, in microseconds: 0 while the device is
    // not open (nothing plays it) or for a source that is not registered.
    int64_t heldUs(const void *source) const;
    int sourceCount() const;

    // One device block: silence, then every source holding a whole block mixed in, then the
    // block handed to the echo canceller. Runs on SDL's audio thread.
    void mix(uint8_t *block, int length);

private:
    class Ring
    {
    public:
        Ring() : data(ringBytes, '\0') {}
        int size() const;
        void write(const uint8_t *bytes, int length);
        void read(uint8_t *bytes, int length);
        // Drops the oldest bytes (at most what it holds), cross-fading into what is kept.
        void cut(int length);

    private:
        // The sample `offset` bytes after the read position.
        int16_t sample(int offset) const;
        void setSample(int offset, int16_t value);
        void discard(int length);

        QByteArray data;
        int readPos = 0;
        int writePos = 0;
        bool full = false;
    };

    AudioPlayer();
    ~AudioPlayer();
    bool globalRegiser();
    static void mixCallback(void *userdata, uint8_t *stream, int len);

    // A source's sound, the lowest level it held in the current trim window, and whether it plays:
    // it starts with its first whole block, and once it ran dry it waits for the jitter lead.
    struct Source
    {
        Ring ring;
        int lowest = ringBytes;
        int windowMixed = 0;
        bool played = false;
        bool refilling = false;
    };
    static void keepToPresent(Source &source, int length);
    // Whether the source joins a block of this length.
    static bool joins(Source &source, int length);

    mutable QMutex mutex;
    std::map<const void *, Source> sources;
    std::atomic<uint32_t> deviceId{0};
};
