/*
 * Exercises the text wire format of TSProtocolAnalysis through Qt Test data-driven slots. Each
 * record kind is a '$'-separated packet whose first field selects the reader. readDataPacketType
 * classifies a packet, the matching read function fills a message object, and the matching send
 * function writes one back, so most tests read, write and compare. Drawing strokes travel inside
 * PPt packets as ';'-separated key:value items, produced by fromDrawSignal and parsed by
 * toDrawSignal. Each refusal is checked twice: the call must return false, and an expected
 * qWarning is registered with ignoreMessage, which fails the test if that warning never appears.
 */
#include "message/chatmessage.h"
#include "message/ctrlmessage.h"
#include "message/devicemessage.h"
#include "message/pptmessage.h"
#include "message/streammediamessage.h"
#include "message/tsprotocolanalysis.h"
#include "message/videocoursemessage.h"

#include <QtTest>

namespace {

// Builds the position that a PPt packet writes as file:page:step:count, so position("f1", 3, 0,
// 10) matches the text "f1:3:0:10".
DrawControl position(const QString &file, quint32 page, quint32 step, quint32 count)
{
    DrawControl control;
    control.setFileId(file);
    control.setPageId(page);
    control.setStepId(step);
    control.setPageCount(count);
    return control;
}

// Reads a packet of any kind with the reader its type selects; true when it was accepted.
bool readAny(const QString &packet)
{
    // TSError and pass-through numbers such as 17 reach the default branch and count as refused.
    // Every refusedPackets row names a known type, so it is expected to fail inside its own reader
    // instead.
    switch (TSProtocolAnalysis::readDataPacketType(packet)) {
    case TSProtocolAnalysis::TSPPt: {
        PPtMessage m;
        return TSProtocolAnalysis::readPPtMessage(packet, m);
    }
    case TSProtocolAnalysis::TSChat: {
        ChatMessage m;
        return TSProtocolAnalysis::readChatMessage(packet, m);
    }
    case TSProtocolAnalysis::TSCtrl: {
        CtrlMessage m;
        return TSProtocolAnalysis::readCtrlMessage(packet, m);
    }
    case TSProtocolAnalysis::TSStreamMedia: {
        StreamMediaMessage m;
        return TSProtocolAnalysis::readStreamMediaMessage(packet, m);
    }
    case TSProtocolAnalysis::TSDevice: {
        DeviceMessage m;
        return TSProtocolAnalysis::readDeviceMessage(packet, m);
    }
    case TSProtocolAnalysis::TSVideoCourse: {
        VideoCourseMessage m;
        return TSProtocolAnalysis::readVideoCourseMessage(packet, m);
    }
    default:
        return false;
    }
}

} // namespace

// Each private slot is one test; a slot named X_data supplies rows that Qt Test feeds to slot X
// one at a time.
class TestTSProtocolAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void packetType_data();
    void packetType();
    void readPositionKinds();
    void readScroll();
    void readRate();
    void readClearStroke();
    void writeLineStroke();
    void freehandStrokeRoundTrip();
    void textStrokeUsesUrlSafeBase64();
    void laserUndoEraserForms();
    void pptRoundTrip_data();
    void pptRoundTrip();
    void boardIdChangeNeverCoded();
    void refusedPackets_data();
    void refusedPackets();
    void chatRoundTrip();
    void ctrlForms_data();
    void ctrlForms();
    void streamMediaRoundTrip();
    void deviceRoundTrip();
    void videoCourse();
    void writersRefuseUncarriableText_data();
    void writersRefuseUncarriableText();
};

void TestTSProtocolAnalysis::packetType_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<int>("type");
    // A leading unsigned number is returned as the type even when no reader exists for it, as row
    // 17 shows. A packet with no '$', such as "5", still classifies. Letters, an empty string or a
    // sign give TSError.
    QTest::newRow("ppt") << "0$0$f1:3:0:10" << int(TSProtocolAnalysis::TSPPt);
    QTest::newRow("chat") << "1$1$a$0$b$" << int(TSProtocolAnalysis::TSChat);
    QTest::newRow("video") << "5" << int(TSProtocolAnalysis::TSVideoCourse);
    QTest::newRow("unknown number") << "17$x" << 17;
    QTest::newRow("letter") << "x$0$f1:3:0:10" << int(TSProtocolAnalysis::TSError);
    QTest::newRow("empty") << "" << int(TSProtocolAnalysis::TSError);
    QTest::newRow("signed") << "-1$a" << int(TSProtocolAnalysis::TSError);
}

void TestTSProtocolAnalysis::packetType()
{
    QFETCH(QString, packet);
    QFETCH(int, type);
    // Only the TSError rows log the conversion warning, so the expectation is registered just for
    // them; an unmet ignoreMessage would fail the other rows.
    if (type == TSProtocolAnalysis::TSError)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the packet type toUInt error!"));
    QCOMPARE(int(TSProtocolAnalysis::readDataPacketType(packet)), type);
}

void TestTSProtocolAnalysis::readPositionKinds()
{
    PPtMessage message;
    // Kind 0 is OpenFile and kind 1 is PageChange. Both carry only the position, so writing the
    // read message reproduces the packet byte for byte.
    QVERIFY(TSProtocolAnalysis::readPPtMessage(QStringLiteral("0$0$f1:3:0:10"), message));
    QCOMPARE(message.getPpmType(), int(PPtMessage::OpenFile));
    QCOMPARE(message.getDrawControl(), position("f1", 3, 0, 10));

    QString packet;
    QVERIFY(TSProtocolAnalysis::sendPPtMessage(message, packet));
    QCOMPARE(packet, QStringLiteral("0$0$f1:3:0:10"));

    PPtMessage page(PPtMessage::PageChange);
    page.setDrawControl(position("f1", 2, 0, 12));
    QVERIFY(TSProtocolAnalysis::sendPPtMessage(page, packet));
    QCOMPARE(packet, QStringLiteral("0$1$f1:2:0:12"));
}

void TestTSProtocolAnalysis::readScroll()
{
    PPtMessage message;
    // Scroll packets append '@x:y' after the position, and the negative x shows that coordinates
    // are signed.
    QVERIFY(TSProtocolAnalysis::readPPtMessage(QStringLiteral("0$8$f1:0:0:1@-12:40"), message));
    QCOMPARE(message.getPpmType(), int(PPtMessage::scrollAreaMove));
    QCOMPARE(message.getPoint(), QPoint(-12, 40));
    QCOMPARE(message.getDrawControl(), position("f1", 0, 0, 1));
}

void TestTSProtocolAnalysis::readRate()
{
    PPtMessage message;
    // Rate packets append '@' and one signed integer after the position.
    QVERIFY(TSProtocolAnalysis::readPPtMessage(QStringLiteral("0$9$f2:1:0:3@-25"), message));
    QCOMPARE(message.getRate(), -25);
    QCOMPARE(message.getDrawControl(), position("f2", 1, 0, 3));
}

void TestTSProtocolAnalysis::readClearStroke()
{
    PPtMessage message;
    // In stroke packets the stroke text comes before '@' and the position after it, here with an
    // empty file id. Fields the stroke omits keep the DrawSignal defaults, which the checks show
    // to be id 0 and red.
    QVERIFY(TSProtocolAnalysis::readPPtMessage(QStringLiteral("0$2$s:8@:0:0:1"), message));
    QCOMPARE(message.getDrawSignal().getShapeType(), DrawSignal::Clear);
    QCOMPARE(message.getDrawSignal().getId(), 0u);
    QCOMPARE(message.getDrawSignal().getColor(), QColor(Qt::red));
    QCOMPARE(message.getDrawControl(), position("", 0, 0, 1));
}

void TestTSProtocolAnalysis::writeLineStroke()
{
    DrawSignal line;
    line.setId(7);
    line.setShapeType(DrawSignal::Line);
    line.setStartPoint(QPoint(0, 0));
    line.setEndPoint(QPoint(10, 20));
    QString text;
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(line, text));
    // Each point is packed as x+5000 followed by y+5000, so (0,0) gives 50005000 and (10,20) gives
    // 50105020. The unset pen colour and width are still written as pc and pw, the line shape as
    // s:2 and the temp flag as it:0.
    QCOMPARE(text, QStringLiteral("pi:7;sp:50005000;ep:50105020;pc:4294901760;pw:5;s:2;it:0"));

    DrawSignal back;
    QVERIFY(TSProtocolAnalysis::toDrawSignal(back, text));
    QCOMPARE(back, line);
}

void TestTSProtocolAnalysis::freehandStrokeRoundTrip()
{
    DrawSignal stroke;
    stroke.setId(12);
    stroke.setShapeType(DrawSignal::Irreg);
    stroke.setTemp(1);
    stroke.setPenWidth(2);
    stroke.setColor(QColor(10, 20, 30, 40));
    stroke.setStartPoint(QPoint(-5000, 3));
    stroke.setEndPoint(QPoint(4999, -7));
    // Each appended point becomes one px item, in order: (1,2) gives 50015002, (-3,4) gives
    // 49975004 and (5,-6) gives 50054994. The start and end x values of -5000 and 4999 pack to
    // offsets 0 and 9999.
    stroke.appendPoint(QPoint(1, 2));
    stroke.appendPoint(QPoint(-3, 4));
    stroke.appendPoint(QPoint(5, -6));

    QString text;
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(stroke, text));
    QVERIFY2(text.startsWith(QStringLiteral("pi:12;px:50015002;px:49975004;px:50054994;sp:")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral(";pw:2;s:1;it:1")));

    DrawSignal back;
    QVERIFY(TSProtocolAnalysis::toDrawSignal(back, text));
    QCOMPARE(back.getPoints(), stroke.getPoints());
    QCOMPARE(back, stroke);

    // Keys in another order, and a repeated px, read the same way.
    DrawSignal shuffled;
    QVERIFY(TSProtocolAnalysis::toDrawSignal(shuffled,
                                             QStringLiteral("s:1;px:5;pi:3;px:6;pi:4")));
    // Repeated px items accumulate in the order they appear, while a repeated pi keeps its last
    // value, 4.
    QCOMPARE(shuffled.getId(), 4u);
    QCOMPARE(shuffled.getPoints(), (QList<quint32>{5, 6}));
}

void TestTSProtocolAnalysis::textStrokeUsesUrlSafeBase64()
{
    DrawSignal text;
    text.setId(3);
    text.setShapeType(DrawSignal::Text);
    text.setText(QStringLiteral("好"));
    text.setStartPoint(QPoint(0, 0));
    QString wire;
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(text, wire));
    // A text stroke carries its text as base64 under the t key and writes no end point.
    QCOMPARE(wire, QStringLiteral("pi:3;sp:50005000;pc:4294901760;pw:5;s:6;t:5aW9"));
    DrawSignal back;
    QVERIFY(TSProtocolAnalysis::toDrawSignal(back, wire));
    QCOMPARE(back.getText(), QStringLiteral("好"));

    // "?>>" is "Pz4+" and "??" is "Pz8/" in the standard alphabet.
    QString coded;
    // toBase64 uses the URL-safe alphabet, '-' for '+' and '_' for '/', and keeps '=' padding, so
    // the three inputs give Pz4-, Pz8= and Pz8_.
    QVERIFY(TSProtocolAnalysis::toBase64(QStringLiteral("?>>"), coded));
    QCOMPARE(coded, QStringLiteral("Pz4-"));
    QVERIFY(TSProtocolAnalysis::toBase64(QStringLiteral("??"), coded));
    QCOMPARE(coded, QStringLiteral("Pz8="));
    QVERIFY(TSProtocolAnalysis::toBase64(QStringLiteral("???"), coded));
    QCOMPARE(coded, QStringLiteral("Pz8_"));
    QString plain;
    QVERIFY(TSProtocolAnalysis::fromBase64(QStringLiteral("Pz8_"), plain));
    QCOMPARE(plain, QStringLiteral("???"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the base64 analysis error!"));
    // fromBase64 accepts only that alphabet, so the '/' spelling of the same bytes is refused with
    // a warning.
    QVERIFY(!TSProtocolAnalysis::fromBase64(QStringLiteral("Pz8/"), plain));
}

void TestTSProtocolAnalysis::laserUndoEraserForms()
{
    DrawSignal signal;
    signal.setId(5);
    signal.setEndPoint(QPoint(0, 0));
    QString text;
    signal.setShapeType(DrawSignal::Laser);
    // Each shape writes only the keys it uses. A laser sends id, end point, colour and shape. Undo
    // and eraser send id and shape. Clear sends just s:8, which is why a clear stroke reads back
    // with id 0.
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(signal, text));
    QCOMPARE(text, QStringLiteral("pi:5;ep:50005000;pc:4294901760;s:5"));
    signal.setShapeType(DrawSignal::Undo);
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(signal, text));
    QCOMPARE(text, QStringLiteral("pi:5;s:7"));
    signal.setShapeType(DrawSignal::Eraser);
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(signal, text));
    QCOMPARE(text, QStringLiteral("pi:5;s:9"));
    signal.setShapeType(DrawSignal::Clear);
    QVERIFY(TSProtocolAnalysis::fromDrawSignal(signal, text));
    QCOMPARE(text, QStringLiteral("s:8"));

    signal.setShapeType(DrawSignal::None);
    // A None shape has no wire form, so fromDrawSignal returns false.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the dsType None error!"));
    QVERIFY(!TSProtocolAnalysis::fromDrawSignal(signal, text));
}

void TestTSProtocolAnalysis::pptRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    // Kind 5, boardIdChange, is left out because it is refused on both the write path and the read
    // path, as boardIdChangeNeverCoded and the "ppt board change" row show.
    for (int kind : {0, 1, 2, 3, 4, 6, 7, 8, 9})
        QTest::newRow(qPrintable(QString::number(kind))) << kind;
}

void TestTSProtocolAnalysis::pptRoundTrip()
{
    QFETCH(int, kind);
    PPtMessage message(kind);
    // Every field is set whatever the kind, including negative coordinates, so each kind writes
    // only the fields it carries, and the read-back must still equal a copy of the message.
    message.setDrawControl(position("course-7", 4, 2, 9));
    DrawSignal stroke;
    stroke.setId(99);
    stroke.setShapeType(DrawSignal::Rectangle);
    stroke.setStartPoint(QPoint(-40, 30));
    stroke.setEndPoint(QPoint(400, 300));
    message.setDrawSignal(stroke);
    message.setPoint(QPoint(-1, 250));
    message.setRate(175);

    QString packet;
    QVERIFY(TSProtocolAnalysis::sendPPtMessage(message, packet));
    // The writer puts the PPt type first, so the dispatcher classifies its own output correctly.
    QCOMPARE(TSProtocolAnalysis::readDataPacketType(packet), TSProtocolAnalysis::TSPPt);
    PPtMessage back;
    QVERIFY(TSProtocolAnalysis::readPPtMessage(packet, back));
    QCOMPARE(back, PPtMessage(message));
}

void TestTSProtocolAnalysis::boardIdChangeNeverCoded()
{
    PPtMessage message(PPtMessage::boardIdChange);
    // The preset text lets the test check that a refused write leaves the output string unchanged.
    QString packet = QStringLiteral("untouched");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the boardIdChange error ! "));
    QVERIFY(!TSProtocolAnalysis::sendPPtMessage(message, packet));
    QCOMPARE(packet, QStringLiteral("untouched"));
}

void TestTSProtocolAnalysis::refusedPackets_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QString>("warning");
    // PPt
    QTest::newRow("ppt fields") << "0$0$f1:0:0:1$x" << "^the msgList != 3 error!";
    QTest::newRow("ppt kind > 9") << "0$10$f1:0:0:1" << "^the ppmType unknown error!";
    QTest::newRow("ppt kind letters") << "0$a$f1:0:0:1" << "^the ppmType unknown error!";
    QTest::newRow("ppt board change") << "0$5$f1:0:0:1" << "^the boardIdChange error! ";
    QTest::newRow("scroll letter") << "0$8$f1:0:0:1@x:40" << "^the point analysis error_1!";
    QTest::newRow("scroll no point") << "0$8$f1:0:0:1" << "^the msgList size != 2 error_2!";
    QTest::newRow("rate no value") << "0$9$f1:0:0:1" << "^the msgList size != 2 error_3!";
    QTest::newRow("rate letter") << "0$9$f1:0:0:1@fast" << "^the rate analysis error!";
    QTest::newRow("position parts") << "0$0$f1:0:0" << "^the msgList size != 3 error!";
    QTest::newRow("position number") << "0$1$f1:x:0:1" << "^the quint32 analysis error!";
    // A leading space is refused rather than trimmed, and 4294967296, one past the largest
    // quint32, is refused rather than wrapped.
    QTest::newRow("position padded") << "0$1$f1: 1:0:1" << "^the quint32 analysis error!";
    QTest::newRow("position overflow") << "0$1$f1:4294967296:0:1"
                                       << "^the quint32 analysis error!";
    // A stroke packet needs exactly one '@', and an empty item between two ';' is refused.
    QTest::newRow("stroke no @") << "0$2$s:8" << "^the msgList size != 2 error_1!";
    QTest::newRow("stroke two @") << "0$2$s:8@:0:0:1@" << "^the msgList size != 2 error_1!";
    QTest::newRow("stroke empty item") << "0$7$pi:1;;s:7@:0:0:1" << "^the etList size != 2 error!";
    QTest::newRow("stroke empty") << "0$7$@:0:0:1" << "^the etList size != 2 error!";
    QTest::newRow("stroke unknown key") << "0$3$zz:1@f:0:0:1" << "^the etType unknown error!";
    QTest::newRow("stroke value") << "0$3$pi:x@f:0:0:1" << "^the etValue analysis error!";
    // Shapes above 9 are unknown. A nine-digit px and an sp of 4294967295 are both refused as
    // packed points.
    QTest::newRow("stroke shape > 9") << "0$3$s:10@f:0:0:1" << "^the shape type error!";
    QTest::newRow("stroke point") << "0$6$px:100000000;s:1@:0:0:1" << "^the packed point error!";
    QTest::newRow("stroke start") << "0$6$sp:4294967295;s:2@:0:0:1" << "^the packed point error!";
    // '+' belongs only to the standard alphabet, so t:5a+9 fails the URL-safe decoder.
    QTest::newRow("stroke text") << "0$3$s:6;t:5a+9@f:0:0:1" << "^the text base64 error!";
    // Chat
    QTest::newRow("chat fields") << "1$1$a$0$b" << "^the msgList size != 7 error!";
    QTest::newRow("chat kind") << "1$4$a$0$b$" << "^the cmType unknown error!";
    QTest::newRow("chat time") << "1$1$a$soon$b$" << "^the sendTime analysis error!";
    QTest::newRow("chat content") << "1$1$a$0$b$%%%%" << "^the content base64 error!";
    // Ctrl
    QTest::newRow("ctrl fields") << "2$4:u1$x" << "^the msgList size != 2 error!";
    QTest::newRow("ctrl parts") << "2$4" << "^the dataList size < 3 or size > 4 error!";
    // '$' is a regular-expression metacharacter, so it is escaped in the expected warning, which
    // echoes both the packet and the kind.
    QTest::newRow("ctrl kind") << "2$8:u1" << "^the cmType unknown error! msg: 2\\$8:u1 cmType: 8";
    // Stage kinds refuse a packet that lacks the count part, and page kinds refuse one without the
    // user part.
    QTest::newRow("ctrl late short") << "2$0:0:u1" << "^the dataList size < 4 error!";
    QTest::newRow("ctrl ui no user") << "2$2:1" << "^the dataList size != 3 error!";
    QTest::newRow("ctrl count") << "2$1:3:u1:many" << "^the lateCtrl analysis error!";
    // Stream media
    QTest::newRow("smm fields") << "3$0$a$b$c$0$d" << "^the msgList size != 4 error!";
    // A non-numeric kind and a non-numeric error field produce the same warning. Kind 24 is
    // refused, while 12 is accepted in streamMediaRoundTrip.
    QTest::newRow("smm kind letters") << "3$x$a$b$c$0$d$e" << "^the msgType error!";
    QTest::newRow("smm error letters") << "3$1$a$b$c$y$d$e" << "^the msgType error!";
    QTest::newRow("smm kind 24") << "3$24$a$b$c$0$d$e" << "^the smmType unknown error!";
    // Device
    QTest::newRow("device fields") << "4$0$u$1" << "^the msgList size != 5 error!";
    QTest::newRow("device kind") << "4$2$u$1$1" << "^the deviceType unknown error!";
    // Video
    QTest::newRow("video fields") << "5$1$a.mp4:0:0:1$" << "^the msgList size != 3 error !msg:";
    QTest::newRow("video parts") << "5$1$a.mp4:0:0" << "^the dataList != 4 error!";
    // Kind 2 is refused, while kinds 0 and 1 are read and written in videoCourse.
    QTest::newRow("video kind") << "5$2$a.mp4:0:0:1" << "^the vcmType unknow error!";
    QTest::newRow("video time") << "5$0$a.mp4:t:0:1" << "^the videoCourse analysis error!";
}

void TestTSProtocolAnalysis::refusedPackets()
{
    QFETCH(QString, packet);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // Going through readAny also checks the dispatch. A packet that fell to the default branch
    // would log no warning, and the unmet expectation would fail the row.
    QVERIFY(!readAny(packet));
}

void TestTSProtocolAnalysis::chatRoundTrip()
{
    ChatMessage message;
    message.setCmType(ChatMessage::Class);
    message.setFromId(QStringLiteral("t1"));
    message.setToId(QStringLiteral("c9"));
    message.setSendTime(QDateTime::fromSecsSinceEpoch(1700000123));
    // The content holds '$', ':', ';', '@', a tab and a newline, any of which would break the
    // packet if sent raw. The checks below show it is encoded, so the packet keeps exactly five
    // '$' and no tab or newline.
    message.setContent(QStringLiteral("a$b:c;d@e\t中文\n"));
    QString packet;
    QVERIFY(TSProtocolAnalysis::sendChatMessage(message, packet));
    // The header gives the type, chat kind, sender, send time in seconds since the epoch and
    // receiver, in that order.
    QCOMPARE(packet.section('$', 0, 4), QStringLiteral("1$1$t1$1700000123$c9"));
    QCOMPARE(packet.count('$'), 5);
    QVERIFY(!packet.contains('\t') && !packet.contains('\n'));

    // The receive time is not on the wire; reading sets it close to the current time, and the
    // check allows one second of slack.
    const QDateTime before = QDateTime::currentDateTime();
    ChatMessage back;
    QVERIFY(TSProtocolAnalysis::readChatMessage(packet, back));
    QCOMPARE(back.getContent(), message.getContent());
    QCOMPARE(back.getSendTime(), message.getSendTime());
    QCOMPARE(back.getFromId(), message.getFromId());
    QCOMPARE(back.getToId(), message.getToId());
    QCOMPARE(back.getCmType(), message.getCmType());
    QVERIFY(back.getRecvTime() >= before.addSecs(-1));

    ChatMessage mute;
    mute.setCmType(ChatMessage::MuteOn);
    mute.setFromId(QStringLiteral("t1"));
    QVERIFY(TSProtocolAnalysis::sendChatMessage(mute, packet));
    // With empty content the packet ends in an empty last field, which reads back as an empty
    // string.
    QVERIFY(packet.endsWith('$'));
    QVERIFY(TSProtocolAnalysis::readChatMessage(packet, back));
    QCOMPARE(back.getContent(), QString());
}

void TestTSProtocolAnalysis::ctrlForms_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<quint32>("kind");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<int>("stage");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<int>("page");
    // Columns left at 0 are fields that kind does not carry. Kinds 4 and 6 carry only the user,
    // stage kinds 0 and 1 carry stage, user and count, and page kinds 2 and 3 carry page and user.
    QTest::newRow("late request") << "2$4:u1" << 4u << "u1" << 0 << 0u << 0;
    QTest::newRow("stage sent") << "2$0:3:t1:17" << 0u << "t1" << 3 << 17u << 0;
    QTest::newRow("stage received") << "2$1:1:s2:0" << 1u << "s2" << 1 << 0u << 0;
    QTest::newRow("page control") << "2$2:3:t1" << 2u << "t1" << 0 << 0u << 3;
    QTest::newRow("page carried") << "2$3:1:t1" << 3u << "t1" << 0 << 0u << 1;
    QTest::newRow("finished") << "2$6:t1" << 6u << "t1" << 0 << 0u << 0;
}

void TestTSProtocolAnalysis::ctrlForms()
{
    QFETCH(QString, packet);
    QFETCH(quint32, kind);
    QFETCH(QString, userId);
    QFETCH(int, stage);
    QFETCH(quint32, count);
    QFETCH(int, page);
    CtrlMessage message;
    QVERIFY(TSProtocolAnalysis::readCtrlMessage(packet, message));
    QCOMPARE(message.getCmType(), kind);
    QCOMPARE(message.getUserId(), userId);
    QCOMPARE(int(message.getLateCtrlType()), stage);
    QCOMPARE(message.getLateCountSum(), count);
    QCOMPARE(message.getUiCtrlType(), page);

    QString written;
    QVERIFY(TSProtocolAnalysis::sendCtrlMessage(message, written));
    // Every form is written back exactly as it was read, so the parts read are also the parts the
    // writer emits.
    QCOMPARE(written, packet);

    CtrlMessage beyond;
    // Kind 8 is outside the known ctrl kinds and is refused on writing as well as on reading.
    beyond.setCmType(8);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the cmType unknown error! cmType: 8"));
    QVERIFY(!TSProtocolAnalysis::sendCtrlMessage(beyond, written));
}

void TestTSProtocolAnalysis::streamMediaRoundTrip()
{
    // Only the kind set: every text empty, error 0.
    StreamMediaMessage bare;
    bare.setSmmType(StreamMediaMessage::StopPullMainStream);
    QString packet;
    QVERIFY(TSProtocolAnalysis::sendStreamMediaMessage(bare, packet));
    // With only the kind set, the writer still emits all eight fields: three empty ids, error 0
    // and two further empty fields.
    QCOMPARE(packet, QStringLiteral("3$1$$$$0$$"));
    StreamMediaMessage back;
    QVERIFY(TSProtocolAnalysis::readStreamMediaMessage(packet, back));
    QCOMPARE(back, bare);

    StreamMediaMessage full;
    full.setSmmType(StreamMediaMessage::ResponseMonitorFail);
    full.setErrorType(-3);
    full.setFromUserId(QStringLiteral("u1"));
    full.setToUserId(QStringLiteral("u2"));
    full.setStreamId(QStringLiteral("stream_9"));
    full.setTripartiteUserId(QStringLiteral("u3"));
    full.setFirstReplyId(QStringLiteral("r1"));
    QVERIFY(TSProtocolAnalysis::sendStreamMediaMessage(full, packet));
    // After the kind come sender, receiver, stream, error, third party and first reply, and the
    // negative error is written signed.
    QCOMPARE(packet, QStringLiteral("3$23$u1$u2$stream_9$-3$u3$r1"));
    QVERIFY(TSProtocolAnalysis::readStreamMediaMessage(packet, back));
    QCOMPARE(back, full);

    // Reserved kinds are carried.
    QVERIFY(TSProtocolAnalysis::readStreamMediaMessage(QStringLiteral("3$12$a$$$0$$"), back));
    QCOMPARE(back.getSmmType(), 12);
}

void TestTSProtocolAnalysis::deviceRoundTrip()
{
    DeviceMessage answer;
    answer.setType(DeviceMessage::Answer);
    answer.setUserId(QStringLiteral("s5"));
    answer.setMicrophoneCount(QStringLiteral("2"));
    answer.setCameraCount(QStringLiteral("0"));
    QString packet;
    QVERIFY(TSProtocolAnalysis::sendDeviceMessage(answer, packet));
    // Device counts are strings and are written as given. The packet holds type, kind, user,
    // microphones and cameras.
    QCOMPARE(packet, QStringLiteral("4$1$s5$2$0"));
    DeviceMessage back;
    QVERIFY(TSProtocolAnalysis::readDeviceMessage(packet, back));
    QCOMPARE(back, answer);
}

void TestTSProtocolAnalysis::videoCourse()
{
    VideoCourseMessage message;
    // The video field is file:time:length:pause. A pause value of 7 reads as true, but the writer
    // emits 1, so this packet does not round trip byte for byte.
    QVERIFY(TSProtocolAnalysis::readVideoCourseMessage(QStringLiteral("5$1$a.mp4:5:6:7"), message));
    QCOMPARE(message.getVcmType(), 1u);
    QCOMPARE(message.getFileIdAll(), QStringLiteral("a.mp4"));
    QCOMPARE(message.getVideoTime(), 5);
    QCOMPARE(message.getVideoLength(), 6);
    QVERIFY(message.getIsPause());

    QString packet;
    QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(message, packet));
    QCOMPARE(packet, QStringLiteral("5$1$a.mp4:5:6:1"));

    message.setVcmType(0);
    message.setIsPause(false);
    // A negative time survives a write and a read, and with the pause flag false the message
    // compares equal afterwards.
    message.setVideoTime(-1);
    QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(message, packet));
    VideoCourseMessage back;
    QVERIFY(TSProtocolAnalysis::readVideoCourseMessage(packet, back));
    QCOMPARE(back, message);

    // Kind 2 is also refused on writing, matching the read-side refusal in refusedPackets.
    message.setVcmType(2);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^the getVideoCourseType unknown error! cmType: 2"));
    QVERIFY(!TSProtocolAnalysis::sendVideoCourseMessage(message, packet));
}

void TestTSProtocolAnalysis::writersRefuseUncarriableText_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("value");
    // Every listed text field must refuse '$', a tab and a newline. The extra rows add ':' for
    // fields that sit inside colon-separated parts, and '@' for the PPt file id, since PPt packets
    // also split on '@'.
    const QStringList records{"ppt-file", "chat-from", "chat-to", "ctrl-user", "smm-stream",
                              "device-user", "video-file"};
    for (const QString &record : records) {
        QTest::newRow(qPrintable(record + " dollar")) << record << "a$b";
        QTest::newRow(qPrintable(record + " tab")) << record << "a\tb";
        QTest::newRow(qPrintable(record + " newline")) << record << "a\nb";
    }
    QTest::newRow("ppt-file colon") << "ppt-file" << "a:b";
    QTest::newRow("ppt-file at") << "ppt-file" << "a@b";
    QTest::newRow("ctrl-user colon") << "ctrl-user" << "u:1";
    QTest::newRow("video-file colon") << "video-file" << "c:/a.mp4";
}

void TestTSProtocolAnalysis::writersRefuseUncarriableText()
{
    QFETCH(QString, which);
    QFETCH(QString, value);
    // One warning pattern serves every row, so each writer must log the same message when it
    // refuses a field.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^the field can not be carried error! field:"));
    QString packet = QStringLiteral("untouched");
    bool written = true;
    if (which == "ppt-file") {
        PPtMessage m(PPtMessage::online);
        // A None shape is refused by fromDrawSignal on its own, so a line shape is set and the
        // file id is left to cause the refusal.
        m.getDrawSignal().setShapeType(DrawSignal::Line);
        DrawControl control;
        control.setFileId(value);
        m.setDrawControl(control);
        written = TSProtocolAnalysis::sendPPtMessage(m, packet);
    } else if (which.startsWith("chat")) {
        ChatMessage m;
        if (which == "chat-from")
            m.setFromId(value);
        else
            m.setToId(value);
        written = TSProtocolAnalysis::sendChatMessage(m, packet);
    } else if (which == "ctrl-user") {
        CtrlMessage m;
        m.setCmType(CtrlMessage::LateRequest);
        m.setUserId(value);
        written = TSProtocolAnalysis::sendCtrlMessage(m, packet);
    } else if (which == "smm-stream") {
        StreamMediaMessage m;
        m.setStreamId(value);
        written = TSProtocolAnalysis::sendStreamMediaMessage(m, packet);
    } else if (which == "device-user") {
        DeviceMessage m;
        m.setUserId(value);
        written = TSProtocolAnalysis::sendDeviceMessage(m, packet);
    } else {
        VideoCourseMessage m;
        m.setFileIdAll(value);
        written = TSProtocolAnalysis::sendVideoCourseMessage(m, packet);
    }
    // The writer must report failure and leave the output string as it was.
    QVERIFY(!written);
    QCOMPARE(packet, QStringLiteral("untouched"));
}

// Runs with a core application only, since nothing in this file draws.
QTEST_GUILESS_MAIN(TestTSProtocolAnalysis)
#include "tst_tsprotocolanalysis.moc"
