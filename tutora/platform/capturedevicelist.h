#pragma once

#include <QStringList>

// The real sound-card capture devices, named as FFmpeg's ALSA input opens them
// ("hw:CARD=PCH,DEV=0"): only names bound to a card, none of ALSA's plug-in pseudo devices
// ("null", "lavrate", "jack", "oss", ...), which open nothing a teacher can speak into.
class CaptureDeviceList final
{
public:
    CaptureDeviceList() = delete;

    static QStringList alsaCaptureDevices();
    // Whether an ALSA device name is bound to a sound card.
    static bool isCardDevice(const QString &alsaName);
};
