#pragma once

#include "message/devicemessage.h"
#include "viewui/devicelists.h"

#include <QString>
#include <QWidget>

namespace Ui {
class DeviceSetMini;
}

class PushStreamInterface;
class SettingConfig;

// The remote device check of a main board. It has nothing to show: it hands the saved
// microphone and camera to the push once, and exchanges device counts with the class. When the
// lecturer arrives the lecturer's client asks the whole class, any other teacher-side client
// reports to the lecturer; every request is answered personally, and a reply enables the
// sender's camera (stage) button when it reports a microphone.
class DeviceSetMini : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(DeviceSetMini)

public:
    // Stereo mix records what the speakers play: no microphone in a reply.
    static const QString kStereoMix;
    // The camera name of a switched-off camera.
    static const QString kCameraOff;

    explicit DeviceSetMini(PushStreamInterface *push, QWidget *parent = nullptr);
    ~DeviceSetMini() override;

    void settingInitial();
    void sendDeviceInfoRequest();
    void sendDeviceInfoPersonal(const QString &toUserId);

    // Replaces Qt Multimedia's device lists (tests).
    void setDeviceLists(const DeviceLists &lists);

public slots:
    void slotLectIdFirst(QString lectId);
    void slotReadDeviceMsg(const DeviceMessage &message);

signals:
    void signalCameraButtonEnable(QString userId, bool enable);

private:
    Ui::DeviceSetMini *ui;
    PushStreamInterface *push;
    QString microName;
    QString cameraName;
    SettingConfig *settings;
    DeviceLists devices;
};
