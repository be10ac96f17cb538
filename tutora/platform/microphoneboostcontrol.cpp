/*
 * Opens an ALSA mixer with simple elements, finds the first one named with a Boost ending that has
 * a capture or playback volume, and sets its level in decibels. Callers pass captureDevice() to
 * selectBoostPart first; until an element is chosen, setBoostLevel does nothing.
 */
#include "platform/microphoneboostcontrol.h"

#include <alsa/asoundlib.h>

MicrophoneBoostControl::MicrophoneBoostControl(const QString &mixerName)
{
    snd_mixer_t *opened = nullptr;
    if (snd_mixer_open(&opened, 0) < 0)
        return;
    // Any failed step closes the handle and leaves mixer null, so the later calls find no device.
    if (snd_mixer_attach(opened, mixerName.toUtf8().constData()) < 0
        || snd_mixer_selem_register(opened, nullptr, nullptr) < 0 || snd_mixer_load(opened) < 0) {
        snd_mixer_close(opened);
        return;
    }
    mixer = opened;
}

MicrophoneBoostControl::~MicrophoneBoostControl()
{
    if (mixer)
        snd_mixer_close(mixer);
}

bool MicrophoneBoostControl::selectBoostPart(_snd_mixer *device)
{
    if (!device)
        return false;
    for (snd_mixer_elem_t *elem = snd_mixer_first_elem(device); elem;
         elem = snd_mixer_elem_next(elem)) {
        const QString name = QString::fromUtf8(snd_mixer_selem_get_name(elem));
        if (name.endsWith(QLatin1String("Boost"))
            && (snd_mixer_selem_has_capture_volume(elem) || snd_mixer_selem_has_playback_volume(elem))) {
            boostLevel = elem;
            return true;
        }
    }
    return true;
}

bool MicrophoneBoostControl::setBoostLevel(float decibels)
{
    if (!boostLevel)
        return true;
    // ALSA takes hundredths of a decibel: 20 dB becomes 2000, and any smaller fraction is cut off,
    // so 12.345 becomes 1234.
    const long centiBel = static_cast<long>(decibels * 100.0f);
    // Rounded toward the nearest step at or below the level asked for.
    if (snd_mixer_selem_has_capture_volume(boostLevel))
        snd_mixer_selem_set_capture_dB_all(boostLevel, centiBel, -1);
    else
        snd_mixer_selem_set_playback_dB_all(boostLevel, centiBel, -1);
    return true;
}
