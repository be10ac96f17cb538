// The WebRTC lesson as the lecturer meets it, under Xvfb with a window manager: the panel and
// the real recording bar in a board window of the test's own, wired as the school-class board
// wires them, the test SDK library and the class-server peer behind them. Real pointer input
// (xdotool) on the start button, the volume tool, full screen and its close button, judged on
// screenshots of the whole screen (kept under the build folder's screenshots/).
#include "panelharness.h"

#include "../record/recordfixture.h"
#include "../storage/storagefixture.h"
#include "desktopinput.h"
#include "pointerinput.h"
#include "pulseserver.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "class/classtipmessage.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "media/videoviewfull.h"
#include "record/recordscreenmanager.h"
#include "record/recordui.h"
#include "window/titleview.h"

#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

using namespace PanelHarness;
using namespace RecordFixture;

namespace {

// Where a point of a widget lies on the screen. For a frameless window the X server is asked
// (Qt may still hold the first position after the window manager placed it); a decorated
// window's own place is Qt's (the X tool counts the decoration in).
QPoint onScreen(const QWidget *widget, const QPoint &local)
{
    const QWidget *top = widget->window();
    if (!(top->windowFlags() & Qt::FramelessWindowHint))
        return widget->mapToGlobal(local);
    const QString id = DesktopInput::findWindow(top->windowTitle(), 10000);
    if (id.isEmpty())
        return widget->mapToGlobal(local);
    return DesktopInput::geometryOf(id).topLeft() + widget->mapTo(top, local);
}

QPoint centreOnScreen(const QWidget *widget)
{
    return onScreen(widget, widget->rect().center());
}

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Whether the screen shows the test library's pattern (unscaled) where the widget lies.
bool screenShowsPattern(const QImage &screen, const QWidget *widget)
{
    const QPoint origin = onScreen(widget, QPoint(0, 0));
    int checked = 0;
    for (int r = 5; r < widget->height() - 5; r += 37) {
        for (int c = 5; c < widget->width() - 5; c += 41) {
            if (!near(screen.pixel(origin + QPoint(c, r)), TestRtcSdk::patternPixel(r, c)))
                return false;
            ++checked;
        }
    }
    return checked > 10;
}

bool drag(const QPoint &from, const QPoint &to)
{
    using PointerInput::xdotool;
    return xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"})
           && xdotool({"mousemove", "--sync", QString::number((from.x() + to.x()) / 2), QString::number(to.y())})
           && xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
}

// The slider's handle centre in the slider's own coordinates.
QPoint handleCentre(const QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Moves the pointer out of the way, onto the board's empty top strip.
bool pointerAway(const QWidget *board)
{
    const QPoint at = onScreen(board, QPoint(20, 12));
    return PointerInput::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

} // namespace

class TestMediaViewWebrtcScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lessonByPointer();
    void noMicrophoneReturnsToStart();

private:
    // The panel under the bar in the board, the bar wired to the panel as the board wires them.
    bool buildBoard();

    WindowManager windowManager;
    RtcTestBed bed;
    TestRtcSdk *sdk = nullptr;
    std::unique_ptr<Panel> p;
    PulseServer sound;
    RecordUI *bar = nullptr;
    // The library's push starts counted when the recording bar reported its start.
    int pushesAtRecordingStart = -1;
};

void TestMediaViewWebrtcScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    const QString failed = bed.setUp(QStringLiteral(TEST_RTC_SDK_PATH));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    sdk = bed.sdk.get();
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
}

void TestMediaViewWebrtcScreen::cleanupTestCase()
{
    sound.stop();
}

void TestMediaViewWebrtcScreen::init()
{
    sdk->reset();
    g_recordError = false;
    p = std::make_unique<Panel>();
}

void TestMediaViewWebrtcScreen::cleanup()
{
    p.reset();
    bar = nullptr;
    useSineMicrophone(false);
    bed.tearDown();
}

bool TestMediaViewWebrtcScreen::buildBoard()
{
    // Titled as the board: the recording captures this window.
    if (!p->start(0, true, false, QString::fromLatin1(ScreenRecorder::windowTitle)))
        return false;
    bar = new RecordUI;
    auto *strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(bar);
    static_cast<QVBoxLayout *>(p->host->layout())->insertLayout(0, strip);
    MediaViewWebrtc *panel = p->panel;
    // Ahead of the panel: the push starts only once the recording runs.
    pushesAtRecordingStart = -1;
    QObject::connect(bar, &RecordUI::signalRecordSuccess, bar,
                     [this] { pushesAtRecordingStart = sdk->count(QStringLiteral("rtc_startPushStream")); });
    QObject::connect(panel, &MediaViewWebrtc::signalRecordRequest, bar, &RecordUI::signalRecordStartOrEndIn);
    QObject::connect(panel, &MediaViewWebrtc::signalShareRtmp, bar, &RecordUI::signalRecordShareRtmp);
    QObject::connect(bar, &RecordUI::signalRecordSuccess, panel, &MediaViewWebrtc::slotRecordSuccess);
    QObject::connect(bar, &RecordUI::signRecordFinishedOut, panel, &MediaViewWebrtc::onSlotRecordEnd);
    QPalette palette = p->host->palette();
    palette.setColor(QPalette::Window, QColor(30, 110, 200));
    p->host->setPalette(palette);
    p->host->setAutoFillBackground(true);
    if (!p->show(QSize(720, 600)))
        return false;
    QTest::qWait(300);
    return !DesktopInput::findWindow(p->host->windowTitle()).isEmpty();
}

void TestMediaViewWebrtcScreen::lessonByPointer()
{
    useSineMicrophone(true);
    QVERIFY(buildBoard());
    MediaViewWebrtc *panel = p->panel;
    VideoShowWebrtc *own = panel->panelPicture();
    sdk->setFrames(own->width(), own->height(), 5);

    QImage screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_idle.png"));
    const QPoint startAt = centreOnScreen(panel->startButton());
    const QPoint plate = onScreen(panel->startButton(), QPoint(4, panel->startButton()->height() / 2));
    QVERIFY(near(screen.pixel(plate), qRgb(0x39, 0x72, 0x00), 6));
    QVERIFY(PointerInput::clickAt(startAt));
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassRunning, 20000);
    QCOMPARE(pushesAtRecordingStart, 0);
    QCOMPARE(sdk->count(QStringLiteral("rtc_startPushStream")), 1);
    QCOMPARE(bar->recordManager()->getStatus(), int(RecordScreenManager::Recording));
    QCOMPARE(p->tipList(), QStringList{"上课成功/5"});
    QCOMPARE(Panel::bools(*p->classes), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(p->forwardKinds(), QStringList{"0>class"}, 5000);
    sdk->wait();

    // The room's frames fill the panel picture.
    QVERIFY(pointerAway(p->host.get()));
    screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_running.png"));
    QVERIFY(screenShowsPattern(screen, own));
    QVERIFY(near(screen.pixel(onScreen(panel->startButton(), QPoint(4, panel->startButton()->height() / 2))),
                 qRgb(0xb2, 0x22, 0x22), 6));

    // The volume tool: the speaker's button opens it; the handle dragged to the left mutes the
    // speaker, to the right gives it its level back; the tool's button mutes and unmutes.
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->speakerButton())));
    QTRY_VERIFY_WITH_TIMEOUT(panel->volumeTool()->isVisible(), 5000);
    QSlider *slider = panel->toolSlider();
    QCOMPARE(slider->value(), 60);
    screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_volume_tool.png"));
    const QPoint sliderLeft = onScreen(slider, QPoint(-20, slider->height() / 2));
    const QPoint sliderRight = onScreen(slider, QPoint(slider->width() + 20, slider->height() / 2));
    QVERIFY(drag(onScreen(slider, handleCentre(slider)), sliderLeft));
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(muteOf(QStringLiteral("sink"), sound.sinkName()), 5000);
    QVERIFY(panel->isSpeakerMuted());
    QCOMPARE(p->tipList().last(), QStringLiteral("当前已静音/%1").arg(MediaViewWebrtc::tipWarningSeconds));
    QVERIFY(drag(onScreen(slider, handleCentre(slider)), sliderRight));
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 99, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!muteOf(QStringLiteral("sink"), sound.sinkName()) && levelOf(QStringLiteral("sink"), sound.sinkName()) == 99, 5000);
    QCOMPARE(p->tipList().last(), QStringLiteral("音量正常/1"));
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->toolButton())));
    QTRY_VERIFY_WITH_TIMEOUT(muteOf(QStringLiteral("sink"), sound.sinkName()), 5000);
    QCOMPARE(pictureOf(panel->toolButton()), QStringLiteral("speakOff.png"));
    screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_speaker_muted.png"));
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->toolButton()) + QPoint(1, 1)));
    QTRY_VERIFY_WITH_TIMEOUT(!muteOf(QStringLiteral("sink"), sound.sinkName()), 5000);
    QTRY_COMPARE(levelOf(QStringLiteral("sink"), sound.sinkName()), 99);
    // The speaker's button closes the tool again.
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->speakerButton())));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->volumeTool()->isVisible(), 5000);

    // Full screen: the picture goes to the window, which the pointer closes with its ×.
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->fullScreenButton())));
    TitleView *window = panel->fullScreenWindow();
    QVERIFY(!DesktopInput::findWindow(QStringLiteral("视频"), 10000).isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(window, 10000));
    VideoShowWebrtc *full = panel->currentPicture();
    QVERIFY(full != own);
    QTRY_VERIFY(full->isVisible() && full->width() > 200);
    QTest::qWait(300);
    sdk->frames(full->width(), full->height(), 3, false, 0);
    sdk->wait();
    QTest::qWait(200);
    screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_full_screen.png"));
    QVERIFY(screenShowsPattern(screen, full));
    QPushButton *close = window->form().exitButton;
    QVERIFY(close->isVisible());
    QVERIFY(PointerInput::clickAt(centreOnScreen(close)));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
    QCOMPARE(panel->currentPicture(), own);
    sdk->frames(own->width(), own->height(), 3, false, 0);
    sdk->wait();
    QTest::qWait(200);
    QVERIFY(pointerAway(p->host.get()));
    screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_back_from_full_screen.png"));
    QVERIFY(screenShowsPattern(screen, own));

    // "下课": the class hears the end, the recording stops, the button returns.
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->startButton())));
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassIdle, 20000);
    QCOMPARE(p->stateList(), (QList<int>{1, 2, 3, 0}));
    QCOMPARE(p->tipList().last(), QStringLiteral("下课成功/5"));
    QCOMPARE(Panel::bools(*p->records), QStringLiteral("1,0"));
    QCOMPARE(Panel::bools(*p->classes), QStringLiteral("1,0"));
    QTRY_COMPARE_WITH_TIMEOUT(p->forwardKinds(), (QStringList{"0>class", "1>class"}), 5000);
    QCOMPARE(bar->recordManager()->getStatus(), int(RecordScreenManager::Idle));
    const QString file = QStringLiteral("media/") + bar->lastRecordId();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0 && duration(file) > 0.5, 20000);
    QVERIFY(pointerAway(p->host.get()));
    screen = ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_after_class.png"));
    QVERIFY(!screenShowsPattern(screen, own));
    QVERIFY(near(screen.pixel(onScreen(panel->startButton(), QPoint(4, panel->startButton()->height() / 2))),
                 qRgb(0x39, 0x72, 0x00), 6));
}

void TestMediaViewWebrtcScreen::noMicrophoneReturnsToStart()
{
    // A sound server with a speaker only: its monitor is no microphone.
    PulseServer speakersOnly(QStringLiteral("speakers_only"));
    QVERIFY2(speakersOnly.start(), qPrintable(speakersOnly.errorString()));
    QVERIFY(buildBoard());
    MediaViewWebrtc *panel = p->panel;
    QSignalSpy error(bar, &RecordUI::signalRecordError);
    QVERIFY(PointerInput::clickAt(centreOnScreen(panel->startButton())));
    QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassIdle, 10000);
    QCOMPARE(p->stateList(), (QList<int>{1, 0}));
    QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("recordTime"))->text(), QStringLiteral("音频设备打开失败"));
    TitleView *tipFrame = bar->tipFrame();
    QTRY_VERIFY_WITH_TIMEOUT(tipFrame->isVisible(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(tipFrame, 10000));
    QCOMPARE(bar->tip()->tipLabel()->text(), QStringLiteral("音频开启失败，请退出课堂进行设备检测。"));
    QTest::qWait(500);
    ScreenCapture::rootWindow(QStringLiteral("webrtcpanel_no_microphone.png"));
    // No push, no start line, no kind 0; the button is "上课" again.
    QTest::qWait(300);
    QCOMPARE(sdk->count(QStringLiteral("rtc_startPushStream")), 0);
    QCOMPARE(p->forwardKinds(), QStringList());
    QVERIFY(p->session.peer.receivedOfType(8).isEmpty());
    QVERIFY(p->classes->isEmpty());
    QCOMPARE(pictureOf(panel->startButton()), QStringLiteral("startCourse.png"));
    QVERIFY(panel->startButton()->isEnabled());
    // The tip's window is left with the pointer.
    QVERIFY(PointerInput::clickAt(centreOnScreen(bar->tip()->surePushButton())));
    QTRY_VERIFY_WITH_TIMEOUT(!tipFrame->isVisible(), 5000);
}

QTEST_MAIN(TestMediaViewWebrtcScreen)
#include "tst_mediaviewwebrtcscreen.moc"
