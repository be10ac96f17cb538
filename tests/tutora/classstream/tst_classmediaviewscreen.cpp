// The class video panel of an RTMP class as the lecturer meets it: real pointer input (xdotool)
// on a real X server with a window manager (openbox), in a host window standing in for the
// board, judged on screenshots of the whole screen. The class is pushed to nginx-rtmp, students
// publish with the ffmpeg tool, and the class-server peer carries the stream-control messages.
#include "classstreamharness.h"
#include "nginxrunner.h"
#include "pointerinput.h"
#include "pulseserver.h"
#include "screencapture.h"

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
#include <QVBoxLayout>
#include <QtTest>

using namespace ClassStream;

class TestClassMediaViewScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void classByPointerWithStudentsOnStage();
    void startFailsWithServerDown();

private:
    struct Panel;
    std::unique_ptr<Panel> makePanel();

    QProcess windowManager;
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

} // namespace

void TestClassMediaViewScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
    QVERIFY2(windowManager.waitForStarted(10000), "openbox is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QProcess p;
            p.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
            p.waitForFinished(5000);
            return p.readAllStandardOutput().contains("window id");
        }(),
        10000);
    useTestDevices();
}

void TestClassMediaViewScreen::cleanupTestCase()
{
    if (windowManager.state() != QProcess::NotRunning) {
        windowManager.terminate();
        windowManager.waitForFinished(5000);
    }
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
    p->tips->clear();
    p->cameras->clear();
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    view.startPullStreamIn(QStringLiteral("s2"));
    view.startPullStreamIn(QStringLiteral("s2"));
    QCOMPARE(p->tipTexts(), (QStringList{"不能多人同时上讲台", "点击频繁,请稍后"}));
    QCOMPARE(p->cameraChanges(), QStringList{"s2:off"});
    QVERIFY(session->receive(StreamMediaMessage::ResponsePushStreamFail, QStringLiteral("s1"), QString(), 1));
    QCOMPARE(p->tipTexts().last(), QStringLiteral("设备繁忙"));
    QCOMPARE(p->cameraChanges().last(), QStringLiteral("s1:off"));
    QVERIFY(!video->isSubShown());
    QVERIFY(!view.getStreamMediaManager()->isStudentAsked());

    // Asked again and on stage, then "点击下课": the student is asked to leave with the class.
    QTest::qWait(StreamMediaManager::clickGuardMs + 100);
    view.startPullStreamIn(QStringLiteral("s1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QTRY_VERIFY_WITH_TIMEOUT(view.getStreamMediaManager()->isStudentPulled() && video->isSubShown(), 30000);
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
    QTRY_VERIFY_WITH_TIMEOUT(!view.getStreamMediaManager()->getPullEngineFactory()->isPulling("s1"), 10000);
    shot = ScreenCapture::rootWindow(QStringLiteral("classpanel_after_end.png"));
    QVERIFY(coloursIn(shot, globalRect(view.getDefaultView())) < 40);
    QTRY_VERIFY_WITH_TIMEOUT(!hasPublisher(nginx->rtmpUrl(sid)), 30000);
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

QTEST_MAIN(TestClassMediaViewScreen)
#include "tst_classmediaviewscreen.moc"
