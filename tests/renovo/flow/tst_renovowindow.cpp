// The progress window on the offscreen platform: size, place, mask, caption, the progress
// bar's widths as painted, dragging, and the window registry.
#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>
#include <QtTest>

#include <set>
#include <thread>

#include "nwin.h"
#include "showwidget.h"

namespace {

// Matched exactly, not by nearness, in paintedBar and in every pixel check below.
const QRgb kBar = qRgb(62, 148, 234);

// Grabs the window's own pixels from its screen, converted to RGB32 so pixel() matches qRgb
// values. A closed widget has no handle and gives a null image.
QImage grab(ShowWidget &widget)
{
    QRasterWindow *window = widget.handle();
    return window ? window->screen()->grabWindow(window->winId()).toImage().convertToFormat(
               QImage::Format_RGB32)
                  : QImage();
}

// Pixels of the bar's colour on row 380, counted from the left edge.
int paintedBar(const QImage &image)
{
    // Stops at the first pixel of another colour. Row 380 lies inside the 20-pixel bar, which
    // spans rows 370 to 389.
    int width = 0;
    while (width < image.width() && image.pixel(width, 380) == kBar)
        ++width;
    return width;
}

// Opens the frameless window at the size the tests expect and cuts its corners. It returns only
// once the window is exposed, so grabs see a painted window.
bool openWindow(ShowWidget &widget)
{
    if (!widget.create(Qt::Window | Qt::FramelessWindowHint, true, ShowWidget::kWidth,
                       ShowWidget::kHeight, -1, -1, "RenovoUpdate"))
        return false;
    widget.setRoundedRegion(ShowWidget::kWidth, ShowWidget::kHeight, 5, 5);
    return QTest::qWaitForWindowExposed(widget.handle());
}

} // namespace

class TestRenovoWindow : public QObject
{
    Q_OBJECT

private slots:
    void centredInAvailableArea_data();
    void centredInAvailableArea();
    void opensAtItsSizeInTheCentre();
    void captionTexts();
    void progressBarWidths_data();
    void progressBarWidths();
    void repaintKeepsTheBar();
    void dragsFromAnyPoint();
    void closeDrainsPendingRepaints();
    void registryClosesChildren();
    void classNumbersAreUnique();
};

void TestRenovoWindow::centredInAvailableArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("position");
    // Worked example: x = (1920 - 559) / 2 = 680 and y = (1040 - 441) / 2 = 299. The available
    // area's origin is added: 40 on y for the top panel, 64 on x for the left one. When the area
    // is smaller the position goes negative: (500 - 559) / 2 = -29 and (400 - 441) / 2 = -20.
    // These are truncated toward zero, not floored to -30 and -21, and not clamped.
    QTest::newRow("1920x1040") << QRect(0, 0, 1920, 1040) << QPoint(680, 299);
    QTest::newRow("panel on top") << QRect(0, 40, 1920, 1040) << QPoint(680, 339);
    QTest::newRow("panel on the left") << QRect(64, 0, 1856, 1080) << QPoint(64 + 648, 319);
    QTest::newRow("smaller than the window") << QRect(0, 0, 500, 400) << QPoint(-29, -20);
}

void TestRenovoWindow::centredInAvailableArea()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, position);
    QCOMPARE(ZQ::NWin::centredPosition(available, 559, 441), position);
}

void TestRenovoWindow::opensAtItsSizeInTheCentre()
{
    // Counted relative to the start, so windows left by other tests do not matter. The check after
    // the block shows that destroying a closed widget does not unregister it a second time.
    const int before = ZQ::NWin::windowCount();
    {
        ShowWidget widget;
        QVERIFY(openWindow(widget));
        widget.setIcon(":/renovo/icon.png");
        QRasterWindow *window = widget.handle();
        QCOMPARE(window->size(), QSize(559, 441));
        QCOMPARE(window->position(),
                 ZQ::NWin::centredPosition(QGuiApplication::primaryScreen()->availableGeometry(),
                                           559, 441));
        QCOMPARE(window->title(), QStringLiteral("RenovoUpdate"));
        QVERIFY(window->flags() & Qt::FramelessWindowHint);
        QVERIFY(!window->icon().isNull());
        QCOMPARE(ZQ::NWin::windowCount(), before + 1);

        // Rounded corners: the very corner pixel is cut, the rest of the edge stays.
        const QRegion mask = window->mask();
        QCOMPARE(mask.boundingRect(), QRect(0, 0, 559, 441));
        QVERIFY(!mask.contains(QPoint(0, 0)));
        QVERIFY(!mask.contains(QPoint(558, 440)));
        QVERIFY(mask.contains(QPoint(3, 3)));
        QVERIFY(mask.contains(QPoint(279, 0)));

        // The background picture fills the window: top area blue, not the white class brush.
        const QImage shot = grab(widget);
        QCOMPARE(shot.size(), QSize(559, 441));
        const QColor top = shot.pixelColor(20, 20);
        QVERIFY2(top.blue() > 150 && top.red() < 120, qPrintable(top.name()));

        widget.close();
        QVERIFY(!widget.handle());
        QCOMPARE(ZQ::NWin::windowCount(), before);
    }
    QCOMPARE(ZQ::NWin::windowCount(), before);
}

void TestRenovoWindow::captionTexts()
{
    ShowWidget widget;
    QCOMPARE(QString::fromStdString(widget.text()), QStringLiteral("晨帆学苑更新程序正在准备中,请等待.."));
    QVERIFY(openWindow(widget));
    const QImage before = grab(widget);
    // Caption pixels in its colour family stand at (130, 300) and to the right.
    int bluish = 0;
    for (int y = 300; y < 324; ++y) {
        for (int x = 130; x < 400; ++x) {
            const QColor c = before.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 180)
                ++bluish;
        }
    }
    QVERIFY2(bluish > 50, qPrintable(QString::number(bluish)));
    for (int x = 0; x < 120; ++x)
        QCOMPARE(before.pixel(x, 310), qRgb(255, 255, 255));

    // setVersion changes the text at once but paints nothing; only the update() below makes the
    // new caption appear, and QTRY waits for it.
    widget.setVersion("2.1.0");
    QCOMPARE(QString::fromStdString(widget.text()),
             QStringLiteral("晨帆学苑v2.1.0正在更新,请耐心等待!"));
    // Not painted until the next paint.
    QCOMPARE(grab(widget), before);
    widget.handle()->update();
    QTRY_VERIFY(grab(widget) != before);
}

void TestRenovoWindow::progressBarWidths_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<int>("width");
    // The width is the value times 559, truncated: 0.02 gives 11.18, so 11; 0.5 gives 279.5, so
    // 279; 0.9 gives 503.1, so 503. A later step smaller than 0.01 is dropped, so 0.025 after 0.02
    // stays at 11 and 1 after 0.995 stays at 556. A value of 1 on its own fills all 559.
    QTest::newRow("0.02") << QList<float>{0.02f} << 11;
    QTest::newRow("0.02 then 0.025") << QList<float>{0.02f, 0.025f} << 11;
    QTest::newRow("half") << QList<float>{0.5f} << 279;
    QTest::newRow("0.995 then 1") << QList<float>{0.995f, 1.0f} << 556;
    QTest::newRow("straight to 1") << QList<float>{1.0f} << 559;
    QTest::newRow("steps of 0.3") << QList<float>{0.3f, 0.6f, 0.9f} << 503;
}

void TestRenovoWindow::progressBarWidths()
{
    QFETCH(QList<float>, values);
    QFETCH(int, width);
    ShowWidget widget;
    QVERIFY(openWindow(widget));
    QCOMPARE(widget.barWidth(), -1);
    QCOMPARE(paintedBar(grab(widget)), 0);
    for (float value : values)
        widget.setProgress(value);
    QTRY_COMPARE(widget.barWidth(), width);
    QTRY_COMPARE(paintedBar(grab(widget)), width);
    const QImage shot = grab(widget);
    // The band from y 283 down is cleared white around the bar, which is 20 pixels high.
    QCOMPARE(shot.pixel(558, 369), qRgb(255, 255, 255));
    if (width < 559)
        QCOMPARE(shot.pixel(width, 380), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(0, 370), kBar);
    QCOMPARE(shot.pixel(0, 389), kBar);
    QCOMPARE(shot.pixel(0, 390), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(0, 290), qRgb(255, 255, 255));

    // A gain below one hundredth is never painted.
    widget.setProgress(0.005f);
    const float last = widget.progress();
    widget.setProgress(last + 0.009f);
    QCOMPARE(widget.progress(), last);
}

void TestRenovoWindow::repaintKeepsTheBar()
{
    // 0.4 times 559 is 223.6, which gives 223. After hide and show, a fresh paint must draw the
    // bar again at that same width.
    ShowWidget widget;
    QVERIFY(openWindow(widget));
    widget.setProgress(0.4f);
    QTRY_COMPARE(paintedBar(grab(widget)), 223);
    widget.handle()->hide();
    widget.handle()->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.handle()));
    widget.handle()->update();
    QTest::qWait(50);
    QCOMPARE(paintedBar(grab(widget)), 223);
}

void TestRenovoWindow::dragsFromAnyPoint()
{
    ShowWidget widget;
    QVERIFY(openWindow(widget));
    QRasterWindow *window = widget.handle();
    const QPoint start = window->position();
    // Pressing on the bar itself still starts a drag. A 50 by 30 move of the pointer moves the
    // window by exactly the same amount.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 380));
    QTest::mouseMove(window, QPoint(450, 410));
    QTRY_COMPARE(window->position(), start + QPoint(50, 30));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 380));
    // Released: moving no longer drags.
    const QPoint after = window->position();
    QTest::mouseMove(window, QPoint(100, 100));
    QTest::qWait(20);
    QCOMPARE(window->position(), after);
}

void TestRenovoWindow::closeDrainsPendingRepaints()
{
    // Three threads call setProgress a hundred times each while the window is open; the t times
    // 0.001 offset keeps their values apart. close() must then settle every repaint they queued,
    // so barWidth no longer changes and delete finds no job left. Five rounds give a timing race
    // more chances to show.
    for (int round = 0; round < 5; ++round) {
        auto *widget = new ShowWidget;
        QVERIFY(openWindow(*widget));
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([widget, t] {
                for (int i = 1; i <= 100; ++i)
                    widget->setProgress(float(i) / 100.0f + float(t) * 0.001f);
            });
        }
        for (auto &thread : threads)
            thread.join();
        widget->close();
        const int painted = widget->barWidth();
        // Closed: further progress paints nothing, and the object goes without a job left.
        widget->setProgress(2.0f);
        QTest::qWait(5);
        QCOMPARE(widget->barWidth(), painted);
        delete widget;
    }
}

void TestRenovoWindow::registryClosesChildren()
{
    const int before = ZQ::NWin::windowCount();
    ShowWidget parent;
    ShowWidget child;
    QVERIFY(openWindow(parent));
    QVERIFY(openWindow(child));
    // openWindow has already registered both windows, so this call only ties child to parent.
    QVERIFY(ZQ::NWin::registerWindow(&child, &parent, child.handle()));
    // Registering the same window again adds nothing.
    QCOMPARE(ZQ::NWin::windowCount(), before + 2);
    // Closing the parent closes the registered child too and removes both from the registry.
    // Unregistering the parent afterwards finds nothing and returns false.
    parent.close();
    QVERIFY(!child.handle());
    QVERIFY(child.isClosed());
    QCOMPARE(ZQ::NWin::windowCount(), before);
    QVERIFY(!ZQ::NWin::unregisterWindow(&parent));
}

void TestRenovoWindow::classNumbersAreUnique()
{
    std::set<int> numbers;
    // All 200 draws must differ and stay within 0 to 9999. numberToString is checked at both ends
    // of that range and at one value between.
    for (int i = 0; i < 200; ++i) {
        const int number = ZQ::uniqueClassNumber();
        QVERIFY(number >= 0 && number < 10000);
        QVERIFY(numbers.insert(number).second);
    }
    QCOMPARE(ZQ::numberToString(0), std::string("0"));
    QCOMPARE(ZQ::numberToString(42), std::string("42"));
    QCOMPARE(ZQ::numberToString(9999), std::string("9999"));
}

QTEST_MAIN(TestRenovoWindow)
#include "tst_renovowindow.moc"
