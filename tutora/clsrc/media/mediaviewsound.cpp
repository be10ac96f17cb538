/*
 * Each control is driven through a SoundDevice that microphone() or speaker() builds: the device's
 * button, slider, open and volume fields, the WinSoundControl getters and setter, and its error
 * tip, so one set of helpers serves both devices. Set-up gives each answering device kStartLevel,
 * slider changes write the level and pick a tip, and the buttons toggle between muted and open;
 * throughout, a checked button means muted.
 */
#include "media/mediaview.h"
#include "ui_mediaview.h"

#include "utils/logentry.h"

// The microphone and speaker controls of the class video panel: a mute button and a level
// slider each, over the system's default input and output.

namespace {
// The level each answering device gets at set-up.
constexpr int kStartLevel = 60;
// Open levels below this draw the low-volume warning tip.
constexpr int kLowLevel = 20;
} // namespace

// Built afresh on each call; the pointers refer to this panel's own fields, so the helpers change
// them in place.
MediaView::SoundDevice MediaView::microphone()
{
    return {form->micBtn, form->micSlider, &micOpen, &micVolume, &WinSoundControl::getMicrophoneVolume,
            &WinSoundControl::getMicrophoneMute, &WinSoundControl::setMicrophone, "麦克风设备异常"};
}

MediaView::SoundDevice MediaView::speaker()
{
    return {form->spkBtn, form->spkSlider, &spkOpen, &spkVolume, &WinSoundControl::getSpeakerVolume,
            &WinSoundControl::getSpeakerMute, &WinSoundControl::setSpeaker, "扬声器设备异常"};
}

void MediaView::audioInitial()
{
    // The sound server is never waited for: devices not known yet are shown off, and set up
    // once it has answered.
    auto devicesInitial = [this] {
        soundDeviceInitial(microphone());
        soundDeviceInitial(speaker());
    };
    devicesInitial();
    if (!winSoundControl.isReady())
        winSoundControl.whenReady(this, devicesInitial);
    // These connections are made after the first pass, so its setValue reaches no handler; in a
    // later pass through whenReady, a changed slider value also writes the device again and emits
    // a tip.
    connect(form->micSlider, &QSlider::valueChanged, this, &MediaView::micValueChangedIn);
    connect(form->spkSlider, &QSlider::valueChanged, this, &MediaView::spkValueChangedIn);
    connect(form->micBtn, &QPushButton::clicked, this, &MediaView::openMicrophoneIn);
    connect(form->spkBtn, &QPushButton::clicked, this, &MediaView::openSpeakerIn);
}

void MediaView::soundDeviceInitial(const SoundDevice &device)
{
    bool ok = false;
    const bool muted = (winSoundControl.*device.getMute)(ok);
    // The checked button gives it the muted look until a later pass succeeds.
    if (!ok) {
        // A device that does not answer is left as it is.
        device.button->setChecked(true);
        return;
    }
    // A muted device gets set(-2) before its level, as in every path here that reopens one.
    if (muted)
        (winSoundControl.*device.set)(-2);
    (winSoundControl.*device.set)(kStartLevel);
    *device.volume = kStartLevel;
    device.slider->setValue(kStartLevel);
    *device.open = true;
    device.button->setChecked(false);
}

void MediaView::micValueChangedIn(int value)
{
    LOG_ENTRY(Debug) << "mv:" << value;
    soundValueChanged(microphone(), value);
}

void MediaView::spkValueChangedIn(int value)
{
    LOG_ENTRY(Debug) << "sv:" << value;
    soundValueChanged(speaker(), value);
}

void MediaView::soundValueChanged(const SoundDevice &device, int value)
{
    (winSoundControl.*device.set)(-2);
    (winSoundControl.*device.set)(value);
    *device.volume = value;
    // Example: 15 opens the device with the low-volume warning, 20 with the normal tip, and 0
    // mutes it instead.
    if (value > 0) {
        *device.open = true;
        device.button->setChecked(false);
        if (value >= kLowLevel)
            emit messageBoxTipOut(QStringLiteral("音量正常"), confirmTipSeconds);
        else
            emit messageBoxTipOut(QStringLiteral("音量过小，可能影响通话质量"), warningTipSeconds);
        return;
    }
    muteSoundDevice(device);
}

void MediaView::muteSoundDevice(const SoundDevice &device)
{
    *device.open = false;
    device.button->setChecked(true);
    (winSoundControl.*device.set)(-1);
    emit messageBoxTipOut(QStringLiteral("当前已静音"), warningTipSeconds);
}

void MediaView::openMicrophoneIn()
{
    LOG_ENTRY(Debug) << "micOpen:" << micOpen << "micVolume:" << micVolume;
    openSoundDevice(microphone());
}

void MediaView::openSpeakerIn()
{
    LOG_ENTRY(Debug) << "spkOpen:" << spkOpen << "spkVolume:" << spkVolume;
    openSoundDevice(speaker());
}

void MediaView::openSoundDevice(const SoundDevice &device)
{
    // An open device, or one whose stored level is 0, is muted, so a closed device at level 0
    // stays muted until the slider moves above 0.
    if (*device.open || *device.volume == 0) {
        muteSoundDevice(device);
        return;
    }
    *device.open = true;
    device.button->setChecked(false);
    (winSoundControl.*device.set)(-2);
    bool ok = false;
    // The tip follows the level read back from the device, not the stored one; a failed read gives
    // the device's own error text.
    const unsigned int level = (winSoundControl.*device.getVolume)(ok);
    if (!ok)
        emit messageBoxTipOut(QString::fromUtf8(device.deviceError), warningTipSeconds);
    else if (level < unsigned(kLowLevel))
        emit messageBoxTipOut(QStringLiteral("音量过小，可能影响通话质量"), warningTipSeconds);
    else
        emit messageBoxTipOut(QStringLiteral("当前非静音"), confirmTipSeconds);
}
