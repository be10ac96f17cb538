// The tablet manager against a real tablet peer on 127.0.0.1: login, keep-alive, control,
// courseware in both directions.
#include <QtTest>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QTcpServer>
#include <QtEndian>

#include <memory>

#include "maintool/padtcpmanager.h"
#include "message/pptmessage.h"
#include "tabletpeer.h"
#include "tabletpool.h"
#include "testenv.h"
#include "utils/globalvalues.h"
#include "utils/settingconfig.h"

namespace {

// The machine id set in initTestCase, which every "mi" field must carry.
const QString kMid = QStringLiteral("MID0123456");
const QString kUserId = QStringLiteral("u42");
const QString kUserName = QStringLiteral("王老师");
const QString kTag = QString::fromLatin1(PadTcpManager::kDefaultHeartBeatTag);
// The password accepted in these tests is the user id followed by the machine id: "u42MID0123456".
const QString kPassword = kUserId + kMid;

// A started manager with spies on what it tells the tool bar and the course area.
struct Rig {
    // startTcpServer returns 0 on failure, and attach then refuses to connect.
    Rig() : manager(kUserId, kUserName)
    {
        port = manager.startTcpServer();
    }
    bool attach(TabletPeer &peer) { return port != 0 && peer.connectToPort(port); }
    // The full login of the tablet application.
    bool login(TabletPeer &peer)
    {
        if (!attach(peer))
            return false;
        peer.sendLoginReq(kTag);
        if (!peer.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr))
            return false;
        peer.sendLoginPwd(kMid, kPassword);
        return peer.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, nullptr);
    }

    PadTcpManager manager;
    quint16 port = 0;
    // The spies are declared after manager, so they are built after it and destroyed before it.
    QSignalSpy newConnect{&manager, &PadTcpManager::newConnectOut};
    QSignalSpy disConnect{&manager, &PadTcpManager::disConnectOut};
    QSignalSpy courseware{&manager, &PadTcpManager::readPPtMessageOut};
};

// Page 0 of 2, stroke id 12, points (1,2) and (3,-4); the JSON expected in
// boardStrokeReachesTheTabletAsFramedJson is this message field by field.
PPtMessage boardStroke()
{
    DrawSignal ds;
    ds.setShapeTypeUInt(DrawSignal::Irreg);
    ds.setId(12);
    ds.setStartPoint(QPoint(-10, 20));
    ds.setEndPoint(QPoint(30, 40));
    ds.setColor(QColor(0, 128, 255, 255));
    ds.setPenWidth(6);
    ds.appendPoint(QPoint(1, 2));
    ds.appendPoint(QPoint(3, -4));
    PPtMessage message(PPtMessage::boardDraw);
    DrawControl dc;
    dc.setPageId(0);
    dc.setPageCount(2);
    message.setDrawControl(dc);
    message.setDrawSignal(ds);
    return message;
}

// Nothing arrives within a short while.
bool staysQuiet(TabletPeer &peer, int ms = 300)
{
    // Absence cannot be polled for, so the helper waits a fixed time and then checks that no frame
    // arrived.
    QTest::qWait(ms);
    return peer.pendingFrames() == 0;
}

// Log lines may come from threads other than the test's, so the list is guarded by a mutex.
QMutex g_capturedLock;
QStringList g_captured;
QtMessageHandler g_previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&g_capturedLock);
        g_captured.append(message);
    }
    // Forwarding keeps QTest's handler in the chain, so ignoreMessage and normal output still
    // work.
    g_previousHandler(type, context, message);
}

} // namespace

class TstPadTcpManager : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void initTestCase();
    void takenPortFallsBackToARandomOne();
    void addressTextAndNumberAgree();
    void loginExchange();
    void wrongTagGetsNoAnswer();
    void heartBeatIsAnswered();
    void strokeFromTheControllingTablet();
    void coursewareFromOtherConnectionsIsDropped();
    void outOfRangeNumbersFromTheTabletAreDropped();
    void boardStrokeReachesTheTabletAsFramedJson();
    void nothingIsMirroredWithoutControl();
    void secondTabletGetsLoginRepOnlyAfterLoginReq();
    void secondTabletCanTakeControl();
    void silentConnectionsAreClosed();
    void controllingTabletWithoutHeartBeatsLosesControl();
    void dropControlFromTheClient();
    void hugeFrameClosesOnlyThatTablet();
    void configuredTagReplacesTheDefault();
    void passwordAndMachineIdNeverReachTheLog();
};

void TstPadTcpManager::cleanup()
{
    // Each test ends by waiting for settleTabletPool; a failure there fails the test that just
    // ran.
    QVERIFY(settleTabletPool());
}

void TstPadTcpManager::initTestCase()
{
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    // QSignalSpy can keep PPtMessage and PPMFromType arguments only once they are registered
    // metatypes.
    qRegisterMetaType<PPtMessage>();
    qRegisterMetaType<GlobalEnum::PPMFromType>();
    // The manager's messages carry this machine id, and messages from tablets must match it.
    g_machineId = kMid;
}

void TstPadTcpManager::takenPortFallsBackToARandomOne()
{
    // The first port must stay taken through the whole start. Another program (a running
    // lesson board) may hold it and let go at any moment; a start that still got it shows the
    // port was free by then, and the test takes the port itself for the next try.
    QTcpServer holder;
    std::unique_ptr<PadTcpManager> manager;
    quint16 port = 0;
    // Up to 20 tries; the loop ends once a start happens while this test holds the port, or the
    // manager gets another port.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const bool ours = holder.listen(QHostAddress::Any, PadTcpManager::kFirstPort);
        manager = std::make_unique<PadTcpManager>(kUserId, kUserName);
        QCOMPARE(manager->getServerPort(), quint16(0));
        port = manager->startTcpServer();
        if (ours || port != PadTcpManager::kFirstPort)
            break;
        manager.reset();
    }
    // The fallback port lies within 50000–59999 and is never the first port.
    QVERIFY2(port >= 50000 && port <= 59999 && port != PadTcpManager::kFirstPort,
             qPrintable(QString::number(port)));
    QCOMPARE(manager->getServerPort(), port);

    // Starting an already started manager warns with its port, returns 0 and keeps the port it
    // has.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString("hostPort: %1").arg(port)));
    QCOMPARE(manager->startTcpServer(), quint16(0));
    QCOMPARE(manager->getServerPort(), port);
    TabletPeer peer;
    QVERIFY(peer.connectToPort(port));
}

void TstPadTcpManager::addressTextAndNumberAgree()
{
    PadTcpManager manager(kUserId, kUserName);
    const QString address = manager.getIpAddress();
    if (address.isEmpty()) {
        QCOMPARE(manager.getIpNumber(), QStringLiteral("0"));
    } else {
        QHostAddress ip(address);
        QCOMPARE(ip.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(!ip.isLoopback());
        QCOMPARE(manager.getIpNumber(), QString::number(ip.toIPv4Address()));
    }
}

void TstPadTcpManager::loginExchange()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.attach(tablet));

    tablet.sendLoginReq(kTag);
    TabletPeer::Frame frame;
    // LoginMsg carries the user id, the machine id and the user name in base64.
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, &frame));
    QCOMPARE(frame.json.value("ui").toString(), kUserId);
    QCOMPARE(frame.json.value("mi").toString(), kMid);
    QCOMPARE(TabletPeer::fromBase64(frame.json.value("un").toString()), kUserName);

    // A wrong password, or the right one for another machine, gets no answer and no control.
    tablet.sendLoginPwd(kMid, kUserId + "MID0123457");
    tablet.sendLoginPwd("OTHER00000", kPassword);
    // A lower-cased password also fails, so the comparison is case-sensitive.
    tablet.sendLoginPwd(kMid, kPassword.toLower());
    QVERIFY(staysQuiet(tablet));
    QVERIFY(!rig.manager.isPadControl());
    // No newConnectOut before a correct password.
    QCOMPARE(rig.newConnect.count(), 0);

    tablet.sendLoginPwd(kMid, kPassword);
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, &frame));
    QCOMPARE(frame.json.value("mi").toString(), kMid);
    QCOMPARE(frame.json.value("hb").toString(), kTag);
    // The signal comes through the event loop, hence the QTRY wait; its argument is read as a
    // uchar.
    QTRY_COMPARE(rig.newConnect.count(), 1);
    QCOMPARE(rig.newConnect.at(0).at(0).value<uchar>(), uchar(0));
    QVERIFY(rig.manager.isPadControl());

    // The tablet in control asking again is told its own login data, not that another holds it.
    tablet.sendLoginReq(kTag);
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr));
}

void TstPadTcpManager::wrongTagGetsNoAnswer()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.attach(tablet));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the heartBeat string error!"));
    tablet.sendLoginReq("nope");
    QVERIFY(staysQuiet(tablet));
    // A wrong tag gets neither an answer nor a closed connection.
    QVERIFY(tablet.isConnected());
}

void TstPadTcpManager::heartBeatIsAnswered()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.attach(tablet));
    // A heart beat needs no login, but both the machine id and the tag must match before it is
    // echoed.
    tablet.sendHeartBeat("OTHER00000", kTag);
    tablet.sendHeartBeat(kMid, "nope");
    QVERIFY(staysQuiet(tablet));
    tablet.sendHeartBeat(kMid, kTag);
    TabletPeer::Frame frame;
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::HeartBeat, &frame));
    // The echo holds exactly these two fields.
    QCOMPARE(frame.json, QJsonObject({{"mi", kMid}, {"hb", kTag}}));
}

void TstPadTcpManager::strokeFromTheControllingTablet()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.login(tablet));

    // All values travel as strings; pm, fc and pi become page id, page count and stroke id, as the
    // checks below show.
    tablet.sendCourseware(PPtMessage::boardDraw,
                          {{"mi", kMid}, {"pm", "1"}, {"fc", "3"}, {"s", "1"}, {"pi", "8"},
                           {"ep", "{30,40}"}, {"sp", "{-10,20}"}, {"pc", "4278190335"},
                           {"pw", "5"}, {"it", "0"}, {"pn", "3"}, {"p0", "{0,0}"},
                           {"p1", "{-4999,4999}"}, {"p2", "{17.8,-3.2}"}});
    QTRY_COMPARE(rig.courseware.count(), 1);
    const auto message = rig.courseware.at(0).at(0).value<PPtMessage>();
    QCOMPARE(rig.courseware.at(0).at(1).value<GlobalEnum::PPMFromType>(), GlobalEnum::FromPad);
    QCOMPARE(int(rig.courseware.at(0).at(1).value<GlobalEnum::PPMFromType>()), 0);
    QCOMPARE(message.getPpmType(), int(PPtMessage::boardDraw));
    QCOMPARE(message.getDrawControl().getPageId(), 1u);
    QCOMPARE(message.getDrawControl().getPageCount(), 3u);
    const DrawSignal &ds = message.getDrawSignal();
    QCOMPARE(ds.getId(), 8u);
    QCOMPARE(ds.getStartPoint(), QPoint(-10, 20));
    QCOMPARE(ds.getEndPoint(), QPoint(30, 40));
    // "pc" 4278190335 is 0xFF0000FF, read as alpha FF, red 00, green 00, blue FF.
    QCOMPARE(ds.getColor(), QColor(0, 0, 255, 255));
    QList<QPoint> points;
    // Points are stored packed and unpacked here; {17.8,-3.2} comes back as (17,-3), so fractions
    // are dropped toward zero rather than rounded.
    for (quint32 packed : ds.getPoints())
        points.append(ds.unpackPoint(packed).toPoint());
    QCOMPARE(points, QList<QPoint>({QPoint(0, 0), QPoint(-4999, 4999), QPoint(17, -3)}));

    // scrollAreaMove carries its point in "ep".
    tablet.sendCourseware(PPtMessage::scrollAreaMove, {{"mi", kMid}, {"fi", "F1"}, {"ep", "{5,6}"}});
    QTRY_COMPARE(rig.courseware.count(), 2);
    QCOMPARE(rig.courseware.at(1).at(0).value<PPtMessage>().getPoint(), QPoint(5, 6));
}

void TstPadTcpManager::coursewareFromOtherConnectionsIsDropped()
{
    Rig rig;
    TabletPeer controller;
    TabletPeer stranger;
    QVERIFY(rig.login(controller));
    QVERIFY(rig.attach(stranger));
    // The stranger is connected but not logged in.
    stranger.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "F"}, {"ra", "200"}});
    // A fixed wait, since what is tested is that nothing happens.
    QTest::qWait(300);
    QCOMPARE(rig.courseware.count(), 0);

    controller.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "F"}, {"ra", "200"}});
    QTRY_COMPARE(rig.courseware.count(), 1);
    QCOMPARE(rig.courseware.at(0).at(0).value<PPtMessage>().getRate(), 200);
}

void TstPadTcpManager::outOfRangeNumbersFromTheTabletAreDropped()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.login(tablet));
    // 999 is refused as a rate, while 400 passes below and 200 passes in other tests.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the rate error!"));
    tablet.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "F"}, {"ra", "999"}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the stroke point out of range"));
    // An x of 7000 is out of range, whereas ±4999 passed in strokeFromTheControllingTablet.
    tablet.sendCourseware(PPtMessage::boardOnline,
                          {{"mi", kMid}, {"pm", "0"}, {"fc", "1"}, {"s", "5"}, {"pi", "1"},
                           {"ep", "{7000,0}"}, {"sp", "{0,0}"}, {"pc", "0"}});
    tablet.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "F"}, {"ra", "400"}});
    // Only the last message arrives, and the connection stayed open through both drops.
    QTRY_COMPARE(rig.courseware.count(), 1);
    QCOMPARE(rig.courseware.at(0).at(0).value<PPtMessage>().getRate(), 400);
    QVERIFY(tablet.isConnected());
}

void TstPadTcpManager::boardStrokeReachesTheTabletAsFramedJson()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.login(tablet));

    rig.manager.sendPPtMessageIn(boardStroke());
    QVERIFY(tablet.waitForFrames(1));
    const TabletPeer::Frame frame = tablet.takeFrame();
    // "pc" is the ARGB value of QColor(0, 128, 255, 255): alpha FF, red 00, green 80, blue FF.
    const QJsonObject expected{{"mi", kMid}, {"pm", "0"}, {"fc", "2"}, {"s", "1"},
                               {"pi", "12"}, {"ep", "{30,40}"}, {"sp", "{-10,20}"},
                               {"pc", QString::number(0xFF0080FFu)}, {"pw", "6"}, {"it", "0"},
                               {"p0", "{1,2}"}, {"p1", "{3,-4}"}, {"pn", "2"}};
    // Byte for byte: two header bytes, then JSON exactly as QJsonDocument writes it by default,
    // indented, with keys in QJsonObject's sorted order.
    QCOMPARE(frame.payload, QByteArray("\x02\x07", 2) + QJsonDocument(expected).toJson());
}

void TstPadTcpManager::nothingIsMirroredWithoutControl()
{
    Rig rig;
    TabletPeer tablet;
    TabletPeer other;
    // other connects but never logs in, and tablet gets LoginMsg but sends no password yet, so no
    // tablet has control and the stroke goes nowhere.
    QVERIFY(rig.attach(other));
    QVERIFY(rig.attach(tablet));
    tablet.sendLoginReq(kTag);
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr));
    rig.manager.sendPPtMessageIn(boardStroke());
    QVERIFY(staysQuiet(tablet));

    tablet.sendLoginPwd(kMid, kPassword);
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, nullptr));
    // Closing the controlling tablet emits disConnectOut once and drops control; a stroke sent
    // then reaches no one, and other's open connection adds no signal.
    tablet.close();
    QTRY_COMPARE(rig.disConnect.count(), 1);
    QCOMPARE(rig.disConnect.at(0).at(0).value<uchar>(), uchar(0));
    QVERIFY(!rig.manager.isPadControl());
    rig.manager.sendPPtMessageIn(boardStroke());
    QVERIFY(staysQuiet(other));
    QCOMPARE(rig.disConnect.count(), 1);
}

void TstPadTcpManager::secondTabletGetsLoginRepOnlyAfterLoginReq()
{
    Rig rig;
    TabletPeer first;
    TabletPeer second;
    QVERIFY(rig.login(first));
    QVERIFY(rig.attach(second));
    // Connecting alone reveals nothing.
    QVERIFY(staysQuiet(second));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the heartBeat string error!"));
    second.sendLoginReq("nope");
    QVERIFY(staysQuiet(second));

    // With the first tablet in control, the right tag gets LoginRep instead of LoginMsg, with the
    // same three fields, and control stays where it was.
    second.sendLoginReq(kTag);
    TabletPeer::Frame frame;
    QVERIFY(second.waitForFrames(1));
    frame = second.takeFrame();
    QCOMPARE(frame.kind, int(TabletPeer::Control));
    QCOMPARE(frame.subType, int(TabletPeer::LoginRep));
    QCOMPARE(frame.json.value("ui").toString(), kUserId);
    QCOMPARE(frame.json.value("mi").toString(), kMid);
    QCOMPARE(TabletPeer::fromBase64(frame.json.value("un").toString()), kUserName);
    QVERIFY(rig.manager.isPadControl());
}

void TstPadTcpManager::secondTabletCanTakeControl()
{
    Rig rig;
    TabletPeer first;
    TabletPeer second;
    QVERIFY(rig.login(first));
    QVERIFY(rig.attach(second));
    second.sendLoginReq(kTag);
    QVERIFY(second.waitForMessage(TabletPeer::Control, TabletPeer::LoginRep, nullptr));
    // After LoginRep the password still logs in; the second tablet takes control and newConnectOut
    // fires a second time.
    second.sendLoginPwd(kMid, kPassword);
    QVERIFY(second.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, nullptr));
    QTRY_COMPARE(rig.newConnect.count(), 2);

    // Strokes now go only to the second tablet; the first stays connected, but its courseware is
    // dropped.
    rig.manager.sendPPtMessageIn(boardStroke());
    QVERIFY(second.waitForMessage(TabletPeer::Courseware, PPtMessage::boardDraw, nullptr));
    QVERIFY(staysQuiet(first));
    QVERIFY(first.isConnected());
    first.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "F"}, {"ra", "50"}});
    QTest::qWait(200);
    QCOMPARE(rig.courseware.count(), 0);
}

void TstPadTcpManager::silentConnectionsAreClosed()
{
    Rig rig;
    // Seven missed checks close a connection: with room between checks the controller, which
    // sends a HeartBeat twice an interval, is not closed by a loaded machine that starves its
    // reads, and it logs in before the checks are made frequent.
    const int interval = 250;
    TabletPeer controller;
    TabletPeer silent;
    TabletPeer refused;
    QVERIFY(rig.login(controller));
    // The interval is shortened only after the controller has logged in.
    rig.manager.setHeartBeatInterval(interval);
    QVERIFY(rig.attach(silent));
    QElapsedTimer timer;
    timer.start();
    silent.sendLoginReq(kTag);
    // Answered with LoginRep, and still tracked.
    QVERIFY(rig.attach(refused));
    refused.sendLoginReq(kTag);
    QVERIFY(refused.waitForMessage(TabletPeer::Control, TabletPeer::LoginRep, nullptr));

    // The controller keeps itself alive; the other two never send a HeartBeat.
    bool silentGone = false;
    // Each try sends one heart beat and waits half an interval, so the controller beats twice per
    // interval; silentGone is latched so an early close of silent still counts when refused closes
    // later.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        controller.sendHeartBeat(kMid, kTag);
        QTest::qWait(interval / 2);
        silentGone = silentGone || !silent.isConnected();
        return silentGone && !refused.isConnected();
    }()), 30000);
    // Seven checks at the least.
    QVERIFY2(timer.elapsed() >= 6 * interval, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(controller.isConnected());
    QVERIFY(rig.manager.isPadControl());
    // Closing connections that never had control emits no disConnectOut.
    QCOMPARE(rig.disConnect.count(), 0);
}

void TstPadTcpManager::controllingTabletWithoutHeartBeatsLosesControl()
{
    Rig rig;
    TabletPeer tablet;
    QVERIFY(rig.login(tablet));
    // A 30 ms interval makes the missed checks close the tablet quickly.
    rig.manager.setHeartBeatInterval(30);
    QVERIFY(tablet.waitForDisconnected(5000));
    QTRY_COMPARE(rig.disConnect.count(), 1);
    QVERIFY(!rig.manager.isPadControl());
}

void TstPadTcpManager::dropControlFromTheClient()
{
    Rig rig;
    TabletPeer tablet;
    // With no tablet in control this call does nothing; the single signal counted below comes from
    // the second call.
    rig.manager.disConnectIn();
    QVERIFY(rig.login(tablet));
    rig.manager.disConnectIn();
    // The second call closes the controlling tablet and drops control.
    QVERIFY(tablet.waitForDisconnected(3000));
    QTRY_COMPARE(rig.disConnect.count(), 1);
    QVERIFY(!rig.manager.isPadControl());
}

void TstPadTcpManager::hugeFrameClosesOnlyThatTablet()
{
    Rig rig;
    TabletPeer tablet;
    TabletPeer attacker;
    QVERIFY(rig.login(tablet));
    QVERIFY(rig.attach(attacker));
    // The four 0xFF header bytes announce a huge frame, and only the connection that sent them is
    // closed.
    attacker.writeRaw(QByteArray("\xFF\xFF\xFF\xFF", 4) + QByteArray(64, 'x'));
    QVERIFY(attacker.waitForDisconnected(3000));

    // The logged-in tablet still works in both directions, and no disconnect signal fired.
    rig.manager.sendPPtMessageIn(boardStroke());
    QVERIFY(tablet.waitForMessage(TabletPeer::Courseware, PPtMessage::boardDraw, nullptr));
    tablet.sendCourseware(PPtMessage::boardIdChange, {{"mi", kMid}, {"pm", "1"}});
    QTRY_COMPARE(rig.courseware.count(), 1);
    QCOMPARE(rig.disConnect.count(), 0);
}

void TstPadTcpManager::configuredTagReplacesTheDefault()
{
    const QString key = QString::fromLatin1(PadTcpManager::kHeartBeatTagKey);
    // Set before Rig so the manager built in it uses "wxyz" as the tag.
    SettingConfig::getSetting().setValue(key, "wxyz");
    {
        Rig rig;
        TabletPeer tablet;
        QVERIFY(rig.attach(tablet));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the heartBeat string error!"));
        // The default tag is now refused.
        tablet.sendLoginReq(kTag);
        QVERIFY(staysQuiet(tablet));
        tablet.sendLoginReq("wxyz");
        QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr));
        tablet.sendHeartBeat(kMid, "wxyz");
        TabletPeer::Frame frame;
        QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::HeartBeat, &frame));
        QCOMPARE(frame.json.value("hb").toString(), QStringLiteral("wxyz"));
    }
    // Cleared afterwards so later tests get the default tag.
    SettingConfig::getSetting().setValue(key, QString());
}

void TstPadTcpManager::passwordAndMachineIdNeverReachTheLog()
{
    // Installed before any login so every log line of the exchange is captured.
    g_previousHandler = qInstallMessageHandler(capture);
    {
        Rig rig;
        TabletPeer tablet;
        QVERIFY(rig.attach(tablet));
        tablet.sendLoginReq(kTag);
        QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr));
        // Paths that log: a wrong password, a correct login, courseware for another machine id, a
        // rate of -1, a frame cut off mid-JSON right after the machine id, and an outgoing stroke.
        tablet.sendLoginPwd(kMid, kPassword + "x");
        tablet.sendLoginPwd(kMid, kPassword);
        QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, nullptr));
        tablet.sendCourseware(PPtMessage::rateChange, {{"mi", "OTHER00000"}, {"fi", "F"},
                                                       {"ra", "100"}});
        tablet.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "F"}, {"ra", "-1"}});
        tablet.sendFrame(QByteArray("\x01\x02{\"mi\":\"") + kMid.toLatin1() + "\",\"pwd\":");
        rig.manager.sendPPtMessageIn(boardStroke());
        QVERIFY(tablet.waitForMessage(TabletPeer::Courseware, PPtMessage::boardDraw, nullptr));
        // Lets late log lines arrive before the handler is removed.
        QTest::qWait(100);
    }
    qInstallMessageHandler(g_previousHandler);

    QMutexLocker locker(&g_capturedLock);
    // More than ten lines shows that logging really happened, so the checks below are not vacuous.
    QVERIFY(g_captured.size() > 10);
    // The password is also looked for in its base64 form.
    const QString encoded = TabletPeer::toBase64(kPassword);
    for (const QString &line : qAsConst(g_captured)) {
        QVERIFY2(!line.contains(kMid), qPrintable(line));
        QVERIFY2(!line.contains(encoded), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TstPadTcpManager)
#include "tst_padtcpmanager.moc"
