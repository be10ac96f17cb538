/*
 * Qt Test suite for stream control that runs each test against a fresh fixture session with a
 * class-server peer. The session's manager is published through a global so that
 * StreamControlSender reaches that peer. For every stream-media kind, the test sends a message and
 * compares the raw type-11 line the peer receives. The peer then sends the same packet back
 * class-wide and personally, and the manager's signal must deliver an equal record each time.
 * Further tests check how microphone and camera names are resolved, the push-size table, the idle
 * initial status, and the panel and push URL chosen per board and class type.
 */
#include "../classlink/managerfixture.h"

#include "media/mediapanelchoice.h"
#include "media/pushstreamengine.h"
#include "media/streamcontrolsender.h"
#include "media/streammediastatus.h"
#include "media/streamsettings.h"
#include "message/tsprotocolanalysis.h"

using namespace ManagerFixture;

// The stream-control spine against the class-server peer: each kind leaves as its forward line
// and what comes back decodes unchanged; the device-name rules and the media hosts.
class TestStreamControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyKindTravelsBothWays_data();
    void everyKindTravelsBothWays();
    void unsendableFieldSendsNothing();
    void microphoneRules_data();
    void microphoneRules();
    void cameraRules_data();
    void cameraRules();
    void pushSizes();
    void freshStatusIsIdle();
    void mediaHostsComeFromTheLoginReply();

private:
    // Owned per test, so every test starts with an unused peer and an empty received list.
    std::unique_ptr<Session> session;
};

void TestStreamControl::init()
{
    // Globals are cleared first so that values set by an earlier test, such as the media host,
    // cannot leak into this one; the class and lecturer ids must be set before the session starts.
    resetGlobals();
    g_boardShown = true;
    g_classId = QStringLiteral("C100");
    g_lectId = QStringLiteral("u1");
    session = std::make_unique<Session>();
    QVERIFY(session->start());
    // Published only after start succeeded, so senders never see a manager whose session failed to
    // start.
    g_socketClientManager = &session->manager;
}

void TestStreamControl::cleanup()
{
    // Cleared before the session is destroyed, so the global never points at a freed manager.
    g_socketClientManager = nullptr;
    session.reset();
    g_boardShown = false;
}

namespace {
// Picks sendToClass or sendToUser for a data row; the metatype declaration below lets QFETCH carry
// it.
enum Route { ToClass, ToUser };
}
Q_DECLARE_METATYPE(Route)

void TestStreamControl::everyKindTravelsBothWays_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("toUserId");
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<int>("errorType");
    QTest::addColumn<QString>("tripartite");
    QTest::addColumn<QString>("firstReply");
    // Each kind with only the fields it carries, sent the way its senders send it.
    const QString sid = QStringLiteral("u120261214101010");
    // Kind 0 appears twice because its senders use both routes.
    QTest::newRow("0 start main") << 0 << ToClass << "" << sid << 0 << "" << "";
    QTest::newRow("0 start main late") << 0 << ToUser << "s3" << sid << 0 << "" << "";
    QTest::newRow("1 stop main") << 1 << ToClass << "" << sid << 0 << "" << "";
    QTest::newRow("2 request push") << 2 << ToClass << "s3" << "" << 0 << "" << "";
    QTest::newRow("3 request stop") << 3 << ToClass << "s3" << "" << 0 << "" << "";
    QTest::newRow("4 push fail busy") << 4 << ToUser << "u9" << "" << 1 << "" << "";
    QTest::newRow("5 start sub late") << 5 << ToUser << "s4" << "s3x" << 0 << "s3" << "";
    QTest::newRow("6 stop sub") << 6 << ToClass << "" << "" << 0 << "s3" << "";
    QTest::newRow("7 push id") << 7 << ToUser << "u9" << sid << 0 << "" << "";
    QTest::newRow("8 unused") << 8 << ToClass << "" << "" << 0 << "" << "";
    QTest::newRow("9 unused") << 9 << ToClass << "" << "" << 0 << "" << "";
    // Kinds 10 to 15 carry only the first-reply id, so each row sets just that field.
    for (int k = 10; k <= 15; ++k)
        QTest::newRow(qPrintable(QStringLiteral("%1 first reply").arg(k)))
            << k << ToClass << "" << "" << 0 << "" << "fr-1";
    QTest::newRow("16 webrtc push") << 16 << ToUser << "s3" << sid << 0 << "" << "";
    QTest::newRow("17 webrtc fail") << 17 << ToUser << "u9" << "" << 1 << "" << "";
    QTest::newRow("18 webrtc stop") << 18 << ToUser << "s3" << "" << 0 << "" << "";
    QTest::newRow("19 webrtc ok") << 19 << ToUser << "u9" << sid << 0 << "" << "";
    QTest::newRow("20 monitor start") << 20 << ToUser << "s3" << "" << 0 << "" << "";
    QTest::newRow("21 monitor stop") << 21 << ToUser << "s3" << "" << 0 << "" << "";
    QTest::newRow("22 monitor ok") << 22 << ToUser << "p1" << sid << 0 << "" << "";
    QTest::newRow("23 monitor fail") << 23 << ToUser << "p1" << "" << 5 << "" << "";
}

void TestStreamControl::everyKindTravelsBothWays()
{
    QFETCH(int, kind);
    QFETCH(Route, route);
    QFETCH(QString, toUserId);
    QFETCH(QString, streamId);
    QFETCH(int, errorType);
    QFETCH(QString, tripartite);
    QFETCH(QString, firstReply);

    StreamMediaMessage message;
    message.setSmmType(kind);
    message.setFromUserId(g_userId);
    message.setToUserId(toUserId);
    message.setStreamId(streamId);
    message.setErrorType(errorType);
    message.setTripartiteUserId(tripartite);
    message.setFirstReplyId(firstReply);

    session->peer.clearReceived();
    // sendToUser needs a target, so rows without a toUserId go to "s3", while the packet still
    // carries the empty toUserId.
    const QString target = toUserId.isEmpty() ? QStringLiteral("s3") : toUserId;
    QVERIFY(route == ToClass ? StreamControlSender::sendToClass(message)
                             : StreamControlSender::sendToUser(target, message));
    QVERIFY(session->peer.waitForType(11, 1));
    const ClassServerPeer::Received line = session->peer.receivedOfType(11).first();
    // Packet layout is 3$kind$from$to$stream$error$tripartite$firstReply. Each arg call fills the
    // lowest remaining placeholder, so for row "4 push fail busy" the packet is
    // 3$4$<g_userId>$u9$$1$$.
    const QString packet = QStringLiteral("3$%1$%2$%3$%4$%5$%6$%7")
                               .arg(kind).arg(g_userId, toUserId, streamId).arg(errorType)
                               .arg(tripartite, firstReply);
    // Class route gives "11, 0, class id, packet, 0" joined by tabs, here 11\t0\tC100\t…\t0; user
    // route puts 1 and the target in place of 0 and the class id.
    const QString expected = route == ToClass
                                 ? QStringLiteral("11\t0\tC100\t%1\t0").arg(packet)
                                 : QStringLiteral("11\t1\t%1\t%2\t0").arg(target, packet);
    QCOMPARE(QString::fromUtf8(line.raw), expected);

    // The same packet arriving class-wide and personally decodes to the record sent, once each.
    QSignalSpy received(&session->manager, &SocketClientManager::readStreamMediaMessage);
    // Field 3 holds the packet in both layouts, so the echo reuses exactly what was sent.
    QVERIFY(session->peer.sendLine({"11", "0", line.fields.at(route == ToClass ? 3 : 3)}));
    QVERIFY(session->peer.sendLine({"11", "1", line.fields.at(3)}));
    // Two signals are expected, one per arrival route, within five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    // Relies on StreamMediaMessage equality, so every field set above must survive the round trip.
    for (const auto &args : received)
        QCOMPARE(args.at(0).value<StreamMediaMessage>(), message);
}

void TestStreamControl::unsendableFieldSendsNothing()
{
    StreamMediaMessage message;
    message.setSmmType(StreamMediaMessage::StartPullMainStream);
    message.setFromUserId(g_userId);
    // A stream id containing '$', the packet separator, makes both senders return false and emit
    // nothing.
    message.setStreamId(QStringLiteral("a$b"));
    session->peer.clearReceived();
    QVERIFY(!StreamControlSender::sendToClass(message));
    QVERIFY(!StreamControlSender::sendToUser(QStringLiteral("s3"), message));
    // A line that does arrive afterwards is the only one.
    message.setStreamId(QStringLiteral("ab"));
    QVERIFY(StreamControlSender::sendToClass(message));
    QVERIFY(session->peer.waitForType(11, 1));
    // The short wait gives any line from the refused sends time to arrive before the count is
    // checked.
    QTest::qWait(100);
    QCOMPARE(session->peer.receivedOfType(11).size(), 1);
}

void TestStreamControl::microphoneRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("expected");
    // A monitor source, a stereo-mix entry, then two real inputs; the Chinese entry reads "stereo
    // mix".
    const QStringList normal{"alsa_input.pci.analog-stereo.monitor", "立体声混音 (Realtek)",
                             "alsa_input.usb-mic", "alsa_input.pci.analog-stereo"};
    // The stored value "Windows默认设备" (Windows default device) and an empty value both skip the
    // monitor and stereo-mix entries, so index 2, the USB mic, wins.
    QTest::newRow("default picks first real input") << "Windows默认设备" << normal << "alsa_input.usb-mic";
    QTest::newRow("empty picks first real input") << "" << normal << "alsa_input.usb-mic";
    // When only monitor or stereo-mix entries exist, no microphone is chosen.
    QTest::newRow("only stereo mix") << "Windows默认设备"
                                     << QStringList{"立体声混音 (Realtek)", "x.monitor"} << "";
    QTest::newRow("no device") << "" << QStringList{} << "";
    // "禁用" (disabled) yields an empty name even though real inputs exist.
    QTest::newRow("disabled") << "禁用" << normal << "";
    QTest::newRow("named") << "alsa_input.pci.analog-stereo" << normal << "alsa_input.pci.analog-stereo";
    // An explicitly stored name is returned unchanged, even a monitor absent from the list.
    QTest::newRow("named stereo mix kept") << "x.monitor" << normal << "x.monitor";
}

void TestStreamControl::microphoneRules()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, devices);
    QFETCH(QString, expected);
    QCOMPARE(StreamSettings::resolveMicrophone(stored, devices), expected);
}

void TestStreamControl::cameraRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("expected");
    // The two rules differ only for an empty stored name: class gives no camera, meeting gives the
    // default.
    const int klass = StreamSettings::EmptyMeansNoCamera;
    const int meeting = StreamSettings::EmptyMeansDefaultCamera;
    QTest::newRow("default class") << "Windows默认设备" << klass << "cam0";
    QTest::newRow("default meeting") << "Windows默认设备" << meeting << "cam0";
    QTest::newRow("empty class") << "" << klass << "";
    QTest::newRow("empty meeting") << "" << meeting << "cam0";
    QTest::newRow("disabled class") << "禁用" << klass << "";
    QTest::newRow("disabled meeting") << "禁用" << meeting << "";
    QTest::newRow("named") << "USB Camera" << klass << "USB Camera";
}

void TestStreamControl::cameraRules()
{
    QFETCH(QString, stored);
    QFETCH(int, rule);
    QFETCH(QString, expected);
    // "cam0" is passed as the default camera that the default and meeting cases return.
    QCOMPARE(StreamSettings::resolveCamera(stored, QStringLiteral("cam0"),
                                           StreamSettings::CameraRule(rule)),
             expected);
}

void TestStreamControl::pushSizes()
{
    // Starts at 1x1 so that each successful call must overwrite it.
    QSize size(1, 1);
    const QList<QPair<int, QSize>> table{{0, {160, 120}}, {1, {320, 240}}, {2, {640, 480}}};
    for (const auto &row : table) {
        QVERIFY(StreamSettings::pushVideoSize(row.first, size));
        QCOMPARE(size, row.second);
    }
    // Code 3 is outside the table, so the call warns, returns false and leaves the size at the
    // previous 640x480.
    QTest::ignoreMessage(QtWarningMsg, "the vqt type unknown error! vqt: 3");
    QVERIFY(!StreamSettings::pushVideoSize(3, size));
    QCOMPARE(size, QSize(640, 480));
}

void TestStreamControl::freshStatusIsIdle()
{
    StreamMediaStatus status;
    QCOMPARE(status.getPushStreamStatus(), StreamMediaStatus::PushIdle);
    QCOMPARE(status.getPullStreamStatus(), StreamMediaStatus::PullIdle);
}

void TestStreamControl::mediaHostsComeFromTheLoginReply()
{
    // The login reply of the fixture names the RTMP pair and the WebRTC pair; each board and
    // class type copies one of them as the lesson's push server.
    struct Row { MediaPanelChoice::Board board; int type; MediaPanelChoice::Panel panel; QString url; };
    // The two pairs differ in host and port; pushUrl appends the stream name after /live/.
    const QString rtmp = QStringLiteral("rtmp://127.0.0.1:19350/live/u1x");
    const QString rtc = QStringLiteral("rtmp://127.0.0.2:19351/live/u1x");
    const QList<Row> rows{
        {MediaPanelChoice::SchoolClassBoard, 6, MediaPanelChoice::ClassPanel, rtmp},
        {MediaPanelChoice::SchoolClassBoard, 7, MediaPanelChoice::ClassPanel, rtmp},
        {MediaPanelChoice::SchoolClassBoard, 0, MediaPanelChoice::WebRtcPanel, rtc},
        {MediaPanelChoice::SchoolClassBoard, 8, MediaPanelChoice::WebRtcPanel, rtc},
        {MediaPanelChoice::TeacherClassBoard, 5, MediaPanelChoice::MeetingPanel, rtmp},
    };
    for (const Row &row : rows) {
        // Host and port are cleared before each choice so that the URL checked comes only from
        // that choice.
        g_lessonMediaHost.clear();
        g_lessonMediaPort = 0;
        // School board types 6 and 7 give the class panel with the RTMP pair, 0 and 8 the WebRTC
        // pair, and teacher board type 5 the meeting panel with RTMP.
        QCOMPARE(MediaPanelChoice::choose(row.board, row.type), row.panel);
        QCOMPARE(PushStreamEngine::pushUrl(QStringLiteral("u1x")), row.url);
    }
    for (const auto &wrong : QList<QPair<MediaPanelChoice::Board, int>>{
             {MediaPanelChoice::SchoolClassBoard, 5}, {MediaPanelChoice::SchoolClassBoard, 9},
             {MediaPanelChoice::TeacherClassBoard, 6}}) {
        // The preset host shows whether an unknown board and type pair writes the host; it must
        // stay "kept".
        g_lessonMediaHost = QStringLiteral("kept");
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("classType unknown error! classType: %1").arg(wrong.second)));
        QCOMPARE(MediaPanelChoice::choose(wrong.first, wrong.second), MediaPanelChoice::NoPanel);
        QCOMPARE(g_lessonMediaHost, QStringLiteral("kept"));
    }
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestStreamControl)
#include "tst_streamcontrol.moc"
