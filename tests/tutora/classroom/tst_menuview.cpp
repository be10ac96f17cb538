// The lesson menu against the loopback class server: which buttons each side sees, page
// switches sent and followed, hand-up permission, the own hand and the count of raised hands.
#include "classroomfixture.h"
#include "testenv.h"

#include "../messages/presencelog.h"

#include "mainmenu/menubutton.h"
#include "mainmenu/menuview.h"
#include "message/ctrlmessage.h"
#include "message/tsprotocolanalysis.h"
#include "userinfo/userinfomanager.h"

#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QtTest>

using namespace PresenceJson;

namespace {

// The page switch a forward carries: (kind, UI type, sender), or kind -1 when it is none.
CtrlMessage pageSwitch(const QString &packet)
{
    // readCtrlMessage fills the message in place; when the packet does not parse, the kind is set
    // to 99 so that every check against CtrlMessage::UICtrl fails instead of passing on whatever
    // the unparsed message held.
    CtrlMessage message;
    if (!TSProtocolAnalysis::readCtrlMessage(packet, message))
        message.setCmType(99);
    return message;
}

// Builds the page switch a lecturer sends: a UICtrl message carrying the UI type and the sender's
// id, serialised by sendCtrlMessage into the string. The tests pass it as the third field of a
// "11" line from the peer.
QString pagePacket(int uiType, const QString &from)
{
    CtrlMessage message;
    message.setCmType(CtrlMessage::UICtrl);
    message.setUiCtrlType(uiType);
    message.setUserId(from);
    QString packet;
    TSProtocolAnalysis::sendCtrlMessage(message, packet);
    return packet;
}

// The button shows exactly the picture of the menu's resources at its 30 x 30 size.
bool showsPicture(const QAbstractButton *button, const QString &path)
{
    // Compares the rendered 30 x 30 images pixel for pixel. A picture that fails to load gives a
    // null image, and the isNull check makes that count as not shown, so a missing resource cannot
    // pass by matching an empty icon.
    const QImage picture = QIcon(path).pixmap(30, 30).toImage();
    return !picture.isNull() && button->icon().pixmap(30, 30).toImage() == picture;
}

// handup01 goes with the text 举手 (hand-up allowed), and handup02 goes with 禁止举手 (hand-up
// forbidden), as the permission test checks.
const QString kHandAllowed = QStringLiteral(":/clsrc/image/menuview/handup01.png");
const QString kHandForbidden = QStringLiteral(":/clsrc/image/menuview/handup02.png");

} // namespace

class TstMenuView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void visibleButtons_data();
    void visibleButtons();
    void lecturerPageSwitchReachesTheClass();
    void receivedPageSwitchIsFollowed();
    void listenerFollowsThePresentLecturer();
    void handControl();
    void handCount();
    void handPictureFollowsThePermission_data();
    void handPictureFollowsThePermission();
    void ownHandIsUpWhilePressed();
    void serverLockDisablesHandUp();
    void onlineAndLateState();
    void meetingButtonAndClassEnd();
};

void TstMenuView::initTestCase()
{
    // Each run works from the directory TestEnv::freshHome returns, so any files the menu writes
    // land there.
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    g_boardShown = true; // classroom traffic reaches the boards
    g_scaleFactor = 1.0;
}

void TstMenuView::init()
{
    // Runs before every test function and restores the default side: the lecturer u1 of class c7,
    // class type 1. The tests change these globals, and without this reset a student setting would
    // leak into the next test.
    g_userId = QStringLiteral("u1");
    g_userType = 0;
    g_classType = 1;
    g_classId = QStringLiteral("c7");
    g_lectId = QStringLiteral("u1");
}

void TstMenuView::visibleButtons_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("classType");
    QTest::addColumn<QStringList>("visible");
    // Each row lists the object names of the buttons that must be visible for that user type and
    // class type; all other MenuButtons must be hidden.
    const QStringList all{"videoButton", "courseButton", "painterButton", "answerButton",
                          "handControlButton", "handupButton", "rollcallButton", "startButton"};
    QTest::newRow("lecturer, meeting")
        << 0 << 5 << QStringList{"videoButton", "courseButton", "painterButton", "startButton"};
    QTest::newRow("lecturer, class")
        << 0 << 1
        << QStringList{"courseButton", "painterButton", "answerButton", "handControlButton",
                       "rollcallButton"};
    QTest::newRow("assistant side, class")
        << 4 << 2
        << QStringList{"courseButton", "painterButton", "answerButton", "handControlButton",
                       "rollcallButton"};
    QTest::newRow("student, meeting")
        << 1 << 5 << QStringList{"videoButton", "courseButton", "painterButton"};
    QTest::newRow("student, class")
        << 1 << 1 << QStringList{"courseButton", "painterButton", "handupButton"};
}

void TstMenuView::visibleButtons()
{
    QFETCH(int, userType);
    QFETCH(int, classType);
    QFETCH(QStringList, visible);
    g_userType = userType;
    g_classType = classType;
    MenuView menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QStringList shown;
    // This covers every MenuButton child, hidden ones included, so even the buttons this side
    // never shows must carry an icon at size 30.
    for (MenuButton *b : menu.findChildren<MenuButton *>()) {
        if (b->isVisible())
            shown << b->objectName();
        QVERIFY2(!b->icon().pixmap(30).isNull(), qPrintable(b->objectName()));
    }
    // Both lists are sorted so that the comparison ignores the order in which findChildren returns
    // the buttons.
    std::sort(shown.begin(), shown.end());
    std::sort(visible.begin(), visible.end());
    QCOMPARE(shown, visible);
    QVERIFY(!menu.form().handupWidget->isVisible());
    QCOMPARE(menu.width(), 80);
    QCOMPARE(menu.form().painterButton->toolTip(), QStringLiteral("白板"));
}

void TstMenuView::lecturerPageSwitchReachesTheClass()
{
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // signalCenterPageChange carries the centre page index. For the whiteboard that index is 1,
    // the same as the UI type sent.
    QSignalSpy pages(&menu, &MenuView::signalCenterPageChange);

    QTest::mouseClick(menu.form().painterButton, Qt::LeftButton);
    QVERIFY(menu.form().painterButton->isChecked());
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toInt(), 1);
    QVERIFY(link.waitForForwards(1));
    // A forward is a list of fields: "0", the class id c7, the serialised control packet, and "0"
    // as its fourth field.
    QStringList forward = link.forwards().at(0);
    QCOMPARE(forward.mid(0, 2), (QStringList{"0", "c7"}));
    QCOMPARE(forward.at(3), QStringLiteral("0"));
    CtrlMessage sent = pageSwitch(forward.at(2));
    QCOMPARE(sent.getCmType(), quint32(CtrlMessage::UICtrl));
    QCOMPARE(sent.getUiCtrlType(), 1);
    QCOMPARE(sent.getUserId(), QStringLiteral("u1"));

    QTest::mouseClick(menu.form().courseButton, Qt::LeftButton);
    QVERIFY(link.waitForForwards(2));
    QCOMPARE(pageSwitch(link.forwards().at(1).at(2)).getUiCtrlType(), 0);
    QCOMPARE(pages.at(1).at(0).toInt(), 0);
    QCOMPARE(menu.currentUiType(), 0);
}

void TstMenuView::receivedPageSwitchIsFollowed()
{
    // A student's menu follows the lecturer's page and sends nothing itself.
    g_userType = 1;
    g_userId = QStringLiteral("s1");
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    // The test wires the manager's control messages to the menu itself, and only UICtrl messages
    // reach slotChangeUIType.
    connect(&link.manager, &SocketClientManager::readCtrlMessage, &menu,
            [&menu](const CtrlMessage &m) {
                if (m.getCmType() == CtrlMessage::UICtrl)
                    menu.slotChangeUIType(m.getUiCtrlType());
            });
    QSignalSpy pages(&menu, &MenuView::signalCenterPageChange);
    QVERIFY(link.peer.sendLine({"11", "0", pagePacket(1, "u1")}));
    QTRY_VERIFY(menu.form().painterButton->isChecked());
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toInt(), 1);
    QVERIFY(link.peer.sendLine({"11", "0", pagePacket(3, "u1")}));
    // UI type 3 checks the video button but signals page 2, so the UI type and the page index do
    // not always agree: 1 maps to 1, 3 maps to 2.
    QTRY_VERIFY(menu.form().videoButton->isChecked());
    QCOMPARE(pages.at(1).at(0).toInt(), 2);
    // An unknown UI type changes nothing.
    menu.slotChangeUIType(7);
    QVERIFY(menu.form().videoButton->isChecked());
    QCOMPARE(pages.count(), 2);
    // quietAfter(0) holds only if no forward was sent at all, so following the lecturer never
    // echoes the page back to the class.
    QVERIFY(link.quietAfter(0));
}

void TstMenuView::listenerFollowsThePresentLecturer()
{
    g_userType = 1;
    g_userId = QStringLiteral("s1");
    g_lectId = QStringLiteral("L1");
    ClassroomLink link;
    QVERIFY(link.start());
    UserInfoManager presence;
    connect(&link.manager, &SocketClientManager::signalUserInfoProtocol, &presence,
            &UserInfoManager::slotProtocolAnalysis);
    MenuView menu;
    connect(&presence, &UserInfoManager::signalLectInfoOnline, &menu, &MenuView::slotLectOnline);
    connect(&presence, &UserInfoManager::signalLectInfoOffline, &menu,
            &MenuView::slotLectOffline);
    // The menu starts on page 1 so that the later return to the course page shows up as a change.
    menu.slotChangeUIType(1);

    // The presence list names L1 with code "0", which matches g_lectId. UserInfoManager then
    // signals the lecturer online, and the student's page buttons lock.
    QVERIFY(link.peer.sendLine({"3", array({user("L1", "主讲", "0"), user("s1", "学生", "1")})}));
    QTRY_VERIFY(!menu.form().courseButton->isEnabled());
    QVERIFY(!menu.form().painterButton->isEnabled());
    QVERIFY(!menu.form().videoButton->isEnabled());

    // This "3" line carries an extra numeric field before the list. After it the buttons unlock
    // and the course page is checked again, even though page 1 was set before.
    QVERIFY(link.peer.sendLine({"3", "1234567", array({user("L1", "主讲", "0")})}));
    QTRY_VERIFY(menu.form().courseButton->isEnabled());
    QVERIFY(menu.form().painterButton->isEnabled());
    QVERIFY(menu.form().courseButton->isChecked());

    // The lecturer's own menu never locks.
    g_userType = 0;
    MenuView own;
    own.slotLectOnline(UserInfo(QStringLiteral("L1"), QString(), QStringLiteral("0")));
    QVERIFY(own.form().courseButton->isEnabled());
}

void TstMenuView::handControl()
{
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    MenuButton *control = menu.form().handControlButton;
    QSignalSpy opened(&menu, &MenuView::signalHandControlButtonClicked);
    QSignalSpy disabled(&menu, &MenuView::signalHandDisable);

    // Allowed: a click opens the hand-up list at the button.
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    // The list-open signal carries the button's own x and y, so the list can be placed at the
    // button.
    QCOMPARE(opened.at(0).at(0).toInt(), control->x());
    QCOMPARE(opened.at(0).at(1).toInt(), control->y());

    // The board forbids when the list is empty.
    menu.slotHandControlLock();
    QCOMPARE(control->text(), QStringLiteral("禁止举手"));
    // The "enable" property is a string that decides what a click does: "1" opens the list, "0"
    // allows hand-up again. Locking sends the permission forward with third field "3".
    QCOMPARE(control->property("enable").toString(), QStringLiteral("0"));
    QCOMPARE(disabled.count(), 1);
    QVERIFY(link.waitForForwards(1));
    QCOMPARE(link.forwards().at(0), (QStringList{"0", "c7", "3", "3"}));

    // A click on the forbidden button allows again.
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(control->text(), QStringLiteral("举手"));
    QCOMPARE(control->property("enable").toString(), QStringLiteral("1"));
    QVERIFY(link.waitForForwards(2));
    // Allowing again sends third field "2", and the opened count stays at 1: a click on a
    // forbidden button does not open the list.
    QCOMPARE(link.forwards().at(1), (QStringList{"0", "c7", "2", "3"}));
    QCOMPARE(opened.count(), 1);

    // Any other value only logs.
    control->setProperty("enable", QStringLiteral("x"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknow handControl property"));
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QVERIFY(link.quietAfter(2));
}

void TstMenuView::handCount()
{
    MenuView menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QSignalSpy opened(&menu, &MenuView::signalHandControlButtonClicked);
    // A positive count swaps the hand control button for the animated widget, writes the number
    // into the label and starts the movie. A count of 0 reverses all of it.
    menu.slotHandUpNum(3);
    QVERIFY(menu.form().handupWidget->isVisible());
    QVERIFY(!menu.form().handControlButton->isVisible());
    QCOMPARE(menu.countLabel()->text(), QStringLiteral("3"));
    QCOMPARE(menu.handMovie()->state(), QMovie::Running);

    // A press on the animated hand opens the list as the button does.
    QTest::mouseClick(menu.form().handupWidget, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    // Clicking the animated widget reports the hidden button's y, so the list opens at the same
    // place either way.
    QCOMPARE(opened.at(0).at(1).toInt(), menu.form().handControlButton->y());

    menu.slotHandUpNum(0);
    QVERIFY(!menu.form().handupWidget->isVisible());
    QVERIFY(menu.form().handControlButton->isVisible());
    QVERIFY(menu.countLabel()->text().isEmpty());
    QCOMPARE(menu.handMovie()->state(), QMovie::NotRunning);
    QVERIFY(!menu.form().handControlButton->icon().isNull());
}

void TstMenuView::handPictureFollowsThePermission_data()
{
    QTest::addColumn<bool>("forbidden");
    QTest::addColumn<int>("handsBefore");
    // A student leaving re-sends the count, 0 when nobody's hand is up.
    QTest::newRow("allowed, hands were up") << false << 2;
    QTest::newRow("allowed, a student left") << false << 0;
    QTest::newRow("forbidden, hands were up") << true << 2;
    QTest::newRow("forbidden, a student left") << true << 0;
}

void TstMenuView::handPictureFollowsThePermission()
{
    QFETCH(bool, forbidden);
    QFETCH(int, handsBefore);
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    MenuButton *control = menu.form().handControlButton;
    QVERIFY(showsPicture(control, kHandAllowed));
    if (forbidden) {
        menu.slotHandControlLock();
        // The lock changes the picture at once, before any count has hidden the button.
        QVERIFY(showsPicture(control, kHandForbidden));
    }
    if (handsBefore > 0)
        menu.slotHandUpNum(handsBefore);
    // The final zero count is sent in every row. When the button comes back, it must keep both the
    // text and the picture that match the permission.
    menu.slotHandUpNum(0);

    QVERIFY(control->isVisible());
    QCOMPARE(control->property("enable").toString(), QLatin1String(forbidden ? "0" : "1"));
    QCOMPARE(control->text(), forbidden ? QStringLiteral("禁止举手") : QStringLiteral("举手"));
    QVERIFY2(showsPicture(control, forbidden ? kHandForbidden : kHandAllowed),
             "the picture contradicts the button's text");
    QVERIFY(!showsPicture(control, forbidden ? kHandAllowed : kHandForbidden));
}

void TstMenuView::ownHandIsUpWhilePressed()
{
    g_userType = 1;
    g_userId = QStringLiteral("s9");
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QSignalSpy hand(&menu, &MenuView::signalHandButtonChanged);
    QTest::mousePress(menu.form().handupButton, Qt::LeftButton);
    QVERIFY(link.waitForForwards(1));
    // Pressing sends the student's id followed by "@1" in the third field, and releasing sends
    // "@0", so the hand stays up only while the button is held.
    QCOMPARE(link.forwards().at(0), (QStringList{"0", "c7", "s9@1", "3"}));
    QTest::mouseRelease(menu.form().handupButton, Qt::LeftButton);
    QVERIFY(link.waitForForwards(2));
    QCOMPARE(link.forwards().at(1), (QStringList{"0", "c7", "s9@0", "3"}));
    QVERIFY(link.quietAfter(2));
    QCOMPARE(hand.count(), 2);
    // signalHandButtonChanged carries the id and the hand state, once for the press and once for
    // the release.
    QCOMPARE(hand.at(0), (QList<QVariant>{"s9", true}));
    QCOMPARE(hand.at(1), (QList<QVariant>{"s9", false}));
}

void TstMenuView::serverLockDisablesHandUp()
{
    g_userType = 1;
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    QSignalSpy disabled(&menu, &MenuView::signalHandDisable);
    // A server line "11", "3", "3" locks hand-up and emits signalHandDisable. The line ending in
    // "2" unlocks it without a second emission, so the count stays at 1.
    QVERIFY(link.peer.sendLine({"11", "3", "3"}));
    QTRY_VERIFY(!menu.form().handupButton->isEnabled());
    QCOMPARE(menu.form().handupButton->text(), QStringLiteral("禁止举手"));
    QCOMPARE(disabled.count(), 1);
    QVERIFY(link.peer.sendLine({"11", "3", "2"}));
    QTRY_VERIFY(menu.form().handupButton->isEnabled());
    QCOMPARE(menu.form().handupButton->text(), QStringLiteral("举手"));
    QCOMPARE(disabled.count(), 1);
}

void TstMenuView::onlineAndLateState()
{
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    // resetMenuState checks the course page and sends two forwards: the page switch, then the hand
    // permission.
    menu.resetMenuState();
    QVERIFY(menu.form().courseButton->isChecked());
    // Checking the course page sends it, then the hand permission follows.
    QVERIFY(link.waitForForwards(2));
    QCOMPARE(link.forwards().at(1), (QStringList{"0", "c7", "2", "3"}));

    menu.slotChangeUIType(1);
    // These two calls add one forward each, a page switch and a lock, for four in total.
    // clearReceived restarts the indices at 0.
    menu.slotHandControlLock();
    QVERIFY(link.waitForForwards(4));
    link.peer.clearReceived();
    // The late state is sent to the given id with first field "1". It sends the current permission
    // first ("3", forbidden, because the lock came last), then the current page, 1.
    menu.sendLateState(QStringLiteral("late1"));
    QVERIFY(link.waitForForwards(2));
    QCOMPARE(link.forwards().at(0), (QStringList{"1", "late1", "3", "3"}));
    const QStringList page = link.forwards().at(1);
    QCOMPARE(page.mid(0, 2), (QStringList{"1", "late1"}));
    QCOMPARE(page.at(3), QStringLiteral("0"));
    QCOMPARE(pageSwitch(page.at(2)).getUiCtrlType(), 1);
    QCOMPARE(pageSwitch(page.at(2)).getCmType(), quint32(CtrlMessage::UICtrl));

    // A student's client sends its late state as well, but not its online state.
    g_userType = 1;
    MenuView listener;
    link.peer.clearReceived();
    // A student's resetMenuState forwards nothing, which quietAfter(0) checks.
    listener.resetMenuState();
    QVERIFY(link.quietAfter(0));
}

void TstMenuView::meetingButtonAndClassEnd()
{
    g_classType = 5;
    ClassroomLink link;
    QVERIFY(link.start());
    MenuView menu;
    QSignalSpy start(&menu, &MenuView::signalStartOrStopClass);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(menu.form().startButton, Qt::LeftButton);
    QCOMPARE(start.count(), 1);
    // Arguments (false, false) turn the button into 结束会议 and disable it. Arguments (true, true)
    // restore 开始会议 and enable it. The string argument is not shown on the button in either case.
    menu.slotClassesBeginOrEndIn(false, false, QStringLiteral("ignored"));
    QCOMPARE(menu.form().startButton->text(), QStringLiteral("结束会议"));
    QVERIFY(!menu.form().startButton->isEnabled());
    menu.slotClassesBeginOrEndIn(true, true, QString());
    QCOMPARE(menu.form().startButton->text(), QStringLiteral("开始会议"));
    QVERIFY(menu.form().startButton->isEnabled());

    menu.slotChangeUIType(1);
    // In a meeting, the end of class returns the menu to the video page even from page 1, and a
    // later reset keeps the video page rather than the course page.
    emit link.manager.signalEndClass();
    QVERIFY(menu.form().videoButton->isChecked());
    menu.resetMenuState();
    QVERIFY(menu.form().videoButton->isChecked());
}

QTEST_MAIN(TstMenuView)
#include "tst_menuview.moc"
