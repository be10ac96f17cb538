// The pen options panel, driven by mouse clicks in a real (offscreen) window.
#include "course/coursetooloptionwidget.h"
#include "paint/drawboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Each test gets a fresh host window holding the panel and a line edit below it. The line edit is
// there to take focus from the panel, standing in for a click outside it.
class TestCourseToolOptionWidget : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachButtonSendsItsValue_data();
    void eachButtonSendsItsValue();
    void ownClicksKeepItOpenOutsideClickHides();
    void resetAnnouncesDefaultsToTheBoard();

private:
    // Looks the button up by object name. It returns null when no child has that name, so callers
    // verify the result before clicking.
    QPushButton *button(const QString &name) { return panel->findChild<QPushButton *>(name); }
    void showPanel();

    QWidget *host = nullptr;
    QLineEdit *elsewhere = nullptr;
    CourseToolOptionWidget *panel = nullptr;
};

// The panel is a child of the host and starts hidden; only showPanel() makes it visible. The host
// is activated and awaited so that focus changes in later steps land in a live window.
void TestCourseToolOptionWidget::init()
{
    host = new QWidget;
    host->resize(400, 200);
    elsewhere = new QLineEdit(host);
    elsewhere->setGeometry(10, 150, 200, 30);
    panel = new CourseToolOptionWidget(host);
    panel->move(10, 10);
    host->show();
    QApplication::setActiveWindow(host);
    QVERIFY(QTest::qWaitForWindowActive(host));
    QVERIFY(panel->isHidden());
}

// Deleting the host also deletes the panel and the line edit, which are its children. The panel
// and elsewhere pointers dangle until the next init() sets them again.
void TestCourseToolOptionWidget::cleanup()
{
    delete host;
    host = nullptr;
}

// QTRY_VERIFY polls because focus may only reach the panel once the event loop has run after
// show().
void TestCourseToolOptionWidget::showPanel()
{
    panel->show();
    QTRY_VERIFY(panel->hasFocus());
}

// Each row names a button and what it must emit. A width of -1 marks a colour row, and an empty
// colour marks a width row. Width buttons 1 to 3 send 2, 3 and 4.
void TestCourseToolOptionWidget::eachButtonSendsItsValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("color");
    QTest::addColumn<int>("width");
    const QStringList colors = CourseToolOptionWidget::penColors();
    // The size is checked first so that the loop below can index entries 0 to 15 without running
    // past the end of the list.
    QCOMPARE(colors.size(), 16);
    for (int i = 0; i < 16; ++i)
        QTest::addRow("penColorBtn%d", i + 1) << QStringLiteral("penColorBtn%1").arg(i + 1) << colors.at(i) << -1;
    // penColorBtn9 is pinned to #FFFFFF on its own, rather than read from penColors(). A reordered
    // list would then fail here even though the sixteen rows above still pass.
    QTest::newRow("penColorBtn9 is white") << QStringLiteral("penColorBtn9") << QStringLiteral("#FFFFFF") << -1;
    QTest::newRow("lineWidthBtn1") << QStringLiteral("lineWidthBtn1") << QString() << 2;
    QTest::newRow("lineWidthBtn2") << QStringLiteral("lineWidthBtn2") << QString() << 3;
    QTest::newRow("lineWidthBtn3") << QStringLiteral("lineWidthBtn3") << QString() << 4;
}

void TestCourseToolOptionWidget::eachButtonSendsItsValue()
{
    QFETCH(QString, name);
    QFETCH(QString, color);
    QFETCH(int, width);
    showPanel();
    QSignalSpy colorSpy(panel, &CourseToolOptionWidget::signalPenColorChange);
    QSignalSpy widthSpy(panel, &CourseToolOptionWidget::signalLineWidthChange);
    QPushButton *target = button(name);
    QVERIFY(target);
    // Twice: a width click sends even when its button is already checked.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(target, Qt::LeftButton);
    // For a colour row the preview button's style sheet must carry the colour clicked last. For a
    // width row the clicked button must stay checked after two clicks.
    if (width < 0) {
        QCOMPARE(colorSpy.size(), 2);
        QCOMPARE(colorSpy.at(1).at(0).toString(), color);
        QVERIFY(button(QStringLiteral("previewBtn"))->styleSheet().contains(QStringLiteral("background-color:%1;").arg(color)));
        QVERIFY(widthSpy.isEmpty());
    } else {
        QCOMPARE(widthSpy.size(), 2);
        QCOMPARE(widthSpy.at(1).at(0).toInt(), width);
        QVERIFY(target->isChecked());
        QVERIFY(colorSpy.isEmpty());
    }
    QVERIFY(panel->isVisible());
}

void TestCourseToolOptionWidget::ownClicksKeepItOpenOutsideClickHides()
{
    showPanel();
    QTest::mouseClick(button(QStringLiteral("penColorBtn3")), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("lineWidthBtn3")), Qt::LeftButton);
    // This click lands on the panel's own surface, not on a button. The panel must keep both its
    // visibility and its focus.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(260, 30));
    QVERIFY(panel->isVisible());
    QVERIFY(panel->hasFocus());
    // Clicking into the line edit moves focus away from the panel. Hiding may wait for the event
    // loop, so it is polled.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QTRY_VERIFY(panel->isHidden());
}

void TestCourseToolOptionWidget::resetAnnouncesDefaultsToTheBoard()
{
    DrawBoard board(host);
    board.setDefaultSize(QSize(500, 400)); // width scale 1
    connect(panel, &CourseToolOptionWidget::signalPenColorChange, &board, &DrawBoard::onColorChange);
    connect(panel, &CourseToolOptionWidget::signalLineWidthChange, &board, &DrawBoard::onLineWidthChange);
    showPanel();
    QTest::mouseClick(button(QStringLiteral("penColorBtn5")), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("lineWidthBtn3")), Qt::LeftButton);
    // The board stores the panel's colour with alpha 128, so button 5 arrives as a
    // half-transparent colour. Width button 3 gives 4 at this page size.
    QCOMPARE(board.getPenColor(), QColor(0x30, 0x84, 0x30, 128));
    QCOMPARE(board.getPenWidth(), 4u);
    QSignalSpy colorSpy(panel, &CourseToolOptionWidget::signalPenColorChange);
    QSignalSpy widthSpy(panel, &CourseToolOptionWidget::signalLineWidthChange);
    // resetOptions() emits exactly one colour (#FB3838) and one width (2). The connected board
    // then switches to those values at the same alpha of 128.
    panel->resetOptions();
    QCOMPARE(colorSpy.size(), 1);
    QCOMPARE(colorSpy.at(0).at(0).toString(), QStringLiteral("#FB3838"));
    QCOMPARE(widthSpy.size(), 1);
    QCOMPARE(widthSpy.at(0).at(0).toInt(), 2);
    QVERIFY(button(QStringLiteral("lineWidthBtn1"))->isChecked());
    QVERIFY(!button(QStringLiteral("lineWidthBtn3"))->isChecked());
    QCOMPARE(board.getPenColor(), QColor(0xFB, 0x38, 0x38, 128));
    QCOMPARE(board.getPenWidth(), 2u);
}

QTEST_MAIN(TestCourseToolOptionWidget)
#include "tst_coursetooloptionwidget.moc"
