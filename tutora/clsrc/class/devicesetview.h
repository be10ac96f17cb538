#pragma once

#include "class/devicesetviewform.h"
#include "media/audiooutputdevices.h"
#include "platform/winsoundcontrol.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QFile>
#include <QWidget>

class AudioInfo;
class CaptureTrial;
class ComboBox;
class DeviceListing;
class QLabel;
class QTimer;
class SettingConfig;
class VolumeProgressBar;

// The device check page: a system check, speaker, microphone and camera checks with their
// tests, and a result page. On the first run it opens on a tip page; when it is hidden it
// stores the chosen devices in "config.ini", where the lesson boards read them.
class DeviceSetView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(DeviceSetView)

public:
    explicit DeviceSetView(QWidget *parent = nullptr);
    ~DeviceSetView() override;

    // For tests and the class manager: the form's widgets and the two level bars.
    const DeviceSetViewForm &form() const { return *ui; }
    VolumeProgressBar *speakLevelBar() const { return speakVolumeBar; }
    VolumeProgressBar *microLevelBar() const { return microVolumeBar; }
    bool microphoneTestRunning() const { return microphoneTrial; }
    bool cameraPreviewRunning() const { return cameraTrial; }
    bool speakerTestPlaying() const { return speakerOutput.isOpen(); }

signals:
    void signalTestFinish();

public slots:
    void slotLeftButtonToggled(bool checked);
    void slotResultButtonClicked();
    void slotRefreshTimeout();
    void slotTestButtonClicked();
    void slotComboBoxCurrentChanged(int index);
    void slotVolumeBarChanged(int value);
    void slotAudioInfoChanged();
    void slotSocketElapsed(int elapsedMs);
    void slotSocketStateChange(bool lost, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();
    void audioInitial();
    void getSystemInfo();
    void getSpeakInfo();
    void getMicroInfo();
    void getVideoInfo();
    // Asks for a sound list anew, and says the devices cannot be listed once the sound server
    // left the last request unanswered too long.
    void refreshSoundList(DeviceListing *listing, ComboBox *list);
    void soundListed(ComboBox *list, const QStringList &names, bool listed);
    void showUnlisted(ComboBox *list);
    void stopDeviceTest();
    void setPass(QWidget *button, bool pass);
    void showResultPage();
    void startSpeakerTest();
    // Keeps the speaker's output a little ahead with the test sound, and ends the test once
    // all of it was handed to the device.
    void feedSpeaker();
    void endSpeakerTest();
    void toggleMicrophoneTest();
    void stopMicrophoneTest();
    void toggleCameraPreview();
    void showOpenFailure(const QString &text);
    // The slider of the speaker or the microphone from the system's volume.
    void sliderFromSystem(bool speaker);
    void setCameraOpen(bool open);
    // Gives the preview's camera up (its trial closes it on its own thread) and shows the
    // closed preview.
    void releaseCamera();

    DeviceSetViewForm *ui;
    QTimer *refreshTimer = nullptr;
    QTimer *speakerFeedTimer = nullptr;
    // Ends the speaker test a moment after its sound's length, even when a device that went
    // away no longer takes what was queued.
    QTimer *speakerEndTimer = nullptr;
    VolumeProgressBar *speakVolumeBar = nullptr;
    VolumeProgressBar *microVolumeBar = nullptr;
    QFile testSoundFile;
    AudioInfo *audioInfo = nullptr;
    QAudioFormat testFormat;
    QueuedAudioOutput speakerOutput;
    CaptureTrial *microphoneTrial = nullptr;
    CaptureTrial *cameraTrial = nullptr;
    QLabel *cameraPicture = nullptr;
    QLabel *cameraLabel = nullptr;
    // The speaker test plays where the lesson plays: on the output device of this name.
    QString speakDeviceName;
    QString microphoneName;
    QString cameraDeviceName;
    WinSoundControl soundControl;
    QString latencyText;
    SettingConfig *settings;
    // The sound lists are asked for off this thread: a frozen sound server never answers.
    DeviceListing *speakerListing = nullptr;
    DeviceListing *microphoneListing = nullptr;
    // The entry chosen when a sound list could no longer be listed, chosen again when it is.
    QString speakChoiceUnlisted;
    QString microChoiceUnlisted;
    // Whether each list already chose its stored device once in this run.
    bool speakStoredChosen = false;
    bool microStoredChosen = false;
    bool videoStoredChosen = false;
};
