// The lesson menu on a real X screen under a window manager (openbox), driven by the pointer
// (xdotool), against the loopback class server: each picture is looked for on screenshots of
// the whole screen, in every state of its button (plain, hovered, pressed, checked, disabled),
// with the hand control allowed and forbidden, the waving hand over the count of raised hands,
// the meeting's start and end, and a student's own hand. The screenshots are kept under
// screenshots/ for a person to look at.
#include "classroomfixture.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "testenv.h"
#include "windowmanager.h"

#include "mainmenu/menubutton.h"
#include "mainmenu/menuview.h"
#include "userinfo/userinfo.h"

#include <QGuiApplication>
#include <QIcon>
#include <QtTest>

namespace {

const QColor kMenu(235, 239, 248);
const QColor kHovered(0xe0, 0xe6, 0xf2);
const QColor kPressed(0xd6, 0xde, 0xeb);

// A picture of the menu at the button's icon size, as the button draws it in that mode.
QImage picture(const QString &stem, QIcon::Mode mode = QIcon::Normal)
{
    const QIcon icon(QStringLiteral(":/clsrc/image/menuview/") + stem + QStringLiteral(".png"));
    return icon.pixmap(QSize(30, 30), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The mean difference per channel between the screen at `at` and the picture laid over `back`.
double distanceAt(const QImage &screen, const QPoint &at, const QImage &pic, const QColor &back)
{
    double sum = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const QRgb p = pic.pixel(x, y);
            const double a = qAlpha(p) / 255.0;
            const QRgb s = screen.pixel(at.x() + x, at.y() + y);
            sum += qAbs(qRed(s) - (qRed(p) * a + back.red() * (1 - a)))
                   + qAbs(qGreen(s) - (qGreen(p) * a + back.green() * (1 - a)))
                   + qAbs(qBlue(s) - (qBlue(p) * a + back.blue() * (1 - a)));
        }
    return sum / (3.0 * pic.width() * pic.height());
}

// A button's rectangle on the screen.
QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The button's own background on the screen: right of its picture, clear of its left border.
QColor backgroundOf(const QImage &screen, const QWidget *button)
{
    const QRect r = onScreen(button);
    return QColor(screen.pixel(r.right() - 4, r.top() + 4));
}

// How near the best place of the picture inside the button comes to the screen.
double bestMatch(const QImage &screen, const QWidget *button, const QImage &pic)
{
    const QRect r = onScreen(button).intersected(screen.rect());
    const QColor back = backgroundOf(screen, button);
    double best = 1e9;
    for (int y = r.top(); y + pic.height() <= r.bottom() + 1; ++y)
        for (int x = r.left(); x + pic.width() <= r.right() + 1; ++x)
            best = qMin(best, distanceAt(screen, QPoint(x, y), pic, back));
    return best;
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels inside the widget's rectangle on the screen near the colour.
int pixelsNear(const QImage &screen, const QWidget *w, const QColor &colour, int tolerance)
{
    const QRect r = onScreen(w).intersected(screen.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(QColor(screen.pixel(x, y)), colour, tolerance) ? 1 : 0;
    return n;
}

QPoint centreOf(const QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

bool moveTo(const QPoint &at)
{
    QStringList args{QStringLiteral("mousemove")};
    if (PointerInput::pointerPosition() != at)
        args << QStringLiteral("--sync");
    return PointerInput::xdotool(args << QString::number(at.x()) << QString::number(at.y()));
}

// A picture is shown on the button when it matches within a few levels (antialiased edges
// over a background that the screen's depth rounds).
constexpr double kShown = 4.0;

} // namespace

// Checks that the button shows the picture, in the given icon mode, over the expected
// background; a failure names the screenshot.
#define VERIFY_SHOWS(screen, button, stem, mode, back, shot)                                      \
    do {                                                                                          \
        const double d = bestMatch(screen, button, picture(stem, mode));                         \
        QVERIFY2(d < kShown, qPrintable(QStringLiteral("%1: %2 at %3 (see %4)")                   \
                                            .arg((button)->objectName(), stem).arg(d).arg(shot))); \
        const QColor b = backgroundOf(screen, button);                                           \
        QVERIFY2(near(b, back), qPrintable((button)->objectName() + " on " + b.name()));         \
    } while (false)

class TstMenuScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void lecturerMenuByPointer();
    void meetingStartAndEnd();
    void studentHand();

private:
    // The menu as its own window, placed and shown by the window manager.
    void showMenu(MenuView &menu);

    WindowManager windowManager;
};

void TstMenuScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    g_boardShown = true;
    g_scaleFactor = 1.0;
}

void TstMenuScreen::init()
{
    g_userId = QStringLiteral("u1");
    g_userType = 0;
    g_classType = 6;
    g_classId = QStringLiteral("c7");
    g_lectId = QStringLiteral("u1");
}

void TstMenuScreen::showMenu(MenuView &menu)
{
    menu.resize(80, 640);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.activateWindow();
    // Out of the way of every button, for the plain looks.
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
}

void TstMenuScreen::lecturerMenuByPointer()
{
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    // The board forbids hand-up when the teacher opens an empty hand-up list.
    int hands = 0;
    connect(&menu, &MenuView::signalHandControlButtonClicked, &menu, [&] {
        if (hands == 0)
            menu.slotHandControlLock();
    });
    showMenu(menu);
    menu.resetMenuState(); // the board comes online: the courseware page
    const MenuView::Form &ui = menu.form();
    QVERIFY(ui.courseButton->isChecked());

    QImage shot = ScreenCapture::rootWindow("menu-lecturer.png");
    QVERIFY(!shot.isNull());
    VERIFY_SHOWS(shot, ui.courseButton, "course01", QIcon::Normal, kPressed, "menu-lecturer.png");
    VERIFY_SHOWS(shot, ui.painterButton, "painter01", QIcon::Normal, kMenu, "menu-lecturer.png");
    VERIFY_SHOWS(shot, ui.answerButton, "answer01", QIcon::Normal, kMenu, "menu-lecturer.png");
    VERIFY_SHOWS(shot, ui.handControlButton, "handup01", QIcon::Normal, kMenu, "menu-lecturer.png");
    VERIFY_SHOWS(shot, ui.rollcallButton, "rollcall01", QIcon::Normal, kMenu, "menu-lecturer.png");
    // Each picture is its own: the whiteboard's is not the courseware's.
    QVERIFY(bestMatch(shot, ui.painterButton, picture("course01")) > 3 * kShown);

    // Hovered, pressed, then checked: the whiteboard page, sent to the class.
    QVERIFY(moveTo(centreOf(ui.painterButton)));
    QTRY_VERIFY(ui.painterButton->underMouse());
    shot = ScreenCapture::rootWindow("menu-hovered.png");
    VERIFY_SHOWS(shot, ui.painterButton, "painter01", QIcon::Normal, kHovered, "menu-hovered.png");
    const int forwards = link.forwards().size();
    QVERIFY(PointerInput::xdotool({"mousedown", "1"}));
    QTRY_VERIFY(ui.painterButton->isDown());
    shot = ScreenCapture::rootWindow("menu-pressed.png");
    VERIFY_SHOWS(shot, ui.painterButton, "painter01", QIcon::Normal, kPressed, "menu-pressed.png");
    QVERIFY(PointerInput::xdotool({"mouseup", "1"}));
    QTRY_VERIFY(ui.painterButton->isChecked());
    QVERIFY(link.waitForForwards(forwards + 1));
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
    shot = ScreenCapture::rootWindow("menu-whiteboard.png");
    VERIFY_SHOWS(shot, ui.painterButton, "painter01", QIcon::Normal, kPressed, "menu-whiteboard.png");
    VERIFY_SHOWS(shot, ui.courseButton, "course01", QIcon::Normal, kMenu, "menu-whiteboard.png");

    // The hand control with nobody's hand up forbids hand-up: the forbidden hand.
    QVERIFY(PointerInput::clickAt(centreOf(ui.handControlButton)));
    QTRY_COMPARE(ui.handControlButton->text(), QStringLiteral("禁止举手"));
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
    shot = ScreenCapture::rootWindow("menu-hand-forbidden.png");
    VERIFY_SHOWS(shot, ui.handControlButton, "handup02", QIcon::Normal, kMenu, "menu-hand-forbidden.png");
    QVERIFY(bestMatch(shot, ui.handControlButton, picture("handup01")) > 3 * kShown);

    // Two hands up (as the board counts them): the blue waving hand with the count instead.
    hands = 2;
    menu.slotHandUpNum(hands);
    QTRY_VERIFY(ui.handupWidget->isVisible());
    shot = ScreenCapture::rootWindow("menu-hands-up.png");
    QVERIFY2(pixelsNear(shot, ui.handupWidget, QColor("#2f80d8"), 40) > 100, "no waving hand");
    QVERIFY2(pixelsNear(shot, ui.handupWidget, QColor("#262626"), 60) > 5, "no count");
    QVERIFY(!ui.handControlButton->isVisible());

    // The hands are lowered, or their students leave: the button comes back still forbidden,
    // and its picture says so.
    hands = 0;
    menu.slotHandUpNum(hands);
    QTRY_VERIFY(ui.handControlButton->isVisible());
    shot = ScreenCapture::rootWindow("menu-hand-forbidden-after-leave.png");
    VERIFY_SHOWS(shot, ui.handControlButton, "handup02", QIcon::Normal, kMenu,
                 "menu-hand-forbidden-after-leave.png");

    // Pressed again it allows hand-up: the plain hand.
    QVERIFY(PointerInput::clickAt(centreOf(ui.handControlButton)));
    QTRY_COMPARE(ui.handControlButton->text(), QStringLiteral("举手"));
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
    shot = ScreenCapture::rootWindow("menu-hand-allowed.png");
    VERIFY_SHOWS(shot, ui.handControlButton, "handup01", QIcon::Normal, kMenu, "menu-hand-allowed.png");
}

void TstMenuScreen::meetingStartAndEnd()
{
    g_classType = 5;
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    // The meeting panel reports its face as it starts and ends (idle, enabled).
    QList<bool> idle{true};
    connect(&menu, &MenuView::signalStartOrStopClass, &menu, [&] {
        idle << !idle.last();
        menu.slotClassesBeginOrEndIn(idle.last(), idle.last(), QString());
    });
    showMenu(menu);
    menu.resetMenuState();
    const MenuView::Form &ui = menu.form();
    QVERIFY(ui.videoButton->isChecked());
    QImage shot = ScreenCapture::rootWindow("menu-meeting.png");
    VERIFY_SHOWS(shot, ui.videoButton, "video01", QIcon::Normal, kPressed, "menu-meeting.png");
    VERIFY_SHOWS(shot, ui.courseButton, "course01", QIcon::Normal, kMenu, "menu-meeting.png");
    VERIFY_SHOWS(shot, ui.painterButton, "painter01", QIcon::Normal, kMenu, "menu-meeting.png");
    VERIFY_SHOWS(shot, ui.startButton, "start01", QIcon::Normal, kMenu, "menu-meeting.png");

    // Pressed: starting, the button waits disabled with the end picture, then ends it.
    QVERIFY(PointerInput::clickAt(centreOf(ui.startButton)));
    QTRY_COMPARE(ui.startButton->text(), QStringLiteral("结束会议"));
    QVERIFY(!ui.startButton->isEnabled());
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
    shot = ScreenCapture::rootWindow("menu-meeting-starting.png");
    VERIFY_SHOWS(shot, ui.startButton, "start02", QIcon::Disabled, kMenu, "menu-meeting-starting.png");
    menu.slotClassesBeginOrEndIn(false, true, QString());
    shot = ScreenCapture::rootWindow("menu-meeting-running.png");
    VERIFY_SHOWS(shot, ui.startButton, "start02", QIcon::Normal, kMenu, "menu-meeting-running.png");
    // Not the start picture (the two share their people, not their mark), nor greyed.
    const double running = bestMatch(shot, ui.startButton, picture("start02"));
    QVERIFY(bestMatch(shot, ui.startButton, picture("start01")) > running + kShown);
    QVERIFY(bestMatch(shot, ui.startButton, picture("start02", QIcon::Disabled)) > running + kShown);

    // Ended by the same button: the start picture again.
    idle = {false};
    QVERIFY(PointerInput::clickAt(centreOf(ui.startButton)));
    QTRY_COMPARE(ui.startButton->text(), QStringLiteral("开始会议"));
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
    shot = ScreenCapture::rootWindow("menu-meeting-ended.png");
    VERIFY_SHOWS(shot, ui.startButton, "start01", QIcon::Normal, kMenu, "menu-meeting-ended.png");
}

void TstMenuScreen::studentHand()
{
    g_userType = 1;
    g_userId = QStringLiteral("s9");
    g_lectId = QStringLiteral("L1");
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    showMenu(menu);
    menu.resetMenuState();
    // The lecturer is present: the pages follow his, their buttons are disabled.
    menu.slotLectOnline(UserInfo(QStringLiteral("L1"), QString(), QStringLiteral("0")));
    const MenuView::Form &ui = menu.form();
    QImage shot = ScreenCapture::rootWindow("menu-student.png");
    VERIFY_SHOWS(shot, ui.courseButton, "course01", QIcon::Disabled, kPressed, "menu-student.png");
    VERIFY_SHOWS(shot, ui.painterButton, "painter01", QIcon::Disabled, kMenu, "menu-student.png");
    VERIFY_SHOWS(shot, ui.handupButton, "handup01", QIcon::Normal, kMenu, "menu-student.png");

    // The own hand is up while the button is held down.
    QVERIFY(moveTo(centreOf(ui.handupButton)));
    QVERIFY(PointerInput::xdotool({"mousedown", "1"}));
    QVERIFY(link.waitForForwards(1));
    QCOMPARE(link.forwards().last(), (QStringList{"0", "c7", "s9@1", "3"}));
    shot = ScreenCapture::rootWindow("menu-student-hand-up.png");
    VERIFY_SHOWS(shot, ui.handupButton, "handup01", QIcon::Normal, kPressed, "menu-student-hand-up.png");
    QVERIFY(PointerInput::xdotool({"mouseup", "1"}));
    QVERIFY(link.waitForForwards(2));
    QCOMPARE(link.forwards().last(), (QStringList{"0", "c7", "s9@0", "3"}));

    // The class server locks hand-up: the forbidden hand, greyed on a disabled button.
    QVERIFY(link.peer.sendLine({"11", "3", "3"}));
    QTRY_VERIFY(!ui.handupButton->isEnabled());
    QVERIFY(moveTo(menu.mapToGlobal(QPoint(300, 300))));
    shot = ScreenCapture::rootWindow("menu-student-locked.png");
    VERIFY_SHOWS(shot, ui.handupButton, "handup02", QIcon::Disabled, kMenu, "menu-student-locked.png");
}

QTEST_MAIN(TstMenuScreen)
#include "tst_menuscreen.moc"
