#include "media/audiooutputdevices.h"

#include "platform/capturesource.h"
#include "platform/soundserverdevices.h"

#include <QMutex>
#include <QMutexLocker>

#include <SDL2/SDL.h>

namespace {

// SDL's subsystem start and end, its device list and its opens are not safe across threads.
QMutex &sdlAudioLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

QStringList AudioOutputDevices::names(bool *listed)
{
    if (listed)
        *listed = true;
    // On a sound server SDL names its outputs by the sinks' descriptions. They are asked of the
    // server directly: SDL's start without an end of its own has no bound, and its end aborts
    // the process when the server went away during the start (its device watch frees a request
    // the dead connection never made).
    if (CaptureSource::soundServerRuns()) {
        bool answered = true;
        const QStringList sinks = SoundServerDevices::list(SoundServerDevices::Sinks, answered);
        if (listed)
            *listed = answered;
        return sinks;
    }
    QMutexLocker locker(&sdlAudioLock());
    // Counted by SDL: a device open elsewhere keeps the subsystem, and this listing's end
    // does not close it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return {};
    QStringList names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char *name = SDL_GetAudioDeviceName(i, 0);
        if (name && *name)
            names << QString::fromUtf8(name);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

uint32_t AudioOutputDevices::open(const QString &name, const SDL_AudioSpec &wanted)
{
    QMutexLocker locker(&sdlAudioLock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    const QByteArray utf8 = name.toUtf8();
    SDL_AudioSpec spec = wanted;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name.isEmpty() ? nullptr : utf8.constData(), 0, &spec, nullptr, 0);
    if (id == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id;
}

void AudioOutputDevices::close(uint32_t device)
{
    if (device == 0)
        return;
    // Paused first, outside the lock: a running callback finishes now, and the close below
    // waits for no callback that might itself wait for an open under the lock.
    SDL_PauseAudioDevice(device, 1);
    QMutexLocker locker(&sdlAudioLock());
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

QString AudioOutputDevices::errorString()
{
    return QString::fromUtf8(SDL_GetError());
}

bool QueuedAudioOutput::open(const QString &name, int sampleRate, int channels)
{
    close();
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = static_cast<Uint16>(sampleRate / 100);
    device = AudioOutputDevices::open(name, wanted);
    if (device != 0)
        SDL_PauseAudioDevice(device, 0);
    return device != 0;
}

bool QueuedAudioOutput::queue(const char *data, int length)
{
    return device != 0 && length > 0 && SDL_QueueAudio(device, data, static_cast<Uint32>(length)) == 0;
}

int QueuedAudioOutput::queuedBytes() const
{
    return device != 0 ? static_cast<int>(SDL_GetQueuedAudioSize(device)) : 0;
}

void QueuedAudioOutput::close()
{
    AudioOutputDevices::close(device);
    device = 0;
}
