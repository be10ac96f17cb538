// The class video panel of an RTMP class as the lecturer meets it: real pointer input (xdotool)
// on a real X server with a window manager (openbox), in a host window standing in for the
// board, judged on screenshots of the whole screen. The class is pushed to nginx-rtmp, students
// publish with the ffmpeg tool, and the class-server peer carries the stream-control messages.
#include "classstreamharness.h"
#include "logcapture.h"
#include "nginxrunner.h"
#include "pointerinput.h"
#include "pulseserver.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "media/defaultview.h"
#include "media/mediaview.h"
#include "media/pullenginefactory.h"
#include "media/streammediamanager.h"
#include "media/videoview.h"
#include "media/videoviewfull.h"
#include "window/titleview.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QtTest>

using namespace ClassStream;

class TestClassMediaViewScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void classByPointerWithStudentsOnStage();
    void startFailsWithServerDown();
    void serverKilledDuringClass();
    void fullScreenBeforeAndDuringClass();
    void soundControls();
    void soundControlsWithoutServer();

private:
    struct Panel;
    std::unique_ptr<Panel> makePanel();

    WindowManager windowManager;
    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<ClassSession> session;
};

// The panel in a window of the test's own, as the board holds it, with spies on what the board
// hears.
struct TestClassMediaViewScreen::Panel
{
    QWidget window;
    MediaView *view = nullptr;
    std::unique_ptr<QSignalSpy> tips;
    std::unique_ptr<QSignalSpy> cameras;
    std::unique_ptr<QSignalSpy> begunOrEnded;
    std::unique_ptr<QSignalSpy> classStarts;

    Panel()
    {
        window.setWindowTitle(QStringLiteral("class board"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new MediaView(300, &window);
        layout->addWidget(view);
        tips = std::make_unique<QSignalSpy>(view, &MediaView::messageBoxTipOut);
        cameras = std::make_unique<QSignalSpy>(view, &MediaView::onCameraBtnChangedOut);
        begunOrEnded = std::make_unique<QSignalSpy>(view, &MediaView::signalClassBeginOrEnd);
        classStarts = std::make_unique<QSignalSpy>(view, &MediaView::signalIsClassStart);
        // The lecturer's stored devices (the test devices stand in for every name).
        view->getPushStreamInterface()->setVideoDeviceName(QStringLiteral("camera"));
        view->getPushStreamInterface()->setAudioDeviceName(QStringLiteral("microphone"));
        window.resize(640, 450);
        window.move(40, 40);
        window.show();
    }
    QPushButton *button(const char *name) const { return view->findChild<QPushButton *>(QLatin1String(name)); }
    QSlider *slider(const char *name) const { return view->findChild<QSlider *>(QLatin1String(name)); }
    QString startText() const { return button("startOpen")->text(); }
    bool click(const char *name) const
    {
        QPushButton *b = button(name);
        // Away first: a click where the pointer already is would wait for a move that never comes.
        PointerInput::xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        return PointerInput::clickAt(b->mapToGlobal(b->rect().center()));
    }
    // Clicks a button by pointer; the text of the tip that follows, once it came.
    QString clickForTip(const char *name) const
    {
        const int before = tips->count();
        if (!click(name))
            return QString();
        return QTest::qWaitFor([&] { return tips->count() > before; }, 10000) ? tips->last().at(0).toString() : QString();
    }
    QStringList tipTexts() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *tips)
            out << args.at(0).toString();
        return out;
    }
    QStringList cameraChanges() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *cameras)
            out << QStringLiteral("%1:%2").arg(args.at(0).toString(), args.at(1).toBool() ? "on" : "off");
        return out;
    }
    static QList<bool> flags(const QSignalSpy &spy)
    {
        QList<bool> out;
        for (const QList<QVariant> &args : spy)
            out << args.at(0).toBool();
        return out;
    }
};

namespace {

// A pull that a failed read started over (a starved reader on a loaded machine, by design)
// succeeds once more and says so: as many success tips as restarts were logged are not the
// step's own.
QStringList withoutRestartSuccesses(QStringList tips, const LogCapture &log)
{
    int restarts = log.messages().filter(QStringLiteral("the readResult != 0 error!")).size();
    while (restarts-- > 0 && tips.removeOne(QStringLiteral("学生成功上讲台"))) {
    }
    return tips;
}

bool near(QRgb pixel, const QColor &colour, int tolerance = 60)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Distinct colours in a grid of points over the area: a moving test picture has many, the
// still default picture few.
int coloursIn(const QImage &shot, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 8)
        for (int x = area.left(); x < area.right(); x += 8)
            colours.insert(shot.pixel(x, y) & 0xf0f0f0);
    return colours.size();
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

bool clickWidget(const QWidget *widget)
{
    PointerInput::xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    return PointerInput::clickAt(widget->mapToGlobal(widget->rect().center()));
}

// Drags a panel slider's handle (10 pixels wide in the panel's style) to a value.
bool dragSlider(const QSlider *slider, int value)
{
    const auto handleCentre = [slider](int v) {
        const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), v, slider->width() - 10) + 5;
        return slider->mapToGlobal(QPoint(x, slider->height() / 2));
    };
    const QPoint from = handleCentre(slider->value());
    const QPoint to = handleCentre(value);
    PointerInput::xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    return PointerInput::xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()),
                                  "mousedown", "1", "mousemove", "--sync", QString::number(from.x() + (to.x() > from.x() ? 3 : -3)),
                                  QString::number(from.y()), "mousemove", "--sync", QString::number(to.x()),
                                  QString::number(to.y()), "mouseup", "1"});
}

} // namespace

void TestClassMediaViewScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    useTestDevices();
}

void TestClassMediaViewScreen::init()
{
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    session = std::make_unique<ClassSession>();
    QVERIFY(session->start(nginx->rtmpPort()));
}

void TestClassMediaViewScreen::cleanup()
{
    session.reset();
    nginx.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<TestClassMediaViewScreen::Panel> TestClassMediaViewScreen::makePanel()
{
    auto panel = std::make_unique<Panel>();
    if (!QTest::qWaitForWindowExposed(&panel->window))
        return nullptr;
    // The stage guard starts with the panel's manager: the first request waits it out.
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    return panel;
}

void TestClassMediaViewScreen::classByPointerWithStudentsOnStage()
{
    std::unique_ptr<Panel> p = makePanel();
    QVERIFY(p);
    MediaView &view = *p->view;
    const QString sid = view.getPushStreamInterface()->getPushStreamId();
    QCOMPARE(g_pushStreamId, sid);
    QCOMPARE(p->startText(), QStringLiteral("点击上课"));
    QVERIFY(p->view->getDefaultView()->isVisible());
    ScreenCapture::rootWindow(QStringLiteral("classpanel_before.png"));

    // A student cannot be asked before the class.
    view.startPullStreamIn(QStringLiteral("s1"));
    QCOMPARE(p->tipTexts(), QStringList{"请先点击上课"});
    QCOMPARE(p->cameraChanges(), QStringList{"s1:off"});
    QCOMPARE(session->forwards().size(), 0);

    // "点击上课": the class is pushed to nginx, the class hears kind 0, the server the start line.
    QVERIFY(p->click("startOpen"));
    QTRY_COMPARE_WITH_TIMEOUT(p->startText(), QStringLiteral("点击下课"), 30000);
    QVERIFY(p->button("startOpen")->isEnabled());
    QTRY_COMPARE(session->forwardKinds(), QStringList{"0>class"});
    QCOMPARE(session->forwards().first().message.getStreamId(), sid);
    QCOMPARE(session->forwards().first().message.getFromUserId(), QStringLiteral("u1"));
    QTRY_COMPARE(session->classLines(), QStringList{startLine(sid, 6)});
    QCOMPARE(Panel::flags(*p->begunOrEnded), QList<bool>{true});
    QCOMPARE(Panel::flags(*p->classStarts), QList<bool>{true});
    QVERIFY(hasPublisher(nginx->rtmpUrl(sid)));
    VideoView *video = view.getVideoView();
    QVERIFY(video->isVisible());
    QVERIFY(!view.getDefaultView()->isVisible());
    QSignalSpy previews(view.getStreamMediaManager(), &StreamMediaManager::showMainVideoImageOut);
    QTRY_VERIFY_WITH_TIMEOUT(previews.count() > 3, 20000);
    QImage shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_pushing.png"));
    QVERIFY2(coloursIn(shot, globalRect(video)) > 12, "the own camera's moving picture is not on the screen");

    // A student asked on stage publishes; its frames become the sub picture with its name.
    Student s1(nginx->rtmpUrl(QStringLiteral("s1stream")), QStringLiteral("red"));
    p->tips->clear();
    p->cameras->clear();
    session->peer.clearReceived();
    view.startPullStreamIn(QStringLiteral("s1"));
    QCOMPARE(p->tipTexts(), QStringList{"正在上讲台"});
    QCOMPARE(p->cameraChanges(), QStringList{"s1:on"});
    QTRY_COMPARE(session->forwardKinds(), QStringList{"2>class"});
    QCOMPARE(session->forwards().first().message.getToUserId(), QStringLiteral("s1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QTRY_VERIFY_WITH_TIMEOUT(p->tipTexts().contains(QStringLiteral("学生成功上讲台")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!video->subLabelImage().isNull() && near(video->subImage().pixel(5, 40), Qt::red), 30000);
    QCOMPARE(video->subName(), QStringLiteral("李明"));
    const QRect subArea(video->mapToGlobal(QPoint(video->width() * 2 / 3, video->height() * 2 / 3)),
                        QSize(video->width() / 3, video->height() / 3));
    shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_student_on_stage.png"));
    QVERIFY(near(shot.pixel(subArea.center() + QPoint(0, subArea.height() / 4)), QColor(255, 0, 0)));

    // A second student while one is on stage; a click within the guard; the busy error kind.
    LogCapture restarts;
    p->tips->clear();
    p->cameras->clear();
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    view.startPullStreamIn(QStringLiteral("s2"));
    view.startPullStreamIn(QStringLiteral("s2"));
    QCOMPARE(withoutRestartSuccesses(p->tipTexts(), restarts), (QStringList{"不能多人同时上讲台", "点击频繁,请稍后"}));
    QCOMPARE(p->cameraChanges(), QStringList{"s2:off"});
    QVERIFY(session->receive(StreamMediaMessage::ResponsePushStreamFail, QStringLiteral("s1"), QString(), 1));
    QCOMPARE(p->tipTexts().last(), QStringLiteral("设备繁忙"));
    QCOMPARE(p->cameraChanges().last(), QStringLiteral("s1:off"));
    QVERIFY(!video->isSubShown());
    QVERIFY(!view.getStreamMediaManager()->isStudentAsked());

    // On stage, then clicked again: kind 3, the pull stopped, the sub picture gone.
    PullEngineFactory *pool = view.getStreamMediaManager()->getPullEngineFactory();
    QSignalSpy subFrames(view.getStreamMediaManager(), &StreamMediaManager::showSubVideoImageOut);
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    p->tips->clear();
    view.startPullStreamIn(QStringLiteral("s1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QTRY_VERIFY_WITH_TIMEOUT(subFrames.count() > 0 && p->tipTexts().contains(QStringLiteral("学生成功上讲台")), 60000);
    session->peer.clearReceived();
    p->cameras->clear();
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    view.startPullStreamIn(QStringLiteral("s1"));
    QCOMPARE(p->cameraChanges(), QStringList{"s1:off"});
    QVERIFY(!video->isSubShown());
    QTRY_COMPARE(session->forwardKinds(), QStringList{"3>class"});
    QTRY_VERIFY_WITH_TIMEOUT(!pool->isPulling(QStringLiteral("s1")), 10000);
    shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_student_left.png"));
    QVERIFY(!near(shot.pixel(subArea.center() + QPoint(0, subArea.height() / 4)), QColor(255, 0, 0)));

    // On stage once more; the student's own kind 6 ends the pull and the sub picture.
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    p->tips->clear();
    view.startPullStreamIn(QStringLiteral("s1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    subFrames.clear();
    QTRY_VERIFY_WITH_TIMEOUT(subFrames.count() > 0 && p->tipTexts().contains(QStringLiteral("学生成功上讲台")), 60000);
    p->cameras->clear();
    QVERIFY(session->receive(StreamMediaMessage::StopPullSubStream, QStringLiteral("s1")));
    QTRY_VERIFY_WITH_TIMEOUT(!video->isSubShown(), 10000);
    QCOMPARE(p->cameraChanges(), QStringList{"s1:off"});
    QVERIFY(!view.getStreamMediaManager()->isStudentAsked());
    QTRY_VERIFY(!pool->isPulling(QStringLiteral("s1")));

    // Asked again and on stage, then "点击下课": the student is asked to leave with the class.
    // On stage means the pull's success reached the panel too (its tip and the camera mark):
    // the first picture can reach the screen before it, and a late mark would be counted below.
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    p->tips->clear();
    view.startPullStreamIn(QStringLiteral("s1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QTRY_VERIFY_WITH_TIMEOUT(view.getStreamMediaManager()->isStudentPulled() && video->isSubShown()
                                 && p->tipTexts().contains(QStringLiteral("学生成功上讲台")),
                             30000);
    session->peer.clearReceived();
    p->cameras->clear();
    QVERIFY(p->click("startOpen"));
    QTRY_COMPARE_WITH_TIMEOUT(p->startText(), QStringLiteral("点击上课"), 30000);
    QTRY_COMPARE(session->forwardKinds(), (QStringList{"1>class", "3>class"}));
    QCOMPARE(session->forwards().last().message.getToUserId(), QStringLiteral("s1"));
    QTRY_COMPARE(session->classLines(), QStringList{endLine(sid)});
    QCOMPARE(p->cameraChanges(), QStringList{"s1:off"});
    QCOMPARE(Panel::flags(*p->begunOrEnded), (QList<bool>{true, false}));
    QCOMPARE(Panel::flags(*p->classStarts), (QList<bool>{true, false}));
    QVERIFY(view.getDefaultView()->isVisible());
    QVERIFY(!video->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!pool->isPulling("s1"), 10000);
    shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_after_end.png"));
    QVERIFY(coloursIn(shot, globalRect(view.getDefaultView())) < 40);
    QTRY_VERIFY_WITH_TIMEOUT(!nginx->isPublishing(sid), 30000);
}

void TestClassMediaViewScreen::startFailsWithServerDown()
{
    nginx->stop();
    std::unique_ptr<Panel> p = makePanel();
    QVERIFY(p);
    // The button's text as the board hears each report: the failure's tip comes while the
    // panel closes, the class-end signals only once the engine has ended.
    QStringList texts;
    const auto record = [&] { texts << p->startText() + (p->button("startOpen")->isEnabled() ? "" : "/off"); };
    connect(p->view, &MediaView::messageBoxTipOut, this, record);
    connect(p->view, &MediaView::signalClassBeginOrEnd, this, record);
    connect(p->view->getStreamMediaManager(), &StreamMediaManager::startPushStreamOut, this, record);
    QVERIFY(p->click("startOpen"));
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 3, 30000);
    QCOMPARE(texts, (QStringList{"正在启动/off", "正在关闭/off", "点击上课"}));
    QTest::qWait(500);
    QCOMPARE(p->tipTexts(), QStringList{"连接服务器错误7"});
    QTRY_COMPARE(session->forwardKinds(), QStringList{"1>class"});
    QCOMPARE(session->classLines(), QStringList());
    QCOMPARE(Panel::flags(*p->begunOrEnded), QList<bool>{false});
    QCOMPARE(Panel::flags(*p->classStarts), QList<bool>{false});
    QVERIFY(p->view->getDefaultView()->isVisible());
    QVERIFY(!p->view->getVideoView()->isVisible());
    QVERIFY(!p->view->getStreamMediaManager()->isPushStreamBusy());
}

void TestClassMediaViewScreen::serverKilledDuringClass()
{
    std::unique_ptr<Panel> p = makePanel();
    QVERIFY(p);
    MediaView &view = *p->view;
    Student s1(nginx->rtmpUrl(QStringLiteral("s1stream")), QStringLiteral("red"));
    QVERIFY(p->click("startOpen"));
    QTRY_COMPARE_WITH_TIMEOUT(p->startText(), QStringLiteral("点击下课"), 30000);
    view.startPullStreamIn(QStringLiteral("s1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QTRY_VERIFY_WITH_TIMEOUT(view.getVideoView()->isSubShown() && !p->cameraChanges().isEmpty(), 30000);
    QTRY_COMPARE(session->forwardKinds(), (QStringList{"0>class", "2>class"}));
    session->peer.clearReceived();
    p->cameras->clear();

    // The media server dies during the class: back to "点击上课" with one kind 1, the student
    // off the stage, the class-end signals, and the default picture.
    nginx->killHard();
    QTRY_COMPARE_WITH_TIMEOUT(p->startText(), QStringLiteral("点击上课"), 60000);
    QVERIFY(p->button("startOpen")->isEnabled());
    QTest::qWait(500);
    QCOMPARE(session->forwardKinds().count(QStringLiteral("1>class")), 1);
    QCOMPARE(session->forwardKinds().first(), QStringLiteral("1>class"));
    QCOMPARE(p->cameraChanges().last(), QStringLiteral("s1:off"));
    QVERIFY(!view.getStreamMediaManager()->isStudentAsked());
    QVERIFY(!view.getStreamMediaManager()->isPushStreamBusy());
    QCOMPARE(Panel::flags(*p->begunOrEnded), (QList<bool>{true, false}));
    QVERIFY(view.getDefaultView()->isVisible());
    QVERIFY(!view.getVideoView()->isVisible());
    ScreenCapture::rootWindow(QStringLiteral("classpanel_server_killed.png"));
}

void TestClassMediaViewScreen::fullScreenBeforeAndDuringClass()
{
    std::unique_ptr<Panel> p = makePanel();
    QVERIFY(p);
    MediaView &view = *p->view;
    TitleView *fullWindow = view.getFullTitleView();
    VideoViewFull *holder = view.getVideoViewFull();

    // Before the class: the full-screen window shows the default picture, the panel keeps its own.
    QVERIFY(p->click("fullScreen"));
    QTRY_VERIFY_WITH_TIMEOUT(fullWindow->isVisible(), 15000);
    QVERIFY(QTest::qWaitForWindowExposed(fullWindow));
    QCOMPARE(holder->heldWidget(), static_cast<QWidget *>(view.getFullDefaultView()));
    QVERIFY(view.getFullDefaultView()->isVisible());
    QVERIFY(view.getDefaultView()->isVisible());
    QCOMPARE(fullWindow->title(), QStringLiteral("视频"));
    QImage shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_full_before_class.png"));
    QVERIFY(coloursIn(shot, globalRect(view.getFullDefaultView())) < 40);
    QVERIFY(clickWidget(fullWindow->form().exitButton));
    QTRY_VERIFY_WITH_TIMEOUT(!fullWindow->isVisible(), 15000);
    QVERIFY(!view.isFullScreenOpen());
    QVERIFY(!view.getFullDefaultView()->isVisible());
    QVERIFY(view.getDefaultView()->isVisible());

    // During the class: the video moves into the full-screen window, the panel shows the default
    // picture; closing the window brings the video back.
    QVERIFY(p->click("startOpen"));
    QTRY_COMPARE_WITH_TIMEOUT(p->startText(), QStringLiteral("点击下课"), 30000);
    VideoView *video = view.getVideoView();
    QVERIFY(p->click("fullScreen"));
    QTRY_VERIFY_WITH_TIMEOUT(fullWindow->isVisible(), 15000);
    QVERIFY(QTest::qWaitForWindowExposed(fullWindow));
    QCOMPARE(holder->heldWidget(), static_cast<QWidget *>(video));
    QCOMPARE(video->parentWidget(), static_cast<QWidget *>(holder));
    QVERIFY(video->isVisible());
    QVERIFY(view.getDefaultView()->isVisible());
    QTRY_VERIFY(video->width() >= VideoViewFull::minimumSizeFor(300).width());
    QTest::qWait(500);
    shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_full_during_class.png"));
    QVERIFY2(coloursIn(shot, globalRect(video)) > 12, "the class picture is not in the full-screen window");
    // The panel's left edge, which the full-screen window does not cover.
    QVERIFY(coloursIn(shot, QRect(view.getDefaultView()->mapToGlobal(QPoint(0, 0)),
                                  QSize(120, view.getDefaultView()->height()))) < 40);
    QVERIFY(clickWidget(fullWindow->form().exitButton));
    QTRY_VERIFY_WITH_TIMEOUT(!fullWindow->isVisible(), 15000);
    QTRY_COMPARE(video->parentWidget(), static_cast<QWidget *>(&view));
    QVERIFY(video->isVisible());
    QVERIFY(!view.getDefaultView()->isVisible());
    QTest::qWait(500);
    shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_full_closed.png"));
    QVERIFY(coloursIn(shot, globalRect(video)) > 12);

    // The end of the class while the window is open leaves the default picture in both places.
    QVERIFY(p->click("fullScreen"));
    QTRY_VERIFY_WITH_TIMEOUT(fullWindow->isVisible(), 15000);
    view.stopPushStreamLect();
    QMetaObject::invokeMethod(&view, "startOpenIn");
    QTRY_COMPARE_WITH_TIMEOUT(p->startText(), QStringLiteral("点击上课"), 30000);
    QCOMPARE(holder->heldWidget(), static_cast<QWidget *>(view.getFullDefaultView()));
    QVERIFY(view.getDefaultView()->isVisible());
    QVERIFY(clickWidget(fullWindow->form().exitButton));
    QTRY_VERIFY_WITH_TIMEOUT(!fullWindow->isVisible(), 15000);
    QVERIFY(view.getDefaultView()->isVisible());
    QVERIFY(!video->isVisible());
}

void TestClassMediaViewScreen::soundControls()
{
    PulseServer pulse;
    pulse.addSineSource();
    QVERIFY2(pulse.start(), qPrintable(pulse.errorString()));
    // The sound layer finds the new server on its own thread.
    WinSoundControl sound;
    QTRY_VERIFY_WITH_TIMEOUT(sound.isReady(), 10000);
    std::unique_ptr<Panel> p = makePanel();
    QVERIFY(p);
    MediaView &view = *p->view;
    bool ok = false;

    // Both devices answer: set to 60, unmuted, buttons up.
    QCOMPARE(p->slider("micSlider")->value(), 60);
    QCOMPARE(p->slider("spkSlider")->value(), 60);
    QVERIFY(view.isMicOpen() && view.isSpkOpen());
    QVERIFY(!p->button("micBtn")->isChecked() && !p->button("spkBtn")->isChecked());
    QCOMPARE(sound.getMicrophoneVolume(ok), 60u);
    QVERIFY(ok);
    QCOMPARE(sound.getMicrophoneMute(ok), false);

    // The microphone slider dragged to 0 mutes; the button then keeps it muted.
    QVERIFY(dragSlider(p->slider("micSlider"), 0));
    QTRY_COMPARE(p->slider("micSlider")->value(), 0);
    QTRY_VERIFY(p->button("micBtn")->isChecked());
    QVERIFY(!view.isMicOpen());
    QCOMPARE(p->tipTexts().last(), QStringLiteral("当前已静音"));
    QCOMPARE(p->tips->last().at(1).toUInt(), MediaView::warningTipSeconds);
    QCOMPARE(sound.getMicrophoneMute(ok), true);
    QVERIFY(ok);
    QCOMPARE(p->clickForTip("micBtn"), QStringLiteral("当前已静音"));
    QVERIFY(p->button("micBtn")->isChecked());
    QCOMPARE(sound.getMicrophoneMute(ok), true);

    // The speaker: a level that is low, a normal one, muted by its button and on again.
    QVERIFY(dragSlider(p->slider("spkSlider"), 10));
    QTRY_COMPARE(p->slider("spkSlider")->value(), 10);
    QCOMPARE(p->tipTexts().last(), QStringLiteral("音量过小，可能影响通话质量"));
    QCOMPARE(p->tips->last().at(1).toUInt(), MediaView::warningTipSeconds);
    QCOMPARE(sound.getSpeakerVolume(ok), 10u);
    QCOMPARE(p->clickForTip("spkBtn"), QStringLiteral("当前已静音"));
    QVERIFY(p->button("spkBtn")->isChecked());
    QCOMPARE(sound.getSpeakerMute(ok), true);
    QCOMPARE(p->clickForTip("spkBtn"), QStringLiteral("音量过小，可能影响通话质量"));
    QVERIFY(!p->button("spkBtn")->isChecked());
    QCOMPARE(sound.getSpeakerMute(ok), false);
    QVERIFY(dragSlider(p->slider("spkSlider"), 40));
    QTRY_COMPARE(p->slider("spkSlider")->value(), 40);
    QCOMPARE(p->tipTexts().last(), QStringLiteral("音量正常"));
    QCOMPARE(p->tips->last().at(1).toUInt(), MediaView::confirmTipSeconds);
    QCOMPARE(sound.getSpeakerVolume(ok), 40u);
    QCOMPARE(p->clickForTip("spkBtn"), QStringLiteral("当前已静音"));
    QCOMPARE(p->clickForTip("spkBtn"), QStringLiteral("当前非静音"));
    QCOMPARE(p->tips->last().at(1).toUInt(), MediaView::confirmTipSeconds);
    QVERIFY(view.isSpkOpen());
    QCOMPARE(sound.getSpeakerMute(ok), false);
    ScreenCapture::rootWindow(QStringLiteral("classpanel_sound.png"));
}

void TestClassMediaViewScreen::soundControlsWithoutServer()
{
    // The sound layer has noticed that no server answers (any more).
    QTRY_VERIFY_WITH_TIMEOUT(!WinSoundControl().isReady(), 10000);
    std::unique_ptr<Panel> p = makePanel();
    QVERIFY(p);
    MediaView &view = *p->view;
    // Nothing answers: both devices off, both sliders at 0.
    QVERIFY(!view.isMicOpen() && !view.isSpkOpen());
    QCOMPARE(p->slider("micSlider")->value(), 0);
    QVERIFY(p->button("micBtn")->isChecked());

    // A level set, the device muted by its button, then switched on: the device fault is shown.
    const struct
    {
        const char *slider;
        const char *button;
        QString fault;
    } devices[] = {{"micSlider", "micBtn", QStringLiteral("麦克风设备异常")},
                   {"spkSlider", "spkBtn", QStringLiteral("扬声器设备异常")}};
    for (const auto &device : devices) {
        QVERIFY(dragSlider(p->slider(device.slider), 40));
        QTRY_COMPARE(p->slider(device.slider)->value(), 40);
        QCOMPARE(p->tipTexts().last(), QStringLiteral("音量正常"));
        QVERIFY(!p->button(device.button)->isChecked());
        QCOMPARE(p->clickForTip(device.button), QStringLiteral("当前已静音"));
        QVERIFY(p->button(device.button)->isChecked());
        QCOMPARE(p->clickForTip(device.button), device.fault);
        QCOMPARE(p->tips->last().at(1).toUInt(), MediaView::warningTipSeconds);
        QVERIFY(!p->button(device.button)->isChecked());
    }
}

QTEST_MAIN(TestClassMediaViewScreen)
#include "tst_classmediaviewscreen.moc"
