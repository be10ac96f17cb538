#pragma once

#include "utils/globalenum.h"

#include <QSize>
#include <QString>

// What the device settings and the class video panel need of whichever stream manager a panel
// uses. Managers derive from QObject first and from this second: never delete through it.
class PushStreamInterface
{
public:
    virtual ~PushStreamInterface() {}
    virtual void setAudioDeviceName(const QString &name) = 0;
    virtual void setVideoDeviceName(const QString &name) = 0;
    virtual void setPushVideoSize(GlobalEnum::VideoQualityType quality) = 0;
    virtual void setPushVideoSize(const QSize &size) = 0;
    virtual const QString &getPushStreamId() = 0;
    virtual bool isPushStreamBusy() = 0;
};
