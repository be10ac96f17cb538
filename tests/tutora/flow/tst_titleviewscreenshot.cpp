// A framed window on a real X server: the reconnect window in its title view, first without a
// compositing manager (an opaque frame without shadow band, whose X window has no alpha
// channel) and then with xcompmgr (the shadow band of a translucent frame, on a 32-bit window),
// each judged on a screenshot of the real screen over a light root window; the screenshots are
// kept under screenshots/. Then the frame is dragged and
// resized with real pointer input.
#include "utils/globalvalues.h"
#include "viewui/reconnectview.h"
#include "window/titleview.h"
#include "platform/compositor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include "logcapture.h"
#include "pointerinput.h"

#include <QtTest>

class TstTitleViewScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opaqueWithoutCompositor();
    void shadowAndFrame();
    void dragAndResizeByMouse();
    void shownFrameComesToFront();

private:
    QProcess compositor;
    QWidget desktop;
};

namespace {

using PointerInput::xdotool;

bool drag(const QPoint &from, const QPoint &by)
{
    const QPoint to = from + by;
    auto text = [](int v) { return QString::number(v); };
    return xdotool({"mousemove", "--sync", text(from.x()), text(from.y())})
           && xdotool({"mousedown", "1"})
           && xdotool({"mousemove", "--sync", text(from.x() + by.x() / 2), text(from.y() + by.y() / 2)})
           && xdotool({"mousemove", "--sync", text(to.x()), text(to.y())})
           && xdotool({"mouseup", "1"});
}

const QColor kRoot(235, 238, 242);

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("TUTORA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The whole screen as the X server shows it, taken by a program of its own.
QImage screenshot(const QString &name)
{
    const QString file = screenshotDir() + QLatin1Char('/') + name;
    QFile::remove(file);
    if (!xdotool({"sleep", "0.3"}))
        return QImage();
    QProcess p;
    p.start(QStringLiteral("import"), {"-window", "root", file});
    p.waitForFinished(20000);
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// The colour depth of the window's X window as the server reports it: 32 for a window with an
// alpha channel (a translucent background), 24 for an opaque one; 0 when xwininfo cannot tell.
int xDepth(const QWidget &window)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {"-id", QString::number(window.winId())});
    if (!p.waitForFinished(10000))
        return 0;
    const QRegularExpression depth(QStringLiteral("Depth: (\\d+)"));
    return depth.match(QString::fromLatin1(p.readAllStandardOutput())).captured(1).toInt();
}

// The frame's construction line as the log shows it.
QString constructionLine(const LogCapture &log)
{
    for (const QString &line : log.messages())
        if (line.contains(QStringLiteral("FramelessWindow::FramelessWindow")))
            return line;
    return QString();
}

bool isBlackish(QRgb c)
{
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60;
}

// Pixels of the screen on a ring of the given width just inside rect that are near black.
int blackPixelsOnBand(const QImage &screen, const QRect &rect, int width)
{
    int black = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const bool band = x < rect.left() + width || x > rect.right() - width
                              || y < rect.top() + width || y > rect.bottom() - width;
            if (band && isBlackish(screen.pixel(x, y)))
                ++black;
        }
    return black;
}

} // namespace

void TstTitleViewScreenshot::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    // A light desktop under every frame, so that a black band could not hide.
    desktop.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    desktop.setAutoFillBackground(true);
    QPalette palette = desktop.palette();
    palette.setColor(QPalette::Window, kRoot);
    desktop.setPalette(palette);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
}

void TstTitleViewScreenshot::cleanupTestCase()
{
    if (compositor.state() != QProcess::NotRunning) {
        compositor.terminate();
        compositor.waitForFinished(5000);
    }
}

void TstTitleViewScreenshot::opaqueWithoutCompositor()
{
    QVERIFY(!Compositor::isRunning());
    g_appVersion = QStringLiteral("2.1.0");
    auto *view = new ReconnectView;
    LogCapture log;
    TitleView frame(view, QStringLiteral("客户端重连"), 0x46);
    QVERIFY(!frame.isTranslucent());
    // Asked for translucency, the frame asks the server for none: no alpha channel to blend.
    QVERIFY(!frame.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY2(constructionLine(log).contains(QStringLiteral("translucent: false")),
             qPrintable(constructionLine(log)));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(xDepth(frame), 24);
    // No shadow margin: 6 pixels less on each side than the translucent frame.
    QCOMPARE(frame.size(), QSize(516 - 12, 374 - 12));
    QCOMPARE(frame.borderWidth(), 2);

    const QImage screen = screenshot(QStringLiteral("titleview_no_compositor.png"));
    QVERIFY(!screen.isNull());
    const QRect g = frame.frameGeometry();
    QCOMPARE(blackPixelsOnBand(screen, g, 8), 0);
    // The outer pixels are the frame's own colour, the root just outside stays light.
    QCOMPARE(QColor(screen.pixel(g.left(), g.center().y())), QColor(0, 129, 255));
    QCOMPARE(QColor(screen.pixel(g.left() - 2, g.center().y())), kRoot);
}

void TstTitleViewScreenshot::shadowAndFrame()
{
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    QVERIFY2(compositor.waitForStarted(10000), "xcompmgr is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(Compositor::isRunning(), 10000);
    g_appVersion = QStringLiteral("2.1.0");
    auto *view = new ReconnectView;
    LogCapture log;
    TitleView frame(view, QStringLiteral("客户端重连"), 0x46);
    QVERIFY(frame.isTranslucent());
    QVERIFY(frame.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY2(constructionLine(log).contains(QStringLiteral("translucent: true")),
             qPrintable(constructionLine(log)));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(xDepth(frame), 32);
    QCOMPARE(frame.size(), QSize(516, 374));
    const QRect area = frame.screen()->availableGeometry();
    QCOMPARE(frame.geometry().center().x(), area.center().x());
    QTest::qWait(200);

    const QImage window = frame.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int midY = window.height() / 2;
    // Outside in: faint shadow, darker shadow, the solid frame in the title colour, white inside.
    QVERIFY2(qAlpha(window.pixel(0, midY)) < 20, qPrintable(QString::number(qAlpha(window.pixel(0, midY)))));
    const int inner = qAlpha(window.pixel(4, midY));
    QVERIFY2(inner > qAlpha(window.pixel(1, midY)) && inner >= 30, qPrintable(QString::number(inner)));
    QCOMPARE(QColor(window.pixel(7, midY)), QColor(0, 129, 255));
    QCOMPARE(QColor(window.pixel(10, midY)), QColor(Qt::white));
    // The title bar in the title colour, under the band.
    QCOMPARE(QColor(window.pixel(window.width() / 2, 8 + 3)).rgb(), QColor(0, 129, 255).rgb());

    QImage shot(window.size() + QSize(60, 60), QImage::Format_RGB32);
    shot.fill(QColor(235, 238, 242));
    {
        QPainter p(&shot);
        p.drawImage(30, 30, window);
    }
    const QString dir = screenshotDir();
    QVERIFY(shot.save(dir + QStringLiteral("/titleview_shadow.png")));

    // On the real screen the shadow band lies over the light root: greyish, never black.
    const QImage screen = screenshot(QStringLiteral("titleview_compositor.png"));
    QVERIFY(!screen.isNull());
    const QRect g = frame.frameGeometry();
    QCOMPARE(blackPixelsOnBand(screen, g, 8), 0);
    const QColor outer(screen.pixel(g.left() + 1, g.center().y()));
    QVERIFY2(outer.lightness() > 150 && outer.lightness() <= kRoot.lightness(),
             qPrintable(outer.name()));

    // A thin frame: square, opaque to its edge, no shadow.
    auto *content = new QWidget;
    content->resize(300, 200);
    TitleView thin(content, QStringLiteral("我的课程"), 0x408);
    thin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&thin));
    const QImage plain = thin.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(plain.pixel(0, 0)), 255);
    QCOMPARE(QColor(plain.pixel(0, plain.height() / 2)), QColor(0, 129, 255));
}

void TstTitleViewScreenshot::dragAndResizeByMouse()
{
    // Without a window manager the window follows the mouse itself.
    auto *content = new QWidget;
    content->resize(300, 200);
    TitleView frame(content, QStringLiteral("拖动"), 0x0);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.move(100, 100);
    QTRY_COMPARE(frame.pos(), QPoint(100, 100));
    const QSize size = frame.size();

    // The free title area drags; a button in it does not.
    QVERIFY(drag(frame.mapToGlobal(QPoint(size.width() / 2, 8 + 10)), QPoint(50, 30)));
    QTRY_COMPARE(frame.pos(), QPoint(150, 130));
    QCOMPARE(frame.size(), size);
    const QPoint exitCentre =
        frame.form().exitButton->mapToGlobal(frame.form().exitButton->rect().center());
    QSignalSpy closed(&frame, &TitleView::signalClose);
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(exitCentre.x()),
                     QString::number(exitCentre.y()), "click", "1"}));
    QTRY_COMPARE(closed.count(), 1);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_COMPARE(frame.pos(), QPoint(150, 130));

    // The bottom-right corner band resizes; the first size is the least.
    QVERIFY(drag(frame.mapToGlobal(QPoint(size.width() - 3, size.height() - 3)), QPoint(40, 20)));
    QTRY_COMPARE(frame.size(), size + QSize(40, 20));
    QCOMPARE(frame.pos(), QPoint(150, 130));
    QVERIFY(drag(frame.mapToGlobal(QPoint(3, frame.height() / 2)), QPoint(100, 0)));
    QTRY_COMPARE(frame.size(), size + QSize(0, 20));
    QCOMPARE(frame.pos(), QPoint(190, 130));
}

// Without a window manager a window mapped again keeps its old place in the stack: a frame
// shown again (the reconnect window over the board) must still come to the front, focused.
void TstTitleViewScreenshot::shownFrameComesToFront()
{
    auto *reconnectContent = new QWidget;
    reconnectContent->resize(300, 200);
    TitleView reconnect(reconnectContent, QStringLiteral("客户端重连"), 0x46);
    auto *boardContent = new QWidget;
    boardContent->setAutoFillBackground(true);
    QPalette palette = boardContent->palette();
    palette.setColor(QPalette::Window, QColor(200, 40, 40));
    boardContent->setPalette(palette);
    boardContent->resize(900, 600);
    TitleView board(boardContent, QStringLiteral("Tutora.exe"), 0x300408);

    reconnect.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reconnect));
    reconnect.hide();
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    QTest::qWait(200);
    reconnect.show();
    QTRY_VERIFY(reconnect.isActiveWindow());

    const QImage screen = screenshot(QStringLiteral("titleview_front.png"));
    QVERIFY(!screen.isNull());
    // The middle of the reconnect window, which lies over the board: white content, not red.
    const QRect g = reconnect.frameGeometry();
    QVERIFY(board.frameGeometry().contains(g));
    QCOMPARE(QColor(screen.pixel(g.center())), QColor(Qt::white));
}

QTEST_MAIN(TstTitleViewScreenshot)
#include "tst_titleviewscreenshot.moc"
