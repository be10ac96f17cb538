// The picture widgets as a user meets them: real pointer input (xdotool) on a real X server
// with a window manager (openbox), judged on screenshots of the whole screen. The swap click on
// the sub picture, a drag that must not swap, the full-screen holder taking the picture and
// giving it back, and clicks on meeting tiles.
#include "pictures.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "media/videoview.h"
#include "media/videoview4.h"
#include "media/videoviewfull.h"
#include "media/videoviewone.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using namespace Pictures;
using PointerInput::xdotool;

class TestVideoViewScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void swapByClickOnSubPicture();
    void fullScreenAndBack();
    void meetingTileClicks();

private:
    WindowManager windowManager;
};

namespace {

bool press(const QPoint &at)
{
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"});
}

bool release(const QPoint &at)
{
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "mouseup", "1"});
}

QPoint globalCentre(const QWidget *widget, const QRect &rect)
{
    return widget->mapToGlobal(rect.center());
}

// A window of the test's own, as a board would hold the panel.
struct Host
{
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    explicit Host(const QString &title)
    {
        window.setWindowTitle(title);
        layout->setContentsMargins(0, 0, 0, 0);
    }
};

} // namespace

void TestVideoViewScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
}

void TestVideoViewScreen::swapByClickOnSubPicture()
{
    Host host(QStringLiteral("picture"));
    auto *view = new VideoView;
    host.layout->addWidget(view);
    host.window.resize(600, 420);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QTRY_COMPARE(view->size(), QSize(600, 420));
    view->setMainImageStart();
    view->setSubImageStart(QStringLiteral("Wang Fang"));
    view->showVideoImage(true, halves(QColor(200, 30, 30), QColor(30, 160, 30)));
    view->showVideoImage(false, solid(QColor(40, 90, 220)));

    const QRect sub(VideoPicture::oneThird(view->size()).width() * 2 + 2,
                    VideoPicture::oneThird(view->size()).height() * 2 + 2, 190, 130);
    const QPoint subCentre = globalCentre(view, sub);
    const QPoint mainPoint = view->mapToGlobal(QPoint(100, 100));

    QImage screen = ScreenCapture::rootWindow(QStringLiteral("videoview_before_swap.png"));
    QVERIFY(near(screen.pixel(mainPoint), QColor(200, 30, 30)));
    QVERIFY(near(screen.pixel(subCentre), QColor(40, 90, 220)));

    // A click on the main picture and a drag across the sub picture do nothing.
    QVERIFY(PointerInput::clickAt(mainPoint));
    QVERIFY(press(subCentre) && release(subCentre + QPoint(30, 20)));
    QTest::qWait(100);
    QVERIFY(!view->isFlipped());

    // A click on the sub picture swaps: the sub stream fills the widget.
    QVERIFY(PointerInput::clickAt(subCentre));
    QTRY_VERIFY_WITH_TIMEOUT(view->isFlipped(), 15000);
    view->showVideoImage(false, solid(QColor(40, 90, 220))); // named again at the large size
    screen = ScreenCapture::rootWindow(QStringLiteral("videoview_swapped.png"));
    QVERIFY(near(screen.pixel(view->mapToGlobal(QPoint(300, 200))), QColor(40, 90, 220)));
    QVERIFY(near(screen.pixel(subCentre + QPoint(-40, 0)), QColor(200, 30, 30)));
    QVERIFY(darkPixels(screen, QRect(view->mapToGlobal(QPoint(0, 0)), QSize(200, 30))) > 10);

    // And back (a point of its own: xdotool waits for a move that a click in place never makes).
    QVERIFY(PointerInput::clickAt(subCentre + QPoint(12, 8)));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isFlipped(), 15000);
    screen = ScreenCapture::rootWindow(QStringLiteral("videoview_swapped_back.png"));
    QVERIFY(near(screen.pixel(mainPoint), QColor(200, 30, 30)));
}

void TestVideoViewScreen::fullScreenAndBack()
{
    // The panel's side: a picture in the host, a button that opens full screen, and a
    // full-screen window around the holder with a button that leaves it.
    Host host(QStringLiteral("panel"));
    auto *view = new VideoView;
    auto *open = new QPushButton(QStringLiteral("全屏"));
    host.layout->addWidget(view, 1);
    host.layout->addWidget(open);
    host.window.resize(480, 400);
    host.window.move(40, 40);

    QWidget fullWindow;
    auto *fullLayout = new QVBoxLayout(&fullWindow);
    fullLayout->setContentsMargins(0, 0, 0, 0);
    auto *full = new VideoViewFull(300);
    auto *leave = new QPushButton(QStringLiteral("退出全屏"));
    fullLayout->addWidget(full, 1);
    fullLayout->addWidget(leave);
    QObject::connect(full, &VideoViewFull::signalShowOut, &fullWindow, &QWidget::showFullScreen);
    QObject::connect(open, &QPushButton::clicked, full, [full, view] { full->setShow(view); view->show(); });
    QObject::connect(leave, &QPushButton::clicked, &fullWindow, [&] {
        full->setHide();
        host.layout->insertWidget(0, view, 1);
        view->show();
        fullWindow.hide();
    });

    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    view->setMainImageStart();
    view->showVideoImage(true, halves(QColor(200, 30, 30), QColor(30, 160, 30)));

    QVERIFY(PointerInput::clickAt(globalCentre(open, open->rect())));
    QTRY_VERIFY(fullWindow.isVisible() && fullWindow.isFullScreen());
    const QSize screenSize = QGuiApplication::primaryScreen()->size();
    QTRY_COMPARE(fullWindow.size(), screenSize);
    QTRY_VERIFY(view->width() > 1000);
    view->showVideoImage(true, halves(QColor(200, 30, 30), QColor(30, 160, 30)));
    QImage screen = ScreenCapture::rootWindow(QStringLiteral("videoview_fullscreen.png"));
    // The picture stretches over the screen: red on the left, green on the right.
    QVERIFY(near(screen.pixel(20, screenSize.height() / 2), QColor(200, 30, 30)));
    QVERIFY(near(screen.pixel(screenSize.width() - 20, screenSize.height() / 2), QColor(30, 160, 30)));
    QCOMPARE(view->parentWidget(), full);

    QVERIFY(PointerInput::clickAt(globalCentre(leave, leave->rect())));
    QTRY_VERIFY(!fullWindow.isVisible());
    QTRY_COMPARE(view->parentWidget(), &host.window);
    QTRY_VERIFY(view->width() < 500);
    view->showVideoImage(true, halves(QColor(200, 30, 30), QColor(30, 160, 30)));
    screen = ScreenCapture::rootWindow(QStringLiteral("videoview_fullscreen_left.png"));
    QVERIFY(near(screen.pixel(view->mapToGlobal(QPoint(10, 50))), QColor(200, 30, 30)));
    QVERIFY(near(screen.pixel(view->mapToGlobal(QPoint(view->width() - 10, 50))), QColor(30, 160, 30)));
    // Outside the host the screen no longer shows the picture.
    QVERIFY(!near(screen.pixel(screenSize.width() - 20, screenSize.height() - 20), QColor(30, 160, 30)));
}

void TestVideoViewScreen::meetingTileClicks()
{
    Host host(QStringLiteral("tiles"));
    auto *strip = new VideoView4;
    host.layout->addWidget(strip);
    host.window.resize(655, 196);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    strip->setDefaultStart();
    strip->showVideoChangeIn(QString(), QStringLiteral("A"));
    strip->showVideoChangeIn(QString(), QStringLiteral("B"));
    QTRY_VERIFY(strip->tile(1)->width() > 100);
    strip->showVideoImageIn(QStringLiteral("A"), solid(QColor(200, 30, 30)));
    strip->showVideoImageIn(QStringLiteral("B"), solid(QColor(40, 90, 220)));
    QSignalSpy first(strip->tile(0), &VideoViewOne::mouseClickedOut);
    QSignalSpy second(strip->tile(1), &VideoViewOne::mouseClickedOut);
    QSignalSpy third(strip->tile(2), &VideoViewOne::mouseClickedOut);

    const QImage screen = ScreenCapture::rootWindow(QStringLiteral("meeting_tiles.png"));
    QVERIFY(near(screen.pixel(globalCentre(strip->tile(0), strip->tile(0)->rect())), QColor(200, 30, 30)));
    QVERIFY(near(screen.pixel(globalCentre(strip->tile(1), strip->tile(1)->rect())), QColor(40, 90, 220)));
    const QPoint gap = strip->mapToGlobal(QPoint(strip->tile(0)->geometry().right() + 1, 100));
    QVERIFY(near(screen.pixel(gap), QColor(88, 88, 88), 4));

    QVERIFY(PointerInput::clickAt(globalCentre(strip->tile(1), strip->tile(1)->rect())));
    QTRY_COMPARE_WITH_TIMEOUT(second.count(), 1, 15000);
    QCOMPARE(second.at(0).at(0).toString(), QStringLiteral("B"));
    // A drag over a tile is not a click; the waiting third tile reports nothing.
    const QPoint onFirst = globalCentre(strip->tile(0), strip->tile(0)->rect());
    QVERIFY(press(onFirst) && release(onFirst + QPoint(20, 10)));
    QVERIFY(PointerInput::clickAt(globalCentre(strip->tile(2), strip->tile(2)->rect())));
    QTest::qWait(200);
    QCOMPARE(first.count(), 0);
    QCOMPARE(third.count(), 0);
    QCOMPARE(second.count(), 1);
}

QTEST_MAIN(TestVideoViewScreen)
#include "tst_videoviewscreen.moc"
