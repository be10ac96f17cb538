// The real Tutora under Xvfb with a window manager, against the loopback class server and web
// API: the school-class board of a type-6 class and the meeting board of a type-5 class, driven
// by the pointer; screenshots of both boards are kept for looking at.
#include "boardclient.h"
#include "desktopinput.h"
#include "presencewait.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace DesktopInput;

namespace {

const QString kUser = BoardClient::user();

// The class list (line type 21): one meeting (type 5) led by the logged-in user.
QList<QStringList> meetingList(const QStringList &f)
{
    QJsonArray list;
    if (f.value(3) == QLatin1String("1"))
        list.append(QJsonObject{
            {"id", 501}, {"title", QStringLiteral("教研会议")}, {"beginTime", "2026-12-14 09:00:00"},
            {"endTime", "2026-12-14 09:45:00"}, {"actualTime", ""}, {"grade", "7"},
            {"gradeName", QStringLiteral("七年级")}, {"tClass", "M501"}, {"className", QStringLiteral("一班")},
            {"subject", "2"}, {"subjectName", QStringLiteral("数学")}, {"teacherId", kUser},
            {"teacherName", QStringLiteral("王老师")}, {"parentTitle", QStringLiteral("会议")},
            {"parentId", 500}, {"viewingTimes", 0}, {"sort", 1}, {"classState", 1},
            {"lessonType", 5}, {"isCompere", true}, {"isCanSit", true}});
    return {{"21", f.value(2), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
}

bool sendPresence(BoardClient &client, const QStringList &students)
{
    return PresenceWait::send(client.peer(), BoardClient::presence(students),
                              [&](const QString &text) { return client.count(text); });
}

// Asks for a joiner's catch-up again each second until the board has answered it.
bool askCatchUp(ClassServerPeer &peer, const QString &uid, const QString &answer)
{
    QElapsedTimer asking;
    asking.start();
    while (asking.elapsed() < 15000) {
        if (!peer.sendLine({"11", "0", "2$4:" + uid}))
            return false;
        if (QTest::qWaitFor([&] { return BoardClient::packetsTo(peer, uid).contains(answer); }, 1000))
            return true;
    }
    return false;
}

} // namespace

class TestBoardsBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void schoolBoardByPointer();
    void classroomToolsFromTheMenu_data();
    void classroomToolsFromTheMenu();
    void answerCardToItsResult();
    void lateJoinerAndForcedEnd();
    void meetingBoardTakesForwardedLines();
    void signalDuringAMeetingLeavesItFirst();

private:
    std::unique_ptr<BoardClient> client;
    ClassServerPeer *peer = nullptr;
    HttpPeer *web = nullptr;
};

void TestBoardsBinary::init()
{
    client = std::make_unique<BoardClient>(QStringLiteral("tst_boardsbinary-shots"));
    QVERIFY(client->isReady());
    peer = &client->peer();
    web = &client->web();
}

void TestBoardsBinary::cleanup()
{
    peer = nullptr;
    web = nullptr;
    client.reset();
}

void TestBoardsBinary::schoolBoardByPointer()
{
    client->start();
    QVERIFY(client->loginAndJoin(0));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no board");
    QTRY_VERIFY_WITH_TIMEOUT(run("xprop", {"-id", board, "_NET_WM_STATE"}).contains("MAXIMIZED_VERT"), 5000);
    // After the push-stream address: the users present and the course files, then the enrolled
    // students from the web API.
    QVERIFY(peer->waitForType(3, 1, 10000));
    QVERIFY(peer->waitForType(4, 1, 10000));
    QVERIFY(peer->waitForType(30, 1, 10000));
    QCOMPARE(peer->receivedOfType(3).first().fields, QStringList({"3", kUser}));
    QCOMPARE(peer->receivedOfType(4).first().fields, QStringList({"4", kUser, "2"}));
    QVERIFY(peer->receivedOfType(30).first().atMs <= peer->receivedOfType(3).first().atMs);
    QVERIFY(web->waitForRequests(1, 10000, "/mobile/httpGetCourseUserList"));
    QVERIFY(sendPresence(*client, {"S1", "S2"}));
    client->shot("school-board");
    const QRect frame = geometryOf(board);
    const QPoint away(frame.left() + 600, frame.top() + 700);
    const QPoint handControl(frame.left() + 42, frame.top() + 275);

    // The hand control with nobody's hand up forbids hand-up for the class; pressed again it
    // allows it again.
    int forwards = peer->receivedOfType(11).size();
    QVERIFY(clickAt(handControl));
    QVERIFY(peer->waitForType(11, forwards + 1, 10000));
    QCOMPARE(peer->receivedOfType(11).last().fields.value(3), QStringLiteral("3"));
    QVERIFY(xdotoolOk({"mousemove", QString::number(away.x()), QString::number(away.y())}));
    QTest::qWait(500);
    client->shot("hand-forbidden");
    QVERIFY(clickAt(handControl));
    QVERIFY(peer->waitForType(11, forwards + 2, 10000));
    QCOMPARE(peer->receivedOfType(11).last().fields.value(3), QStringLiteral("2"));

    // Two hands up (one twice): the menu shows the count; the hand opens the list window.
    QVERIFY(peer->sendLine({"11", "3", "S1@1"}));
    QVERIFY(peer->sendLine({"11", "3", "S1@1"}));
    QVERIFY(peer->sendLine({"11", "3", "S2@1"}));
    QTRY_VERIFY_WITH_TIMEOUT(client->count(" num  2") > 0, 10000);
    QTest::qWait(500);
    client->shot("hands-up");
    QVERIFY(clickAt(handControl));
    const QString handList = findWindow(QStringLiteral("举手"), 10000);
    QVERIFY2(!handList.isEmpty(), "no hand-up list");
    QTest::qWait(500);
    client->shot("hand-list");
    // While it is open a lowered hand is listed but the count waits; its × sends the count.
    const int shownCounts = client->count(" num  ");
    QVERIFY(peer->sendLine({"11", "3", "S2@0"}));
    QTest::qWait(1000);
    QCOMPARE(client->count(" num  "), shownCounts);
    const QRect listFrame = geometryOf(handList);
    QVERIFY(clickAt(QPoint(listFrame.right() - 16, listFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("举手")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(client->count(" num  1") > 0, 10000);

    // The course files of the lecturer.
    // Under load the strip may still be laying out when the first click comes: click again.
    QString files;
    for (int attempt = 0; attempt < 3 && files.isEmpty(); ++attempt) {
        QVERIFY(clickAt(QPoint(frame.left() + 1017, frame.top() + 711)));
        files = findWindow(QStringLiteral("文件上传"), 8000);
    }
    QVERIFY2(!files.isEmpty(), "no course-file window");
    QTest::qWait(500);
    client->shot("course-files");
    const QRect filesFrame = geometryOf(files);
    QVERIFY(clickAt(QPoint(filesFrame.right() - 16, filesFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("文件上传")), 10000);

    // The class server's points line opens the points window over the board; its × leaves it.
    QVERIFY(peer->sendLine({"19", "5"}));
    const QString points = findWindow(QStringLiteral("积分"), 10000);
    QVERIFY2(!points.isEmpty(), "no points window");
    QTest::qWait(500);
    client->shot("points");
    const QRect pointsFrame = geometryOf(points);
    QVERIFY(clickAt(QPoint(pointsFrame.right() - 16, pointsFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("积分")), 10000);

    // The frame's close button asks first.
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
    const QString question = findWindow(QStringLiteral("晨帆学苑"), 10000);
    QVERIFY2(!question.isEmpty(), "no exit question");
    QTest::qWait(500);
    client->shot("exit-question");
    // "取消" leaves the lesson as it is; asked again, "确定" leaves it.
    QRect asked = geometryOf(question);
    QVERIFY(clickAt(QPoint(asked.left() + 152, asked.top() + 122)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("晨帆学苑")), 10000);
    QTest::qWait(500);
    QVERIFY(isVisibleWindow(QStringLiteral("Tutora.exe")));
    QCOMPARE(peer->receivedOfType(25).size(), 0);
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
    QVERIFY(!findWindow(QStringLiteral("晨帆学苑"), 10000).isEmpty());
    asked = geometryOf(findWindow(QStringLiteral("晨帆学苑")));
    QVERIFY(clickAt(QPoint(asked.left() + 72, asked.top() + 122)));
    QVERIFY(peer->waitForType(25, 1, 10000));
    QVERIFY2(!findWindow(QStringLiteral("我的课程"), 10000).isEmpty(), "no class manager after leaving");
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("Tutora.exe")), 10000);
}

void TestBoardsBinary::classroomToolsFromTheMenu_data()
{
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("答题") << QPoint(42, 215) << QStringLiteral("答题");
    QTest::newRow("点名") << QPoint(42, 350) << QStringLiteral("课堂点名");
}

void TestBoardsBinary::classroomToolsFromTheMenu()
{
    QFETCH(QPoint, button);
    QFETCH(QString, title);
    client->start();
    QVERIFY(client->loginAndJoin(0));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no board");
    QVERIFY(peer->waitForType(3, 1, 10000));
    QVERIFY(sendPresence(*client, {"S1", "S2"}));
    const QRect frame = geometryOf(board);
    QVERIFY(!isVisibleWindow(title));
    // The menu button opens the tool's window over the board; its × leaves it.
    QVERIFY(clickAt(frame.topLeft() + button));
    const QString tool = findWindow(title, 10000);
    QVERIFY2(!tool.isEmpty(), qPrintable("no window " + title));
    QTest::qWait(500);
    client->shot("tool-" + title);
    const QRect toolFrame = geometryOf(tool);
    QVERIFY(frame.contains(toolFrame.center()));
    QVERIFY(clickAt(QPoint(toolFrame.right() - 16, toolFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(title), 10000);
    QVERIFY(isVisibleWindow(QStringLiteral("Tutora.exe")));
    // Opened again it comes back.
    QVERIFY(clickAt(frame.topLeft() + button));
    QVERIFY(!findWindow(title, 10000).isEmpty());
}

void TestBoardsBinary::answerCardToItsResult()
{
    client->start();
    QVERIFY(client->loginAndJoin(0));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no board");
    QVERIFY(peer->waitForType(3, 1, 10000));
    QVERIFY(sendPresence(*client, {"S1", "S2"}));
    const QRect frame = geometryOf(board);
    QVERIFY(clickAt(frame.topLeft() + QPoint(42, 215)));
    const QString card = findWindow(QStringLiteral("答题"), 10000);
    QVERIFY2(!card.isEmpty(), "no answer card");
    QTest::qWait(500);
    // Option A marked as the right answer, then "开始答题" sends the question to the class.
    const QRect cardFrame = geometryOf(card);
    QVERIFY(clickAt(cardFrame.topLeft() + QPoint(62, 94)));
    QTest::qWait(300);
    QVERIFY(clickAt(cardFrame.topLeft() + QPoint(201, 289)));
    QVERIFY(peer->waitForType(9, 1, 10000));
    QCOMPARE(peer->receivedOfType(9).first().fields.value(1), kUser);
    QVERIFY(peer->receivedOfType(9).first().fields.value(3).contains("\"A\""));
    QTest::qWait(500);
    client->shot("answer-running");
    // "查看结果" in the same place ends the question and shows the result window instead.
    QVERIFY(clickAt(cardFrame.topLeft() + QPoint(201, 289)));
    const QString result = findWindow(QStringLiteral("答题结果"), 10000);
    QVERIFY2(!result.isEmpty(), "no result window");
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("答题")), 10000);
    QTest::qWait(500);
    client->shot("answer-result");
    const QRect resultFrame = geometryOf(result);
    QVERIFY(clickAt(QPoint(resultFrame.right() - 16, resultFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("答题结果")), 10000);
    QVERIFY(isVisibleWindow(QStringLiteral("Tutora.exe")));
}

void TestBoardsBinary::lateJoinerAndForcedEnd()
{
    client->start();
    QVERIFY(client->loginAndJoin(0));
    QVERIFY(!client->boardFrame().isEmpty());
    QVERIFY(peer->waitForType(3, 1, 10000));
    QVERIFY(peer->sendLine(BoardClient::presence({"J1"})));
    // The joiner asks for the catch-up (again until the presence line has been taken in) and
    // confirms each stage; the board's own state closes it.
    QVERIFY(askCatchUp(*peer, "J1", "2$0:0:" + kUser + ":0"));
    QVERIFY(peer->sendLine({"11", "0", "2$1:0:J1:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(BoardClient::packetsTo(*peer, "J1").contains("2$0:1:" + kUser + ":0"), 10000);
    QVERIFY(peer->sendLine({"11", "0", "2$1:1:J1:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(BoardClient::packetsTo(*peer, "J1").contains("2$0:3:" + kUser + ":0"), 10000);
    const int stages = BoardClient::packetsTo(*peer, "J1").size();
    QVERIFY(peer->sendLine({"11", "0", "2$1:3:J1:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(BoardClient::packetsTo(*peer, "J1").last() == "2$6:" + kUser, 10000);
    const QStringList late = BoardClient::packetsTo(*peer, "J1").mid(stages);
    qInfo() << "late state:" << late;
    QVERIFY2(late.size() >= 2, qPrintable(late.join(" | ")));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("SchoolClassView::sendLateState") == 1, 10000);

    // The teaching assistant ends the class: the board leaves the lesson by itself.
    QVERIFY(peer->sendLine({"29", "0", "x", "y", "4"}));
    QVERIFY(peer->waitForType(25, 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("Tutora.exe")), 10000);
    QVERIFY2(!findWindow(QStringLiteral("我的课程"), 10000).isEmpty(), "no class manager after the end");
    QVERIFY(client->count("assistanceTeacher force class End!") > 0);
}

void TestBoardsBinary::meetingBoardTakesForwardedLines()
{
    peer->setReply(21, meetingList);
    client->start();
    QVERIFY(client->loginAndJoin(0));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no meeting board");
    QTRY_VERIFY_WITH_TIMEOUT(client->count("TeacherClassView::clientOnline") == 1, 10000);
    QVERIFY(peer->waitForType(3, 1, 10000));
    QCOMPARE(peer->receivedOfType(3).first().fields, QStringList({"3", kUser}));
    QVERIFY(sendPresence(*client, {"P1"}));
    client->shot("meeting-board");

    // Forwarded courseware reaches the course area.
    QVERIFY(peer->sendLine({"11", "0", "0$0$AAAA_A:0:0:1"}));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("slotOpenDefaultView") > 0, 10000);
    // A participant's catch-up runs and ends with the board's own state.
    QVERIFY(askCatchUp(*peer, "P1", "2$0:0:" + kUser + ":0"));
    QVERIFY(peer->sendLine({"11", "0", "2$1:0:P1:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(BoardClient::packetsTo(*peer, "P1").contains("2$0:1:" + kUser + ":0"), 10000);
    QVERIFY(peer->sendLine({"11", "0", "2$1:1:P1:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(BoardClient::packetsTo(*peer, "P1").contains("2$0:3:" + kUser + ":0"), 10000);
    QVERIFY(peer->sendLine({"11", "0", "2$1:3:P1:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(BoardClient::packetsTo(*peer, "P1").last() == "2$6:" + kUser, 10000);
    QCOMPARE(client->count("skip data!"), 0);
    // A forwarded chat line shows in the chat panel below its title.
    const QRect chatArea(geometryOf(board).right() - 250, geometryOf(board).top() + 450, 240, 150);
    const QImage beforeChat = screenshot();
    const QString text = QString::fromLatin1(QStringLiteral("大家好").toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    QVERIFY(peer->sendLine({"11", "0", "1$1$P1$0$M501$" + text}));
    QVERIFY2(BoardClient::changes(beforeChat, chatArea), "the chat line did not show");
    QTest::qWait(500);
    client->shot("meeting-chat");

    // Leaving by the pointer: × asks, "确定" leaves the meeting.
    const QRect frame = geometryOf(board);
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
    const QString question = findWindow(QStringLiteral("晨帆学苑"), 10000);
    QVERIFY2(!question.isEmpty(), "no exit question");
    QTest::qWait(500);
    client->shot("meeting-exit-question");
    const QRect asked = geometryOf(question);
    QVERIFY(clickAt(QPoint(asked.left() + 72, asked.top() + 122)));
    QVERIFY(peer->waitForType(25, 1, 10000));
    QVERIFY2(!findWindow(QStringLiteral("我的课程"), 10000).isEmpty(), "no class manager after leaving");
    QTRY_VERIFY_WITH_TIMEOUT(client->count("TeacherClassView::closeEvent") > 0, 10000);
}

void TestBoardsBinary::signalDuringAMeetingLeavesItFirst()
{
    peer->setReply(21, meetingList);
    client->start();
    QVERIFY(client->loginAndJoin(0));
    QVERIFY2(!client->boardFrame().isEmpty(), "no meeting board");
    QTRY_VERIFY_WITH_TIMEOUT(client->count("TeacherClassView::clientOnline") == 1, 10000);
    const int logins = peer->receivedOfType(0).size();

    QCOMPARE(::kill(pid_t(client->process().processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client->process().state(), QProcess::NotRunning, 25000);
    QCOMPARE(client->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->process().exitCode(), 0);
    // As the board's close: its own close ran and the meeting was left, then the logout.
    QVERIFY(client->count("TeacherClassView::closeEvent") > 0);
    QVERIFY(peer->waitForType(0, logins + 1, 5000));
    int quit = -1;
    int logout = -1;
    const QList<ClassServerPeer::Received> lines = peer->received();
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).type() == 25 && quit < 0)
            quit = i;
        else if (lines.at(i).type() == 0 && lines.at(i).fields.value(4) == QLatin1String("1"))
            logout = i;
    }
    QVERIFY2(quit >= 0, "no quit line");
    QVERIFY2(logout > quit, "no logout after the quit");
}

QTEST_GUILESS_MAIN(TestBoardsBinary)
#include "tst_boardsbinary.moc"
