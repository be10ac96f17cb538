#pragma once

#include <QString>

// System volume and mute of the default speaker and the default microphone, over the sound
// server (PulseAudio). Every call opens its own short connection, bounded in time, and never
// starts a server: with no server answering, reads report ok = false and writes return false.
class WinSoundControl final
{
public:
    WinSoundControl() = default;
    Q_DISABLE_COPY_MOVE(WinSoundControl)

    // Volume 0 to 100 of the default output / input, on the scale the setters take; ok tells
    // whether a device answered (0 when not).
    unsigned int getSpeakerVolume(bool &ok);
    unsigned int getMicrophoneVolume(bool &ok);

    // Volume 0 to 100, or -1 to mute and -2 to unmute. True when the server applied it.
    bool setSpeaker(int volume);
    bool setMicrophone(int volume);

    // Mute state of the default output / input; ok as above (false when not).
    bool getSpeakerMute(bool &ok);
    bool getMicrophoneMute(bool &ok);

    // Longest time one call waits for the server, in milliseconds.
    static constexpr int callTimeoutMs = 1500;
};
