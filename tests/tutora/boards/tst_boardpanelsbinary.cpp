// The real Tutora under Xvfb with a window manager in a WebRTC lesson (class type 0), against the
// loopback class server, the web API, a private sound server with a microphone and the test
// WebRTC SDK library named in config.ini: the video panel's own buttons (start, volume tool,
// full screen), the recording bar in the board's title bar while the lesson records, a chat
// line typed into the chat tab, and the recording's upload page reached from the lesson review,
// all driven by xdotool and judged on screenshots of the whole screen.
#include "../classlink/streamforwards.h"
#include "clientsession.h"
#include "classserverpeer.h"
#include "desktopinput.h"
#include "httppeer.h"
#include "presencewait.h"
#include "pulseserver.h"
#include "testenv.h"
#include "webrtclesson.h"
#include "windowmanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace DesktopInput;
using namespace WebRtcLesson;

namespace {

// The box around every pixel that differs between two pictures inside the area.
QRect changedBox(const QImage &before, const QImage &after, const QRect &area)
{
    QRect box;
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Waits until the area of the screen differs from the picture; the changed box, or an empty one.
QRect waitForChange(const QImage &before, const QRect &area, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QRect changed = changedBox(before, screenshot(), area);
        if (changed.isValid())
            return changed;
        QTest::qWait(200);
    }
    return QRect();
}

// The chat packets ("1$type$from$time$to$base64") the peer received in class forwards.
QStringList chatPackets(const ClassServerPeer &peer)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.value(1) == QLatin1String("0") && line.fields.value(3).startsWith(QLatin1String("1$")))
            out << line.fields.value(3);
    return out;
}

bool dark(QRgb p)
{
    return qRed(p) + qGreen(p) + qBlue(p) <= 90;
}

// The panel's black bar around the start button: from its left end to the frame's border.
QRect panelBar(const QImage &shot, const QRect &start, const QRect &frame)
{
    int left = start.left() - 1;
    while (left > frame.left() && dark(shot.pixel(left - 1, start.center().y())))
        --left;
    return QRect(QPoint(left, start.top()), QPoint(frame.right() - 3, start.bottom()));
}

// The buttons right of the start button on the panel's black bar, left to right: columns with a
// lit pixel across the button's height, runs closer than a third of the button merged.
QList<QRect> barButtons(const QImage &shot, const QRect &start, const QRect &bar)
{
    QList<QRect> out;
    const int gap = start.height() / 3;
    int runStart = -1;
    int lastLit = -1;
    for (int x = start.right() + 4; x <= bar.right(); ++x) {
        bool lit = false;
        for (int y = bar.top(); y <= bar.bottom() && !lit; ++y)
            lit = !dark(shot.pixel(x, y));
        if (!lit)
            continue;
        if (runStart >= 0 && x - lastLit > gap) {
            out << QRect(runStart, bar.top(), lastLit - runStart + 1, bar.height());
            runStart = -1;
        }
        if (runStart < 0)
            runStart = x;
        lastLit = x;
    }
    if (runStart >= 0)
        out << QRect(runStart, bar.top(), lastLit - runStart + 1, bar.height());
    return out;
}

// The left end of the run of lit columns (some pixel brighter than 200 in each channel) of the
// strip that holds column x, gaps up to `gap` columns bridged: the start of a text or a picture.
int litRunLeft(const QImage &shot, const QRect &strip, int x, int gap)
{
    const auto lit = [&](int column) {
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            const QRgb p = shot.pixel(column, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200)
                return true;
        }
        return false;
    };
    int left = x;
    for (int c = x - 1; c >= strip.left() && left - c <= gap; --c)
        if (lit(c))
            left = c;
    return left;
}

// What pactl says of the private sound server's sink: whether it is muted.
bool sinkMuted(const QString &sink)
{
    return run(QStringLiteral("pactl"), {"get-sink-mute", sink}).trimmed().endsWith(QLatin1String("yes"));
}

} // namespace

class TestBoardPanelsBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void webrtcLessonByPointerAndKeys();
    void webrtcClassAfterALostLinkAndARejoin();

private:
    // Starts the client with the test SDK, logs in and joins the WebRTC lesson, whose board
    // fills the screen with the lecturer and one student present; the board's window, or empty.
    QString enterLesson();
    int count(const QString &text) const { return ClientSession::logLines(home, text); }
    void shot(const QString &name) const;
    // The recordings in the client's media folder.
    QStringList recordings() const;

    WindowManager windowManager;
    PulseServer sound;
    QString home;
    QString shots;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<HttpPeer> web;
    std::unique_ptr<QProcess> tutora;
};

void TestBoardPanelsBinary::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    // The client's microphone (recording) and speaker (volume tool); its clients inherit the
    // address through the environment.
    sound.addSineSource();
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
}

void TestBoardPanelsBinary::cleanupTestCase()
{
    sound.stop();
}

void TestBoardPanelsBinary::init()
{
    home = TestEnv::freshHome();
    shots = QDir::cleanPath(home + "/../tst_boardpanelsbinary-shots");
    QDir().mkpath(shots);
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    peer->setReply(21, lessonList);
    QVERIFY(peer->listen());
    web = std::make_unique<HttpPeer>();
    web->setReply("/mobile/httpGetCourseUserList",
                  HttpPeer::Reply::json(R"({"requestStatus":"success","requestBody":[]})"));
}

void TestBoardPanelsBinary::cleanup()
{
    if (tutora)
        TestEnv::stopProcess(*tutora);
    tutora.reset();
    web.reset();
    peer.reset();
    qInfo() << "screenshots in" << shots;
}

void TestBoardPanelsBinary::shot(const QString &name) const
{
    screenshot().save(QStringLiteral("%1/%2.png").arg(shots, name));
}

QStringList TestBoardPanelsBinary::recordings() const
{
    QStringList out;
    const QDir media(ClientSession::dataFolder(home) + QStringLiteral("/media"));
    for (const QString &name : media.entryList({QStringLiteral("*.ts")}, QDir::Files))
        out << media.filePath(name);
    return out;
}

QString TestBoardPanelsBinary::enterLesson()
{
    tutora = ClientSession::start(home, peer->port(), web->port(),
                                  {{QStringLiteral("WebRtc/library"), QStringLiteral(TEST_RTC_SDK_PATH)}});
    if (!tutora || !ClientSession::login(*peer, home) || !ClientSession::joinFirstLesson(*peer))
        return QString();
    const QString board = ClientSession::maximisedBoard();
    if (board.isEmpty() || !peer->waitForType(3, 1, 10000)
        || !QTest::qWaitFor([&] { return count("g_boardShown: true") > 0; }, 10000))
        return QString();
    // The users present: the lecturer and one student.
    if (!PresenceWait::send(*peer, presence(), [this](const QString &text) { return count(text); }))
        return QString();
    return board;
}

void TestBoardPanelsBinary::webrtcLessonByPointerAndKeys()
{
    const QString board = enterLesson();
    QVERIFY2(!board.isEmpty(), "no board");
    const QRect frame = geometryOf(board);
    const QPoint away(frame.left() + 600, frame.top() + 700);
    QVERIFY(pointerTo(away));
    QImage idle = screenshot();
    idle.save(shots + "/webrtc-board-idle.png");

    // The panel's start button, found by its green plate ("上课").
    const QRect start = startButton(idle, frame);
    QVERIFY2(start.width() >= 30 && start.height() >= 10, "no start button on the screen");
    const QRect titleStrip(frame.left(), frame.top(), frame.width() - 140, 40);
    QVERIFY(clickAt(start.center()));
    // The recording starts first, then the push: the class hears kind 0 and the server the start
    // line with the own stream id.
    QVERIFY(peer->waitForType(8, 1, 30000));
    const QStringList startLine = peer->receivedOfType(8).first().fields;
    QCOMPARE(startLine.mid(0, 4), (QStringList{"8", kUser, "0", kClass}));
    QCOMPARE(startLine.mid(5), (QStringList{"0", "1"}));
    QVERIFY(startLine.value(4).startsWith(kUser));
    QTRY_VERIFY_WITH_TIMEOUT(StreamForwards::forwardKinds(*peer).contains(QStringLiteral("0>class")), 10000);
    QVERIFY(count("OnStartStopRecord:  true") > 0);
    QVERIFY(pointerTo(away));
    QTest::qWait(500);
    const QImage running = screenshot();
    running.save(shots + "/webrtc-class-running.png");
    QVERIFY2(boxNear(running, start, qRgb(0xb2, 0x22, 0x22), 6).width() >= 30, "the button did not turn to 下课");

    // The recording bar in the board's title bar: its time goes on.
    const QRect ticking = waitForChange(running, titleStrip, 5000);
    QVERIFY2(ticking.isValid(), "the recording time does not show in the title bar");
    qInfo() << "recording time at" << ticking;
    shot("webrtc-recording-bar");
    // The bar's pause button stands 6 pixels left of the time label ("00:00:0x", left-aligned).
    const QRect barStrip(frame.left() + 40, frame.top() + 8, ticking.right() - frame.left() - 40, 24);
    const int timeLeft = litRunLeft(screenshot(), barStrip, ticking.left(), 6);
    const QPoint pause(timeLeft - 6 - 16, frame.top() + 20);
    const QRect timeArea(timeLeft, frame.top() + 8, ticking.right() + 4 - timeLeft, 24);
    const int pauses = count("RecordUI::OnPause");
    QVERIFY(clickAt(pause));
    QTRY_COMPARE_WITH_TIMEOUT(count("RecordUI::OnPause"), pauses + 1, 5000);
    QVERIFY(pointerTo(away));
    QTest::qWait(700);
    const QImage paused = screenshot();
    paused.save(shots + "/webrtc-recording-paused.png");
    QVERIFY2(!waitForChange(paused, timeArea, 2500).isValid(), "the time goes on while paused");
    QVERIFY(clickAt(pause));
    QTRY_COMPARE_WITH_TIMEOUT(count("RecordUI::OnPause"), pauses + 2, 5000);
    QVERIFY(pointerTo(away));
    QVERIFY2(waitForChange(screenshot(), timeArea, 4000).isValid(), "the time does not go on after the pause");

    // The volume tool: the speaker's button (before the full-screen one at the bar's end) opens
    // it over the bottom of the picture; its own button mutes and unmutes the speaker, which the
    // sound server confirms; the speaker's button closes it again.
    const QRect bar = panelBar(running, start, frame);
    const QList<QRect> buttons = barButtons(running, start, bar);
    qInfo() << "panel bar" << bar << "buttons" << buttons;
    // Microphone (shown while the class runs), speaker, full screen.
    QCOMPARE(buttons.size(), 3);
    const QRect speaker = buttons.at(1);
    const QRect fullScreen = buttons.at(2);
    const QRect picture(QPoint(bar.left(), frame.top() + 40), QPoint(bar.right(), start.top() - 3));
    QVERIFY(clickAt(speaker.center()));
    QVERIFY(pointerTo(away));
    const QRect tool = waitForChange(running, picture, 5000);
    QVERIFY2(tool.isValid(), "the volume tool did not open");
    qInfo() << "volume tool" << tool;
    shot("webrtc-volume-tool");
    QVERIFY(!sinkMuted(sound.sinkName()));
    const QPoint toolButton(tool.left() + 24 + start.height() / 2, tool.center().y());
    QVERIFY(clickAt(toolButton));
    QTRY_VERIFY_WITH_TIMEOUT(sinkMuted(sound.sinkName()), 5000);
    QVERIFY(clickAt(toolButton + QPoint(1, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(!sinkMuted(sound.sinkName()), 5000);
    const QImage toolOpen = screenshot();
    QVERIFY(clickAt(speaker.center()));
    QVERIFY(pointerTo(away));
    QVERIFY2(waitForChange(toolOpen, tool, 5000).isValid(), "the volume tool did not close");

    // Full screen: the picture goes to the "视频" window, which its × closes again.
    QVERIFY(clickAt(fullScreen.center()));
    const QString full = findWindow(QStringLiteral("视频"), 10000);
    QVERIFY2(!full.isEmpty(), "no full-screen window");
    QTest::qWait(500);
    shot("webrtc-full-screen");
    const QRect fullFrame = geometryOf(full);
    QVERIFY(clickAt(QPoint(fullFrame.right() - 16, fullFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("视频")), 10000);
    QVERIFY(isVisibleWindow(QStringLiteral("Tutora.exe")));

    // The chat tab below the panel; its input box takes a typed line, Return sends it to the class.
    QVERIFY(clickAt(QPoint(bar.left() + bar.width() * 3 / 4, bar.bottom() + 22)));
    QVERIFY(pointerTo(away));
    QTest::qWait(800);
    shot("webrtc-chat-tab");
    const QRect chatList(QPoint(bar.left(), bar.bottom() + 40), QPoint(bar.right(), frame.bottom() - 220));
    const QImage beforeChat = screenshot();
    QVERIFY(clickAt(QPoint(bar.left() + 60, frame.bottom() - 150)));
    const QString line = QStringLiteral("hello class 7");
    QVERIFY(xdotoolOk({"type", "--delay", "40", line}));
    QVERIFY(xdotoolOk({"key", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(chatPackets(*peer).size(), 1, 10000);
    // "1$<class message>$<sender>$<seconds>$<class>$<text in base64>"
    const QStringList packet = chatPackets(*peer).first().split(QLatin1Char('$'));
    QCOMPARE(packet.mid(0, 3), (QStringList{"1", "1", kUser}));
    QCOMPARE(packet.value(4), kClass);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(packet.value(5).toLatin1())), line);
    QVERIFY(peer->receivedOfType(11).last().fields.mid(0, 3) == (QStringList{"11", "0", kClass}));
    QVERIFY(pointerTo(away));
    QTest::qWait(800);
    shot("webrtc-chat-sent");
    QVERIFY2(waitForChange(beforeChat, chatList).isValid(), "the sent line does not show in the chat");

    // "下课": the class hears the end, the recording ends and is kept with its upload row; the
    // bar's pause button turns grey.
    QVERIFY(clickAt(start.center()));
    QVERIFY(peer->waitForType(8, 2, 20000));
    const QStringList endLine = peer->receivedOfType(8).last().fields;
    QCOMPARE(endLine.mid(0, 5), (QStringList{"8", kUser, "1", kClass, startLine.value(4)}));
    QVERIFY(pointerTo(away));
    // (Real-time waits: a screenshot takes long, and QTRY counts only its own pauses.)
    QVERIFY2(QTest::qWaitFor([&] { return boxNear(screenshot(), start, qRgb(0x39, 0x72, 0x00), 4).width() >= 30; },
                             20000),
             "the button did not return to 上课");
    QTRY_VERIFY_WITH_TIMEOUT(recordings().size() == 1 && QFileInfo(recordings().first()).size() > 0, 20000);
    const QString recording = QFileInfo(recordings().first()).fileName();
    QVERIFY2(recording.startsWith("1_" + startLine.value(4) + "_" + kUser + "_"), qPrintable(recording));
    shot("webrtc-class-ended");
    const QRect pauseButton(pause - QPoint(16, 16), QSize(32, 32));
    QVERIFY2(QTest::qWaitFor([&] { return boxNear(screenshot(), pauseButton, qRgb(70, 70, 70), 0).width() >= 24; },
                             10000),
             "the pause button did not turn grey");

    // Leaving by the pointer: × asks, "确定" leaves the lesson for the class manager.
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
    const QString question = findWindow(QStringLiteral("晨帆学苑"), 10000);
    QVERIFY2(!question.isEmpty(), "no exit question");
    const QRect asked = geometryOf(question);
    QVERIFY(clickAt(QPoint(asked.left() + 72, asked.top() + 122)));
    QVERIFY(peer->waitForType(25, 1, 10000));
    const QString manager = findWindow(QStringLiteral("我的课程"), 10000);
    QVERIFY2(!manager.isEmpty(), "no class manager after leaving");

    // The lesson review's "录屏上传" opens the upload page, which lists the recording; its ×
    // closes it. The button is found by its plate: the blue of what is still to go and the
    // green of what has gone (none of either once an upload has failed and none runs).
    const QRect managerFrame = geometryOf(manager);
    QVERIFY(clickAt(managerFrame.topLeft() + QPoint(2 + 90, 2 + 40 + 95)));
    QRect upload;
    QElapsedTimer waiting;
    waiting.start();
    while (upload.width() < 60 && waiting.elapsed() < 10000) {
        QTest::qWait(200);
        const QImage shot = screenshot();
        upload = boxNear(shot, managerFrame, qRgb(160, 203, 253), 2)
                     .united(boxNear(shot, managerFrame, qRgb(101, 173, 87), 2));
    }
    QVERIFY2(upload.width() >= 60, "no upload button on the lesson review");
    QVERIFY(clickAt(upload.center()));
    const QString uploads = findWindow(QStringLiteral("录屏上传"), 10000);
    QVERIFY2(!uploads.isEmpty(), "no upload page");
    QVERIFY(pointerTo(away));
    QTest::qWait(800);
    shot("recording-upload-page");
    const QRect uploadFrame = geometryOf(uploads);
    QVERIFY(clickAt(QPoint(uploadFrame.right() - 16, uploadFrame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("录屏上传")), 10000);
    QVERIFY(isVisibleWindow(QStringLiteral("我的课程")));
}

void TestBoardPanelsBinary::webrtcClassAfterALostLinkAndARejoin()
{
    const QString board = enterLesson();
    QVERIFY2(!board.isEmpty(), "no board");
    const QRect frame = geometryOf(board);
    const QPoint away(frame.left() + 600, frame.top() + 700);
    QVERIFY(pointerTo(away));
    const QRect start = startButton(screenshot(), frame);
    QVERIFY2(start.width() >= 30 && start.height() >= 10, "no start button on the screen");
    const auto shows = [&](QRgb plate) {
        return QTest::qWaitFor([&] { return boxNear(screenshot(), start, plate, 6).width() >= 30; }, 20000);
    };
    const QRgb green = qRgb(0x39, 0x72, 0x00);
    const QRgb red = qRgb(0xb2, 0x22, 0x22);

    // "上课": the class runs.
    QVERIFY(clickAt(start.center()));
    QVERIFY(peer->waitForType(8, 1, 30000));
    const QString streamId = peer->receivedOfType(8).first().fields.value(4);
    QTRY_VERIFY_WITH_TIMEOUT(StreamForwards::forwardKinds(*peer).contains(QStringLiteral("0>class")), 10000);
    QVERIFY(pointerTo(away));
    QVERIFY2(shows(red), "the button did not turn to 下课");

    // The link drops; the client logs in and joins again by itself.
    const int connections = peer->connectionCount();
    peer->clearReceived();
    peer->dropConnection();
    QVERIFY(peer->waitForConnection(10000, connections + 1));
    QVERIFY(peer->waitForType(6, 1, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("客户端重连")), 10000);

    // The push ended with the link: the class and the server hear the end they missed, and the
    // panel offers "上课" again.
    QVERIFY2(peer->waitForType(8, 1, 10000), "no end of class after the rejoin");
    QCOMPARE(peer->receivedOfType(8).first().fields.mid(0, 5), (QStringList{"8", kUser, "1", kClass, streamId}));
    QTRY_VERIFY_WITH_TIMEOUT(StreamForwards::forwardKinds(*peer).contains(QStringLiteral("1>class")), 10000);
    QVERIFY(pointerTo(away));
    QVERIFY2(shows(green), "the button still shows 下课 after the rejoin");
    shot("webrtc-rejoined");

    // And it starts the class again.
    QVERIFY(clickAt(start.center()));
    QVERIFY(peer->waitForType(8, 2, 30000));
    QCOMPARE(peer->receivedOfType(8).last().fields.mid(0, 4), (QStringList{"8", kUser, "0", kClass}));
    QVERIFY(pointerTo(away));
    QVERIFY2(shows(red), "the button did not turn to 下课 again");
}

QTEST_GUILESS_MAIN(TestBoardPanelsBinary)
#include "tst_boardpanelsbinary.moc"
