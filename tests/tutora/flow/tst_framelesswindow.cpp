// The frameless window and the title view, offscreen: the hit test as a table, the flag words
// the client uses, the window states, the first show and the frame's life.
#include "utils/globalvalues.h"
#include "window/framelesswindow.h"
#include "window/titlebarwidget.h"
#include "window/titleview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using Hit = FramelessWindow::HitCode;

// Qt Test runs each private slot as a test; a slot ending in _data fills the table that its
// namesake without the suffix reads with QFETCH, once per row.
class TstFramelessWindow : public QObject
{
    Q_OBJECT

private slots:
    void edgeHit_data();
    void edgeHit();
    void hitTestOnWindow_data();
    void hitTestOnWindow();
    void titleWidgetDestroyedIsForgotten();
    void shadowAlphaTable();
    void windowStates();
    void flagWords_data();
    void flagWords();
    void firstShowSizesAndCentres();
    void customCloseAndDoubleClick();
    void closeButtonClosesFrameAndContent();
    void destroyedContentDeletesFrame();
    void classTitleAndCustomWidget();
};

void TstFramelessWindow::edgeHit_data()
{
    // horizontal and vertical say whether the width or the height may change; code is the HitCode
    // expected, stored as int so QCOMPARE can match the int that edgeHit returns.
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("code");
    // Window rectangle (100, 100) 200 x 150: right edge 300, bottom edge 250 (exclusive).
    QTest::newRow("left band") << QPoint(100, 175) << true << true << int(Hit::HitLeft);
    // The left band is eight pixels wide: x 100 to 107 are in it.
    QTest::newRow("left band inner") << QPoint(107, 175) << true << true << int(Hit::HitLeft);
    // 100 + 8 = 108 is the first column past the left band.
    QTest::newRow("past left band") << QPoint(108, 175) << true << true << int(Hit::HitNowhere);
    QTest::newRow("right band") << QPoint(299, 175) << true << true << int(Hit::HitRight);
    // The right band mirrors the left: 300 - 8 = 292 is its first column and 299 its last.
    QTest::newRow("right band inner") << QPoint(292, 175) << true << true << int(Hit::HitRight);
    QTest::newRow("before right band") << QPoint(291, 175) << true << true << int(Hit::HitNowhere);
    // x 300 is one past the exclusive right edge, so a point just outside the rectangle hits
    // nothing.
    QTest::newRow("outside right") << QPoint(300, 175) << true << true << int(Hit::HitNowhere);
    QTest::newRow("top band") << QPoint(200, 100) << true << true << int(Hit::HitTop);
    QTest::newRow("bottom band") << QPoint(200, 249) << true << true << int(Hit::HitBottom);
    // A point in two bands at once gets the corner code; (101, 101) lies in both the left and the
    // top band.
    QTest::newRow("top left") << QPoint(101, 101) << true << true << int(Hit::HitTopLeft);
    QTest::newRow("top right") << QPoint(298, 101) << true << true << int(Hit::HitTopRight);
    QTest::newRow("bottom left") << QPoint(101, 248) << true << true << int(Hit::HitBottomLeft);
    QTest::newRow("bottom right") << QPoint(298, 248) << true << true << int(Hit::HitBottomRight);
    QTest::newRow("centre") << QPoint(200, 175) << true << true << int(Hit::HitNowhere);
    // Equal minimum and maximum width: only top and bottom bands.
    QTest::newRow("fixed width left") << QPoint(101, 175) << false << true << int(Hit::HitNowhere);
    // With horizontal resizing off, the same corner point keeps only its top band, so the corner
    // collapses to HitTop.
    QTest::newRow("fixed width corner") << QPoint(101, 101) << false << true << int(Hit::HitTop);
    QTest::newRow("fixed width bottom corner") << QPoint(298, 248) << false << true << int(Hit::HitBottom);
    // Equal minimum and maximum height: only left and right.
    QTest::newRow("fixed height top") << QPoint(200, 101) << true << false << int(Hit::HitNowhere);
    QTest::newRow("fixed height corner") << QPoint(101, 101) << true << false << int(Hit::HitLeft);
    // With both directions fixed, no band counts, even at a corner.
    QTest::newRow("fixed size corner") << QPoint(101, 101) << false << false << int(Hit::HitNowhere);
}

void TstFramelessWindow::edgeHit()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    QFETCH(int, code);
    QCOMPARE(FramelessWindow::edgeHit(QRect(100, 100, 200, 150), pos, horizontal, vertical), code);
}

void TstFramelessWindow::hitTestOnWindow_data()
{
    // where names a spot that hitTestOnWindow turns into window coordinates; the three flags are
    // applied to the window before it is shown.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<bool>("fixedSize");
    QTest::addColumn<int>("code");
    QTest::newRow("free title area") << "title" << true << true << false << int(Hit::HitCaption);
    QTest::newRow("caption label") << "caption" << true << true << false << int(Hit::HitCaption);
    QTest::newRow("button in title") << "button" << true << true << false << int(Hit::HitNowhere);
    QTest::newRow("label not registered") << "other" << true << true << false << int(Hit::HitNowhere);
    QTest::newRow("title, not movable") << "title" << true << false << false << int(Hit::HitNowhere);
    QTest::newRow("content") << "content" << true << true << false << int(Hit::HitNowhere);
    QTest::newRow("corner") << "corner" << true << true << false << int(Hit::HitBottomRight);
    QTest::newRow("corner, not resizable") << "corner" << false << true << false << int(Hit::HitNowhere);
    QTest::newRow("corner, fixed size") << "corner" << true << true << true << int(Hit::HitNowhere);
    QTest::newRow("fixed size still drags") << "title" << true << true << true << int(Hit::HitCaption);
}

void TstFramelessWindow::hitTestOnWindow()
{
    QFETCH(QString, where);
    QFETCH(bool, resizable);
    QFETCH(bool, movable);
    QFETCH(bool, fixedSize);
    QFETCH(int, code);

    // The window is 400 x 300 at (50, 60); the title widget holds a registered caption label, an
    // unregistered label and a button, so each kind of child can be probed.
    FramelessWindow window(false);
    window.setGeometry(50, 60, 400, 300);
    auto *title = new QWidget(&window);
    title->setGeometry(20, 20, 360, 40);
    auto *caption = new QLabel(QStringLiteral("caption"), title);
    caption->setGeometry(10, 5, 80, 30);
    auto *other = new QLabel(QStringLiteral("other"), title);
    other->setGeometry(100, 5, 80, 30);
    auto *button = new QPushButton(QStringLiteral("x"), title);
    button->setGeometry(320, 5, 30, 30);
    window.setTitleWidget(title);
    // The caption is registered twice and a null pointer is passed as well; the caption row still
    // expects HitCaption, so duplicates and null must leave the registered set working.
    window.addCaptionWidget(caption);
    window.addCaptionWidget(caption);
    window.addCaptionWidget(nullptr);
    window.setResizable(resizable);
    window.setMovable(movable);
    if (fixedSize)
        window.setFixedSize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPoint local;
    if (where == "title")
        local = QPoint(250, 40);
    else if (where == "caption")
        local = caption->mapTo(&window, QPoint(5, 5));
    else if (where == "other")
        local = other->mapTo(&window, QPoint(5, 5));
    else if (where == "button")
        local = button->mapTo(&window, QPoint(5, 5));
    else if (where == "content")
        local = QPoint(200, 200);
    else
        local = QPoint(398, 298);
    // hitTest takes a global position, so the local point is mapped first.
    QCOMPARE(window.hitTest(window.mapToGlobal(local)), code);
}

void TstFramelessWindow::titleWidgetDestroyedIsForgotten()
{
    FramelessWindow window(true);
    window.setGeometry(0, 0, 300, 200);
    auto *title = new QWidget(&window);
    title->setGeometry(10, 10, 280, 30);
    window.setTitleWidget(title);
    // (100, 20) lies inside the title widget, which spans x 10 to 290 and y 10 to 40.
    const QPoint at = window.mapToGlobal(QPoint(100, 20));
    QCOMPARE(window.hitTest(at), int(Hit::HitCaption));
    delete title;
    // After the title widget is deleted, the window must not keep using it; the same point then
    // falls on plain content and gives HitNowhere.
    QCOMPARE(window.hitTest(at), int(Hit::HitNowhere));
}

void TstFramelessWindow::shadowAlphaTable()
{
    // Expected values for arguments 3 to 14, read at index i - 3; for example, shadowAlpha(8) is
    // expected at index 5 and must return 5, and 12 and above give 0.
    const int expected[] = {100, 60, 35, 20, 10, 5, 5, 5, 5, 0, 0, 0};
    for (int i = 3; i <= 14; ++i)
        QCOMPARE(FramelessWindow::shadowAlpha(i), expected[i - 3]);
}

void TstFramelessWindow::windowStates()
{
    FramelessWindow window(true);
    window.setGeometry(100, 120, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect normal = window.geometry();
    const QRect screen = window.screen()->geometry();

    // Full screen covers the screen with the border band outside it, suspends resize and move.
    window.showFullScreen();
    QVERIFY(window.isFullScreen());
    // Full screen places the border band outside the screen: the window is the screen grown by
    // eight pixels on every side.
    QCOMPARE(window.geometry(), screen.adjusted(-8, -8, 8, 8));
    QVERIFY(!window.isResizable());
    QVERIFY(!window.isMovable());
    // Each ignoreMessage names the warning that the next call is expected to log, so it does not
    // show in the test output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("showFullScreen isFullScreenFlag: true"));
    window.showFullScreen();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("showMaximized isFullScreenFlag: true"));
    // While the window is full screen, a second showFullScreen and a showMaximized only log; the
    // following showNormal still returns to the geometry from before full screen and turns
    // resizing and moving back on.
    window.showMaximized();
    window.showNormal();
    QVERIFY(!window.isFullScreen());
    QCOMPARE(window.geometry(), normal);
    QVERIFY(window.isResizable());
    QVERIFY(window.isMovable());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("isFullScreenFlag: false isMaximized: false"));
    // showNormal on a window that is already normal only logs its state.
    window.showNormal();

    // Maximised, full screen, normal: back to maximised.
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    window.showFullScreen();
    QVERIFY(window.isFullScreen());
    QVERIFY(!window.isMaximized());
    window.showNormal();
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(!window.isFullScreen());
    window.showNormal();
    QTRY_VERIFY(!window.isMaximized());
}

void TstFramelessWindow::flagWords_data()
{
    // flags is the word passed to TitleView; the other columns are what the frame must show and
    // report for that word.
    QTest::addColumn<uint>("flags");
    QTest::addColumn<bool>("closeShown");
    QTest::addColumn<bool>("minShown");
    QTest::addColumn<bool>("maxShown");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("translucent");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<bool>("stayOnTop");
    QTest::addColumn<int>("barHeight");
    QTest::addColumn<bool>("barActive");
    // Reconnect window and most dialogs: only the close button, fixed, modal, shadow, small bar.
    QTest::newRow("0x46") << 0x46u << true << false << false << 8 << true << true << false << true
                          << false << 28 << false;
    // No close button either: the frame closes only through its content.
    QTest::newRow("0x47") << 0x47u << false << false << false << 8 << true << true << false << true
                          << false << 28 << false;
    // Class manager: all buttons, large bar, thin margins, no shadow.
    QTest::newRow("0x408") << 0x408u << true << true << true << 2 << false << true << true << true
                           << false << 40 << false;
    // Boards: as the class manager, and the bar handles presses and double-clicks.
    QTest::newRow("0x300408") << 0x300408u << true << true << true << 2 << false << true << true
                              << true << false << 40 << true;
    // Against the "0" row, 0x40 takes away only resizing.
    QTest::newRow("0x40") << 0x40u << true << true << true << 8 << true << true << false << true
                          << false << 28 << false;
    QTest::newRow("0") << 0x0u << true << true << true << 8 << true << true << true << true << false
                       << 28 << false;
    // Against "0", 0x190 keeps the window on top, drops modality and stops moving; resizing stays.
    QTest::newRow("0x190 on top, not modal, not movable") << 0x190u << true << true << true << 8
                                                         << true << false << true << false << true
                                                         << 28 << false;
}

void TstFramelessWindow::flagWords()
{
    QFETCH(uint, flags);
    QFETCH(bool, closeShown);
    QFETCH(bool, minShown);
    QFETCH(bool, maxShown);
    QFETCH(int, margin);
    QFETCH(bool, translucent);
    QFETCH(bool, modal);
    QFETCH(bool, resizable);
    QFETCH(bool, movable);
    QFETCH(bool, stayOnTop);
    QFETCH(int, barHeight);
    QFETCH(bool, barActive);

    // The version label is built from g_appVersion, so it is set before the frame is constructed;
    // the check below expects "V2.1.0".
    g_appVersion = QStringLiteral("2.1.0");
    auto *content = new QWidget;
    content->resize(300, 200);
    TitleView frame(content, QStringLiteral("客户端重连"), flags);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const TitleView::Form &ui = frame.form();

    QCOMPARE(frame.windowTitle(), QStringLiteral("客户端重连"));
    // The small bar's title label carries a leading space ahead of the window title.
    QCOMPARE(ui.titleName->text(), QStringLiteral(" 客户端重连"));
    QCOMPARE(ui.exitButton->isVisible(), closeShown);
    QCOMPARE(ui.minButton->isVisible(), minShown);
    QCOMPARE(ui.maxButton->isVisible(), maxShown);
    QCOMPARE(frame.isMinimizable(), minShown);
    QCOMPARE(frame.isMaximizable(), maxShown);
    // The layout margin and the border width are the same number: 8 with a shadow, 2 without.
    QCOMPARE(ui.titleViewLayout->contentsMargins(), QMargins(margin, margin, margin, margin));
    QCOMPARE(frame.borderWidth(), margin);
    QCOMPARE(frame.isTranslucent(), translucent);
    QCOMPARE(frame.testAttribute(Qt::WA_TranslucentBackground), translucent);
    QCOMPARE(frame.windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
    QCOMPARE(frame.isResizable(), resizable);
    QCOMPARE(frame.isMovable(), movable);
    QCOMPARE(frame.isStayOnTop(), stayOnTop);
    QCOMPARE(bool(frame.windowFlags() & Qt::WindowStaysOnTopHint), stayOnTop);
    QVERIFY(frame.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(ui.titleWidget->height(), barHeight);
    const bool large = barHeight == 40;
    // A 40-pixel bar means 40 x 32 buttons with state "large"; the 28-pixel bar means 25 x 25
    // buttons with state "small".
    const QSize buttonSize = large ? QSize(40, 32) : QSize(25, 25);
    for (QPushButton *b : {ui.minButton, ui.maxButton, ui.exitButton}) {
        QCOMPARE(b->size(), buttonSize);
        QCOMPARE(b->property("state").toString(), large ? QString("large") : QString("small"));
    }
    // Large bar: icon, version and class title, no title label; small bar: the title only.
    QCOMPARE(ui.titleName->isVisible(), !large);
    QCOMPARE(ui.iconButton->isVisible(), large);
    QCOMPARE(ui.versionLabel->isVisible(), large);
    QCOMPARE(ui.versionLabel->text(), QStringLiteral("V2.1.0"));
    QVERIFY(!ui.iconLabel->isVisible());
    QCOMPARE(ui.titleWidget->isActive(), barActive);
    if (barActive) {
        QVERIFY(ui.titleWidget->isDoubleClickMaximize());
        QVERIFY(ui.titleWidget->isPressMove());
    }
    // flags() returns the word exactly as it was given.
    QCOMPARE(frame.flags(), flags);

    // A fixed frame keeps the size of its first show; otherwise that size is the minimum.
    const QSize first = frame.size();
    // The first size is the content plus the margin on both sides plus the bar. For example, 0x46
    // gives 300 + 16 = 316 by 200 + 16 + 28 = 244, and 0x408 gives 304 by 244.
    QCOMPARE(first, QSize(300 + 2 * margin, 200 + 2 * margin + barHeight));
    // A fixed frame cannot grow past its first size; a resizable one cannot shrink below it.
    if (!resizable)
        QCOMPARE(frame.maximumSize(), first);
    else
        QCOMPARE(frame.minimumSize(), first);
}

void TstFramelessWindow::firstShowSizesAndCentres()
{
    auto *content = new QWidget;
    content->resize(500, 330);
    TitleView frame(content, QStringLiteral("客户端重连"), 0x46);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // With 0x46 the margin is 8 and the bar is 28: 500 + 16 = 516 and 330 + 16 + 28 = 374.
    QCOMPARE(frame.size(), QSize(516, 374));
    const QRect area = frame.screen()->availableGeometry();
    // The first show centres the frame in the available area, with integer halves of the spare
    // width and height.
    QCOMPARE(frame.pos(), QPoint(area.x() + (area.width() - 516) / 2,
                                 area.y() + (area.height() - 374) / 2));
    // Later shows keep what the user made of the frame.
    frame.hide();
    frame.move(10, 20);
    frame.show();
    QCOMPARE(frame.pos(), QPoint(10, 20));
    QVERIFY(content->isVisible());
    // The content is shown and hidden together with the frame.
    frame.hide();
    QVERIFY(!content->isVisible());

    // show(flags) applies a new word on the way.
    auto *other = new QWidget;
    other->resize(200, 100);
    TitleView second(other, QStringLiteral("t"), 0x46);
    second.show(0x10);
    QCOMPARE(second.flags(), 0x10u);
    // The 0x46 word made the frame application-modal; after show(0x10) it is not modal.
    QCOMPARE(second.windowModality(), Qt::NonModal);
}

void TstFramelessWindow::customCloseAndDoubleClick()
{
    auto *content = new QWidget;
    content->resize(400, 300);
    TitleView frame(content, QStringLiteral("Tutora.exe"), 0x300408);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // With the 0x300408 word, the close button emits signalCustomClose instead of signalClose and
    // leaves the frame open, so the board can decide what closing means.
    QSignalSpy custom(&frame, &TitleView::signalCustomClose);
    QSignalSpy closed(&frame, &TitleView::signalClose);
    QTest::mouseClick(frame.form().exitButton, Qt::LeftButton);
    QCOMPARE(custom.count(), 1);
    QCOMPARE(closed.count(), 0);
    QVERIFY(frame.isVisible());

    QSignalSpy toggled(&frame, &TitleView::signalRestoreOrMaxsize);
    // (300, 10) is a point in the bar; a double-click there maximises, and the toggle signal
    // carries true, then false on the way back.
    QTest::mouseDClick(frame.form().titleWidget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    QTRY_VERIFY(frame.isMaximized());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), true);
    QTest::mouseDClick(frame.form().titleWidget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    QTRY_VERIFY(!frame.isMaximized());
    QCOMPARE(toggled.last().first().toBool(), false);

    // Without 0x100000 the bar leaves double-clicks alone.
    auto *plain = new QWidget;
    TitleView manager(plain, QStringLiteral("我的课程"), 0x408);
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    QTest::mouseDClick(manager.form().titleWidget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    // The short wait gives a state change time to happen before the check that none did.
    QTest::qWait(50);
    QVERIFY(!manager.isMaximized());
    // Its maximise button does.
    QTest::mouseClick(manager.form().maxButton, Qt::LeftButton);
    QTRY_VERIFY(manager.isMaximized());
}

// Counts the close events of a content widget.
class ClosingContent : public QWidget
{
public:
    // Number of close events received; the test reads it after clicking the frame's close button.
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The event is counted and then passed to QWidget, so the close itself goes ahead
        // unchanged.
        ++closes;
        QWidget::closeEvent(event);
    }
};

void TstFramelessWindow::closeButtonClosesFrameAndContent()
{
    auto *content = new ClosingContent;
    content->resize(300, 200);
    TitleView frame(content, QStringLiteral("客户端重连"), 0x46);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QSignalSpy closed(&frame, &TitleView::signalClose);
    QTest::mouseClick(frame.form().exitButton, Qt::LeftButton);
    // The 0x46 close button emits signalClose once, closes the content once and hides the frame.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(content->closes, 1);
    QVERIFY(!frame.isVisible());
    // Only closed: shown again with its content.
    frame.show();
    // The close only hid the frame and its content, so both can be shown again.
    QVERIFY(content->isVisible());
}

void TstFramelessWindow::destroyedContentDeletesFrame()
{
    auto *content = new QWidget;
    QPointer<TitleView> frame = new TitleView(content, QStringLiteral("t"), 0x46);
    // Destroying the content must take the frame with it: the frame still exists right after the
    // delete and is gone once the event loop has run, so its deletion is deferred; the QPointer
    // turns null at that point.
    delete content;
    QVERIFY(frame);
    QTRY_VERIFY(!frame);
}

void TstFramelessWindow::classTitleAndCustomWidget()
{
    // The class title button is built from these globals as "title(lecturer)".
    g_classTitle = QStringLiteral("数学 第一课");
    g_lectName = QStringLiteral("王老师");
    auto *content = new QWidget;
    TitleView frame(content, QStringLiteral("Tutora.exe"), 0x300408);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.setClassTitleVisible(true);
    QCOMPARE(frame.form().indexButton->text(), QStringLiteral("数学 第一课(王老师)"));
    QVERIFY(frame.form().indexButton->isVisible());
    frame.setClassTitleVisible(false);
    QVERIFY(!frame.form().indexButton->isVisible());

    // A null custom widget is refused with exactly this warning.
    QTest::ignoreMessage(QtWarningMsg, "TitleView::addCustomWidget w is null!");
    frame.addCustomWidget(nullptr);
    auto *bar = new QLabel(QStringLiteral("rec"));
    frame.addCustomWidget(bar);
    QVERIFY(bar->isVisible());
    // A custom widget in the title drags the window like the title itself.
    QCOMPARE(frame.hitTest(bar->mapToGlobal(bar->rect().center())), int(Hit::HitCaption));

    auto *small = new QLabel(QStringLiteral("rec"));
    auto *dialogContent = new QWidget;
    // On a frame with the small bar (0x46), an added custom widget stays hidden after show.
    TitleView dialog(dialogContent, QStringLiteral("t"), 0x46);
    dialog.addCustomWidget(small);
    dialog.show();
    QVERIFY(!small->isVisible());
}

QTEST_MAIN(TstFramelessWindow)
#include "tst_framelesswindow.moc"
