/*
 * Tests three notification widgets: a timed in-window tip bar, an 8×8 dot label and a toast that
 * slides up from the bottom of the screen. Children are found by object name, and the toast's
 * animation timers are found by their intervals (5 ms per step, 5000 ms stay), so the tests can
 * call onShow, onStay and onClose by hand and check each step. Other tests let the timers run and
 * poll with QTRY macros, using wide time margins because timers can fire early or late.
 */
#include "viewui/popup.h"
#include "viewui/tiplabel.h"
#include "viewui/tipwidget.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

class TstTips : public QObject
{
    Q_OBJECT

private slots:

    void tipWidgetForm();
    void tipWidgetHidesAfterItsSeconds_data();
    void tipWidgetHidesAfterItsSeconds();
    void tipWidgetSecondShowRestartsTime();
    void tipWidgetCloseButton();

    void tipLabelPaintsDotOnlyWhenOn();

    void popUpSizeAndPositions();
    void popUpRisesInTwoPixelSteps();
    void popUpRisesStaysAndFallsOnItsTimers();
    void popUpCloseDuringRiseFallsFromThere();
    void popUpMouseMoveRestartsStay();
    void popUpNewToastWhileFalling();
    void popUpWithPicture();

private:
    // Looks the child up by object name; findChild gives nullptr when nothing matches, and the
    // tests dereference the result without checking.
    static QLabel *label(QWidget *w, const char *name) { return w->findChild<QLabel *>(name); }
    static QTimer *timerWithInterval(QObject *o, int ms);
};

// Matches by interval alone, so if several child timers share an interval, the first one
// findChildren lists is returned; if none match, the result is nullptr.
QTimer *TstTips::timerWithInterval(QObject *o, int ms)
{
    const auto timers = o->findChildren<QTimer *>();
    for (QTimer *t : timers) {
        if (t->interval() == ms)
            return t;
    }
    return nullptr;
}

void TstTips::tipWidgetForm()
{
    QWidget parent;
    TipWidget tip(&parent);
    QCOMPARE(tip.size(), QSize(550, 45));
    // Equal minimum and maximum sizes mean the widget has a fixed size and layouts cannot stretch
    // it.
    QCOMPARE(tip.minimumSize(), tip.maximumSize());
    QVERIFY(tip.isHidden());
    QVERIFY(tip.autoFillBackground());
    QCOMPARE(tip.palette().color(QPalette::Inactive, QPalette::Window), QColor(255, 130, 20, 230));
    QCOMPARE(tip.palette().color(QPalette::Disabled, QPalette::Window), QColor(255, 130, 20, 230));
    auto *button = tip.findChild<QPushButton *>("closeButton");
    QVERIFY(button);
    QCOMPARE(button->size(), QSize(15, 15));
    QVERIFY(label(&tip, "textLabel")->wordWrap());
    // The close picture is ours and loads.
    QVERIFY(!QPixmap(":/clsrc/image/centerview/close_01.png").isNull());
    QVERIFY(!QPixmap(":/clsrc/image/centerview/close_02.png").isNull());
}

void TstTips::tipWidgetHidesAfterItsSeconds_data()
{
    QTest::addColumn<int>("seconds"); // -1: the one-argument overload
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("zero seconds") << 0 << 0;
    QTest::newRow("one second") << 1 << 1000;
    // The one-argument overload is expected to hide after 5000 ms.
    QTest::newRow("default five seconds") << -1 << 5000;
}

void TstTips::tipWidgetHidesAfterItsSeconds()
{
    QFETCH(int, seconds);
    QFETCH(int, expectedMs);
    QWidget parent;
    parent.resize(600, 100);
    parent.show();
    TipWidget tip(&parent);

    QElapsedTimer clock;
    clock.start();
    if (seconds < 0)
        tip.showTip(QStringLiteral("上课了"));
    else
        tip.showTip(QStringLiteral("上课了"), unsigned(seconds));
    QVERIFY(tip.isVisible());
    QCOMPARE(label(&tip, "textLabel")->text(), QStringLiteral("上课了"));

    // The 3000 ms of extra polling absorbs a slow event loop; only the early bound below is
    // strict.
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), expectedMs + 3000);
    const qint64 took = clock.elapsed();
    // Coarse timers may fire up to 5 % early.
    QVERIFY2(took >= expectedMs * 95 / 100, qPrintable(QString::number(took)));
    // Hiding also clears the label, so a later tip never shows stale text.
    QVERIFY(label(&tip, "textLabel")->text().isEmpty());
}

void TstTips::tipWidgetSecondShowRestartsTime()
{
    QWidget parent;
    parent.show();
    TipWidget tip(&parent);
    QElapsedTimer clock;
    clock.start();
    tip.showTip(QStringLiteral("first"), 2);
    QTest::qWait(1000);
    const qint64 second = clock.elapsed();
    tip.showTip(QStringLiteral("second"), 2);
    QCOMPARE(label(&tip, "textLabel")->text(), QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 6000);
    // The second call must restart the countdown. If the first 2 s timer kept running, the tip
    // would hide at about 2000 ms, only about 1000 ms after the second show, and this check would
    // fail.
    QVERIFY2(clock.elapsed() - second >= 1900, qPrintable(QString::number(clock.elapsed())));
}

void TstTips::tipWidgetCloseButton()
{
    QWidget parent;
    parent.show();
    TipWidget tip(&parent);
    tip.showTip(QStringLiteral("网络不稳定"), 60);
    auto *button = tip.findChild<QPushButton *>("closeButton");
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!tip.isVisible());
    QVERIFY(label(&tip, "textLabel")->text().isEmpty());

    // The stopped timer must not hide a later tip early: show again and check it stays up.
    tip.hideCloseButton();
    tip.showTip(QStringLiteral("again"), 60);
    // hideCloseButton stays in force across the next showTip.
    QVERIFY(!button->isVisible());
    // A short wait lets any timer left from the closed tip fire before visibility is checked.
    QTest::qWait(50);
    QVERIFY(tip.isVisible());
    tip.slotCloseButtonClicked();
    QVERIFY(!tip.isVisible());
}

void TstTips::tipLabelPaintsDotOnlyWhenOn()
{
    TipLabel dot;
    dot.setText(QStringLiteral("text that must never show"));
    QCOMPARE(dot.size(), QSize(8, 8));

    auto paint = [&dot]() {
        QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Only DrawChildren is passed, without DrawWindowBackground, so the image holds just what
        // the widget paints itself.
        dot.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };

    const QImage off = paint();
    // Every pixel is zero when off, so the text set earlier is never drawn.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(off.pixel(x, y), 0u);

    dot.setTipVisible(true);
    const QImage on = paint();
    QCOMPARE(QColor(on.pixel(4, 4)), QColor("#fe6464"));
    QCOMPARE(QColor(on.pixel(3, 3)), QColor("#fe6464"));
    QCOMPARE(qAlpha(on.pixel(0, 0)), 0); // a circle, not a square

    dot.setTipVisible(false);
    // Turning the dot off gives exactly the first blank image again.
    QCOMPARE(paint(), off);
}

void TstTips::popUpSizeAndPositions()
{
    // The offscreen platform has one 800 x 600 screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(area, QRect(0, 0, 800, 600));
    PopUp pop;
    QCOMPARE(pop.size(), QSize(100, 75)); // 800 / 8, (100 / 4) * 3
    QCOMPARE(pop.minimumSize(), pop.maximumSize());
    const Qt::WindowFlags expected = Qt::ToolTip | Qt::BypassWindowManagerHint
        | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
    QCOMPARE(pop.windowFlags() & expected, expected);
    QVERIFY(pop.testAttribute(Qt::WA_MouseTracking));
    QCOMPARE(label(&pop, "titleLabel")->text(), QStringLiteral("提示"));
    QCOMPARE(pop.findChild<QPushButton *>("closeButton")->size(), QSize(16, 16));
    QVERIFY(label(&pop, "textLabel")->wordWrap());
    QCOMPARE(label(&pop, "textLabel")->alignment(), Qt::AlignCenter);
    QVERIFY(!QPixmap(":/image/title/close-4.png").isNull());
    QVERIFY(pop.isHidden());

    pop.showDialog(QStringLiteral("学生举手了"));
    QVERIFY(pop.isVisible());
    // 699 is the area's right edge, 799, minus the width of 100; 599 is the area's bottom edge, so
    // the toast starts just off-screen.
    QCOMPARE(pop.pos(), QPoint(699, 599)); // hidden below the bottom edge
    QCOMPARE(label(&pop, "textLabel")->text(), QStringLiteral("学生举手了"));
}

void TstTips::popUpRisesInTwoPixelSteps()
{
    PopUp pop;
    pop.showDialog(QStringLiteral("t"));
    QTimer *showTimer = timerWithInterval(&pop, 5);
    QTimer *stayTimer = timerWithInterval(&pop, 5000);
    QVERIFY(showTimer && stayTimer);

    // Ticks driven by hand, so each step is seen; h = 75 needs 38 steps to reach 524.
    int steps = 0;
    int y = pop.pos().y();
    while (!stayTimer->isActive() && steps < 100) {
        pop.onShow();
        ++steps;
        // The last rising step may move less than two pixels before the stay starts (525 to 524),
        // so only steps that leave the stay timer inactive are checked for a full two-pixel move.
        if (!stayTimer->isActive()) {
            QCOMPARE(pop.pos().y(), y - 2);
            y = pop.pos().y();
        }
    }
    QCOMPARE(steps, 38);
    QCOMPARE(pop.pos(), QPoint(699, 524));
    QVERIFY(!showTimer->isActive());

    // onStay stops the stay timer, and from here each onClose lowers the toast by two pixels.
    pop.onStay();
    QVERIFY(!stayTimer->isActive());
    steps = 0;
    while (pop.isVisible() && steps < 100) {
        pop.onClose();
        ++steps;
        if (pop.isVisible())
            QCOMPARE(pop.pos().y(), 524 + 2 * steps);
    }
    // 37 steps bring it to 524 + 74 = 598; the 38th would pass the bottom edge and hides it
    // instead.
    QCOMPARE(steps, 38);
    QVERIFY(pop.isHidden());
}

void TstTips::popUpRisesStaysAndFallsOnItsTimers()
{
    PopUp pop;
    QElapsedTimer clock;
    clock.start();
    pop.showDialog(QStringLiteral("t"));
    QTRY_COMPARE_WITH_TIMEOUT(pop.pos(), QPoint(699, 524), 3000);
    const qint64 up = clock.elapsed();
    // Shown, it stays five seconds before falling. The arrival is seen by polling, so on a
    // loaded machine `up` can be noticed well after the stay timer started.
    QTRY_VERIFY_WITH_TIMEOUT(pop.pos().y() > 524, 9000);
    QVERIFY2(clock.elapsed() - up >= 4500, qPrintable(QString::number(clock.elapsed() - up)));
    QTRY_VERIFY_WITH_TIMEOUT(pop.isHidden(), 3000);
}

void TstTips::popUpCloseDuringRiseFallsFromThere()
{
    PopUp pop;
    pop.showDialog(QStringLiteral("t"));
    for (int i = 0; i < 10; ++i)
        pop.onShow();
    // Ten rising steps from 599 give 599 − 20 = 579.
    QCOMPARE(pop.pos().y(), 579);
    QTest::mouseClick(pop.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    // Clicking close stops the stay countdown even though the toast never reached its top.
    QVERIFY(!timerWithInterval(&pop, 5000)->isActive());
    pop.onClose();
    // The fall starts from 579, where the rise stopped, and not from 524.
    QCOMPARE(pop.pos().y(), 581);
    QTRY_VERIFY_WITH_TIMEOUT(pop.isHidden(), 3000);
    // Once hidden, the toast rests at its starting height of 599.
    QCOMPARE(pop.pos().y(), 599);
}

void TstTips::popUpMouseMoveRestartsStay()
{
    PopUp pop;
    pop.showDialog(QStringLiteral("t"));
    // Steps the rise by hand until arrival starts the 5000 ms stay.
    while (!timerWithInterval(&pop, 5000)->isActive())
        pop.onShow();
    QTimer *stay = timerWithInterval(&pop, 5000);
    // Coarse timers round their expiry by up to 5 %, so compare with wide margins.
    QTest::qWait(1500);
    // After 1500 ms about 3500 ms should remain.
    QVERIFY2(stay->remainingTime() < 4000, qPrintable(QString::number(stay->remainingTime())));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Mouse tracking is on, so a move with no button pressed still reaches the widget and restarts
    // the stay at about 5000 ms.
    QApplication::sendEvent(&pop, &move);
    QVERIFY(stay->isActive());
    QVERIFY2(stay->remainingTime() > 4500, qPrintable(QString::number(stay->remainingTime())));
}

void TstTips::popUpNewToastWhileFalling()
{
    PopUp pop;
    pop.showDialog(QStringLiteral("first"));
    while (!timerWithInterval(&pop, 5000)->isActive())
        pop.onShow();
    pop.onStay();
    // 37 falling steps leave it at 598, one step from hiding.
    for (int i = 0; i < 37; ++i)
        pop.onClose();
    // One step before the first toast is gone, a second one is asked for.
    pop.showDialog(QStringLiteral("second"));
    // The second toast, shown mid-fall, runs the full rise again to 524 instead of finishing the
    // fall.
    QTRY_COMPARE_WITH_TIMEOUT(pop.pos(), QPoint(699, 524), 3000);
    QVERIFY(pop.isVisible());
    QCOMPARE(label(&pop, "textLabel")->text(), QStringLiteral("second"));
}

void TstTips::popUpWithPicture()
{
    PopUp pop;
    pop.showDialogWithImg(QStringLiteral("图片"), QStringLiteral(":/image/tip/exclamatory.png"));
    const QPixmap shown = label(&pop, "imgLabel")->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    // Scaled into (w * 2 / 5, h * 2 / 5) = (40, 30), keeping the square's aspect ratio.
    QCOMPARE(shown.size(), QSize(30, 30));
    // A toast with a picture starts rising just like a text-only one.
    QVERIFY(timerWithInterval(&pop, 5)->isActive());
}

QTEST_MAIN(TstTips)
#include "tst_tips.moc"
