#include "viewui/devicelists.h"

#include <QAudioDeviceInfo>
#include <QCameraInfo>

DeviceLists DeviceLists::multimedia()
{
    DeviceLists lists;
    lists.audioInputs = [] {
        QStringList names;
        for (const QAudioDeviceInfo &info : QAudioDeviceInfo::availableDevices(QAudio::AudioInput))
            names << info.deviceName();
        return names;
    };
    lists.cameras = [] {
        QStringList names;
        for (const QCameraInfo &info : QCameraInfo::availableCameras())
            names << info.deviceName();
        return names;
    };
    return lists;
}
