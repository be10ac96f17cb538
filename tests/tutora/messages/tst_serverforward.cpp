// Forwarded classroom traffic end to end: a class-server peer on loopback sends type-11 and
// presence lines to a logged-in SocketClientManager, and receives the forwards it sends.
#include "logcapture.h"
#include "../classlink/managerfixture.h"

#include "container/userinfohash.h"
#include "message/tsprotocolanalysis.h"
#include "userinfo/userinfomanager.h"

#include "presencelog.h"

#include <QtTest>

using namespace ManagerFixture;

namespace {

// Signals the link itself may emit while a test runs.
const QList<QByteArray> kLinkSignals{"signalSocketElapsed", "signalSocketTimeout",
                                     "signalConnectResult", "heartTimerStart", "sendMessageOut",
                                     "connectToServer", "heartTimerStop"};

// The record a signal carried, encoded again, so that it compares with the packet sent.
QString encodeArgument(const QVariant &value)
{
    QString packet;
    const int type = value.userType();
    // Each record type the receivers emit is tried in turn; any other type leaves the packet
    // empty, which then differs from the expected text.
    if (type == qMetaTypeId<PPtMessage>())
        TSProtocolAnalysis::sendPPtMessage(value.value<PPtMessage>(), packet);
    else if (type == qMetaTypeId<ChatMessage>())
        TSProtocolAnalysis::sendChatMessage(value.value<ChatMessage>(), packet);
    else if (type == qMetaTypeId<CtrlMessage>())
        TSProtocolAnalysis::sendCtrlMessage(value.value<CtrlMessage>(), packet);
    else if (type == qMetaTypeId<StreamMediaMessage>())
        TSProtocolAnalysis::sendStreamMediaMessage(value.value<StreamMediaMessage>(), packet);
    else if (type == qMetaTypeId<DeviceMessage>())
        TSProtocolAnalysis::sendDeviceMessage(value.value<DeviceMessage>(), packet);
    else if (type == qMetaTypeId<VideoCourseMessage>())
        TSProtocolAnalysis::sendVideoCourseMessage(value.value<VideoCourseMessage>(), packet);
    return packet;
}

// Builds the draw control that PPT packets carry as file:page:step:count, so position("f1", 2, 0,
// 12) encodes as "f1:2:0:12".
DrawControl position(const QString &file, quint32 page, quint32 step, quint32 count)
{
    DrawControl control;
    control.setFileId(file);
    control.setPageId(page);
    control.setStepId(step);
    control.setPageCount(count);
    return control;
}

} // namespace

class TestServerForward : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void packetsReachTheirReceivers_data();
    void packetsReachTheirReceivers();
    void malformedPacketsEmitNothing_data();
    void malformedPacketsEmitNothing();
    void sentRecordsArriveByteForByte_data();
    void sentRecordsArriveByteForByte();
    void forwardSubTypes_data();
    void forwardSubTypes();
    void boardHiddenDropsEverything();
    void chatFloodGuard();
    void presenceLines();

private:
    // Sends one line from the peer and then a picture forward as a marker; returns once the
    // marker arrived, so that everything the line caused has happened.
    bool deliver(const QStringList &fields);

    std::unique_ptr<Session> session;
    std::unique_ptr<AllSignals> signalsSeen;
};

// Each test starts from reset globals, with the board shown so that forwarded lines are handled,
// class C100 and lecturer u1. The spies attach only after start() returns, so login traffic is not
// counted.
void TestServerForward::init()
{
    resetGlobals();
    g_boardShown = true;
    g_classId = QStringLiteral("C100");
    g_lectId = QStringLiteral("u1");
    session = std::make_unique<Session>();
    QVERIFY(session->start());
    signalsSeen = std::make_unique<AllSignals>(&session->manager);
}

void TestServerForward::cleanup()
{
    // The spies go first because they watch the session's manager; the board flag is put back for
    // the next test.
    signalsSeen.reset();
    session.reset();
    g_boardShown = false;
}

bool TestServerForward::deliver(const QStringList &fields)
{
    // The spy exists before sending, so the marker cannot be missed, and the count is taken
    // beforehand so that a picture signal raised by the line itself is kept.
    QSignalSpy marker(&session->manager, &SocketClientManager::signalHttpPictureMsg);
    const int before = signalsSeen->spy("signalHttpPictureMsg")->count();
    if (!session->peer.sendLine(fields)
        || !session->peer.sendLine({"11", "13", "marker"}))
        return false;
    if (!marker.wait(5000))
        return false;
    // Take the marker back out, so that counts only show what the line itself caused.
    QSignalSpy *pictures = signalsSeen->spy("signalHttpPictureMsg");
    // Only trailing "marker" entries beyond the earlier count are removed, so in the "picture" row
    // the line's own "pic-1" stays and is counted once.
    while (pictures->count() > before && pictures->last().at(0).toString() == "marker")
        pictures->removeLast();
    return true;
}

// The canonical column is what re-encoding the emitted record gives. It matches the packet except
// in the video row, where the last number of a.mp4:5:6:7 comes back as 1. Most rows use sub-type
// 0; the page change row shows that sub-type 1 reaches the same receiver.
void TestServerForward::packetsReachTheirReceivers_data()
{
    QTest::addColumn<QString>("subType");
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("canonical");
    const QByteArray ppt = "readPPtMessage";
    QTest::newRow("open file") << "0" << "0$0$f1:3:0:10" << ppt << "0$0$f1:3:0:10";
    QTest::newRow("page change, sub-type 1") << "1" << "0$1$f1:2:0:12" << ppt << "0$1$f1:2:0:12";
    QTest::newRow("file page") << "0" << "0$4$f1:2:0:12" << ppt << "0$4$f1:2:0:12";
    QTest::newRow("scroll") << "0" << "0$8$f1:0:0:1@-12:40" << ppt << "0$8$f1:0:0:1@-12:40";
    QTest::newRow("zoom") << "0" << "0$9$f1:0:0:1@150" << ppt << "0$9$f1:0:0:1@150";
    QTest::newRow("clear stroke") << "0" << "0$2$s:8@:0:0:1" << ppt << "0$2$s:8@:0:0:1";
    // With the point and colour encodings, sp 50005000 is (0, 0), ep 50105020 is (10, 20), and pc
    // 4294901760 is opaque red.
    const QString line = "pi:7;sp:50005000;ep:50105020;pc:4294901760;pw:5;s:2;it:0";
    QTest::newRow("live line") << "0" << "0$2$" + line + "@f1:2:0:12" << ppt
                               << "0$2$" + line + "@f1:2:0:12";
    QTest::newRow("page stroke") << "0" << "0$3$" + line + "@f1:2:0:12" << ppt
                                 << "0$3$" + line + "@f1:2:0:12";
    // Every packed point here stays inside 0..99999999; sp:5003 unpacks to (-5000, 3) and
    // ep:99992993 to (4999, -2007).
    const QString freehand = "pi:12;px:50015002;px:49975004;px:50054994;sp:5003;"
                             "ep:99992993;pc:673059358;pw:2;s:1;it:1";
    QTest::newRow("board live") << "0" << "0$6$" + freehand + "@:0:0:1" << ppt
                                << "0$6$" + freehand + "@:0:0:1";
    QTest::newRow("board text") << "0" << "0$7$pi:3;sp:50005000;pc:4294901760;pw:5;s:6;t:5aW9@:0:0:1"
                                << ppt << "0$7$pi:3;sp:50005000;pc:4294901760;pw:5;s:6;t:5aW9@:0:0:1";
    QTest::newRow("chat") << "0" << "1$1$u7$1700000123$C100$5aW9" << QByteArray("readChatMessage")
                          << "1$1$u7$1700000123$C100$5aW9";
    QTest::newRow("ctrl") << "0" << "2$4:u1" << QByteArray("readCtrlMessage") << "2$4:u1";
    QTest::newRow("stream") << "0" << "3$5$s3$$live_s3$0$s9$" << QByteArray("readStreamMediaMessage")
                            << "3$5$s3$$live_s3$0$s9$";
    QTest::newRow("device") << "0" << "4$1$s5$2$0" << QByteArray("readDeviceMessage")
                            << "4$1$s5$2$0";
    QTest::newRow("video") << "0" << "5$1$a.mp4:5:6:7" << QByteArray("readVideoCourseMessage")
                           << "5$1$a.mp4:5:6:1";
}

// Each packet must raise exactly one signal on its receiver, whose first argument encodes back to
// the canonical text. PPT and video receivers also get FromServer as origin, and nothing but link
// signals may fire besides.
void TestServerForward::packetsReachTheirReceivers()
{
    QFETCH(QString, subType);
    QFETCH(QString, packet);
    QFETCH(QByteArray, signal);
    QFETCH(QString, canonical);
    QVERIFY(deliver({"11", subType, packet}));
    QSignalSpy *spy = signalsSeen->spy(signal);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(encodeArgument(spy->first().at(0)), canonical);
    if (signal == "readPPtMessage" || signal == "readVideoCourseMessage")
        QCOMPARE(spy->first().at(1).value<GlobalEnum::PPMFromType>(), GlobalEnum::FromServer);
    QCOMPARE(signalsSeen->firedExcept(kLinkSignals + QList<QByteArray>{signal}), QStringList());
}

// Each packet fails a different parser check, named by the expected warning; the last row uses
// 100000000, one past the largest packed point.
void TestServerForward::malformedPacketsEmitNothing_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QString>("warning");
    QTest::newRow("board change") << "0$5$f1:0:0:1" << "the boardIdChange error!";
    QTest::newRow("letter type") << "x$0$f1:3:0:10" << "the tsType is TSError error!";
    QTest::newRow("unknown type") << "9$1$2" << "the tsType unknown error!";
    QTest::newRow("chat fields") << "1$1$u7$0$C100" << "the msgList size != 7 error!";
    QTest::newRow("ctrl kind") << "2$8:u1" << "the cmType unknown error!";
    QTest::newRow("stream number") << "3$x$a$b$c$0$d$e" << "the msgType error!";
    QTest::newRow("device fields") << "4$1$s5$2" << "the msgList size != 5 error!";
    QTest::newRow("video kind") << "5$2$a.mp4:0:0:1" << "the vcmType unknow error!";
    QTest::newRow("point out of range") << "0$6$px:100000000;s:1@:0:0:1" << "the packed point error!";
}

void TestServerForward::malformedPacketsEmitNothing()
{
    QFETCH(QString, packet);
    QFETCH(QString, warning);
    // The capture must exist before delivery so the warning is caught; a failing row prints every
    // warning collected.
    LogCapture log;
    QVERIFY(deliver({"11", "0", packet}));
    QVERIFY2(log.warned(warning), qPrintable(log.warnings().join('\n')));
    QCOMPARE(signalsSeen->firedExcept(kLinkSignals), QStringList());
}

void TestServerForward::sentRecordsArriveByteForByte_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("packet");
    QTest::newRow("open file") << "ppt-open" << "0$0$f1:2:0:12";
    QTest::newRow("line stroke")
        << "ppt-line" << "0$2$pi:7;sp:50005000;ep:50105020;pc:4294901760;pw:5;s:2;it:0@f1:2:0:12";
    QTest::newRow("scroll") << "ppt-scroll" << "0$8$f1:0:0:1@-12:40";
    QTest::newRow("chat") << "chat" << "1$1$u1$1700000000$C100$5aW9";
    QTest::newRow("ctrl") << "ctrl" << "2$0:1:u1:12";
    QTest::newRow("stream") << "stream" << "3$2$u1$s3$$0$$";
    QTest::newRow("device") << "device" << "4$0$u1$$";
    QTest::newRow("video") << "video" << "5$0$v1.mp4:0:0:0";
}

void TestServerForward::sentRecordsArriveByteForByte()
{
    QFETCH(QString, kind);
    QFETCH(QString, packet);
    QString written;
    QByteArray signal;
    // All PPT rows share one record setup, so the open and scroll packets show that members a kind
    // does not use are left out of the encoding.
    if (kind.startsWith("ppt")) {
        PPtMessage m(kind == "ppt-open" ? PPtMessage::OpenFile
                     : kind == "ppt-line" ? PPtMessage::online
                                          : PPtMessage::scrollAreaMove);
        // The scroll row uses a different draw control, which is why its packet reads f1:0:0:1
        // where the others read f1:2:0:12.
        m.setDrawControl(kind == "ppt-scroll" ? position("f1", 0, 0, 1) : position("f1", 2, 0, 12));
        DrawSignal line;
        line.setId(7);
        line.setShapeType(DrawSignal::Line);
        line.setStartPoint(QPoint(0, 0));
        line.setEndPoint(QPoint(10, 20));
        m.setDrawSignal(line);
        m.setPoint(QPoint(-12, 40));
        QVERIFY(TSProtocolAnalysis::sendPPtMessage(m, written));
        signal = "readPPtMessage";
    } else if (kind == "chat") {
        ChatMessage m;
        m.setCmType(ChatMessage::Class);
        m.setFromId("u1");
        m.setToId("C100");
        m.setSendTime(QDateTime::fromSecsSinceEpoch(1700000000));
        m.setContent(QStringLiteral("好"));
        QVERIFY(TSProtocolAnalysis::sendChatMessage(m, written));
        signal = "readChatMessage";
    } else if (kind == "ctrl") {
        CtrlMessage m;
        m.setCmType(CtrlMessage::LateStageSent);
        m.setLateCtrlType(CtrlMessage::LatePageDraw);
        m.setUserId("u1");
        m.setLateCountSum(12);
        QVERIFY(TSProtocolAnalysis::sendCtrlMessage(m, written));
        signal = "readCtrlMessage";
    } else if (kind == "stream") {
        StreamMediaMessage m;
        m.setSmmType(StreamMediaMessage::RequestPushStreamId);
        m.setFromUserId("u1");
        m.setToUserId("s3");
        QVERIFY(TSProtocolAnalysis::sendStreamMediaMessage(m, written));
        signal = "readStreamMediaMessage";
    } else if (kind == "device") {
        DeviceMessage m;
        m.setUserId("u1");
        QVERIFY(TSProtocolAnalysis::sendDeviceMessage(m, written));
        signal = "readDeviceMessage";
    } else {
        VideoCourseMessage m;
        m.setFileIdAll("v1.mp4");
        QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(m, written));
        signal = "readVideoCourseMessage";
    }
    // The encoding must match the expected text exactly before the link is involved.
    QCOMPARE(written, packet);

    // Earlier traffic is cleared so that the first two type-11 lines received are these two
    // forwards.
    session->peer.clearReceived();
    QVERIFY(session->manager.sendServerForwardSchoolClass(written, "0"));
    QVERIFY(session->manager.sendServerForwardPersonal("s3", written, "0"));
    QVERIFY(session->peer.waitForType(11, 2));
    const QList<ClassServerPeer::Received> lines = session->peer.receivedOfType(11);
    // A class forward goes out as sub-type 0 addressed to class C100, a personal one as sub-type 1
    // addressed to the target id, both tab separated and followed by a 0 field.
    QCOMPARE(lines.at(0).raw, ("11\t0\tC100\t" + packet + "\t0").toUtf8());
    QCOMPARE(lines.at(1).raw, ("11\t1\ts3\t" + packet + "\t0").toUtf8());

    // What the class receives decodes to the record that was sent.
    QVERIFY(deliver({"11", "0", lines.at(0).fields.at(3)}));
    // Exactly one record must arrive, and it must encode back to the very packet that was sent.
    QSignalSpy *spy = signalsSeen->spy(signal);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(encodeArgument(spy->first().at(0)), packet);
}

// Rows give the forward sub-type, its payload, the single signal expected or none, that signal's
// arguments, and an expected warning, empty for none. Some rows expect neither a signal nor a
// warning: two-part praise, sub-type 5, a bad encryption flag and a question are dropped silently.
void TestServerForward::forwardSubTypes_data()
{
    QTest::addColumn<QString>("subType");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("warning");
    const QByteArray none;
    QTest::newRow("lock") << "2" << "1" << QByteArray("signalLockScreen") << QVariantList{1u} << "";
    QTest::newRow("unlock") << "2" << "0" << QByteArray("signalLockScreen") << QVariantList{0u} << "";
    QTest::newRow("lock 7") << "2" << "7" << none << QVariantList{} << "the lockType unknown error!";
    QTest::newRow("lock letter") << "2" << "on" << none << QVariantList{} << "the toUInt error!";
    QTest::newRow("hand up") << "3" << "s5@1" << QByteArray("signalHandUp")
                             << QVariantList{"s5", true} << "";
    QTest::newRow("hand down") << "3" << "s5@0" << QByteArray("signalHandUp")
                               << QVariantList{"s5", false} << "";
    QTest::newRow("hand three parts") << "3" << "s5@1@1" << none << QVariantList{}
                                      << "the conListSize != 2 error!";
    QTest::newRow("hand state") << "3" << "s5@2" << none << QVariantList{}
                                << "the conListType unknown error!";
    QTest::newRow("hands locked") << "3" << "3" << QByteArray("signalHandUpLock")
                                  << QVariantList{true} << "";
    QTest::newRow("hands unlocked") << "3" << "2" << QByteArray("signalHandUpLock")
                                    << QVariantList{false} << "";
    QTest::newRow("hands other") << "3" << "4" << none << QVariantList{}
                                 << "the handUpType unknown error!";
    QTest::newRow("praise") << "4" << "s5@1@3" << QByteArray("signalPraiseMessage")
                            << QVariantList{"s5", "1", "3"} << "";
    QTest::newRow("praise two parts") << "4" << "s5@1" << none << QVariantList{} << "";
    QTest::newRow("sub-type 5") << "5" << "anything" << none << QVariantList{} << "";
    QTest::newRow("interaction") << "6" << "a#b" << QByteArray("signalPullStream")
                                 << QVariantList{"a", "b"} << "";
    QTest::newRow("interaction fail") << "6" << "a#bfail" << QByteArray("signalPeerStartAvAbnormal")
                                      << QVariantList{"a#bfail"} << "";
    QTest::newRow("interaction bad") << "6" << "a" << none << QVariantList{}
                                     << "the msgListSize != 2!";
    QTest::newRow("late arrival") << "7" << "text" << QByteArray("signalStartClass")
                                  << QVariantList{"text"} << "";
    QTest::newRow("answer card") << "8" << "q1" << QByteArray("signalCloseQuestion")
                                 << QVariantList{} << "";
    QTest::newRow("roll start") << "9" << "a@b@c" << QByteArray("signalCallRollStart")
                                << QVariantList{"a@b@c"} << "";
    // Sub-type 10 with two or three @-sections, even with an empty third, answers a roll call;
    // with four sections it starts one, as sub-type 9 does with three.
    QTest::newRow("roll two sections") << "10" << "a@b" << QByteArray("signalCallRollResponse")
                                       << QVariantList{"a@b"} << "";
    QTest::newRow("roll empty third") << "10" << "a@b@" << QByteArray("signalCallRollResponse")
                                      << QVariantList{"a@b@"} << "";
    QTest::newRow("roll start 10") << "10" << "a@b@c@d" << QByteArray("signalCallRollStart")
                                   << QVariantList{"a@b@c@d"} << "";
    QTest::newRow("encrypt") << "11" << "s5@1" << QByteArray("signalEncrptionMsg")
                             << QVariantList{"s5", true} << "";
    QTest::newRow("encrypt bad flag") << "11" << "s5@2" << none << QVariantList{} << "";
    QTest::newRow("encrypt to the lecturer") << "11" << "s5@1" << none << QVariantList{} << "";
    QTest::newRow("question") << "12" << "[{}]$q1" << none << QVariantList{} << "";
    QTest::newRow("picture") << "13" << "pic-1" << QByteArray("signalHttpPictureMsg")
                             << QVariantList{"pic-1"} << "";
    QTest::newRow("sub-type 14") << "14" << "x" << none << QVariantList{}
                                 << "the msgType unknown error!";
    QTest::newRow("sub-type letter") << "b" << "x" << none << QVariantList{} << "the toUInt error!";
    // The payload is split on tabs before sending, so a tab adds a field and the line fails its
    // field-count check.
    QTest::newRow("tab in payload") << "13" << "a\tb" << none << QVariantList{}
                                    << "the msgListSize != 3 error!";
}

void TestServerForward::forwardSubTypes()
{
    QFETCH(QString, subType);
    QFETCH(QString, payload);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, warning);
    // "EncrptAuto" is only for a user who is not the class's lecturer.
    if (subType == "11" && QByteArray(QTest::currentDataTag()) != "encrypt to the lecturer")
        g_lectId = QStringLiteral("t9");
    LogCapture log;
    // The line is "11", then the sub-type, then the payload's tab-separated pieces as further
    // fields.
    QVERIFY(deliver(QStringList{"11", subType} + payload.split('\t')));
    QList<QByteArray> expected;
    if (!signal.isEmpty()) {
        expected << signal;
        // "EncrptAuto" reports the flag alone as well.
        if (signal == "signalEncrptionMsg")
            expected << "signalEncrptUser";
        QSignalSpy *spy = signalsSeen->spy(signal);
        QCOMPARE(spy->count(), 1);
        // The whole argument list must equal the row's, so lock values compare as unsigned numbers
        // and hand-up flags as bools.
        QCOMPARE(spy->first(), arguments);
    }
    // Any signal outside the link set and the expected ones fails the test, which also catches a
    // second receiver firing.
    QCOMPARE(signalsSeen->firedExcept(kLinkSignals + expected), QStringList());
    // With no warning expected, the log must hold none at all.
    if (warning.isEmpty())
        QCOMPARE(log.warnings(), QStringList());
    else
        QVERIFY2(log.warned(warning), qPrintable(log.warnings().join('\n')));
}

void TestServerForward::boardHiddenDropsEverything()
{
    // With the board hidden, forwarded lines are dropped before parsing, so even the malformed
    // sub-type 14 line logs only "skip data!" and no warning. deliver() cannot be used here
    // because its picture marker would be dropped too, so a presence line serves as the barrier.
    g_boardShown = false;
    LogCapture log;
    QSignalSpy pictures(&session->manager, &SocketClientManager::signalHttpPictureMsg);
    QVERIFY(session->peer.sendLine({"11", "0", "0$0$f1:3:0:10"}));
    QVERIFY(session->peer.sendLine({"11", "2", "1"}));
    QVERIFY(session->peer.sendLine({"11", "14", "malformed", "extra"}));
    QVERIFY(session->peer.sendLine({"11", "13", "pic"}));
    // A presence request goes out and its answer comes back: the lines before it were handled.
    QSignalSpy presence(&session->manager, &SocketClientManager::signalUserInfoProtocol);
    QVERIFY(session->peer.sendLine({"3", "[]"}));
    QVERIFY(presence.wait(5000));
    QCOMPARE(signalsSeen->firedExcept(kLinkSignals + QList<QByteArray>{"signalUserInfoProtocol"}),
             QStringList());
    QCOMPARE(pictures.count(), 0);
    // One "skip data!" for each of the four forwarded lines sent.
    QCOMPARE(log.messages().count("skip data!"), 4);
    QCOMPARE(log.warnings(), QStringList());
}

void TestServerForward::chatFloodGuard()
{
    qint64 now = 1000;
    // The injected clock reads now by reference, so each chat call moves the manager's time before
    // its line is handled.
    session->manager.setClock([&now] { return now; });
    // Tops the user hash up from whatever it already holds to at least 201 entries, so the guard
    // is exercised with a class above 200 users.
    for (int i = g_userInfoHash.userCount(); i <= 200; ++i)
        g_userInfoHash.insertUserInfo(UserInfo(QStringLiteral("flood-%1").arg(i), "n", "1"));
    QVERIFY(g_userInfoHash.userCount() > 200);

    QSignalSpy *chats = signalsSeen->spy("readChatMessage");
    auto chat = [&](int kind, qint64 at) {
        now = at;
        // The packet's second field is the chat kind, 1, 3 and 0 in the calls below, with sender
        // s1 and empty content.
        return deliver({"11", "0", QStringLiteral("1$%1$s1$0$C100$").arg(kind)});
    };
    QVERIFY(chat(1, 1100)); // 100 ms after the clock started: passes
    QCOMPARE(chats->count(), 1);
    QVERIFY(chat(3, 1110)); // a mute 10 ms later still passes
    QCOMPARE(chats->count(), 2);
    QVERIFY(chat(1, 1120)); // an ordinary message 10 ms later is dropped
    QCOMPARE(chats->count(), 2);
    QVERIFY(chat(0, 1160)); // 40 ms after the dropped one: the burst goes on, dropped
    QCOMPARE(chats->count(), 2);
    QVERIFY(chat(0, 1210)); // 50 ms of quiet
    QCOMPARE(chats->count(), 3);
    // The record that passed after the quiet gap is the kind-0 one sent at 1210.
    QCOMPARE(chats->last().at(0).value<ChatMessage>().getCmType(), 0);
}

void TestServerForward::presenceLines()
{
    using namespace PresenceJson;
    // Lines of type 3 reach a second manager here: the session raises signalUserInfoProtocol,
    // UserInfoManager parses it and PresenceLog records the result. The teacher list is cleared
    // first, so its final size counts only what these lines added.
    g_teacherInfoList.clear();
    UserInfoManager manager;
    connect(&session->manager, &SocketClientManager::signalUserInfoProtocol, &manager,
            &UserInfoManager::slotProtocolAnalysis);
    PresenceLog log(&manager);
    QSignalSpy lines(&session->manager, &SocketClientManager::signalUserInfoProtocol);

    auto send = [&](const QStringList &fields) {
        const int before = lines.count();
        // The count is checked before waiting because the signal may already have fired while the
        // line was sent, and wait() looks only for a later emission.
        return session->peer.sendLine(fields) && (lines.count() > before || lines.wait(5000));
    };
    // A plain array: lecturer u1, type 0 and the same id as g_lectId, raises the user, lecturer,
    // first-lecturer and teacher-list signals in that order, and student pl-s1 raises the user and
    // list signals.
    QVERIFY(send({"3", array({user("u1", "主讲", "0"), user("pl-s1", "学生甲", "1")})}));
    QCOMPARE(log.names, (QStringList{"UserInfoOnline(u1)", "UserIdOnline(u1)",
                                     "LectInfoOnline(u1)", "LectInfoFirst(u1)", "LectIdOnline(u1)",
                                     "LectIdFirst(u1)", "TeacherInfoList(u1)",
                                     "UserInfoOnline(pl-s1)", "UserIdOnline(pl-s1)",
                                     "UserInfoList(pl-s1)"}));
    log.names.clear();
    // With a "0" field before the array, new student pl-s2 is also reported late, and the relative
    // entry for pl-s1 raises only the relative signal, not a user one.
    QVERIFY(send({"3", "0", array({user("pl-s2", "学生乙", "1"), relative("pl-s1", "p7")})}));
    QCOMPARE(log.names, (QStringList{"UserInfoOnline(pl-s2)", "UserInfoLate(pl-s2)",
                                     "UserIdOnline(pl-s2)", "UserIdLate(pl-s2)",
                                     "RelativeInfoOnline(pl-s1)"}));
    log.names.clear();
    // With "1234567" before it, the array marks users offline: the entry with an accountId takes
    // pl-s1's relative offline, and pl-s2 goes offline as a user with its hand-up state reported
    // as false.
    QVERIFY(send({"3", "1234567",
                  R"([{"userId":"pl-s1","accountId":"p7"},{"userId":"pl-s2"}])"}));
    QCOMPARE(log.names, (QStringList{"RelativeInfoOffline(pl-s1)", "UserInfoOffline(pl-s2)",
                                     "UserIdOffline(pl-s2)",
                                     "UserInfoOfflineHandUp(pl-s2,false)"}));

    // The hash keeps pl-s1 online with its relative offline and account p7 recorded, pl-s2 offline
    // and u1 online; exactly one teacher was listed.
    UserInfo s1;
    QVERIFY(g_userInfoHash.selectUserInfo("pl-s1", s1));
    QVERIFY(s1.getOnline() && !s1.getRelativeOnline());
    QCOMPARE(s1.getAccountId(), QStringLiteral("p7"));
    QVERIFY(!g_userInfoHash.selectUserState("pl-s2"));
    QVERIFY(g_userInfoHash.selectUserState("u1"));
    QCOMPARE(g_teacherInfoList.size(), 1);
}

QTEST_MAIN(TestServerForward)
#include "tst_serverforward.moc"
