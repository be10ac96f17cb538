/*
 * Lists the ALSA capture devices that FFmpeg's libavdevice reports, keeping only names bound to a
 * sound card and dropping repeats, in the order the library gives them.
 */
#include "platform/capturedevicelist.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <mutex>

bool CaptureDeviceList::isCardDevice(const QString &alsaName)
{
    return alsaName.contains(QLatin1String("CARD="));
}

QStringList CaptureDeviceList::alsaCaptureDevices()
{
    static std::once_flag registered;
    // call_once registers the devices once per process, even when several threads list devices at
    // the same time.
    std::call_once(registered, [] { avdevice_register_all(); });
    QStringList names;
    const AVInputFormat *alsa = av_find_input_format("alsa");
    if (!alsa)
        return names;
    AVDeviceInfoList *list = nullptr;
    // On failure the list is freed whether or not anything was filled in, and the result is empty.
    if (avdevice_list_input_sources(alsa, nullptr, nullptr, &list) < 0) {
        avdevice_free_list_devices(&list);
        return names;
    }
    for (int i = 0; i < list->nb_devices; ++i) {
        const QString name = QString::fromUtf8(list->devices[i]->device_name);
        // Pseudo devices without "CARD=" are dropped, and a name already taken is not added again.
        if (isCardDevice(name) && !names.contains(name))
            names << name;
    }
    avdevice_free_list_devices(&list);
    return names;
}
