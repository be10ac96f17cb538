// The real Tutora's meeting board under Xvfb with a window manager, against the demo's class
// server script (its 教研会议, two students present whose cameras nginx carries): the attendee
// panel after "开始会议", a student brought in as the sub picture and "结束会议" shows each
// student once with the right count, and a line that announces a present user again changes
// nothing. The panel is judged on the screen: it must look as it did before the meeting.
#include "../boards/boardclient.h"
#include "democlassroom.h"
#include "desktopinput.h"
#include "nginxrunner.h"
#include "testenv.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <list>
#include <memory>

using namespace DesktopInput;

namespace {

// The board's places (a 1280 x 800 frame): the meeting button of the menu, the attendee panel
// (header with the count, stage rows, list rows) and, in it, the first list row's camera button.
const QPoint kMeetingButton(42, 755);
const QRect kAttendeePanel(1040, 40, 240, 260);
const QPoint kFirstCameraButton(1251, 121);
// A place of the board where the pointer hovers nothing.
const QPoint kAway(640, 20);

// A student publishing to nginx: a plain colour and a tone.
class Publisher
{
public:
    explicit Publisher(const QString &url)
    {
        process.start(QStringLiteral("ffmpeg"),
                      {"-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i", "color=c=0x30a030:size=160x120:rate=10",
                       "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100", "-c:v", "libx264", "-preset",
                       "ultrafast", "-tune", "zerolatency", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar",
                       "44100", "-ac", "1", "-f", "flv", url});
    }
    ~Publisher() { TestEnv::stopProcess(process); }
    QProcess process;
};

} // namespace

class TestMeetingBoardBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void attendeesOnceAfterTheMeeting();

private:
    QImage panel() const;
    // Waits until the attendee panel looks as the picture (a sort may still be on its way).
    bool panelBecomes(const QImage &expected, int timeoutMs) const;
    // The demo server's presence line again, and an arrival of a present student; returns once
    // the client has read (and refused) both.
    bool announceAgain(const QString &uid);

    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<BoardClient> client;
    std::list<Publisher> students;
    DemoClassroom room;
    QRect frame;
};

void TestMeetingBoardBinary::init()
{
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    ClassServerDemoAccount account;
    account.mediaPort = QString::number(nginx->rtmpPort());
    client = std::make_unique<BoardClient>(QStringLiteral("tst_meetingboardbinary-shots"), account);
    QVERIFY(client->isReady());
    installDemoClassroom(client->peer(), account.userId, room);
    for (const DemoClassroom::Student &s : room.students)
        students.emplace_back(nginx->rtmpUrl(s.streamId));
}

void TestMeetingBoardBinary::cleanup()
{
    client.reset();
    students.clear();
    nginx.reset();
}

QImage TestMeetingBoardBinary::panel() const
{
    xdotoolOk({"mousemove", QString::number(frame.left() + kAway.x()), QString::number(frame.top() + kAway.y())});
    return screenshot().copy(kAttendeePanel.translated(frame.topLeft()));
}

bool TestMeetingBoardBinary::panelBecomes(const QImage &expected, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return panel() == expected; }, timeoutMs);
}

bool TestMeetingBoardBinary::announceAgain(const QString &uid)
{
    const int refused = client->count("user online error");
    const QList<QStringList> presence = client->peer().replyScript(3)({"3", BoardClient::user()});
    QJsonObject arrival;
    for (const QJsonValue &u : QJsonDocument::fromJson(presence.first().value(1).toUtf8()).array())
        if (u.toObject().value("userId").toString() == uid)
            arrival = u.toObject();
    if (arrival.isEmpty() || !client->peer().sendLine(presence.first())
        || !client->peer().sendLine({"3", "0", QString::fromUtf8(QJsonDocument(QJsonArray{arrival}).toJson(QJsonDocument::Compact))}))
        return false;
    // The whole list names the lecturer and both students, the arrival one of them: each is
    // refused as online already.
    return QTest::qWaitFor([&] { return client->count("user online error") >= refused + 4; }, 10000);
}

void TestMeetingBoardBinary::attendeesOnceAfterTheMeeting()
{
    client->start({{"CaptureDevice/substituteCamera", "testsrc2=size=640x360:rate=15,realtime"},
                   {"CaptureDevice/substituteMicro", "sine=frequency=440:sample_rate=44100,arealtime"}});
    // The demo's class list: the meeting is its second row.
    QCOMPARE(room.lessons.at(1).lessonType, 5);
    QVERIFY(client->loginAndJoin(1));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no meeting board");
    frame = geometryOf(board);
    ClassServerPeer &peer = client->peer();
    // The users present and the students' streams came with the class; the list is sorted a
    // second after the last arrival.
    // (Bounds for a sanitized client on a loaded machine: the wait ends with the line.)
    QVERIFY(peer.waitForType(3, 1, 60000));
    QVERIFY(peer.waitForType(18, 1, 60000));
    QTest::qWait(3000);
    const QImage before = panel();
    client->shot("before-the-meeting");
    QTest::qWait(1500);
    QVERIFY2(panel() == before, "the attendee panel was still changing before the meeting");

    // "开始会议": the own camera is pushed, the meeting begins.
    QVERIFY(clickAt(frame.topLeft() + kMeetingButton));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("MediaView3::pushStreamResultIn pss: 2") > 0, 30000);

    // 李明 (the first listed) brought in as the sub picture by his camera button: he moves onto
    // the stage. A line announcing him again while he is there changes nothing.
    QTest::qWait(1500); // the panel refuses clicks in the first second of the meeting
    QVERIFY(clickAt(frame.topLeft() + kFirstCameraButton));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("slotCameraButtonChanged") > 0, 60000);
    QTest::qWait(2000);
    const QImage staged = panel();
    client->shot("student-on-stage");
    QVERIFY(staged != before);
    QVERIFY(announceAgain(room.students.first().userId));
    QTest::qWait(1500);
    QVERIFY2(panel() == staged, "a repeated presence line changed the panel");

    // "结束会议": every picture stops; the panel is as before the meeting: each student listed
    // once, the camera buttons unlit, "在线人数:2".
    QVERIFY(clickAt(frame.topLeft() + kMeetingButton));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("pss: GlobalEnum::PushStopping") > 0, 30000);
    const bool restored = panelBecomes(before, 15000);
    client->shot("after-the-meeting");
    QVERIFY2(restored, "the attendee panel differs from before the meeting (see after-the-meeting.png)");

    // Announced again after the meeting: still as before.
    QVERIFY(announceAgain(room.students.first().userId));
    QTest::qWait(1500);
    QVERIFY2(panel() == before, "a repeated presence line changed the panel");
}

QTEST_MAIN(TestMeetingBoardBinary)
#include "tst_meetingboardbinary.moc"
