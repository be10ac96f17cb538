#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct SDL_AudioSpec;

// SDL's sound outputs, through which every sound of the client plays: the one player of
// pulled sound and the device check's speaker test open their devices here, and the device
// check lists its speakers here, so a speaker offered is one the lesson opens. SDL's audio
// starts with each open and ends with the last close; one lock keeps the opens and closes of
// all threads apart.
class AudioOutputDevices final
{
public:
    AudioOutputDevices() = delete;

    // The devices SDL plays on (a sound server's outputs by their descriptions, the sound
    // cards' outputs), named as open() takes them, found without starting SDL's audio. With a
    // sound server they are asked of the server itself, bounded in time; listed is false when
    // it took the connection but did not answer.
    static QStringList names(bool *listed = nullptr);
    // Opens the named device, or the default one for an empty name, with no changes to the
    // wanted format allowed (SDL converts); 0 when it does not open, and errorString() says why.
    static uint32_t open(const QString &name, const SDL_AudioSpec &wanted);
    static void close(uint32_t device);
    static QString errorString();
};

// One device of 16-bit signed samples fed by queuing, without a callback.
class QueuedAudioOutput final
{
public:
    QueuedAudioOutput() = default;
    ~QueuedAudioOutput() { close(); }
    QueuedAudioOutput(const QueuedAudioOutput &) = delete;
    QueuedAudioOutput &operator=(const QueuedAudioOutput &) = delete;

    // Opens the named device (see AudioOutputDevices::open) and starts it.
    bool open(const QString &name, int sampleRate, int channels);
    bool isOpen() const { return device != 0; }
    bool queue(const char *data, int length);
    // Bytes queued and not yet handed to the device.
    int queuedBytes() const;
    void close();

private:
    uint32_t device = 0;
};
