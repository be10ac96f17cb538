#include "media/audiooutputdevices.h"

#include "platform/alsaoutputdevices.h"
#include "platform/capturesource.h"
#include "platform/soundserverdevices.h"

#include <QMutex>
#include <QMutexLocker>

#include <SDL2/SDL.h>

namespace {

// SDL's subsystem start and end and its opens are not safe across threads.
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
    // The list is never asked of SDL: its audio start without an end of its own has no bound,
    // its end aborts the process when the server went away during the start (its device watch
    // frees a request the dead connection never made), and the start forks a message-bus
    // launcher when no bus is known, from the listing's worker thread. On a sound server SDL
    // names its outputs by the sinks' descriptions, asked of the server directly; without one
    // SDL plays through ALSA, whose outputs are read from ALSA's own hints.
    if (!CaptureSource::soundServerRuns())
        return AlsaOutputDevices::names();
    bool answered = true;
    const QStringList sinks = SoundServerDevices::list(SoundServerDevices::Sinks, answered);
    if (listed)
        *listed = answered;
    return sinks;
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
