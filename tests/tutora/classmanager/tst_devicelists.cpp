// The device lists and tests of the device check page against a private sound server with
// null sinks: lists and stored choices, volumes through the sliders, the speaker test playing
// into the chosen sink through the lesson's sound output, the microphone test reading a
// monitor, no camera, and a server that goes away after the lists were filled.
#include "threadsgone.h"
#include "classpagefixture.h"
#include "guithreadwatch.h"
#include "logcapture.h"
#include "media/audioplayer.h"
#include "pulseserver.h"

#include "class/audioinfo.h"
#include "class/devicesetview.h"
#include "class/volumeprogressbar.h"
#include "platform/capturesource.h"
#include "platform/winsoundcontrol.h"
#include "utils/settingconfig.h"
#include "view/combobox.h"

#include <QApplication>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioDeviceInfo>
#include <QBuffer>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

class TestDeviceLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void listsFollowTheServer();
    void listsOfferWhatTheCaptureLayerOpens();
    void storedDevicesChosenOnce();
    void slidersSetSystemVolume();
    void speakerTestPlaysIntoSink();
    void speakerTestEndsWithItsSound();
    void chosenSpeakerIsWhereTheLessonPlays();
    void microphoneTestReadsMonitor();
    void microphoneTestOpensWhatTheLessonOpens_data();
    void microphoneTestOpensWhatTheLessonOpens();
    void hideStoresDevices();
    // Before the server is gone: the test's own toolkit audio, which this file uses to find
    // devices, connects again on the GUI thread once a gone server is back.
    void frozenServerLeavesTheCheckAnswering();
    void serverGoneShowsFailures();

private:
    void makePage();
    // A new page on its speaker page with the speaker chosen.
    void openSpeakerPage(const QString &speaker);
    void click(QAbstractButton *button);
    QString storedValue(const QString &key) const;
    // A sink as the speaker list names it.
    QString speakerOf(const QString &sink) const { return PulseTool::sinkDescriptions().value(sink); }

    QTemporaryDir dir;
    PulseServer server;
    std::unique_ptr<DeviceSetView> page;
};

namespace {

// A second speaker, not the server's default one.
const QString headsetSink = QStringLiteral("tutora_headset");

QAudioFormat testFormat()
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(2);
    f.setSampleSize(16);
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    return f;
}

QAudioDeviceInfo deviceNamed(QAudio::Mode mode, const QString &name)
{
    for (const QAudioDeviceInfo &d : QAudioDeviceInfo::availableDevices(mode))
        if (d.deviceName() == name)
            return d;
    return {};
}

QStringList entries(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// Whether an input of the capture layer opens, with its format, URL and options as the push
// hands them to FFmpeg.
bool opens(const CaptureInput &input)
{
    avdevice_register_all();
    AVDictionary *options = nullptr;
    for (const auto &option : input.options)
        av_dict_set(&options, option.first.toUtf8().constData(), option.second.toUtf8().constData(), 0);
    AVFormatContext *context = nullptr;
    const int result = avformat_open_input(&context, input.url.toUtf8().constData(),
                                           av_find_input_format(input.format.toUtf8().constData()), &options);
    av_dict_free(&options);
    avformat_close_input(&context);
    return result == 0;
}

// The sound server's recording streams, one a line: a microphone test holds one while it runs.
QString recordingStreams()
{
    return PulseTool::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
}

} // namespace

void TestDeviceLists::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    // The lesson's sound output picks its audio driver when it first starts: the server's.
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    server.addSink(headsetSink, QStringLiteral("Headset"));
    // The server first: the audio back end connects once, on first use.
    QVERIFY2(server.start(), qPrintable(server.log()));
    PulseTool::pactl({QStringLiteral("set-default-sink"), server.sinkName()});
    QVERIFY(deviceNamed(QAudio::AudioOutput, server.sinkName()).deviceName() == server.sinkName());
}

void TestDeviceLists::cleanup()
{
    CaptureSource::setSubstitutes(QString(), QString());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A stopped trial ends on its own thread after the page is gone, and logs as it ends.
    QVERIFY(waitForThreadsGone("Capture Trial"));
}

void TestDeviceLists::makePage()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    page = std::make_unique<DeviceSetView>();
    page->resize(900, 700);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The first fill runs 500 ms after construction; the sound lists come from their own threads.
    QTRY_VERIFY(page->form().speakComboBox->count() > 0);
    QTRY_VERIFY(page->form().microComboBox->count() > 0);
}

void TestDeviceLists::openSpeakerPage(const QString &speaker)
{
    makePage();
    click(page->form().speakLeftButton);
    page->form().speakComboBox->setCurrentIndex(page->form().speakComboBox->findText(speaker));
    QCOMPARE(page->form().speakComboBox->currentText(), speaker);
}

void TestDeviceLists::click(QAbstractButton *button)
{
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

QString TestDeviceLists::storedValue(const QString &key) const
{
    QSettings file(dir.filePath("config.ini"), QSettings::IniFormat);
    return file.value(key, QStringLiteral("<absent>")).toString();
}

void TestDeviceLists::listsFollowTheServer()
{
    makePage();
    const DeviceSetViewForm &ui = page->form();
    QVERIFY2(entries(ui.speakComboBox).contains(QStringLiteral("Headset")), qPrintable(entries(ui.speakComboBox).join(',')));
    QVERIFY2(entries(ui.microComboBox).contains(server.monitorName()), qPrintable(entries(ui.microComboBox).join(',')));
    QVERIFY(ui.speakButton->isEnabled());
    QVERIFY(ui.microButton->isEnabled());
    // No camera here: an empty list with its placeholder, no preview, the key written empty.
    QCOMPARE(ui.videoComboBox->count(), 0);
    QCOMPARE(ui.videoComboBox->lineEdit()->placeholderText(), QStringLiteral("没有视频设备"));
    QVERIFY(!ui.videoButton->isEnabled());
    QTRY_COMPARE(storedValue("CameraDevice/name"), QString());

    // Every entry carries the name its test opens.
    for (int i = 0; i < ui.speakComboBox->count(); ++i)
        QCOMPARE(ui.speakComboBox->itemData(i).toString(), ui.speakComboBox->itemText(i));
}

void TestDeviceLists::listsOfferWhatTheCaptureLayerOpens()
{
    makePage();
    const QStringList micros = entries(page->form().microComboBox);
    QVERIFY2(micros.contains(server.monitorName()), qPrintable(micros.join(',')));
    // The speakers offered are the sound server's sinks, as the lesson's output names them,
    // and nothing else: never one of the audio back end's plug-in names that play nowhere.
    QStringList speakers = entries(page->form().speakComboBox);
    QStringList sinks = PulseTool::sinkDescriptions().values();
    speakers.sort();
    sinks.sort();
    QCOMPARE(speakers, sinks);
    // Every microphone offered is one the push opens by that name; none of the audio back
    // end's plug-in names the sound server has never heard of.
    for (const QString &name : micros)
        QVERIFY2(opens(CaptureSource::microphoneInput(name, 100)), qPrintable(name + " of " + micros.join(',')));
    cleanup();

    // With the stand-ins set, they are offered, and opened by the names offered.
    const QString cameraGraph = QStringLiteral("testsrc2=size=160x120:rate=10,realtime");
    CaptureSource::setSubstitutes(cameraGraph, QStringLiteral("sine,arealtime"));
    makePage();
    const DeviceSetViewForm &ui = page->form();
    QTRY_VERIFY2(entries(ui.microComboBox).contains(QStringLiteral("lavfi")), qPrintable(entries(ui.microComboBox).join(',')));
    QTRY_VERIFY(ui.videoComboBox->findText(QStringLiteral("lavfi")) >= 0);
    const CaptureInput camera = CaptureSource::cameraInput(QStringLiteral("lavfi"));
    QCOMPARE(camera.url, cameraGraph);
    QVERIFY(opens(camera));
    QVERIFY(opens(CaptureSource::microphoneInput(QStringLiteral("lavfi"), 100)));
}

void TestDeviceLists::storedDevicesChosenOnce()
{
    SettingConfig::getSetting().setValue(QStringLiteral("AudioDevice/Micro"), server.monitorName());
    SettingConfig::getSetting().setValue(QStringLiteral("AudioDevice/Speaker"), QStringLiteral("gone-device"));
    makePage();
    const DeviceSetViewForm &ui = page->form();
    QCOMPARE(ui.microComboBox->currentText(), server.monitorName());
    QCOMPARE(ui.speakComboBox->currentIndex(), 0); // an absent stored name leaves the first one
    if (ui.microComboBox->count() > 1) {
        // A later refresh does not choose the stored device again.
        const int other = ui.microComboBox->currentIndex() == 0 ? 1 : 0;
        ui.microComboBox->setCurrentIndex(other);
        click(ui.microLeftButton); // refreshes the microphone list
        QCOMPARE(ui.microComboBox->currentIndex(), other);
    }
}

void TestDeviceLists::slidersSetSystemVolume()
{
    WinSoundControl control;
    QTRY_VERIFY_WITH_TIMEOUT(control.isReady(), 10000);
    QVERIFY(control.setSpeaker(57));
    makePage();
    const DeviceSetViewForm &ui = page->form();
    ui.speakComboBox->setCurrentIndex(ui.speakComboBox->findText(speakerOf(server.sinkName())));
    click(ui.speakLeftButton);
    // Choosing the device read its volume (and wrote it back unmuted).
    QTRY_VERIFY(ui.speakSlider->isEnabled());
    QCOMPARE(ui.speakSlider->value(), 57);
    // Keyboard on the slider: each step writes the volume.
    ui.speakSlider->setFocus();
    QTest::keyClick(ui.speakSlider, Qt::Key_Right);
    bool ok = false;
    QCOMPARE(control.getSpeakerVolume(ok), 58u);
    ui.speakSlider->setValue(35);
    QCOMPARE(control.getSpeakerVolume(ok), 35u);
    QVERIFY(!control.getSpeakerMute(ok));
    QTest::keyClick(ui.speakSlider, Qt::Key_Home); // the left end mutes
    QCOMPARE(ui.speakSlider->value(), -1);
    QVERIFY(control.getSpeakerMute(ok));
    QCOMPARE(control.getSpeakerVolume(ok), 35u);
    ui.speakSlider->setValue(20);
    QVERIFY(!control.getSpeakerMute(ok));
    QCOMPARE(control.getSpeakerVolume(ok), 20u);
}

void TestDeviceLists::speakerTestPlaysIntoSink()
{
    openSpeakerPage(QStringLiteral("Headset"));
    const DeviceSetViewForm &ui = page->form();
    // Not the server's default: the test plays on the speaker chosen.

    // A listener on the sink's monitor, apart from the page.
    AudioInfo heard(testFormat());
    heard.start();
    QAudioInput listener(deviceNamed(QAudio::AudioInput, headsetSink + QStringLiteral(".monitor")), testFormat());
    QIODevice *monitor = listener.start();
    QVERIFY(monitor);
    double loudest = 0;
    QObject listening;
    connect(monitor, &QIODevice::readyRead, &listening, [&] {
        heard.write(monitor->readAll());
        loudest = qMax(loudest, heard.level());
    });

    int bar = 0;
    QObject scope; // the two connections end with this test function
    connect(page->speakLevelBar(), &QProgressBar::valueChanged, &scope, [&bar](int v) { bar = qMax(bar, v); });
    click(ui.speakButton);
    QVERIFY(!ui.speakButton->isEnabled()); // playing
    QVERIFY(page->speakerTestPlaying());
    QCOMPARE(PulseTool::sinksPlayedOn(), QStringList{headsetSink});
    QTRY_VERIFY_WITH_TIMEOUT(loudest > 0.2, 5000);
    QVERIFY(bar > 10);
    listener.stop();

    // Leaving the page while the sound plays stops it and resets the bar.
    click(ui.microLeftButton);
    QVERIFY(!page->speakerTestPlaying());
    QCOMPARE(page->speakLevelBar()->value(), 0);
    QVERIFY(ui.speakButton->isEnabled());
    QString seen;
    QVERIFY2(PulseTool::waitForSinksPlayedOn({}, &seen), qPrintable(seen));
}

void TestDeviceLists::speakerTestEndsWithItsSound()
{
    openSpeakerPage(QStringLiteral("Headset"));
    const DeviceSetViewForm &ui = page->form();
    // The test sound lasts 1.5 s; the test ends by itself, on the page, with its device
    // closed, and runs again.
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        click(ui.speakButton);
        QVERIFY(!ui.speakButton->isEnabled());
        QCOMPARE(PulseTool::sinksPlayedOn(), QStringList{headsetSink});
        QTRY_VERIFY_WITH_TIMEOUT(ui.speakButton->isEnabled(), 8000);
        QVERIFY2(clock.elapsed() >= 1400, "ended before its sound had played");
        QVERIFY(!page->speakerTestPlaying());
        QCOMPARE(page->speakLevelBar()->value(), 0);
        QVERIFY(ui.speakLeftButton->isChecked());
        QString seen;
        QVERIFY2(PulseTool::waitForSinksPlayedOn({}, &seen), qPrintable(seen));
    }
}

void TestDeviceLists::chosenSpeakerIsWhereTheLessonPlays()
{
    // The speaker chosen here is stored when the page is hidden, and the lesson's sound
    // output opens it.
    openSpeakerPage(QStringLiteral("Headset"));
    page->hide();
    AudioPlayer &player = AudioPlayer::instance();
    int source = 0;
    player.regiser(&source);
    QVERIFY(player.isDeviceOpen());
    QString seen;
    const bool onHeadset = PulseTool::waitForSinksPlayedOn({headsetSink}, &seen);
    player.unregister(&source);
    player.closeDevice();
    QVERIFY2(onHeadset, qPrintable(seen));
    QVERIFY2(PulseTool::waitForSinksPlayedOn({}, &seen), qPrintable(seen));
}

void TestDeviceLists::microphoneTestReadsMonitor()
{
    WinSoundControl().setSpeaker(100);
    makePage();
    const DeviceSetViewForm &ui = page->form();
    click(ui.microLeftButton);
    ui.microComboBox->setCurrentIndex(ui.microComboBox->findText(server.monitorName()));
    QTRY_VERIFY(ui.microButton->isEnabled());

    click(ui.microButton);
    QVERIFY(page->microphoneTestRunning());
    QTRY_COMPARE(ui.microButton->text(), QStringLiteral("关闭测试"));

    // A tone into the sink from outside the page reaches the microphone bar.
    QByteArray tone;
    for (int i = 0; i < 44100 * 3; ++i) {
        const auto s = qint16(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        for (int c = 0; c < 2; ++c)
            tone.append(reinterpret_cast<const char *>(&s), 2);
    }
    QBuffer source(&tone);
    source.open(QIODevice::ReadOnly);
    QAudioOutput player(deviceNamed(QAudio::AudioOutput, server.sinkName()), testFormat());
    player.start(&source);
    QTRY_VERIFY_WITH_TIMEOUT(page->microLevelBar()->value() > 10, 5000);
    player.stop();
    QVERIFY(!recordingStreams().isEmpty());

    // A second click ends the test: no input, the bar at 0, and the server records no more.
    click(ui.microButton);
    QVERIFY(!page->microphoneTestRunning());
    QCOMPARE(page->microLevelBar()->value(), 0);
    QCOMPARE(ui.microButton->text(), QStringLiteral("麦克风测试"));
    QTRY_COMPARE(recordingStreams(), QString());

    // Started, then stopped by a page change: one click starts a new test.
    click(ui.microButton);
    QTRY_COMPARE(ui.microButton->text(), QStringLiteral("关闭测试"));
    QTRY_VERIFY(!recordingStreams().isEmpty());
    click(ui.speakLeftButton);
    QVERIFY(!page->microphoneTestRunning());
    QCOMPARE(ui.microButton->text(), QStringLiteral("麦克风测试"));
    QTRY_COMPARE(recordingStreams(), QString());
    click(ui.microLeftButton);
    click(ui.microButton);
    QVERIFY(page->microphoneTestRunning());
    QCOMPARE(ui.microButton->text(), QStringLiteral("关闭测试"));
}

void TestDeviceLists::microphoneTestOpensWhatTheLessonOpens_data()
{
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<bool>("opens");
    // The server's own default input is its sink's silent monitor: only the stand-in itself,
    // read through the capture layer, moves the bar; a stand-in the layer cannot open fails.
    QTest::newRow("stand-in tone") << "sine=frequency=440,volume=4,arealtime" << true;
    QTest::newRow("stand-in that does not exist") << "nosuchsource" << false;
}

void TestDeviceLists::microphoneTestOpensWhatTheLessonOpens()
{
    QFETCH(QString, standIn);
    QFETCH(bool, opens);
    CaptureSource::setSubstitutes(QString(), standIn);
    makePage();
    const DeviceSetViewForm &ui = page->form();
    click(ui.microLeftButton);
    // Listed off the GUI thread: a listing begun before the stand-in was set may answer first.
    QTRY_VERIFY(ui.microComboBox->findText(QStringLiteral("lavfi")) >= 0);
    ui.microComboBox->setCurrentIndex(ui.microComboBox->findText(QStringLiteral("lavfi")));
    QCOMPARE(ui.microComboBox->currentText(), QStringLiteral("lavfi"));
    QTRY_VERIFY(ui.microButton->isEnabled());
    ClassPageFixture::BoxAnswerer answerer;
    // Twice: a test that ended (by a click or a failure) lets the next click open it anew.
    for (int round = 0; round < 2; ++round) {
        click(ui.microButton);
        if (opens) {
            QTRY_VERIFY_WITH_TIMEOUT(page->microLevelBar()->value() > 30, 10000);
            QVERIFY(answerer.texts.isEmpty());
            click(ui.microButton);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), round + 1, 10000);
            QCOMPARE(answerer.texts.last(), QStringLiteral("麦克风打开失败!"));
        }
        QVERIFY(!page->microphoneTestRunning());
        QCOMPARE(page->microLevelBar()->value(), 0);
        QCOMPARE(ui.microButton->text(), QStringLiteral("麦克风测试"));
    }
}

void TestDeviceLists::hideStoresDevices()
{
    makePage();
    const DeviceSetViewForm &ui = page->form();
    ui.speakComboBox->setCurrentIndex(ui.speakComboBox->findText(QStringLiteral("Headset")));
    ui.microComboBox->setCurrentIndex(ui.microComboBox->findText(server.monitorName()));
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("0"));
    SettingConfig::getSetting().setValue(QStringLiteral("CameraDevice/name"), QStringLiteral("kept"));
    page->hide();
    QTRY_COMPARE(storedValue("AudioDevice/Speaker"), QStringLiteral("Headset"));
    QCOMPARE(storedValue("AudioDevice/Micro"), server.monitorName());
    QCOMPARE(storedValue("DeviceSet/initial"), QStringLiteral("1"));
    QCOMPARE(storedValue("CameraDevice/name"), QStringLiteral("kept")); // an empty list writes nothing
}

void TestDeviceLists::serverGoneShowsFailures()
{
    openSpeakerPage(QStringLiteral("Headset"));
    const DeviceSetViewForm &ui = page->form();
    // Gone after the list was filled: the speaker offered no longer opens.
    server.stop();
    ClassPageFixture::BoxAnswerer answerer;
    click(ui.speakButton);
    QTRY_COMPARE(answerer.texts, QStringList{QStringLiteral("扬声器打开失败!")});
    QVERIFY(!page->speakerTestPlaying());
    // The page stays usable: the button is back, unless a refresh while the message was shown
    // already found no speaker.
    QVERIFY(ui.speakButton->isEnabled() || ui.speakComboBox->count() == 0);
    // The next refresh finds no speaker: an empty list with its placeholder, no test.
    QTRY_COMPARE(ui.speakComboBox->count(), 0);
    QCOMPARE(ui.speakComboBox->lineEdit()->placeholderText(), QStringLiteral("没有播放设备"));
    QVERIFY(!ui.speakButton->isEnabled());
    click(ui.microLeftButton);
    // The page's refresh, answered from the listing's own thread, no longer finds the sources.
    QTRY_VERIFY(ui.microComboBox->findText(server.monitorName()) < 0);
    ui.microComboBox->setCurrentIndex(ui.microComboBox->findText(server.monitorName()));
    if (ui.microButton->isEnabled()) {
        click(ui.microButton);
        QTRY_VERIFY(answerer.texts.contains(QStringLiteral("麦克风打开失败!")));
        QVERIFY(!page->microphoneTestRunning());
        QCOMPARE(ui.microButton->text(), QStringLiteral("麦克风测试"));
    }
    QVERIFY(!answerer.texts.isEmpty());
    click(ui.okButton_3);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.videoPage);
}

void TestDeviceLists::frozenServerLeavesTheCheckAnswering()
{
    if (!server.isRunning())
        QVERIFY2(server.start(), qPrintable(server.errorString()));
    makePage();
    const DeviceSetViewForm &ui = page->form();
    QTRY_VERIFY(ui.microComboBox->findText(server.monitorName()) >= 0);
    click(ui.speakLeftButton);

    // The GUI thread's longest silence while the server is frozen.
    GuiThreadWatch watch;

    // Frozen as a hung server is: its socket takes connections, nothing answers. The server
    // goes on after 25 s whatever happens here, so a page that waits on it comes back and
    // the test can say so.
    const pid_t pid = pid_t(server.pid());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    std::promise<void> thawn;
    std::thread thaw([pid, done = thawn.get_future()] {
        done.wait_for(std::chrono::seconds(25));
        ::kill(pid, SIGCONT);
    });
    struct Join
    {
        std::promise<void> &done;
        std::thread &thread;
        ~Join()
        {
            done.set_value();
            thread.join();
        }
    } join{thawn, thaw};

    // Each list, once its listing went unanswered, says so in place of its devices.
    auto unlisted = [](const ComboBox *list, const QString &text) {
        return QTest::qWaitFor([&] { return list->lineEdit()->placeholderText() == text && list->count() == 0; }, 15000);
    };
    const bool speakersUnlisted = unlisted(ui.speakComboBox, QStringLiteral("无法列出播放设备"));
    const bool speakButtonOff = !ui.speakButton->isEnabled();
    click(ui.microLeftButton);
    const bool microsUnlisted = unlisted(ui.microComboBox, QStringLiteral("无法列出录音设备"));
    const bool microButtonOff = !ui.microButton->isEnabled();
    const qint64 longestGap = watch.stop();
    ::kill(pid, SIGCONT);
    QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("the page was silent %1 ms").arg(longestGap)));
    QVERIFY2(speakersUnlisted, qPrintable(ui.speakComboBox->lineEdit()->placeholderText()));
    QVERIFY(speakButtonOff);
    QVERIFY2(microsUnlisted, qPrintable(ui.microComboBox->lineEdit()->placeholderText()));
    QVERIFY(microButtonOff);

    // Going on, the server is listed again.
    QTRY_VERIFY_WITH_TIMEOUT(ui.microComboBox->findText(server.monitorName()) >= 0, 15000);
    QCOMPARE(ui.microComboBox->lineEdit()->placeholderText(), QStringLiteral("没有录音设备"));
    QVERIFY(ui.microButton->isEnabled());
    click(ui.speakLeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ui.speakComboBox->findText(QStringLiteral("Headset")) >= 0, 15000);
    QCOMPARE(ui.speakComboBox->lineEdit()->placeholderText(), QStringLiteral("没有播放设备"));
    QVERIFY(ui.speakButton->isEnabled());
}

QTEST_MAIN(TestDeviceLists)
#include "tst_devicelists.moc"
