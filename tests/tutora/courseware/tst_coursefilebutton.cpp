// Course-file tabs and the tab row: naming, icons, progress fill, clicks, sideways wheel.
#include "tooltipshown.h"

#include "course/coursefilebutton.h"
#include "course/selectcoursescrollarea.h"
#include "course/toolbutton.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

// Every slot builds its own tab or tab row, so no state carries from one case to the next. Each
// data slot feeds its rows to the slot of the same name without "_data".
class TestCourseFileButton : public QObject
{
    Q_OBJECT

private slots:
    void naming_data();
    void naming();
    void icons_data();
    void icons();
    void progressAndClicks();
    void tabRowWheel();
    void toolTipShowsNameAsTyped();
};

void TestCourseFileButton::naming_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    // Together the rows fix the breaks. A short name stays on one line. At scale 1.0 a five-letter
    // base goes on its own line above the extension. An eight-letter base is cut to seven letters,
    // and "..." goes before the extension.
    QTest::newRow("short") << "a.ppt" << 1.0 << "a.ppt";
    QTest::newRow("cut") << "lesson12.pptx" << 1.0 << "lesson1\n...pptx";
    QTest::newRow("middle") << "abcde.pdf" << 1.0 << "abcde\n.pdf";
    // At scale 1.25 the limit is lower: a four-letter base still stands alone, but a five-letter
    // base already gets "..." before the extension.
    QTest::newRow("large middle") << "abcd.doc" << 1.25 << "abcd\n.doc";
    QTest::newRow("large cut") << "abcde.doc" << 1.25 << "abcde\n...doc";
}

void TestCourseFileButton::naming()
{
    QFETCH(QString, name);
    QFETCH(double, scale);
    QFETCH(QString, text);
    QCOMPARE(CourseFileButton::buttonText(name, scale), text);
}

void TestCourseFileButton::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("icon");
    // An upper-case extension still gets its icon, so the extension is matched whatever its case.
    QTest::newRow("upper-case picture") << "PIC.JPG" << true;
    QTest::newRow("video") << "a.mp4" << true;
    QTest::newRow("unknown") << "notes.txt" << false;
}

void TestCourseFileButton::icons()
{
    QFETCH(QString, name);
    QFETCH(bool, icon);
    // ignoreMessage both hides the warning and fails the test if it never comes. It must be set
    // before the tab is built, because the constructor already chooses the icon.
    if (!icon)
        QTest::ignoreMessage(QtWarningMsg, "CourseFileButton::setBtnIcon unknow fileType: txt");
    CourseFileButton tab("1_1", name);
    QCOMPARE(!tab.fileButton()->icon().isNull(), icon);
    // The icon size is 40x40 whether or not an icon was found.
    QCOMPARE(tab.fileButton()->iconSize(), QSize(40, 40));
}

void TestCourseFileButton::progressAndClicks()
{
    CourseFileButton tab("812_1", "a.ppt");
    // A progress of 500 becomes the gradient stop x2:0.5 in the style sheet.
    tab.setProgress(500);
    QVERIFY(tab.fileButton()->styleSheet().contains("x2:0.5,"));
    // Going back to 0 shows that the fill also shrinks, and the style sheet is rebuilt on each
    // call.
    tab.setProgress(0);
    QVERIFY(tab.fileButton()->styleSheet().contains("x2:0,"));
    // The clicks need the tab shown and exposed, so that mouseClick reaches a visible button.
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QSignalSpy left(&tab, &CourseFileButton::signalBtnLeftClicked);
    QSignalSpy right(&tab, &CourseFileButton::signalBtnRightClicked);
    // A right click emits only the right signal, and it carries the file id given to the
    // constructor.
    QTest::mouseClick(tab.fileButton(), Qt::RightButton);
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.first().first().toString(), QString("812_1"));
    QCOMPARE(left.count(), 0);
    QTest::mouseClick(tab.fileButton(), Qt::LeftButton);
    QCOMPARE(left.count(), 1);
}

void TestCourseFileButton::tabRowWheel()
{
    SelectCourseScrollArea row;
    auto *strip = new QWidget;
    // A 3000-pixel strip in a 400-pixel row leaves room to scroll sideways.
    strip->setMinimumSize(3000, 100);
    row.setWidget(strip);
    row.resize(400, 130);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    // One notch down on the vertical wheel, with no horizontal part.
    QWheelEvent down(QPointF(10, 10), row.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row.viewport(), &down);
    // The row turns the vertical wheel into a horizontal scroll of at least 120 pixels for one
    // notch.
    QVERIFY(row.horizontalScrollBar()->value() >= 120);
}

// The server's file names in the tab's tip read as they stand, markup and ampersands too.
void TestCourseFileButton::toolTipShowsNameAsTyped()
{
    for (const QString &name : {QStringLiteral("<b>a</b><img src=\"/etc/hostname\">.ppt"), QStringLiteral("A & B.pdf"),
                                QStringLiteral("plain.pdf")}) {
        CourseFileButton tab("1_1", name);
        // A fresh tab for each name means one case's tip cannot carry over to the next.
        QCOMPARE(toolTipShown(tab.fileButton()->toolTip()), name);
    }
}

QTEST_MAIN(TestCourseFileButton)
#include "tst_coursefilebutton.moc"
