// The course tool bar and the scroll area as the user meets them.
#include "course/coursescrollarea.h"
#include "course/coursetoolview.h"
#include "utils/globalvalues.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

// Every slot makes its own bar or area. listenerBar sets the global g_userType before each bar is
// built and leaves it at 0.
class TestCourseToolView : public QObject
{
    Q_OBJECT

private slots:
    void pageCombo_data();
    void pageCombo();
    void rateCombo();
    void listenerBar();
    void scrollReports();
};

void TestCourseToolView::pageCombo_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("shown");
    // The zero-based page index the signal is expected to carry.
    QTest::addColumn<int>("emitted"); // -1: nothing
    // Item 0 is the display item, so picking index 3 means page 3. The signal sends ("3", 2), and
    // the display still reads "1/5".
    QTest::newRow("pick 3") << 0 << 5 << 3 << "1/5" << 2;
    // Picking the display item itself sends nothing.
    QTest::newRow("pick the display item") << 1 << 5 << 0 << "2/5" << -1;
    // With no pages the combo holds only the display item, which reads "1/0".
    QTest::newRow("empty file") << 0 << 0 << 0 << "1/0" << -1;
}

void TestCourseToolView::pageCombo()
{
    QFETCH(int, page);
    QFETCH(int, count);
    QFETCH(int, pick);
    QFETCH(QString, shown);
    QFETCH(int, emitted);
    CourseToolView bar;
    QSignalSpy spy(&bar, &CourseToolView::signalPageComboboxChanged);
    bar.setPageCombox(page, count);
    auto *combo = bar.findChild<QComboBox *>("pageComboBox");
    // One item for each page, plus the display item at index 0.
    QCOMPARE(combo->count(), count + 1);
    combo->setCurrentIndex(pick);
    // After any pick the combo goes back to the display item.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->itemText(0), shown);
    QCOMPARE(spy.count(), emitted < 0 ? 0 : 1);
    if (emitted >= 0)
        QCOMPARE(spy.first(), QList<QVariant>({QString::number(emitted + 1), emitted}));
}

void TestCourseToolView::rateCombo()
{
    CourseToolView bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto *combo = bar.findChild<QComboBox *>("rationComboBox");
    QSignalSpy spy(&bar, &CourseToolView::signalRationComboboxChanged);
    QCOMPARE(combo->currentText(), QString("100%"));
    // A rate that is not in the list leaves no current item, rather than keeping 100%.
    bar.setRateCombox(0.6);
    QCOMPARE(combo->currentIndex(), -1);
    bar.setRateCombox(2.0);
    QCOMPARE(combo->currentText(), QString("200%"));
    // Setting the rate from code emits nothing; only the user's pick is reported.
    QCOMPARE(spy.count(), 0);
    combo->setFocus();
    // Key_Down on the focused combo moves one item, from 200% to 300%. The signal carries the text
    // and the factor 3.0.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), QList<QVariant>({QString("300%"), 3.0}));
}

void TestCourseToolView::listenerBar()
{
    // The user type is set before the bar is built: 1 gives the listener's bar.
    g_userType = 1;
    CourseToolView bar;
    bar.setToolBtnHidden(true);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // For the listener the pull button starts checked. The draw buttons and the colour button are
    // hidden, while the page combo and the course name stay.
    QVERIFY(bar.findChild<QPushButton *>("pullButton")->isChecked());
    for (QPushButton *button : bar.drawButtons())
        QVERIFY(!button->isVisible());
    QVERIFY(!bar.findChild<QPushButton *>("colorButton")->isVisible());
    QVERIFY(bar.findChild<QComboBox *>("pageComboBox")->isVisible());
    QVERIFY(bar.findChild<QLabel *>("courseNameLabel")->isVisible());
    g_userType = 0;
    // The lecturer's bar starts with the pen checked and undo hidden.
    CourseToolView lecturer;
    lecturer.show();
    QVERIFY(lecturer.findChild<QPushButton *>("penButton")->isChecked());
    QVERIFY(!lecturer.findChild<QPushButton *>("undoButton")->isVisible());
}

void TestCourseToolView::scrollReports()
{
    CourseScrollArea area;
    auto *content = new QWidget;
    content->setMinimumSize(2000, 2000);
    area.setWidget(content);
    area.resize(300, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QSignalSpy spy(&area, &CourseScrollArea::signalScrollAreaMove);
    // Waiting 60 ms lets any gap since showing pass, so that the first wheel is taken.
    QTest::qWait(60);
    // The wheel scrolls once and reports where the view stands.
    QWheelEvent wheel(QPointF(10, 10), area.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.viewport(), &wheel);
    // One notch scrolls 240 pixels. The report's second argument is the vertical value.
    QCOMPARE(area.verticalScrollBar()->value(), 240);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(1).toInt(), 240);
    // The second wheel comes straight after the first, so it falls inside the gap.
    QApplication::sendEvent(area.viewport(), &wheel); // inside the gap: swallowed
    QCOMPARE(area.verticalScrollBar()->value(), 240);
    // Two drag moves 10 ms apart scroll both times, the first alone is reported, and the
    // release reports the final place.
    QTest::qWait(60);
    spy.clear();
    const QPoint g = area.mapToGlobal(QPoint(150, 150));
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, area.viewport()->mapFromGlobal(global), global, b, bs, Qt::NoModifier);
        QApplication::sendEvent(area.viewport(), &e);
    };
    // The drag starts in the middle of the viewport.
    send(QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, g - QPoint(10, 10), Qt::NoButton, Qt::LeftButton);
    QTest::qWait(10);
    // Over both moves the mouse goes 30 left and 20 up, and the view scrolls the other way:
    // horizontal 0 to 30, vertical 240 to 260.
    send(QEvent::MouseMove, g - QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(area.horizontalScrollBar()->value(), 30);
    QCOMPARE(area.verticalScrollBar()->value(), 260);
    // The second move came only 10 ms after the first, so it scrolled but was not reported.
    QCOMPARE(spy.count(), 1);
    send(QEvent::MouseButtonRelease, g - QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(spy.count(), 2);
    // The release reports the final place, (30, 260).
    QCOMPARE(spy.last().mid(0, 2), QList<QVariant>({30, 260}));
    // A move from outside is not echoed.
    area.setScrollArea(5, 6);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(area.horizontalScrollBar()->value(), 5);
}

// QTEST_MAIN makes a QApplication, which the shown widgets need.
QTEST_MAIN(TestCourseToolView)
#include "tst_coursetoolview.moc"
