#pragma once

#include "utils/globalenum.h"

#include <QSize>
#include <QString>
#include <QStringList>

// The push picture sizes and the rules that turn the stored device names into the names a
// push engine opens.
class StreamSettings final
{
public:
    StreamSettings() = delete;

    // Which manager resolves a camera name: only the meeting push manager takes the default
    // camera for an empty setting.
    enum CameraRule { EmptyMeansNoCamera = 0, EmptyMeansDefaultCamera = 1 };

    // The size of a quality; any other value leaves size as it is, logs, and returns false.
    static bool pushVideoSize(int quality, QSize &size);

    // microphones: the system's audio inputs in its order.
    static QString resolveMicrophone(const QString &stored, const QStringList &microphones);
    static QString resolveCamera(const QString &stored, const QString &defaultCamera,
                                 CameraRule rule);
    // A device that records what is played rather than a microphone.
    static bool isStereoMix(const QString &deviceName);

    static const QString defaultDeviceName; // "Windows默认设备"
    static const QString disabledDeviceName; // "禁用"
};
