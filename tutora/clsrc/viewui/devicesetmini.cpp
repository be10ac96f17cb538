/*
 * Runs a board's hidden device check. On construction it reads the saved microphone and camera
 * names from the settings and hands them to the push interface. When the lecturer id arrives, the
 * lecturer's client broadcasts a request with its counts, and any other client answers the
 * lecturer directly. Incoming requests get a personal answer, and answers become camera-button
 * enable signals.
 */
#include "viewui/devicesetmini.h"
#include "ui_devicesetmini.h"

#include "media/pushstreaminterface.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"

namespace {

// The forward type sent with every device packet, class-wide and personal alike.
const QString kPacketForwardType = QStringLiteral("0");

} // namespace

const QString DeviceSetMini::kStereoMix = QStringLiteral("立体声混音");
const QString DeviceSetMini::kCameraOff = QStringLiteral("禁用");

DeviceSetMini::DeviceSetMini(PushStreamInterface *push, QWidget *parent)
    : QWidget(parent),
      ui(new Ui::DeviceSetMini),
      push(push),
      settings(&SettingConfig::getSetting()),
      devices(DeviceLists::capture())
{
    ui->setupUi(this);
    settingInitial();
}

DeviceSetMini::~DeviceSetMini()
{
    delete ui;
}

void DeviceSetMini::setDeviceLists(const DeviceLists &lists)
{
    devices = lists;
}

void DeviceSetMini::settingInitial()
{
    LOG_ENTRY(Debug);
    microName = settings->getValue(QStringLiteral("AudioDevice/Micro"));
    cameraName = settings->getValue(QStringLiteral("CameraDevice/name"));
    // Without a push interface the names are still kept, because cameraName decides the camera
    // count in answers.
    if (!push) {
        qWarning() << "no push stream interface: the saved devices are not applied";
        return;
    }
    push->setAudioDeviceName(microName);
    push->setVideoDeviceName(cameraName);
}

void DeviceSetMini::slotLectIdFirst(QString lectId)
{
    LOG_ENTRY(Debug) << "lectId:" << lectId;
    if (lectId == g_userId)
        sendDeviceInfoRequest();
    else
        sendDeviceInfoPersonal(lectId);
}

void DeviceSetMini::slotReadDeviceMsg(const DeviceMessage &message)
{
    qDebug() << "type:" << message.getType();
    switch (message.getType()) {
    case DeviceMessage::Request:
        sendDeviceInfoPersonal(message.getUserId());
        break;
    // Enable is true only when the reported microphone count parses to a non-zero number; empty or
    // non-numeric text parses to 0 and disables the button.
    case DeviceMessage::Answer:
        // Known gap: the class server does not say who sent a forward, so the user id in the
        // reply is taken on trust; any client of the class can switch any student's button.
        emit signalCameraButtonEnable(message.getUserId(),
                                      message.getMicrophoneCount().toInt(nullptr, 10) != 0);
        break;
    default:
        break;
    }
}

void DeviceSetMini::sendDeviceInfoRequest()
{
    LOG_ENTRY(Debug);
    DeviceMessage message;
    message.setType(DeviceMessage::Request);
    message.setUserId(g_userId);
    // The request carries the raw list sizes, unlike the answer, which leaves out stereo mix and
    // reports no cameras when the camera is switched off.
    message.setMicrophoneCount(QString::number(devices.audioInputs().size()));
    message.setCameraCount(QString::number(devices.cameras().size()));
    QString packet;
    // If the packet cannot be built or the socket manager is missing, nothing is sent and nothing
    // is reported.
    if (!TSProtocolAnalysis::sendDeviceMessage(message, packet) || !g_socketClientManager)
        return;
    g_socketClientManager->sendServerForwardSchoolClass(packet, kPacketForwardType);
}

void DeviceSetMini::sendDeviceInfoPersonal(const QString &toUserId)
{
    LOG_ENTRY(Debug) << "toUserId:" << toUserId;
    int microphones = 0;
    // Any name containing the stereo-mix text is skipped: ["Mic A", "立体声混音 (Realtek)"] counts as
    // 1.
    for (const QString &name : devices.audioInputs())
        if (!name.contains(kStereoMix, Qt::CaseSensitive))
            ++microphones;
    // A saved camera name of "禁用" reports 0 cameras even when cameras are present; the name is
    // read only when settingInitial runs.
    const int cameras = cameraName == kCameraOff ? 0 : devices.cameras().size();
    DeviceMessage message;
    message.setType(DeviceMessage::Answer);
    message.setUserId(g_userId);
    message.setMicrophoneCount(QString::number(microphones));
    message.setCameraCount(QString::number(cameras));
    QString packet;
    if (!TSProtocolAnalysis::sendDeviceMessage(message, packet) || !g_socketClientManager)
        return;
    g_socketClientManager->sendServerForwardPersonal(toUserId, packet, kPacketForwardType);
}
