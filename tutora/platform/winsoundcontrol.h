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

    // Volume 0 to 100 of the default output / input; ok tells whether a device answered.
    int getSpeakerVolume(bool &ok);
    int getMicrophoneVolume(bool &ok);

    // Volume 0 to 100, or -1 to mute and -2 to unmute. True when the server applied it.
    bool setSpeaker(int volume);
    bool setMicrophone(int volume);

    // Mute state of the default output / input; ok as above.
    bool isSpeakerMuted(bool &ok);
    bool isMicrophoneMuted(bool &ok);

    // Longest time one call waits for the server, in milliseconds.
    static constexpr int callTimeoutMs = 1500;
};
