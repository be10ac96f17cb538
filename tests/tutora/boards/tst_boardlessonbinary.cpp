// The real Tutora's school-class board through a lesson under Xvfb with a window manager, against
// the loopback class server, the web API and nginx-rtmp: the class started by the video panel's
// button records the screen only with automatic recording on, leaving waits for the recording's
// end, and a dropped class-server link disables the board until the class is joined again.
#include "boardclient.h"
#include "desktopinput.h"
#include "nginxrunner.h"
#include "presencewait.h"
#include "testenv.h"

#include "../media/mediaprobe.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace DesktopInput;

namespace {

const QString kUser = BoardClient::user();

// The screen recordings the client has written under its data folder.
QStringList recordings(const QString &dataFolder)
{
    QStringList out;
    QDirIterator it(dataFolder + "/media", {"*.ts"}, QDir::Files);
    while (it.hasNext())
        out << it.next();
    return out;
}

double duration(const QString &file)
{
    return MediaProbe::run(QStringLiteral("ffprobe"),
                           {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
        .trimmed()
        .toDouble();
}

// The index of the first log line holding the text, -1 when none.
int lineOf(const QStringList &log, const QString &text)
{
    for (int i = 0; i < log.size(); ++i)
        if (log.at(i).contains(text))
            return i;
    return -1;
}

} // namespace

class TestBoardLessonBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void classStartAndLeaving_data();
    void classStartAndLeaving();
    void droppedLinkDisablesTheBoardUntilRejoined();

private:
    // The school-class board of the first class, filling the screen; empty when none.
    QString enterBoard(const QStringList &options = {});
    // Presses the reconnect window's "重新连接" by the pointer; false when it is not on the screen.
    bool pressReconnect();
    QStringList log() const { return TestEnv::readLogs(client->dataFolder()).split(QStringLiteral("\r\n")); }

    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<BoardClient> client;
};

void TestBoardLessonBinary::init()
{
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    ClassServerDemoAccount account;
    account.mediaPort = QString::number(nginx->rtmpPort());
    client = std::make_unique<BoardClient>(QStringLiteral("tst_boardlessonbinary-shots"), account);
    QVERIFY(client->isReady());
}

void TestBoardLessonBinary::cleanup()
{
    client.reset();
    nginx.reset();
}

QString TestBoardLessonBinary::enterBoard(const QStringList &options)
{
    // Camera and microphone are paced test sources: the class's push and the recording run as
    // with devices.
    client->start({{"CaptureDevice/substituteCamera", "testsrc2=size=640x360:rate=15,realtime"},
                   {"CaptureDevice/substituteMicro", "sine=frequency=440:sample_rate=44100,arealtime"}},
                  options);
    if (!client->loginAndJoin(0))
        return QString();
    const QString board = client->boardFrame();
    if (board.isEmpty() || !client->peer().waitForType(4, 1, 10000))
        return QString();
    if (!PresenceWait::send(client->peer(), BoardClient::presence({"S1"}),
                            [this](const QString &text) { return client->count(text); }))
        return QString();
    return board;
}

void TestBoardLessonBinary::classStartAndLeaving_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("records");
    QTest::newRow("automatic recording") << QStringList() << true;
    QTest::newRow("disable-auto-record") << QStringList({"--disable-auto-record"}) << false;
}

void TestBoardLessonBinary::classStartAndLeaving()
{
    QFETCH(QStringList, options);
    QFETCH(bool, records);
    const QString board = enterBoard(options);
    QVERIFY2(!board.isEmpty(), "no board");
    const QRect frame = geometryOf(board);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');

    // The video panel's class button starts the push; the class has begun once nginx carries
    // the lecturer's stream.
    QVERIFY(clickAt(QPoint(frame.right() - 200, frame.top() + 230)));
    QTRY_VERIFY_WITH_TIMEOUT(client->count("setPushStreamState(int) pss: 2") == 1, 30000);
    QTest::qWait(4000);
    client->shot("class-started-" + tag);
    if (records) {
        QTRY_VERIFY_WITH_TIMEOUT(recordings(client->dataFolder()).size() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recordings(client->dataFolder()).first()).size() > 20000, 20000);
        QCOMPARE(client->count("OnStartStopRecord:  true"), 1);
    } else {
        QVERIFY(recordings(client->dataFolder()).isEmpty());
        QCOMPARE(client->count("OnStartStopRecord:"), 0);
    }

    // Leaving by the pointer: × asks, "确定" leaves; with a recording the board goes only
    // after the recording's end.
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
    const QString question = findWindow(QStringLiteral("晨帆学苑"), 10000);
    QVERIFY2(!question.isEmpty(), "no exit question");
    const QRect asked = geometryOf(question);
    QVERIFY(clickAt(QPoint(asked.left() + 72, asked.top() + 122)));
    QVERIFY(client->peer().waitForType(25, 1, 20000));
    QVERIFY2(!findWindow(QStringLiteral("我的课程"), 10000).isEmpty(), "no class manager after leaving");
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("Tutora.exe")), 10000);

    const QStringList lines = log();
    const int logout = lineOf(lines, "SchoolClassView::slotLogoutClose");
    const int closed = lineOf(lines, "ORVAApplication::slotMainCloseIn");
    const int ended = lineOf(lines, "SchoolClassView::slotRecordEnd");
    QVERIFY(logout >= 0);
    QVERIFY(closed > logout);
    if (records) {
        QVERIFY2(lines.at(logout).contains("recording: true"), qPrintable(lines.at(logout)));
        QVERIFY2(ended > logout && ended < closed, "the board closed before the recording's end");
        // The recording was closed properly: its duration is readable.
        QVERIFY(duration(recordings(client->dataFolder()).first()) > 1.0);
    } else {
        QCOMPARE(ended, -1);
    }
}

bool TestBoardLessonBinary::pressReconnect()
{
    const QString window = findWindow(QStringLiteral("客户端重连"), 10000);
    if (window.isEmpty())
        return false;
    // The button's blue plate in the lower half, inside the frame's blue border (the title bar
    // above has the same blue).
    const QRect frame = geometryOf(window);
    const QRect lower = frame.adjusted(8, frame.height() / 2, -8, -8);
    QRect button;
    const bool shown = QTest::qWaitFor([&] {
        button = firstBoxOfColour(screenshot(), lower, qRgb(0x00, 0x81, 0xff), 40);
        return button.width() >= 100;
    }, 10000);
    client->shot("reconnect-window");
    return shown && clickAt(button.center());
}

void TestBoardLessonBinary::droppedLinkDisablesTheBoardUntilRejoined()
{
    const QString board = enterBoard();
    QVERIFY2(!board.isEmpty(), "no board");
    ClassServerPeer &peer = client->peer();
    HttpPeer &web = client->web();
    QVERIFY(web.waitForRequests(1, 10000, "/mobile/httpGetCourseUserList"));
    const QRect frame = geometryOf(board);
    const QPoint handControl(frame.left() + 42, frame.top() + 275);
    const QRect handArea(handControl - QPoint(30, 30), QSize(60, 60));
    const QPoint away(frame.left() + 600, frame.top() + 700);

    // The login answer is held back so the board stays offline while the test looks at it.
    const ClassServerPeer::Script loginReply = peer.replyScript(0);
    QVERIFY(loginReply);
    peer.setReply(0, [](const QStringList &) { return QList<QStringList>(); });
    peer.clearReceived();
    const int joins = client->count("ConnectServerManager::slotJoinClassesIn");
    const int timeouts = client->count("ConnectServerManager::slotConnectTimeoutIn");
    peer.dropConnection();
    QVERIFY(peer.waitForConnection(10000, 2));
    QVERIFY(peer.waitForType(0, 1, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(client->count("SchoolClassView::clientOffline"), 1, 10000);

    // Offline the board takes no input: the hand control does nothing.
    QVERIFY(xdotoolOk({"mousemove", QString::number(away.x()), QString::number(away.y())}));
    QTest::qWait(500);
    const QImage before = screenshot();
    const int handClicks = client->count("slotHandControlButtonClicked");
    QVERIFY(clickAt(handControl));
    QTest::qWait(1000);
    client->shot("board-offline");
    QCOMPARE(client->count("slotHandControlButtonClicked"), handClicks);
    QVERIFY(xdotoolOk({"mousemove", QString::number(away.x()), QString::number(away.y())}));
    QVERIFY(!BoardClient::changes(before, handArea, 1000));

    // Logged in and joined again: the board asks for the users present and the course files
    // after the push address, and fetches the enrolled students again.
    // The held login is answered now. On a loaded machine the looking above can outlast the
    // client's login time-out: it then ends that attempt and waits for the teacher's "重新连接",
    // which the pointer presses, and the script answers the new login.
    peer.setReply(0, loginReply);
    for (const QStringList &line : loginReply(peer.receivedOfType(0).first().fields))
        peer.sendLine(line);
    QTRY_VERIFY_WITH_TIMEOUT(client->count("ConnectServerManager::slotJoinClassesIn") > joins
                                 || client->count("ConnectServerManager::slotConnectTimeoutIn") > timeouts,
                             20000);
    if (client->count("ConnectServerManager::slotJoinClassesIn") == joins) {
        QVERIFY(pressReconnect());
        QVERIFY(peer.waitForConnection(10000, 3));
    }
    QVERIFY(peer.waitForType(6, 1, 10000));
    QVERIFY(peer.waitForType(3, 1, 10000));
    QVERIFY(peer.waitForType(4, 1, 10000));
    QCOMPARE(peer.receivedOfType(3).first().fields, QStringList({"3", kUser}));
    QCOMPARE(peer.receivedOfType(4).first().fields, QStringList({"4", kUser, "2"}));
    QVERIFY(web.waitForRequests(2, 10000, "/mobile/httpGetCourseUserList"));
    QTRY_COMPARE_WITH_TIMEOUT(client->count("SchoolClassView::clientOnline"), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("客户端重连")), 10000);

    // Online again the hand control works: with nobody's hand up it forbids hand-up.
    const int forwards = peer.receivedOfType(11).size();
    QVERIFY(clickAt(handControl));
    QVERIFY(peer.waitForType(11, forwards + 1, 10000));
    QCOMPARE(peer.receivedOfType(11).last().fields.value(3), QStringLiteral("3"));
    client->shot("board-online-again");
}

QTEST_GUILESS_MAIN(TestBoardLessonBinary)
#include "tst_boardlessonbinary.moc"
