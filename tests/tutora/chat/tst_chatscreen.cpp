// The chat panel on a real X screen with a window manager: lines from the class server show as
// rows, the teacher types into the input box with the real keyboard, Ctrl+Enter breaks the line
// and Enter sends it to the class server; the whole screen is kept as a screenshot.
#include "chatpanelrig.h"
#include "pointerinput.h"
#include "screencapture.h"

#include <QProcess>
#include <QtTest>

class TestChatScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedLineIsSentAndShown();

private:
    QProcess windowManager;
};

void TestChatScreen::initTestCase()
{
    windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
    QVERIFY2(windowManager.waitForStarted(10000), "openbox is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(
        []() {
            QProcess p;
            p.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            p.waitForFinished(5000);
            return p.readAllStandardOutput().contains("window id");
        }(),
        10000);
}

void TestChatScreen::cleanupTestCase()
{
    windowManager.terminate();
    windowManager.waitForFinished(5000);
}

void TestChatScreen::typedLineIsSentAndShown()
{
    ChatPanelRig rig;
    rig.host.setWindowTitle(QStringLiteral("chat panel"));
    QVERIFY(rig.start(340, 620));
    rig.host.move(100, 60);
    rig.panel->onUserWidgetChange(1);

    QVERIFY(rig.studentSays("s1", "老师，第三题怎么做？"));
    QVERIFY(rig.studentSays("s2", "<b>not bold</b> & <i>not italic</i>"));
    QVERIFY(rig.studentSays("s1", "这是一条比较长的消息，用来看看气泡在面板里怎样换行显示，一共应该有好几行。"));
    QTRY_COMPARE(rig.list()->count(), 4);

    // The teacher clicks into the input box and types with the keyboard.
    QTextEdit *input = rig.input();
    const QPoint inside = input->mapToGlobal(input->rect().center());
    QVERIFY(PointerInput::clickAt(inside));
    QTRY_VERIFY(input->hasFocus());
    QVERIFY(PointerInput::xdotool({"type", "--delay", "30", "page three"}));
    QVERIFY(PointerInput::xdotool({"key", "ctrl+Return"}));
    QVERIFY(PointerInput::xdotool({"type", "--delay", "30", "see the board"}));
    QTRY_COMPARE(input->toPlainText(), QString("page three\nsee the board"));
    QCOMPARE(rig.link.peer.receivedOfType(11).size(), 0);
    QVERIFY(PointerInput::xdotool({"key", "Return"}));

    QVERIFY(rig.link.waitForForwards(1, 10000));
    const QList<ChatMessage> sent = rig.sentMessages();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).getContent(), QString("page three\nsee the board"));
    QCOMPARE(rig.link.forwards().at(0).mid(0, 2), QStringList({"0", "C100"}));
    QTRY_COMPARE(input->toPlainText(), QString());
    QCOMPARE(rig.rows().last(), QString("page three\nsee the board"));

    // A listed word typed the same way is refused and never leaves.
    QSignalSpy tip(rig.panel, &ChatView::showMessageTip);
    QVERIFY(PointerInput::xdotool({"type", "--delay", "30", "shithead"}));
    QVERIFY(PointerInput::xdotool({"key", "Return"}));
    QTRY_COMPARE(tip.count(), 1);
    QVERIFY(rig.link.quietAfter(1));

    // The screen: the teacher's own bubble is the blue one, inside the panel.
    const QImage shot = ScreenCapture::rootWindow(QStringLiteral("chatpanel.png"));
    QVERIFY(!shot.isNull());
    const QRect panel(rig.panel->mapToGlobal(QPoint(0, 0)), rig.panel->size());
    int blue = 0;
    for (int y = panel.top(); y < panel.bottom(); ++y)
        for (int x = panel.left(); x < panel.right(); ++x)
            blue += shot.pixel(x, y) == qRgb(0x00, 0x81, 0xff);
    QVERIFY2(blue > 500, qPrintable(QString::number(blue)));
}

QTEST_MAIN(TestChatScreen)
#include "tst_chatscreen.moc"
