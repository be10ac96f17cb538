#include "media/audioplayer.h"

#include "media/audiooutputdevices.h"
#include "platform/echocanceller.h"
#include "utils/settingconfig.h"
#include "utils/logentry.h"

#include <QMutexLocker>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

int AudioPlayer::Ring::size() const
{
    if (readPos == writePos)
        return full ? data.size() : 0;
    return (writePos - readPos + data.size()) % data.size();
}

void AudioPlayer::Ring::write(const uint8_t *bytes, int length)
{
    int count = std::min(length, data.size() - size());
    char *base = data.data();
    while (count > 0) {
        const int chunk = std::min(count, data.size() - writePos);
        memcpy(base + writePos, bytes, static_cast<size_t>(chunk));
        bytes += chunk;
        count -= chunk;
        writePos = (writePos + chunk) % data.size();
        if (writePos == readPos)
            full = true;
    }
}

void AudioPlayer::Ring::read(uint8_t *bytes, int length)
{
    int count = std::min(length, size());
    const char *base = data.constData();
    while (count > 0) {
        const int chunk = std::min(count, data.size() - readPos);
        memcpy(bytes, base + readPos, static_cast<size_t>(chunk));
        bytes += chunk;
        count -= chunk;
        readPos = (readPos + chunk) % data.size();
        full = false;
    }
}

int16_t AudioPlayer::Ring::sample(int offset) const
{
    const int at = (readPos + offset) % data.size();
    const auto low = static_cast<uint8_t>(data.at(at));
    const auto high = static_cast<uint8_t>(data.at((at + 1) % data.size()));
    return static_cast<int16_t>(low | high << 8);
}

void AudioPlayer::Ring::setSample(int offset, int16_t value)
{
    const int at = (readPos + offset) % data.size();
    const auto bits = static_cast<uint16_t>(value);
    data[at] = static_cast<char>(bits & 0xff);
    data[(at + 1) % data.size()] = static_cast<char>(bits >> 8);
}

void AudioPlayer::Ring::discard(int length)
{
    const int count = std::min(length, size()) & ~1;
    if (count <= 0)
        return;
    readPos = (readPos + count) % data.size();
    full = false;
}

void AudioPlayer::Ring::cut(int length)
{
    const int count = std::min(length, size()) & ~1;
    if (count <= 0)
        return;
    // The first samples kept become a blend that starts at the sample that would have played next
    // (which follows what played last) and ends at the sound kept.
    const int fade = std::min(fadeSamples, (size() - count) / 2);
    int16_t blend[fadeSamples];
    for (int i = 0; i < fade; ++i) {
        const int kept = i + 1;
        blend[i] = static_cast<int16_t>((sample(2 * i) * (fade + 1 - kept) + sample(count + 2 * i) * kept) / (fade + 1));
    }
    for (int i = 0; i < fade; ++i)
        setSample(count + 2 * i, blend[i]);
    discard(count);
}

AudioPlayer &AudioPlayer::instance()
{
    static AudioPlayer player;
    return player;
}

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer()
{
    // The device's thread must not run into a player being destroyed.
    closeDevice();
}

bool AudioPlayer::globalRegiser()
{
    if (deviceId.load() != 0)
        return true;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = channels;
    wanted.silence = 0;
    wanted.samples = blockSamples;
    wanted.callback = &AudioPlayer::mixCallback;
    wanted.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware wants, so every callback block
    // is exactly 320 samples of our format. The speaker chosen in the device check plays when
    // SDL offers it; the choice is read at each open, so a new choice plays from the next open.
    const QString speaker = SettingConfig::getSetting().getValue(QStringLiteral("AudioDevice/Speaker"));
    SDL_AudioDeviceID id = 0;
    if (!speaker.isEmpty() && AudioOutputDevices::names().contains(speaker)) {
        id = AudioOutputDevices::open(speaker, wanted);
        if (id == 0)
            qWarning() << "AudioPlayer::globalRegiser() the chosen speaker does not open, the default plays! speaker:"
                       << speaker << "error:" << AudioOutputDevices::errorString();
    }
    if (id == 0)
        id = AudioOutputDevices::open(QString(), wanted);
    if (id == 0) {
        qWarning() << "AudioPlayer::globalRegiser() the sdl open fail! result:" << AudioOutputDevices::errorString();
        return false;
    }
    deviceId.store(id);
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void AudioPlayer::closeDevice()
{
    // SDL waits for a running callback to finish; the callback takes our mutex, so it is not held here.
    AudioOutputDevices::close(deviceId.exchange(0));
}

void AudioPlayer::regiser(const void *source)
{
    LOG_ENTRY(Info) << "Register audio play source " << source;
    QMutexLocker locker(&mutex);
    globalRegiser();
    sources[source] = Source();
}

void AudioPlayer::unregister(const void *source)
{
    LOG_ENTRY(Info) << "Unregister audio play source " << source;
    QMutexLocker locker(&mutex);
    sources.erase(source);
}

void AudioPlayer::write(const void *source, const uint8_t *bytes, int length)
{
    QMutexLocker locker(&mutex);
    const auto it = sources.find(source);
    if (it == sources.end() || length <= 0)
        return;
    Ring &ring = it->second.ring;
    // What the ring has no room for is the oldest of what came and would be cut below anyway;
    // whole samples only, so that every cut keeps the samples aligned.
    const int noRoom = (length - (ringBytes - ring.size()) + 1) & ~1;
    if (noRoom > 0) {
        bytes += noRoom;
        length -= noRoom;
    }
    ring.write(bytes, length);
    ring.cut(ring.size() - burstLimitBytes);
}

void AudioPlayer::keepToPresent(Source &source, int length)
{
    source.lowest = std::min(source.lowest, source.ring.size());
    source.windowMixed += length;
    if (source.windowMixed < trimWindowBytes)
        return;
    const int backlog = source.lowest - jitterLeadBytes;
    if (backlog >= trimLeastBytes)
        source.ring.cut(backlog);
    source.lowest = ringBytes;
    source.windowMixed = 0;
}

bool AudioPlayer::joins(Source &source, int length)
{
    const int size = source.ring.size();
    if (source.refilling && size < std::max(length, jitterLeadBytes))
        return false;
    source.refilling = false;
    if (size < length) {
        source.refilling = source.played;
        return false;
    }
    source.played = true;
    return true;
}

int AudioPlayer::bufferedBytes(const void *source) const
{
    QMutexLocker locker(&mutex);
    const auto it = sources.find(source);
    return it == sources.end() ? -1 : it->second.ring.size();
}

int64_t AudioPlayer::heldUs(const void *source) const
{
    if (!isDeviceOpen())
        return 0;
    const int bytes = bufferedBytes(source);
    return bytes <= 0 ? 0 : int64_t(bytes) * 1000000 / (sampleRate * channels * 2);
}

int AudioPlayer::sourceCount() const
{
    QMutexLocker locker(&mutex);
    return static_cast<int>(sources.size());
}

void AudioPlayer::mixCallback(void *userdata, uint8_t *stream, int len)
{
    static_cast<AudioPlayer *>(userdata)->mix(stream, len);
}

void AudioPlayer::mix(uint8_t *block, int length)
{
    QMutexLocker locker(&mutex);
    memset(block, 0, static_cast<size_t>(length));
    uint8_t scratch[4096];
    // Blocks are mixed in whole pieces of the scratch buffer; a source joins a block only when
    // it holds all of it, so nothing is read past what a source wrote.
    for (auto &entry : sources) {
        keepToPresent(entry.second, length);
        if (!joins(entry.second, length))
            continue;
        Ring &ring = entry.second.ring;
        for (int offset = 0; offset < length; offset += static_cast<int>(sizeof scratch)) {
            const int chunk = std::min(length - offset, static_cast<int>(sizeof scratch));
            memset(scratch, 0, sizeof scratch);
            ring.read(scratch, chunk);
            SDL_MixAudioFormat(block + offset, scratch, AUDIO_S16LSB, static_cast<Uint32>(chunk), mixVolume);
        }
    }
    if (EchoCanceller *canceller = EchoCanceller::instance()) {
        auto *samples = reinterpret_cast<const int16_t *>(block);
        for (int done = 0; done + blockSamples <= length / 2; done += blockSamples)
            canceller->processPlayback(sampleRate, channels, blockSamples, samples + done);
    }
}
