// The device side of the device check page: the three device lists, the volume sliders and the
// speaker, microphone and camera tests.
#include "class/audioinfo.h"
#include "class/devicelisting.h"
#include "class/devicesetview.h"
#include "class/volumeprogressbar.h"
#include "media/capturetrial.h"
#include "platform/capturesource.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "view/combobox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString disabledCamera = QStringLiteral("禁用");
const QString noSpeakers = QStringLiteral("没有播放设备");
const QString noMicrophones = QStringLiteral("没有录音设备");

// A sound list whose listing has gone unanswered this long says it cannot be listed; a server
// that answers takes a fraction of that even on a loaded machine, and the microphones' own query
// gives up after 2 s.
constexpr qint64 unansweredLimitMs = 5000;

struct ListEntry
{
    QString text;
    QVariant data;
};

// Brings a list in line with the present devices: new ones are inserted (at the end, or before
// the fixed last entry), gone ones removed. Entries are matched by their exact text.
void syncList(QComboBox *list, const QList<ListEntry> &present, bool keepLastEntry)
{
    for (const ListEntry &entry : present) {
        if (list->findText(entry.text) < 0)
            list->insertItem(keepLastEntry ? list->count() - 1 : list->count(), entry.text, entry.data);
    }
    auto isPresent = [&present](const QString &text) {
        return std::any_of(present.cbegin(), present.cend(), [&text](const ListEntry &e) { return e.text == text; });
    };
    for (int i = list->count() - (keepLastEntry ? 2 : 1); i >= 0; --i) {
        if (isPresent(list->itemText(i)))
            continue;
        list->setCurrentIndex(0);
        list->removeItem(i);
    }
}

// Once per run: selects the device stored under the key, when the list has it.
void chooseStored(QComboBox *list, SettingConfig *settings, const char *key, bool &done)
{
    if (done)
        return;
    done = true;
    const int index = list->findText(settings->getValue(QLatin1String(key)));
    if (index >= 0)
        list->setCurrentIndex(index);
}

// The cameras the push opens by these names (the capture layer's); the preview opens them so too.
QList<ListEntry> cameraEntries()
{
    QList<ListEntry> entries;
    for (const QString &name : CaptureSource::cameraNames())
        entries.append({name, name});
    return entries;
}

} // namespace

void DeviceSetView::audioInitial()
{
    LOG_ENTRY(Debug);
    qRegisterMetaType<QAudioDeviceInfo>("QAudioDeviceInfo");
    testSoundFile.setFileName(QStringLiteral(":otherres/w.wav"));
    if (!testSoundFile.open(QIODevice::ReadOnly))
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("音频文件初始化失败"), QMessageBox::Ok);

    testFormat.setSampleRate(44100);
    testFormat.setChannelCount(2);
    testFormat.setSampleSize(16);
    testFormat.setCodec(QStringLiteral("audio/pcm"));
    testFormat.setSampleType(QAudioFormat::SignedInt);
    testFormat.setByteOrder(QAudioFormat::LittleEndian);

    audioInfo = new AudioInfo(testFormat, this);
    connect(audioInfo, &AudioInfo::update, this, &DeviceSetView::slotAudioInfoChanged);
    audioInfo->start();


    cameraLabel = new QLabel;
    cameraLabel->setObjectName(QStringLiteral("cameraLabel"));
    cameraLabel->setStyleSheet(QStringLiteral(
        "QLabel[open=\"0\"]{border-image: url(:/clsrc/image/classmanagerview/videoopen1.png);}"
        "QLabel[open=\"1\"]{border-image: url(:/clsrc/image/classmanagerview/videoopen2.png);}"));
    cameraLabel->setProperty("open", QStringLiteral("0"));
    cameraLabel->setFixedSize(190, 142);
    ui->videoStackedWidget->setFixedSize(190, 142);
    ui->videoLabelLayout->addWidget(cameraLabel);
    cameraPicture = new QLabel;
    cameraPicture->setObjectName(QStringLiteral("cameraPicture"));
    cameraPicture->setFixedSize(ui->videoStackedWidget->size());
    ui->videoCameraLayout->addWidget(cameraPicture);

    speakerListing = new DeviceListing(DeviceListing::Speakers, this);
    connect(speakerListing, &DeviceListing::listedOut, this,
            [this](const QStringList &names, bool listed) { soundListed(ui->speakComboBox, names, listed); });
    microphoneListing = new DeviceListing(DeviceListing::Microphones, this);
    connect(microphoneListing, &DeviceListing::listedOut, this,
            [this](const QStringList &names, bool listed) { soundListed(ui->microComboBox, names, listed); });

    // The sound server is never waited for: once it has answered, the sliders of the devices
    // already chosen show their volumes.
    if (!soundControl.isReady()) {
        soundControl.whenReady(this, [this] {
            if (ui->speakComboBox->currentIndex() >= 0)
                sliderFromSystem(true);
            if (ui->microComboBox->currentIndex() >= 0)
                sliderFromSystem(false);
        });
    }
}

void DeviceSetView::getSpeakInfo()
{
    refreshSoundList(speakerListing, ui->speakComboBox);
}

void DeviceSetView::getMicroInfo()
{
    refreshSoundList(microphoneListing, ui->microComboBox);
}

void DeviceSetView::refreshSoundList(DeviceListing *listing, ComboBox *list)
{
    if (listing->unansweredMs() > unansweredLimitMs)
        showUnlisted(list);
    listing->request();
}

void DeviceSetView::soundListed(ComboBox *list, const QStringList &names, bool listed)
{
    if (!listed) {
        showUnlisted(list);
        return;
    }
    const bool speaker = list == ui->speakComboBox;
    QList<ListEntry> present;
    for (const QString &name : names) {
        // A stereo-mix input records the speakers, not a microphone.
        if (speaker || !name.contains(QStringLiteral("立体声混音")))
            present.append({name, name});
    }
    list->setPlaceholderText(speaker ? noSpeakers : noMicrophones);
    syncList(list, present, false);
    QString &unlistedChoice = speaker ? speakChoiceUnlisted : microChoiceUnlisted;
    if (!unlistedChoice.isEmpty()) {
        const int index = list->findText(unlistedChoice);
        if (index >= 0)
            list->setCurrentIndex(index);
        unlistedChoice.clear();
    }
    if (speaker)
        chooseStored(list, settings, "AudioDevice/Speaker", speakStoredChosen);
    else
        chooseStored(list, settings, "AudioDevice/Micro", microStoredChosen);
}

void DeviceSetView::showUnlisted(ComboBox *list)
{
    const bool speaker = list == ui->speakComboBox;
    const QString text = speaker ? QStringLiteral("无法列出播放设备") : QStringLiteral("无法列出录音设备");
    if (list->lineEdit()->placeholderText() == text)
        return;
    qWarning() << "the sound server does not answer, the devices cannot be listed!" << text;
    if (list->count() > 0)
        (speaker ? speakChoiceUnlisted : microChoiceUnlisted) = list->currentText();
    // Its devices are not known now: none is offered, and its test cannot start.
    list->clear();
    list->setPlaceholderText(text);
}

void DeviceSetView::getVideoInfo()
{
    const QList<ListEntry> cameras = cameraEntries();
    ComboBox *list = ui->videoComboBox;
    if (cameras.isEmpty()) {
        list->clear();
    } else {
        const bool addedDisable = list->findText(disabledCamera) < 0;
        if (addedDisable)
            list->addItem(disabledCamera);
        syncList(list, cameras, true);
        if (addedDisable)
            list->setCurrentIndex(0);
    }
    chooseStored(list, settings, "CameraDevice/name", videoStoredChosen);
    settings->setValue(QStringLiteral("CameraDevice/name"), list->currentText());
    LOG_ENTRY(Debug);
}

void DeviceSetView::stopDeviceTest()
{
    endSpeakerTest();
    if (microphoneTrial)
        stopMicrophoneTest();
    if (cameraTrial)
        releaseCamera();
}

void DeviceSetView::slotComboBoxCurrentChanged(int index)
{
    // Only the test of the list that changed ends: the sound lists are filled a moment after the
    // page is made, and their first entries closed a camera preview opened before then.
    const QObject *from = sender();
    if (from == ui->speakComboBox)
        endSpeakerTest();
    else if (from == ui->microComboBox && microphoneTrial)
        stopMicrophoneTest();
    else if (from == ui->videoComboBox && cameraTrial)
        releaseCamera();
    if (from == ui->speakComboBox || from == ui->microComboBox) {
        const bool speaker = from == ui->speakComboBox;
        QWidget *testButton = speaker ? static_cast<QWidget *>(ui->speakButton) : ui->microButton;
        if (index < 0) {
            testButton->setEnabled(false);
            return;
        }
        testButton->setEnabled(true);
        const QVariant device = static_cast<QComboBox *>(const_cast<QObject *>(from))->itemData(index);
        if (speaker)
            speakDeviceName = device.toString();
        else
            microphoneName = device.toString();
        sliderFromSystem(speaker);
    } else if (from == ui->videoComboBox) {
        if (index < 0 || ui->videoComboBox->currentText() == disabledCamera) {
            ui->videoButton->setEnabled(false);
            return;
        }
        cameraDeviceName = ui->videoComboBox->itemData(index).toString();
        ui->videoButton->setEnabled(true);
    }
}

void DeviceSetView::sliderFromSystem(bool speaker)
{
    QSlider *slider = speaker ? ui->speakSlider : ui->microSlider;
    bool ok = false;
    const int volume = speaker ? soundControl.getSpeakerVolume(ok) : soundControl.getMicrophoneVolume(ok);
    slider->setEnabled(ok);
    slider->setValue(ok ? volume : 0);
}

void DeviceSetView::slotVolumeBarChanged(int value)
{
    const bool speaker = sender() == ui->speakSlider;
    auto apply = [this, speaker](int v) { return speaker ? soundControl.setSpeaker(v) : soundControl.setMicrophone(v); };
    if (value >= 0) {
        apply(-2);
        apply(value);
    } else {
        apply(-1);
    }
}

void DeviceSetView::slotTestButtonClicked()
{
    LOG_ENTRY(Debug) << sender();
    const QObject *from = sender();
    if (from == ui->speakButton)
        startSpeakerTest();
    else if (from == ui->microButton)
        toggleMicrophoneTest();
    else if (from == ui->videoButton)
        toggleCameraPreview();
}

void DeviceSetView::showOpenFailure(const QString &text)
{
    QMessageBox::information(this, QStringLiteral("提示"), text, QMessageBox::Ok);
}

void DeviceSetView::startSpeakerTest()
{
    ui->speakButton->setEnabled(false);
    if (!speakerEndTimer) {
        speakerEndTimer = new QTimer(this);
        speakerEndTimer->setSingleShot(true);
        connect(speakerEndTimer, &QTimer::timeout, this, &DeviceSetView::endSpeakerTest);
        speakerFeedTimer = new QTimer(this);
        speakerFeedTimer->setInterval(20);
        connect(speakerFeedTimer, &QTimer::timeout, this, &DeviceSetView::feedSpeaker);
    }
    testSoundFile.seek(0);
    if (!speakerOutput.open(speakDeviceName, testFormat.sampleRate(), testFormat.channelCount())) {
        qWarning() << "error:" << AudioOutputDevices::errorString();
        ui->speakButton->setEnabled(true);
        showOpenFailure(QStringLiteral("扬声器打开失败!"));
        return;
    }
    speakerEndTimer->start(int(testFormat.durationForBytes(int(testSoundFile.size())) / 1000) + 1000);
    speakerFeedTimer->start();
    feedSpeaker();
}

void DeviceSetView::feedSpeaker()
{
    if (!speakerOutput.isOpen())
        return;
    // A fifth of a second ahead of the device: enough to ride out a busy moment of this
    // thread, and the level bar shows what is about to be heard.
    const int frame = qMax(1, testFormat.bytesPerFrame());
    const int ahead = testFormat.bytesForDuration(200000) / frame * frame;
    const qint64 left = (testSoundFile.size() - testSoundFile.pos()) / frame * frame;
    const int queued = speakerOutput.queuedBytes();
    if (left == 0) {
        // The file's last part of a frame is no sound.
        if (queued == 0)
            endSpeakerTest();
        return;
    }
    const qint64 room = qMin<qint64>(left, (ahead - queued) / frame * frame);
    if (room <= 0)
        return;
    const QByteArray data = testSoundFile.read(room);
    speakerOutput.queue(data.constData(), data.size());
    audioInfo->write(data.constData(), data.size());
}

void DeviceSetView::endSpeakerTest()
{
    if (!speakerOutput.isOpen())
        return;
    speakerFeedTimer->stop();
    speakerEndTimer->stop();
    speakerOutput.close();
    speakVolumeBar->setValue(0);
    ui->speakButton->setEnabled(true);
}

void DeviceSetView::toggleMicrophoneTest()
{
    if (microphoneTrial) {
        stopMicrophoneTest();
        return;
    }
    // Read as the push reads it: what the level shows is what the lesson sends.
    microphoneTrial = new CaptureTrial(CaptureTrial::Microphone, microphoneName);
    connect(microphoneTrial, &CaptureTrial::soundOut, this, [this](const QByteArray &samples) {
        audioInfo->write(samples);
    });
    connect(microphoneTrial, &CaptureTrial::failedOut, this, [this] {
        stopMicrophoneTest();
        showOpenFailure(QStringLiteral("麦克风打开失败!"));
    });
    connect(microphoneTrial, &CaptureTrial::endedOut, this, &DeviceSetView::stopMicrophoneTest);
    microphoneTrial->start();
    ui->microButton->setText(QStringLiteral("关闭测试"));
}

void DeviceSetView::stopMicrophoneTest()
{
    if (microphoneTrial) {
        microphoneTrial->stop();
        microphoneTrial = nullptr;
    }
    microVolumeBar->setValue(0);
    ui->microButton->setText(QStringLiteral("麦克风测试"));
}

void DeviceSetView::slotAudioInfoChanged()
{
    const int value = int(audioInfo->level() * 100);
    if (ui->speakLeftButton->isChecked())
        speakVolumeBar->setValue(value);
    else if (ui->microLeftButton->isChecked())
        microVolumeBar->setValue(value);
}

void DeviceSetView::toggleCameraPreview()
{
    if (cameraTrial) {
        releaseCamera();
        return;
    }
    // Opened as the push opens it, so the preview shows what the lesson will send.
    cameraTrial = new CaptureTrial(CaptureTrial::Camera, cameraDeviceName, cameraPicture->size());
    connect(cameraTrial, &CaptureTrial::openedOut, this, [this] { setCameraOpen(true); });
    connect(cameraTrial, &CaptureTrial::pictureOut, this, [this](const QImage &picture) {
        cameraPicture->setPixmap(QPixmap::fromImage(picture));
        ui->videoStackedWidget->setCurrentIndex(1);
    });
    connect(cameraTrial, &CaptureTrial::failedOut, this, [this] {
        // The camera is given up, so the next click opens it anew.
        releaseCamera();
        showOpenFailure(QStringLiteral("摄像头打开失败!"));
    });
    connect(cameraTrial, &CaptureTrial::endedOut, this, &DeviceSetView::releaseCamera);
    cameraTrial->start();
    ui->videoButton->setText(QStringLiteral("关闭预览画面"));
}

void DeviceSetView::setCameraOpen(bool open)
{
    cameraLabel->setProperty("open", open ? QStringLiteral("1") : QStringLiteral("0"));
    cameraLabel->style()->unpolish(cameraLabel);
    cameraLabel->style()->polish(cameraLabel);
    cameraLabel->update();
}

void DeviceSetView::releaseCamera()
{
    if (cameraTrial) {
        cameraTrial->stop();
        cameraTrial = nullptr;
    }
    cameraPicture->clear();
    setCameraOpen(false);
    ui->videoStackedWidget->setCurrentIndex(0);
    ui->videoButton->setText(QStringLiteral("打开预览画面"));
}
