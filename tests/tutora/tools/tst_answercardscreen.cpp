// The answer card, its result window and the roll call on a real X screen with a window
// manager, in the test's own framed school-class board: the teacher opens each from the menu,
// marks and starts with the real pointer, views the results, and leaves every window by its
// close button. The screen with the result window is kept as a screenshot.
#include "toolsrig.h"

#include "mainmenu/menubutton.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "windowmanager.h"

#include <QProcess>
#include <qcustomplot.h>
#include <QtTest>

namespace {

// Where the X server has a window, as xdotool reads it.
QPoint serverPosition(QWidget *top)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {"getwindowgeometry", "--shell", QString::number(top->winId())});
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return QPoint(-1, -1);
    QPoint at(-1, -1);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Waits until the window holding the widget is active, then clicks the widget's centre with
// the real pointer, placed from where the X server has the window: a frame the window manager
// just placed may not have told the toolkit its new position yet.
bool clickOn(QWidget *w)
{
    QWidget *top = w->window();
    if (!QTest::qWaitForWindowActive(top))
        return false;
    QTest::qWait(150);
    QPoint origin = serverPosition(top);
    if (origin.x() < 0)
        origin = top->geometry().topLeft();
    return PointerInput::clickAt(origin + w->mapTo(top, w->rect().center()));
}

// Pixels of one colour within a rectangle of the screen.
int countColour(const QImage &shot, const QRect &area, QRgb colour)
{
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += shot.pixel(x, y) == colour;
    return n;
}

} // namespace

class TestAnswerCardScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void teacherRunsAQuestionAndARollCallWithThePointer();

private:
    WindowManager windowManager;
};

void TestAnswerCardScreen::initTestCase()
{
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
}

void TestAnswerCardScreen::teacherRunsAQuestionAndARollCallWithThePointer()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    rig.addStudents({ToolsRig::student("s1", "张三"), ToolsRig::student("s2", "李四"),
                     ToolsRig::student("s3", "王五")});
    g_courseStudents.insert("s1", "张三,101");
    g_courseStudents.insert("s2", "李四,102");
    g_courseStudents.insert("s3", "王五,103");
    rig.frame->resize(1100, 720);
    rig.frame->move(20, 20);
    rig.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.frame));

    // The menu's answer button opens the card.
    QVERIFY(clickOn(rig.board->menu()->form().answerButton));
    TitleView *cardFrame = rig.board->answerFrame();
    QTRY_VERIFY(cardFrame->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(cardFrame));
    // One more option, then B and E marked, then start.
    QVERIFY(clickOn(rig.card()->addButton()));
    QTRY_COMPARE(rig.card()->optionButtons()->buttons().size(), 5);
    QVERIFY(QTest::qWaitForWindowExposed(cardFrame));
    QList<QAbstractButton *> options = rig.card()->optionButtons()->buttons();
    QVERIFY(clickOn(options.at(1)));
    QVERIFY(clickOn(options.at(4)));
    QTRY_VERIFY(options.at(1)->isChecked() && options.at(4)->isChecked());
    QVERIFY(clickOn(rig.card()->sendButton()));
    QVERIFY(rig.link.peer.waitForType(9));
    QVERIFY(rig.link.peer.receivedOfType(9).first().fields.value(3).contains("\"Ace\":\"BE\""));
    QTRY_COMPARE(rig.card()->progressLabel()->text(), QStringLiteral("0/3"));

    QVERIFY(rig.answer("张三", "BE", "s1"));
    QVERIFY(rig.answer("李四", "B", "s2"));
    QVERIFY(rig.answer("王五", "AE", "s3"));
    QTRY_COMPARE(rig.card()->progressLabel()->text(), QStringLiteral("3/3"));
    ScreenCapture::rootWindow(QStringLiteral("answercardrunning.png"));
    QVERIFY(clickOn(rig.card()->sendButton()));
    TitleView *resultFrame = rig.board->resultFrame();
    QTRY_VERIFY(resultFrame->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(resultFrame));
    QVERIFY(!cardFrame->isVisible());
    QTRY_COMPARE(rig.forwardsOfType("8").size(), 1);

    // The screen: blue bars for B and E, a grey one for A, inside the chart.
    const QImage shot = ScreenCapture::rootWindow(QStringLiteral("answerresult.png"));
    QVERIFY(!shot.isNull());
    QWidget *chart = rig.result()->plot();
    const QRect chartArea(serverPosition(resultFrame) + chart->mapTo(resultFrame, QPoint(0, 0)),
                          chart->size());
    const int blue = countColour(shot, chartArea, qRgb(90, 160, 232));
    const int grey = countColour(shot, chartArea, qRgb(238, 238, 238));
    QVERIFY2(blue > 1000, qPrintable(QString::number(blue)));
    QVERIFY2(grey > 300, qPrintable(QString::number(grey)));
    QCOMPARE(rig.result()->table()->rowCount(), 3);

    // The result window is left by its close button, which empties it.
    QVERIFY(clickOn(resultFrame->form().exitButton));
    QTRY_VERIFY(!resultFrame->isVisible());
    QCOMPARE(rig.result()->table()->rowCount(), 0);

    // The card again, left by its close button: the class is told the question is closed.
    QVERIFY(clickOn(rig.board->menu()->form().answerButton));
    QTRY_VERIFY(cardFrame->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(cardFrame));
    QVERIFY(clickOn(cardFrame->form().exitButton));
    QTRY_VERIFY(!cardFrame->isVisible());
    QTRY_COMPARE(rig.forwardsOfType("8").size(), 2);

    // The roll call: started with the pointer, its ticks driven here, left by its close button.
    QVERIFY(clickOn(rig.board->menu()->form().rollcallButton));
    TitleView *rollFrame = rig.board->callRollFrame();
    QTRY_VERIFY(rollFrame->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(rollFrame));
    QVERIFY(clickOn(rig.roll()->startButton()));
    QTRY_VERIFY(rig.roll()->isRunning());
    rig.roll()->ticker()->stop();
    QTRY_COMPARE(rig.forwardsOfType("10").size(), 1);
    const QString started = QString::number(rig.roll()->startedAt().toSecsSinceEpoch());
    QVERIFY(rig.link.peer.sendLine({"11", "10", "s1@" + started + "@"}));
    QTRY_COMPARE(rig.roll()->answeredCount(), 1);
    for (int i = 0; i < 20; ++i)
        rig.roll()->onUpdateTime();
    QTRY_COMPARE(rig.forwardsOfType("10").size(), 2);
    QCOMPARE(rig.roll()->table()->rowCount(), 2);
    QTest::qWait(300);
    ScreenCapture::rootWindow(QStringLiteral("rollcallend.png"));
    QVERIFY(clickOn(rollFrame->form().exitButton));
    QTRY_VERIFY(!rollFrame->isVisible());
    // Opened again, it offers the start button.
    QVERIFY(clickOn(rig.board->menu()->form().rollcallButton));
    QTRY_VERIFY(rollFrame->isVisible());
    QVERIFY(rig.roll()->startButton()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(rollFrame));
    QVERIFY(clickOn(rollFrame->form().exitButton));
    QTRY_VERIFY(!rollFrame->isVisible());
}

QTEST_MAIN(TestAnswerCardScreen)
#include "tst_answercardscreen.moc"
