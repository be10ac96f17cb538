// The real Tutora ending while its meeting runs (the demo's 教研会议, begun by "开始会议", the
// own camera pushed to nginx and both students pulled): by SIGTERM, and by the loss of its
// display (the X server it runs on, one of the test's own, killed under it). Either way the
// meeting ends as the board's close ends it: the class server gets the forward that tells the
// class to stop pulling the lecturer and the end of the class, each once, then the quit and the
// logout lines. A lost display ends the client with its own code, the log's last line saying
// why, and no crash report.
#include "../boards/boardclient.h"
#include "../record/clientend.h"
#include "../record/killabledisplay.h"
#include "democlassroom.h"
#include "desktopinput.h"
#include "nginxrunner.h"
#include "testenv.h"
#include "windowmanager.h"

#include "platform/displayloss.h"
#include "platform/endsignals.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <list>
#include <memory>

#include <signal.h>

using namespace DesktopInput;

namespace {

// The meeting button of the board's menu (a 1280 x 800 frame).
const QPoint kMeetingButton(42, 755);

enum Ending {
    BySignal,      // SIGTERM
    ByDisplayLoss, // the X server is killed
};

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

// Where the first of each line that ends the meeting stands among the lines the class server
// received (-1 when none came), and how many of the meeting's own end lines came.
struct EndLines
{
    int forward = -1;
    int endClass = -1;
    int quit = -1;
    int logout = -1;
    int forwards = 0;
    int endClasses = 0;
};

EndLines endLinesOf(const QList<ClassServerPeer::Received> &lines, const QString &classId, const QString &streamId)
{
    const QString user = BoardClient::user();
    // What the lecturer's push says as it stops: StopPullMainStream (1) from him with his stream.
    const QString stopPulling = QStringLiteral("3$1$%1$$%2$0$$").arg(user, streamId);
    EndLines at;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList &f = lines.at(i).fields;
        switch (lines.at(i).type()) {
        case 11:
            if (f.value(1) == QLatin1String("0") && f.value(2) == classId && f.value(3) == stopPulling) {
                ++at.forwards;
                if (at.forward < 0)
                    at.forward = i;
            }
            break;
        case 8:
            if (f.value(1) == user && f.value(2) == QLatin1String("1") && f.value(3) == classId
                && f.value(4) == streamId) {
                ++at.endClasses;
                if (at.endClass < 0)
                    at.endClass = i;
            }
            break;
        case 25:
            if (f.value(1) == user && at.quit < 0)
                at.quit = i;
            break;
        case 0:
            if (f.value(1) == user && f.value(4) == QLatin1String("1") && at.logout < 0)
                at.logout = i;
            break;
        default:
            break;
        }
    }
    return at;
}

} // namespace

class TestMeetingDisplayLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void meetingEndsAsItsClose_data();
    void meetingEndsAsItsClose();

private:
    QByteArray testDisplay;
    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<KillableDisplay> display;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<BoardClient> client;
    std::list<Publisher> students;
    DemoClassroom room;
};

void TestMeetingDisplayLoss::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    testDisplay = qgetenv("DISPLAY");
}

void TestMeetingDisplayLoss::init()
{
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    // The client, the window manager and the test's own input and screen tools all use the
    // display the test kills.
    display = std::make_unique<KillableDisplay>();
    QVERIFY2(display->start(), "the display to kill did not start");
    qputenv("DISPLAY", display->name().toLatin1());
    windowManager = std::make_unique<WindowManager>();
    QVERIFY2(windowManager->start(), "openbox did not take charge of the screen");
    ClassServerDemoAccount account;
    account.mediaPort = QString::number(nginx->rtmpPort());
    client = std::make_unique<BoardClient>(QStringLiteral("tst_meetingdisplayloss-shots"), account);
    QVERIFY(client->isReady());
    installDemoClassroom(client->peer(), account.userId, room);
    for (const DemoClassroom::Student &s : room.students)
        students.emplace_back(nginx->rtmpUrl(s.streamId));
}

void TestMeetingDisplayLoss::cleanup()
{
    client.reset();
    windowManager.reset();
    display.reset();
    qputenv("DISPLAY", testDisplay);
    students.clear();
    nginx.reset();
}

void TestMeetingDisplayLoss::meetingEndsAsItsClose_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("SIGTERM") << int(BySignal);
    QTest::newRow("display lost") << int(ByDisplayLoss);
}

void TestMeetingDisplayLoss::meetingEndsAsItsClose()
{
    QFETCH(int, ending);

    client->start({{"CaptureDevice/substituteCamera", "testsrc2=size=640x360:rate=15,realtime"},
                   {"CaptureDevice/substituteMicro", "sine=frequency=440:sample_rate=44100,arealtime"}});
    // The demo's class list: the meeting is its second row.
    const DemoClassroom::Lesson meeting = room.lessons.at(1);
    QCOMPARE(meeting.lessonType, 5);
    QVERIFY(client->loginAndJoin(1));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no meeting board");
    const QRect frame = geometryOf(board);
    ClassServerPeer &peer = client->peer();
    // (Bounds for a sanitized client on a loaded machine: the wait ends with the line.)
    QVERIFY(peer.waitForType(3, 1, 60000));
    QVERIFY(peer.waitForType(18, 1, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("TeacherClassView::clientOnline") > 0, 30000);

    // "开始会议": the own camera is pushed and the class opened on the class server with the
    // push's stream; the students' pictures come in.
    QVERIFY(clickAt(frame.topLeft() + kMeetingButton));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("MediaView3::pushStreamResultIn pss: 2") > 0, 30000);
    const auto opened = [&peer] {
        for (const ClassServerPeer::Received &line : peer.receivedOfType(8))
            if (line.fields.value(2) == QLatin1String("0"))
                return line.fields;
        return QStringList();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!opened().isEmpty(), 10000);
    const QStringList start = opened();
    QCOMPARE(start.value(1), BoardClient::user());
    QCOMPARE(start.value(3), meeting.classCode);
    const QString streamId = start.value(4);
    QVERIFY(streamId.startsWith(BoardClient::user()));
    QTest::qWait(2000);
    client->shot(QStringLiteral("meeting-running"));
    // Nothing has ended the meeting yet.
    QCOMPARE(endLinesOf(peer.received(), meeting.classCode, streamId).forwards, 0);
    const int logouts = peer.receivedOfType(0).size();

    QProcess &tutora = client->process();
    if (ending == BySignal)
        QCOMPARE(::kill(pid_t(tutora.processId()), SIGTERM), 0);
    else
        display->kill();

    ClientEnd::expectEnded(tutora, client->dataFolder(), ending == ByDisplayLoss ? DisplayLoss::exitCode : 0);
    if (QTest::currentTestFailed())
        return;

    // The meeting's end lines, each once, then the quit and the logout.
    QVERIFY(peer.waitForType(0, logouts + 1, 5000));
    const EndLines at = endLinesOf(peer.received(), meeting.classCode, streamId);
    qInfo() << "forward" << at.forward << "end of the class" << at.endClass << "quit" << at.quit << "logout"
            << at.logout;
    QVERIFY2(at.forward >= 0, "the class was not told to stop pulling the lecturer");
    QVERIFY2(at.endClass >= 0, "the class was not ended on the class server");
    QVERIFY2(at.quit >= 0, "no quit line");
    QVERIFY2(at.logout >= 0, "no logout line");
    QCOMPARE(at.forwards, 1);
    QCOMPARE(at.endClasses, 1);
    QVERIFY2(at.forward < at.endClass, "the class was ended before it was told to stop pulling");
    QVERIFY2(at.endClass < at.quit, "the quit came before the meeting's end");
    QVERIFY2(at.quit < at.logout, "the logout came before the quit");
}

QTEST_GUILESS_MAIN(TestMeetingDisplayLoss)
#include "tst_meetingdisplayloss.moc"
