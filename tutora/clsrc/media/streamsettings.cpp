/*
 * Maps a push quality to a picture size and turns the stored microphone and camera settings into
 * the device names to open. The disabled name yields an empty string, and the default name picks a
 * device.
 */
#include "media/streamsettings.h"

#include <QDebug>

const QString StreamSettings::defaultDeviceName = QStringLiteral("Windows默认设备");
const QString StreamSettings::disabledDeviceName = QStringLiteral("禁用");

bool StreamSettings::pushVideoSize(int quality, QSize &size)
{
    switch (quality) {
    case GlobalEnum::Quality160x120:
        size = QSize(160, 120);
        return true;
    case GlobalEnum::Quality320x240:
        size = QSize(320, 240);
        return true;
    case GlobalEnum::Quality640x480:
        size = QSize(640, 480);
        return true;
    default:
        qWarning() << "the vqt type unknown error! vqt:" << quality;
        return false;
    }
}

bool StreamSettings::isStereoMix(const QString &deviceName)
{
    // A PulseAudio monitor source records what the speakers play, like a stereo-mix input.
    return deviceName.contains(QStringLiteral("立体声混音"))
           || deviceName.endsWith(QLatin1String(".monitor"));
}

QString StreamSettings::resolveMicrophone(const QString &stored, const QStringList &microphones)
{
    if (stored == disabledDeviceName)
        return QString();
    // A stored name that is neither disabled, empty nor the default is returned as it is, even
    // when it is not in the list.
    if (!stored.isEmpty() && stored != defaultDeviceName)
        return stored;
    // For an empty or default setting, this takes the first input that is not a stereo mix. For
    // example, a monitor source followed by a headset gives the headset; a list of only mixes
    // gives an empty name.
    for (const QString &name : microphones)
        if (!isStereoMix(name))
            return name;
    return QString();
}

QString StreamSettings::resolveCamera(const QString &stored, const QString &defaultCamera,
                                      CameraRule rule)
{
    if (stored == disabledDeviceName)
        return QString();
    if (stored == defaultDeviceName)
        return defaultCamera;
    if (stored.isEmpty())
        return rule == EmptyMeansDefaultCamera ? defaultCamera : QString();
    return stored;
}
