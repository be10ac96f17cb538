// The school-class board against a loopback class server and web API: what it asks for when it
// goes online, how it forgets and asks again across a dropped link, the enrolled students, the
// late joiner's last state lines, raised hands, the frame lock while recording, and leaving.
#include "../classroom/classroomfixture.h"
#include "../storage/networkfixture.h"
#include "httppeer.h"
#include "testenv.h"

#include "answercard.h"
#include "clsrctemp/schoolclassview.h"
#include "container/userinfohash.h"
#include "course/centerview.h"
#include "mainmenu/menubutton.h"
#include "mainmenu/menuview.h"
#include "maintool/padtcpmanager.h"
#include "maintool/toolview.h"
#include "record/recordui.h"
#include "profession/boardframelock.h"
#include "userinfo/coursestudents.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "utils/httpclientmanager.h"
#include "window/titleview.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every test that checks the enrolled students watches requests on this web API path, and some
// give it a canned reply.
const QString kStudentsPath = QStringLiteral("/mobile/httpGetCourseUserList");

// Wraps the student objects in the success envelope that CourseStudents::storeReply accepts; a
// reply whose requestStatus is "fail", or one that is not JSON, is refused, as studentIdsKeptWhole
// shows.
QByteArray studentsReply(const QJsonArray &students)
{
    return QJsonDocument(QJsonObject{{"requestStatus", "success"}, {"requestBody", students}})
        .toJson(QJsonDocument::Compact);
}

// An online pupil (user type "1") named "学生" plus the id, ready to insert into g_userInfoHash so
// that hand-ups, mutes and praise have someone to act on.
UserInfo student(const QString &uid)
{
    UserInfo info;
    info.setUserId(uid);
    info.setUserName(QStringLiteral("学生") + uid);
    info.setUserType(QStringLiteral("1"));
    info.setOnline(true);
    return info;
}

// The packets of the personal forwards addressed to one user, in order.
QStringList packetsTo(const ClassServerPeer &peer, const QString &uid)
{
    // Keeps the type-11 lines whose field 1 is "1" and field 2 is the user, and returns field 3.
    // For example, the fields {"11","1","J1","2$0:0:u1:0"} give "2$0:0:u1:0". QStringList::value
    // returns an empty string past the end, so short lines are skipped rather than read out of
    // range.
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.value(1) == "1" && line.fields.value(2) == uid)
            out << line.fields.value(3);
    return out;
}

// A board in its frame, as the application shows it.
struct FramedBoard
{
    // Made without a parent, so the frame is what owns it once the frame wraps it.
    SchoolClassView *board = new SchoolClassView(nullptr);
    TitleView *frame = new TitleView(board, QStringLiteral("Tutora.exe"), 0x300408, nullptr);
    // Runs initialLater in the constructor, so every test finds the menu, centre, user list and
    // tool bar already built.
    FramedBoard() { board->initialLater(); }
    ~FramedBoard()
    {
        delete frame; // and the board with it
    }
};

} // namespace

// Each slot gets the globals reset by init, a new loopback class-server link and a new web peer;
// the network engine thread lives for the whole run.
class TestSchoolClassView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void buildsTheBoardWithItsPanels();
    void onlineAsksForUsersFilesAndStudents();
    void studentIdsKeptWhole();
    void droppedLinkForgetsAndOnlineAsksAgain();
    void handUps();
    void handControlWithNobodyForbidsHandUp();
    void forbiddenHandStaysForbiddenWhenAStudentLeaves();
    void lateJoinerEndsWithTheBoardState();
    void frameLockFollowsRecordingAndScreenLock();
    void logoutClosesAtOnceWithoutRecording();
    void forcedEndLeaves();
    void uploadActionReachesTheBoard();

private:
    // Rebuilt in init and dropped in cleanup, so lines received by the peer never carry over
    // between tests.
    std::unique_ptr<ClassroomLink> link;
    std::unique_ptr<HttpPeer> web;
    std::unique_ptr<HttpClientManager> http;
    QThread *networkThread = nullptr;
};

void TestSchoolClassView::initTestCase()
{
    // Works from a fresh home directory, so files the board writes do not depend on an earlier
    // run.
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    // Classroom traffic reaches a shown board only, so the board is marked shown before any line
    // is sent.
    g_boardShown = true;
    g_scaleFactor = 1.0;
    g_autoRecord = true;
    // Started once and stopped in cleanupTestCase; the HTTP replies in these tests are handled
    // through it, which is why their effects are awaited with QTRY.
    networkThread = NetworkFixture::startNetworkEngine();
}

void TestSchoolClassView::cleanupTestCase()
{
    NetworkFixture::stopNetworkEngine(networkThread);
}

void TestSchoolClassView::init()
{
    // Every test starts as teacher u1 in class C101 with class type 6 and course 100; the
    // onlineAsks test expects the last two as lessonType and courseId.
    g_userId = QStringLiteral("u1");
    g_userName = QStringLiteral("张老师");
    g_userType = 0;
    g_classType = 6;
    g_classId = QStringLiteral("C101");
    g_lectId = QStringLiteral("u1");
    g_parentId = 100;
    // Student maps, the mute list and per-user states are global, so they are emptied here or one
    // test's students would show up in the next.
    g_courseStudents.clear();
    g_noTalkUserList.clear();
    g_userInfoHash.clearUserStates();
    web = std::make_unique<HttpPeer>();
    g_httpHost = QStringLiteral("127.0.0.1");
    // The web peer listens on its own port, and the client is pointed at it through these globals
    // before any board is made.
    g_httpPort = QString::number(web->port());
    http = std::make_unique<HttpClientManager>();
    g_httpClientManager = http.get();
    link = std::make_unique<ClassroomLink>();
    // The link starts after the HTTP manager is in place, so a board made by the test finds both
    // ready.
    QVERIFY(link->start());
}

void TestSchoolClassView::cleanup()
{
    link.reset();
    // The global pointer is cleared before the manager it points at is destroyed, so nothing that
    // reads g_httpClientManager can reach a deleted object.
    g_httpClientManager = nullptr;
    http.reset();
    web.reset();
}

void TestSchoolClassView::buildsTheBoardWithItsPanels()
{
    FramedBoard b;
    const SchoolClassView::Form &ui = b.board->form();
    QCOMPARE(b.board->frame(), b.frame);
    QCOMPARE(ui.leftLayout->indexOf(b.board->menu()), 0);
    QCOMPARE(ui.centerLayout->indexOf(b.board->center()), 0);
    QCOMPARE(ui.userLayout->indexOf(b.board->users()), 0);
    QCOMPARE(ui.toolLayout->indexOf(b.board->toolBar()), 0);
    // The recording bar sits in the frame's title bar.
    QVERIFY(b.board->recordBar()->parentWidget() && b.board->recordBar()->window() == b.frame);
    // Left, middle and right columns share the width 1 : 15 : 3.
    QCOMPARE(ui.contentLayout->stretch(0), 1);
    QCOMPARE(ui.contentLayout->stretch(1), 15);
    QCOMPARE(ui.contentLayout->stretch(2), 3);
    // The board started the tablet server through the tool bar.
    QVERIFY(b.board->toolBar()->getPadTcpManager()->getServerPort() != 0);
    // Resizing applies the right column, tab texts and the tab bar's style.
    b.frame->resize(1000, 700);
    b.frame->show();
    // The tab texts are set while the shown frame is laid out, hence the wait.
    QTRY_COMPARE(ui.userChatWidget->tabText(0), QStringLiteral("用户列表"));
    QCOMPARE(ui.userChatWidget->tabText(1), QStringLiteral("讨论交流"));
    QVERIFY(ui.rightWidget->width() > 0);
    QVERIFY(ui.userChatWidget->tabBar()->styleSheet().contains("font:14px"));
    // The course page takes the middle column's height but for the course-file strip beneath.
    auto *pages = b.board->center()->findChild<QWidget *>(QStringLiteral("courseStackedWidget"));
    auto *strip = b.board->center()->findChild<QWidget *>(QStringLiteral("courseFileWidget"));
    QVERIFY(pages && strip);
    QTRY_VERIFY(strip->height() > 0);
    // The course-file strip may take at most 160 px, and the page above it at most 170 px less
    // than the centre. With a 600 px centre, for example, the page must be at least 430 px.
    QVERIFY2(strip->height() <= 160, qPrintable(QString::number(strip->height())));
    QVERIFY2(pages->height() >= b.board->center()->height() - 170,
             qPrintable(QStringLiteral("%1 of %2").arg(pages->height()).arg(b.board->center()->height())));
    // The exit question, for class type 6, speaks of a meeting (as the board always has).
    QVERIFY(b.board->exitQuestion());
    b.frame->close();
}

void TestSchoolClassView::onlineAsksForUsersFilesAndStudents()
{
    // One student comes back, with numeric ids, which the board must store as text keys.
    web->setReply(kStudentsPath, HttpPeer::Reply::json(studentsReply(
                                     {QJsonObject{{"userId", 31}, {"accountId", 41}, {"userName", "李雷"}}})));
    FramedBoard b;
    b.board->clientOnline();
    QVERIFY(link->peer.waitForType(3));
    QVERIFY(link->peer.waitForType(4));
    // On going online the board sends a type-3 line with its user id and a type-4 line with its
    // user id and "2".
    QCOMPARE(link->peer.receivedOfType(3).first().fields, QStringList({"3", "u1"}));
    QCOMPARE(link->peer.receivedOfType(4).first().fields, QStringList({"4", "u1", "2"}));
    QVERIFY(web->waitForRequests(1, 5000, kStudentsPath));
    const HttpPeer::Request r = web->requests(kStudentsPath).first();
    // The student request may carry its fields in a form body or in the query; the form is read
    // first.
    const auto field = [&](const char *name) {
        return r.form.contains(name) ? r.form.value(name) : r.query.value(name);
    };
    QCOMPARE(field("userId"), QStringLiteral("u1"));
    QCOMPARE(field("courseId"), QStringLiteral("100"));
    QCOMPARE(field("lessonType"), QStringLiteral("6"));
    // Each student is kept under their user id as "name,accountId", so 31 maps to "李雷,41".
    QTRY_COMPARE(g_courseStudents.value("31"), QStringLiteral("李雷,41"));
    QVERIFY(b.board->isEnabled());
}

void TestSchoolClassView::studentIdsKeptWhole()
{
    // Ids beyond 32 bits, non-numeric ids and ids given as text are all kept apart.
    const QJsonArray students{
        QJsonObject{{"userId", QJsonValue(qint64(8589934593))}, {"accountId", 7}, {"userName", "甲"}},
        QJsonObject{{"userId", QJsonValue(qint64(8589934594))}, {"accountId", 8}, {"userName", "乙"}},
        QJsonObject{{"userId", "S-7"}, {"accountId", "A-7"}, {"userName", "丙"}},
        QJsonObject{{"userId", "S-8"}, {"accountId", 9}, {"userName", "丁"}},
    };
    QVERIFY(CourseStudents::storeReply(QString::fromUtf8(studentsReply(students))));
    QCOMPARE(g_courseStudents.size(), 4);
    QCOMPARE(g_courseStudents.value("8589934593"), QStringLiteral("甲,7"));
    QCOMPARE(g_courseStudents.value("8589934594"), QStringLiteral("乙,8"));
    QCOMPARE(g_courseStudents.value("S-7"), QStringLiteral("丙,A-7"));
    QCOMPARE(g_courseStudents.value("S-8"), QStringLiteral("丁,9"));
    QVERIFY(!g_courseStudents.contains("0"));
    // A failed reply leaves the map; a later one overwrites and adds.
    QVERIFY(!CourseStudents::storeReply(QStringLiteral("{\"requestStatus\":\"fail\"}")));
    QVERIFY(!CourseStudents::storeReply(QStringLiteral("not json")));
    QCOMPARE(g_courseStudents.size(), 4);
    // A later reply merges by id: S-7 is rewritten and the size stays at 4, so earlier students
    // are not dropped.
    QVERIFY(CourseStudents::storeReply(QString::fromUtf8(studentsReply(
        {QJsonObject{{"userId", "S-7"}, {"accountId", 1}, {"userName", "丙丙"}}}))));
    QCOMPARE(g_courseStudents.value("S-7"), QStringLiteral("丙丙,1"));
    QCOMPARE(g_courseStudents.size(), 4);
}

void TestSchoolClassView::droppedLinkForgetsAndOnlineAsksAgain()
{
    web->setReply(kStudentsPath, HttpPeer::Reply::json(studentsReply(
                                     {QJsonObject{{"userId", 31}, {"accountId", 41}, {"userName", "李雷"}}})));
    FramedBoard b;
    b.board->clientOnline();
    QTRY_VERIFY(g_courseStudents.contains("31"));
    UserInfo muted = student("S1");
    muted.setMuted(true);
    QVERIFY(g_userInfoHash.insertUserInfo(muted));
    g_noTalkUserList << "S1" << "gone";

    // Going offline disables the board and resets per-link state: mutes are lifted in the user
    // table, the no-talk list empties even of ids not in the table, and the student map is
    // cleared.
    b.board->clientOffline();
    QVERIFY(!b.board->isEnabled());
    UserInfo back;
    QVERIFY(g_userInfoHash.selectUserInfo("S1", back));
    QVERIFY(!back.getMuted());
    QVERIFY(g_noTalkUserList.isEmpty());
    QVERIFY(g_courseStudents.isEmpty());

    // Lines from the first time online are dropped, so the waits below can only be met by the
    // second one.
    link->peer.clearReceived();
    b.board->clientOnline();
    QVERIFY(b.board->isEnabled());
    QVERIFY(link->peer.waitForType(3));
    QVERIFY(link->peer.waitForType(4));
    // The web peer keeps its request log, so the count is 2: one request per time online.
    QVERIFY(web->waitForRequests(2, 5000, kStudentsPath));
    QTRY_VERIFY(g_courseStudents.contains("31"));
}

void TestSchoolClassView::handUps()
{
    FramedBoard b;
    for (const char *uid : {"S1", "S2"})
        QVERIFY(g_userInfoHash.insertUserInfo(student(uid)));
    QSignalSpy counts(b.board, &SchoolClassView::signalShowHandUpNum);

    // Hands raised by the class server's forwards; a second raise is listed once, an unknown
    // user not at all.
    QVERIFY(link->peer.sendLine({"11", "3", "S1@1"}));
    QVERIFY(link->peer.sendLine({"11", "3", "S1@1"}));
    QVERIFY(link->peer.sendLine({"11", "3", "X9@1"}));
    QVERIFY(link->peer.sendLine({"11", "3", "S2@1"}));
    // The count signal fires once per raise line, including the repeat and the unknown user, but
    // only S1 and S2 are counted, so the last value is 2.
    QTRY_COMPARE(counts.size(), 4);
    QCOMPARE(counts.last().first().toInt(), 2);
    // The list keeps the order of raising, so S1, raised first, heads it.
    QCOMPARE(b.board->handUps().list().first().getUserId(), QStringLiteral("S1"));
    // The menu shows the count.
    QTRY_COMPARE(b.board->menu()->countLabel()->text(), QStringLiteral("2"));

    // The list window: while it is open changes are listed but the count waits.
    const QPoint at(100, 200);
    b.board->slotHandControlButtonClicked(at.x(), at.y());
    QVERIFY(b.board->isHandUpListShown());
    QTRY_VERIFY(b.board->handUpFrame()->isVisible());
    // The list window opens 50 px right of and below the point given to the click.
    QCOMPARE(b.board->handUpFrame()->pos(), at + QPoint(50, 50));
    const int before = counts.size();
    QVERIFY(link->peer.sendLine({"11", "3", "S1@0"}));
    QTRY_COMPARE(b.board->handUps().count(), 1);
    // While the window is open the list shrinks to one, but no count is emitted.
    QCOMPARE(counts.size(), before);
    // Lowering a hand not listed changes nothing.
    b.board->slotUserInfoHandUpChange("S1", false);
    QCOMPARE(b.board->handUps().count(), 1);
    // Closing the window sends the count.
    b.board->handUpFrame()->close();
    QVERIFY(!b.board->isHandUpListShown());
    // Closing the window emits the held count once, now 1.
    QCOMPARE(counts.size(), before + 1);
    QCOMPARE(counts.last().first().toInt(), 1);
}

void TestSchoolClassView::handControlWithNobodyForbidsHandUp()
{
    FramedBoard b;
    MenuButton *hand = b.board->menu()->form().handControlButton;
    QCOMPARE(hand->property("enable").toString(), QStringLiteral("1"));
    // With no hand raised, the click does not open the list window; it flips the button to
    // forbidden ("enable" "0").
    b.board->slotHandControlButtonClicked(10, 10);
    QCOMPARE(hand->property("enable").toString(), QStringLiteral("0"));
    QVERIFY(!b.board->handUpFrame()->isVisible());
    // The class is told that hands are forbidden.
    QVERIFY(link->waitForForwards(1));
    // The forward announcing the ban carries "3" in its field 2.
    QCOMPARE(link->forwards().last().value(2), QStringLiteral("3"));
}

void TestSchoolClassView::forbiddenHandStaysForbiddenWhenAStudentLeaves()
{
    // The class server's presence lines reach the board through the presence manager.
    connect(&link->manager, &SocketClientManager::signalUserInfoProtocol, &g_userInfoManager,
            &UserInfoManager::slotProtocolAnalysis, Qt::UniqueConnection);
    FramedBoard b;
    // Builds the JSON array of a type-3 presence line, one object per id, all in class C101.
    const auto presence = [](const QStringList &ids) {
        QStringList users;
        for (const QString &id : ids)
            users << QStringLiteral(R"({"userId":"%1","userName":"学生","userType":"1","classCode":"C101",)"
                                    R"("loginDevice":2,"isMember":0,"isMainAccount":1})").arg(id);
        return QLatin1Char('[') + users.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    QVERIFY(link->peer.sendLine({"3", presence({"S1", "S2"})}));
    QTRY_VERIFY(g_userInfoHash.containsUserInfo(QStringLiteral("S2")));
    MenuButton *hand = b.board->menu()->form().handControlButton;
    // The icon is compared by pixels at 30×30, because a forbidden button wearing the allowed
    // picture would still pass the property check.
    const QImage forbidden = QIcon(":/clsrc/image/menuview/handup02.png").pixmap(30, 30).toImage();
    QVERIFY(!forbidden.isNull());
    const auto shown = [hand] { return hand->icon().pixmap(30, 30).toImage(); };
    b.board->slotHandControlButtonClicked(10, 10);
    QCOMPARE(hand->property("enable").toString(), QStringLiteral("0"));
    QVERIFY(shown() == forbidden);

    // A student leaves: the board re-sends the count (0), and the button still says and shows
    // that hands are forbidden.
    QSignalSpy counts(b.board, &SchoolClassView::signalShowHandUpNum);
    // A presence line that lists only S2 means S1 has left; the board re-sends the hand count,
    // which is 0.
    QVERIFY(link->peer.sendLine({"3", "1234567", presence({"S2"})}));
    QTRY_COMPARE(counts.size(), 1);
    QCOMPARE(counts.last().first().toInt(), 0);
    QCOMPARE(hand->property("enable").toString(), QStringLiteral("0"));
    QCOMPARE(hand->text(), QStringLiteral("禁止举手"));
    QVERIFY2(shown() == forbidden, "the allowed picture is back on a forbidden button");
}

void TestSchoolClassView::lateJoinerEndsWithTheBoardState()
{
    FramedBoard b;
    QVERIFY(g_userInfoHash.insertUserInfo(student("J1")));
    // A question runs on the board's answer card.
    AnswerCard *card = b.board->answerCardView();
    QVERIFY(card);
    // Sending the card with the first option picked starts a question, which the board sends to
    // the server as a type-9 line.
    card->optionButtons()->buttons().first()->click();
    card->sendButton()->click();
    QVERIFY(link->peer.waitForType(9));
    QVERIFY(card->isRunning());
    // The joiner asks; each stage is confirmed in turn; the board closes with its own state
    // and the end of the catch-up.
    QVERIFY(link->peer.sendLine({"11", "0", "2$4:J1"}));
    QTRY_VERIFY(packetsTo(link->peer, "J1").contains("2$0:0:u1:0"));
    QVERIFY(link->peer.sendLine({"11", "0", "2$1:0:J1:0"}));
    QTRY_VERIFY(packetsTo(link->peer, "J1").contains("2$0:1:u1:0"));
    QVERIFY(link->peer.sendLine({"11", "0", "2$1:1:J1:0"}));
    QTRY_VERIFY(packetsTo(link->peer, "J1").contains("2$0:3:u1:0"));
    // Packets counted before the last confirmation, so that late holds only what the board sends
    // after it.
    const int stages = packetsTo(link->peer, "J1").size();
    QVERIFY(link->peer.sendLine({"11", "0", "2$1:3:J1:0"}));
    // The catch-up is over when the last packet to J1 is "2$6:u1".
    QTRY_VERIFY(!packetsTo(link->peer, "J1").isEmpty() && packetsTo(link->peer, "J1").last() == "2$6:u1");
    const QStringList late = packetsTo(link->peer, "J1").mid(stages);
    // The course area's and the menu's state come first, then the running question; the
    // catch-up's end last.
    QVERIFY2(late.size() >= 3, qPrintable(late.join(" | ")));
    QCOMPARE(late.count("2$6:u1"), 1);
    // The running question goes out as a JSON array packet, and at least one state packet must
    // come before it.
    const auto question = std::find_if(late.begin(), late.end(), [](const QString &p) { return p.startsWith("[{"); });
    QVERIFY2(question != late.end(), qPrintable(late.join(" | ")));
    QVERIFY(question - late.begin() >= 1);
    QVERIFY(question->contains("\"Ace\":\"A\""));
}

void TestSchoolClassView::frameLockFollowsRecordingAndScreenLock()
{
    FramedBoard b;
    const unsigned int start = b.frame->flags();
    // The frame starts with no lock bits set, and recording sets all of them and hides the
    // minimise and maximise buttons.
    QCOMPARE(start & BoardFrameLock::lockBits, 0u);
    b.board->slotRecordStateChange(true);
    QCOMPARE(b.frame->flags() & BoardFrameLock::lockBits, BoardFrameLock::lockBits);
    QVERIFY(!b.frame->form().minButton->isVisibleTo(b.frame));
    QVERIFY(!b.frame->form().maxButton->isVisibleTo(b.frame));
    b.board->slotLockStateChange(true);
    // Recording and the screen lock each hold the lock, so stopping one while the other is on
    // keeps the frame locked.
    b.board->slotRecordStateChange(false);
    // Still locked while the screens are.
    QCOMPARE(b.frame->flags() & BoardFrameLock::lockBits, BoardFrameLock::lockBits);
    b.board->slotLockStateChange(false);
    // Once both are off the flags return exactly to their starting value, not just with the lock
    // bits cleared.
    QCOMPARE(b.frame->flags(), start);
    QVERIFY(b.frame->form().maxButton->isVisibleTo(b.frame));
    // Without a frame nothing happens.
    SchoolClassView bare;
    bare.initialLater();
    // A board with no frame takes the record change without any frame to lock.
    bare.slotRecordStateChange(true);
    QVERIFY(!bare.frame());
}

void TestSchoolClassView::logoutClosesAtOnceWithoutRecording()
{
    FramedBoard b;
    UserInfo praised = student("S1");
    // A praise count is set so that the test can see the logout reset it to 0 in the user table.
    praised.setPraiseCount(3);
    QVERIFY(g_userInfoHash.insertUserInfo(praised));
    QSignalSpy closed(b.board, &SchoolClassView::signalCloseOut);
    b.frame->show();
    QTRY_VERIFY(b.frame->isVisible());
    // Logging out closes at once: signalCloseOut fires once and the frame is hidden.
    b.board->slotLogoutClose();
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!b.frame->isVisible());
    UserInfo after;
    QVERIFY(g_userInfoHash.selectUserInfo("S1", after));
    QCOMPARE(after.getPraiseCount(), 0);
}

void TestSchoolClassView::forcedEndLeaves()
{
    FramedBoard b;
    QSignalSpy closed(b.board, &SchoolClassView::signalCloseOut);
    b.frame->show();
    // A type-29 line with these fields from the class server ends the class: the board emits
    // signalCloseOut and hides its frame.
    QVERIFY(link->peer.sendLine({"29", "0", "x", "y", "4"}));
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!b.frame->isVisible());
}

void TestSchoolClassView::uploadActionReachesTheBoard()
{
    FramedBoard b;
    QSignalSpy upload(b.board, &SchoolClassView::signalShowUpload);
    b.board->recordBar()->showUploadAction()->trigger();
    // Checked with no wait, so the action reaches the board's signal within the trigger call.
    QCOMPARE(upload.size(), 1);
}

QTEST_MAIN(TestSchoolClassView)
#include "tst_schoolclassview.moc"
