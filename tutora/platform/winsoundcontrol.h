#pragma once

#include <QString>

#include <functional>

class QObject;

// System volume and mute of the default speaker and the default microphone, over the sound
// server (PulseAudio). Every instance shares one connection, kept by a thread of its own, which
// never starts a server and comes back by itself when the server does. No call waits for the
// server: reads give the last state the server reported (and the levels asked for since), writes
// are handed to the connection's thread. With no device known (no server, a server that does not
// answer, or one not yet heard from), reads report ok = false and writes return false.
class WinSoundControl final
{
public:
    WinSoundControl();
    Q_DISABLE_COPY_MOVE(WinSoundControl)

    // Volume 0 to 100 of the default output / input, on the scale the setters take; ok tells
    // whether the device is known (0 when not).
    unsigned int getSpeakerVolume(bool &ok);
    unsigned int getMicrophoneVolume(bool &ok);

    // Volume 0 to 100, or -1 to mute and -2 to unmute. True when the device is known and the
    // value was handed on; it reads back at once and reaches the server shortly.
    bool setSpeaker(int volume);
    bool setMicrophone(int volume);

    // Mute state of the default output / input; ok as above (false when not).
    bool getSpeakerMute(bool &ok);
    bool getMicrophoneMute(bool &ok);

    // True once the server has answered and told the devices' states.
    bool isReady() const;
    // Runs call once on receiver's thread when the devices' states are known: at once when they
    // are, else when the server first answers. Nothing runs once receiver is gone.
    void whenReady(QObject *receiver, std::function<void()> call) const;

    // Longest time a write may stay unanswered before the connection is given up and made anew.
    static constexpr int callTimeoutMs = 1500;
    // Pause before connecting again after the server went away or refused.
    static constexpr int reconnectMs = 500;
};
