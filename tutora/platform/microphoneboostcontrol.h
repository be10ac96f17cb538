#pragma once

#include <QString>

struct _snd_mixer;
struct _snd_mixer_elem;

// Sets the hardware boost of the default recording device before the microphone is pushed:
// the ALSA simple mixer element whose name ends in "Boost" on the default card. Where there is
// no such mixer or element nothing happens, silently. One object per encode run, on the push
// audio thread.
class MicrophoneBoostControl final
{
public:
    // mixerName: the ALSA mixer to open; the default device unless a test names another.
    explicit MicrophoneBoostControl(const QString &mixerName = QStringLiteral("default"));
    ~MicrophoneBoostControl();
    MicrophoneBoostControl(const MicrophoneBoostControl &) = delete;
    MicrophoneBoostControl &operator=(const MicrophoneBoostControl &) = delete;

    // The mixer of the default capture device, or null when it could not be opened.
    _snd_mixer *captureDevice() const { return mixer; }
    // Looks for the boost element on that mixer; true when the search ran without an error,
    // also when no element was found.
    bool selectBoostPart(_snd_mixer *device);
    // Sets the found element to the level in decibels; always true.
    bool setBoostLevel(float decibels);
    bool hasBoostPart() const { return boostLevel != nullptr; }

private:
    _snd_mixer *mixer = nullptr;
    _snd_mixer_elem *boostLevel = nullptr;
};
