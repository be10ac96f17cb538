// The tablet payload codec: control and courseware messages in both directions, the point
// texts, and the limits on numbers that come from a tablet.
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "message/drawsignal.h"
#include "message/ppctrlmessage.h"
#include "message/ppprotocolanalysis.h"
#include "message/pptmessage.h"
#include "tabletpeer.h"
#include "utils/globalvalues.h"

namespace {

const QString kMid = QStringLiteral("MID0123456");

// Builds a courseware payload through TabletPeer::payload and adds the client's own machine id
// under "mi" unless the object already has one. Passing withMid as false keeps the payload without
// it, which is how the foreign-id tests send an id of their own that no default overwrites.
QByteArray pptPayload(int type, QJsonObject json, bool withMid = true)
{
    if (withMid && !json.contains("mi"))
        json.insert("mi", kMid);
    return TabletPeer::payload(TabletPeer::Courseware, type, json);
}

// Skips the two header bytes, packet kind then message type, and parses the rest as JSON. A body
// that fails to parse yields an empty object, so the later comparisons fail instead of the test
// crashing.
QJsonObject written(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload.mid(2)).object();
}

} // namespace

// Each slot that has a _data twin runs once per row the twin adds, with QFETCH pulling that row's
// columns.
class TstPPProtocolAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void packetType();
    void readControl_data();
    void readControl();
    void writeControl();
    void jsonKeyLists();
    void writeControlRefusesTabletTypes_data();
    void writeControlRefusesTabletTypes();
    void toPoint_data();
    void toPoint();
    void readCourseware_data();
    void readCourseware();
    void foreignMachineIdIsRefused_data();
    void foreignMachineIdIsRefused();
    void outOfRangeNumbersDropTheMessage_data();
    void outOfRangeNumbersDropTheMessage();
    void notStrictNumbersOrBase64DropTheMessage_data();
    void notStrictNumbersOrBase64DropTheMessage();
    void longForeignMachineIdIsLoggedCut();
    void freehandPoints();
    void writeBoardStroke();
    void writeLaserAndText();
    void writeStrokeWithoutShapeStillWritesTheDocument();
    void writePositionTypes();
    void writtenStrokesReadBack_data();
    void writtenStrokesReadBack();
};

// The courseware reader compares every received "mi" with g_machineId and refuses a mismatch, so
// the global must hold kMid before any test builds payloads with pptPayload.
void TstPPProtocolAnalysis::initTestCase()
{
    g_machineId = kMid;
}

// Only the first byte decides the packet kind. An empty array logs a warning and yields PPError.
// Any other byte comes back as its unsigned value, so 0xC8 reads as 200, and a single byte with no
// body is still enough here.
void TstPPProtocolAnalysis::packetType()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the msg len < 1 error!"));
    QCOMPARE(PPProtocolAnalysis::readDataPacketType(QByteArray()), PPProtocolAnalysis::PPError);
    QCOMPARE(int(PPProtocolAnalysis::readDataPacketType("\x01\x00{}")), 1);
    QCOMPARE(int(PPProtocolAnalysis::readDataPacketType("\x02")), 2);
    QCOMPARE(int(PPProtocolAnalysis::readDataPacketType("\xC8x")), 200);
}

// Columns are the payload, the expected return value, the ppcm type expected afterwards (-1 when
// the payload was too short to hold one), the three fields checked on success, and the warning the
// reader must log.
void TstPPProtocolAnalysis::readControl_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("machineId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("warning");

    auto ctrl = [](int type, const QJsonObject &json) {
        return TabletPeer::payload(TabletPeer::Control, type, json);
    };
    // A login request needs only "hb"; its tag comes back through getHeartBeat.
    QTest::newRow("LoginReq") << ctrl(0, {{"hb", "abcd"}}) << true << 0 << "" << "" << "abcd" << "";
    QTest::newRow("LoginReq without hb")
        << ctrl(0, {{"mi", "x"}}) << false << 0 << "" << "" << ""
        << "the json does not contains hb!";
    // The password travels as Base64 of its UTF-8 text and is decoded on reading, so non-ASCII
    // characters survive.
    QTest::newRow("LoginPwd, Chinese password")
        << ctrl(2, {{"mi", kMid}, {"pwd", TabletPeer::toBase64("密码42")}}) << true << 2 << kMid
        << "密码42" << "" << "";
    QTest::newRow("LoginPwd without pwd") << ctrl(2, {{"mi", kMid}}) << false << 2 << "" << ""
                                          << "" << "the json does not contains mi or pwd!";
    QTest::newRow("HeartBeat") << ctrl(4, {{"mi", kMid}, {"hb", "abcd"}, {"extra", "1"}}) << true
                               << 4 << kMid << "" << "abcd" << "";
    QTest::newRow("HeartBeat without mi") << ctrl(4, {{"hb", "abcd"}}) << false << 4 << "" << ""
                                          << "" << "the json does not contains mi or hb!";
    // A JSON number where a string is expected still counts as present, but its text reads as
    // empty.
    QTest::newRow("a number where a string belongs reads as empty")
        << ctrl(0, {{"hb", 1234}}) << true << 0 << "" << "" << "" << "";
    // Types 1, 3 and 5 are ones the client sends, so reading them fails. The type is still
    // recorded, which makes the message valid despite the false result.
    QTest::newRow("LoginMsg from a tablet")
        << ctrl(1, {{"ui", "1"}}) << false << 1 << "" << "" << "" << "the ppcmType LoginMsg error!";
    QTest::newRow("LoginSuc from a tablet")
        << ctrl(3, {{"mi", kMid}}) << false << 3 << "" << "" << "" << "the ppcmType LoginSuc error!";
    QTest::newRow("LoginRep from a tablet")
        << ctrl(5, {{"ui", "1"}}) << false << 5 << "" << "" << "" << "the ppcmType LoginRep error!";
    QTest::newRow("unknown type") << ctrl(9, {{"hb", "abcd"}}) << false << 9 << "" << "" << ""
                                  << "the ppcm type error!";
    // Fewer than three bytes cannot hold a kind, a type and any body. The type stays -1 and the
    // message stays invalid; two bytes fail the same way.
    QTest::newRow("one byte") << QByteArray("\x01") << false << -1 << "" << "" << ""
                              << "the msg len < 3 error!";
    QTest::newRow("two bytes") << QByteArray("\x01\x00", 2) << false << -1 << "" << "" << ""
                               << "the msg len < 3 error!";
    // JSON problems are found after the type byte was taken, so these rows expect type 0 with a
    // false result.
    QTest::newRow("not JSON") << QByteArray("\x01\x00{\"hb\":", 7) << false << 0 << "" << "" << ""
                              << "the json analysis error!";
    QTest::newRow("JSON array") << QByteArray("\x01\x00[\"hb\"]", 8) << false << 0 << "" << ""
                                << "" << "the json is not object!";
}

void TstPPProtocolAnalysis::readControl()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(int, type);
    QFETCH(QString, machineId);
    QFETCH(QString, password);
    QFETCH(QString, tag);
    QFETCH(QString, warning);

    // The expected warning must be registered before the call; QTest fails the function if a
    // registered message is never logged.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    PPCtrlMessage message;
    // A default-built message is invalid. After reading, validity follows from whether a type was
    // taken, not from whether the read succeeded.
    QVERIFY(!message.isValid());
    QCOMPARE(PPProtocolAnalysis::readPPCtrlMessage(message, payload), ok);
    QCOMPARE(message.getPpcmType(), type);
    QCOMPARE(message.isValid(), type != -1);
    // Fields are compared only on success; failing rows leave their contents unchecked.
    if (ok) {
        QCOMPARE(message.getMachineId(), machineId);
        QCOMPARE(message.getPassword(), password);
        QCOMPARE(message.getHeartBeat(), tag);
    }
}

void TstPPProtocolAnalysis::writeControl()
{
    // A LoginMsg carrying every field, including a password and a tag, shows which of them the
    // writer leaves out for this type.
    PPCtrlMessage msg(PPCtrlMessage::LoginMsg);
    msg.setUserId("u42");
    msg.setMachineId(kMid);
    msg.setUserName("王老师");
    msg.setPassword("never written");
    msg.setHeartBeat("abcd");
    QByteArray payload;
    QVERIFY(PPProtocolAnalysis::sendPPCtrlMessage(msg, payload));
    // First byte 1 is the control kind and second byte 1 is LoginMsg.
    QCOMPARE(payload.left(2), QByteArray("\x01\x01", 2));
    // Qt's indented form.
    QVERIFY(payload.contains("\n    \""));
    QJsonObject json = written(payload);
    // QJsonObject::keys returns keys in sorted order, so this exact list proves that neither "pwd"
    // nor "hb" is written for a LoginMsg.
    QCOMPARE(json.keys(), QStringList({"mi", "ui", "un"}));
    QCOMPARE(json.value("ui").toString(), QStringLiteral("u42"));
    QCOMPARE(json.value("mi").toString(), kMid);
    // The user name goes out as Base64 and is decoded here to compare the Chinese text.
    QCOMPARE(TabletPeer::fromBase64(json.value("un").toString()), QStringLiteral("王老师"));

    // LoginRep reuses the same message and writes the same three keys, with type byte 5.
    msg.setPpcmType(PPCtrlMessage::LoginRep);
    payload.clear();
    QVERIFY(PPProtocolAnalysis::sendPPCtrlMessage(msg, payload));
    QCOMPARE(payload.left(2), QByteArray("\x01\x05", 2));
    QCOMPARE(written(payload).keys(), QStringList({"mi", "ui", "un"}));

    // LoginSuc and HeartBeat both write only "hb" and "mi". The type byte equals the enum's int
    // value, which is what the second-byte check relies on.
    for (int type : {int(PPCtrlMessage::LoginSuc), int(PPCtrlMessage::HeartBeat)}) {
        msg.setPpcmType(type);
        payload.clear();
        QVERIFY(PPProtocolAnalysis::sendPPCtrlMessage(msg, payload));
        QCOMPARE(int(payload.at(1)), type);
        json = written(payload);
        QCOMPARE(json.keys(), QStringList({"hb", "mi"}));
        QCOMPARE(json.value("hb").toString(), QStringLiteral("abcd"));
    }
}

// toJsonObject pairs keys and values by position. fromJsonObject returns values in the order of
// the requested keys, so asking for "b" then "a" gives "2" then "1".
void TstPPProtocolAnalysis::jsonKeyLists()
{
    QJsonObject qjo;
    QVERIFY(PPProtocolAnalysis::toJsonObject(qjo, {"a", "b"}, {"1", "2"}));
    QCOMPARE(qjo, QJsonObject({{"a", "1"}, {"b", "2"}}));
    QStringList values;
    QVERIFY(PPProtocolAnalysis::fromJsonObject(qjo, {"b", "a"}, values));
    QCOMPARE(values, QStringList({"2", "1"}));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the json does not contains :  \"c\""));
    values.clear();
    // One missing key fails the whole read and leaves the list empty, with no values for the keys
    // found before it.
    QVERIFY(!PPProtocolAnalysis::fromJsonObject(qjo, {"a", "c"}, values));
    QVERIFY(values.isEmpty());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("the list size error! keyListSize: 2 valueListSize: 1"));
    // Lists of different lengths are refused, and so are two empty lists. The size check
    // afterwards shows that refused calls leave the object with its two earlier keys.
    QVERIFY(!PPProtocolAnalysis::toJsonObject(qjo, {"x", "y"}, {"1"}));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("the list size error! keyListSize: 0 valueListSize: 0"));
    QVERIFY(!PPProtocolAnalysis::toJsonObject(qjo, {}, {}));
    QCOMPARE(qjo.size(), 2);
}

// Types 0 and 2 are what a tablet sends and 6 is not a control type, so the writer refuses all
// three with its own warning for each.
void TstPPProtocolAnalysis::writeControlRefusesTabletTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("warning");
    QTest::newRow("LoginReq") << 0 << "the ppcmType LoginReq error!";
    QTest::newRow("LoginPwd") << 2 << "the ppcmType LoginPwd error!";
    QTest::newRow("unknown") << 6 << "the ppcmType unknown error! ppcmType: 6";
}

void TstPPProtocolAnalysis::writeControlRefusesTabletTypes()
{
    QFETCH(int, type);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QByteArray json;
    // fromPPCtrlMessage writes only the JSON body; when it refuses, the output stays empty.
    QVERIFY(!PPProtocolAnalysis::fromPPCtrlMessage(PPCtrlMessage(type), json));
    QVERIFY(json.isEmpty());
}

// Text must be braces around two comma-separated numbers. error_3 covers text of four characters
// or fewer and missing braces; error_2 covers a count other than two; error_1 covers a part that
// is not a finite number fitting an int.
void TstPPProtocolAnalysis::toPoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("warning");
    QTest::newRow("12,-7") << "{12,-7}" << true << QPoint(12, -7) << "";
    // Fractions are cut toward zero rather than rounded: 1.9 gives 1 and -2.7 gives -2.
    QTest::newRow("truncated toward zero") << "{1.9,-2.7}" << true << QPoint(1, -2) << "";
    QTest::newRow("three numbers") << "{1,2,3}" << false << QPoint() << "error_2";
    QTest::newRow("round brackets") << "(12,-7)" << false << QPoint() << "error_3";
    QTest::newRow("empty braces") << "{}" << false << QPoint() << "error_3";
    // "{1,}" has only four characters, so the length check fires (error_3) before the empty part
    // is seen, unlike "{12,}", which gets error_1.
    QTest::newRow("four characters") << "{1,}" << false << QPoint() << "error_3";
    QTest::newRow("empty part") << "{12,}" << false << QPoint() << "error_1";
    QTest::newRow("letter") << "{a,12}" << false << QPoint() << "error_1";
    QTest::newRow("not a number") << "{nan,1}" << false << QPoint() << "error_1";
    QTest::newRow("infinity") << "{1,inf}" << false << QPoint() << "error_1";
    QTest::newRow("too large for a double") << "{1e999,1}" << false << QPoint() << "error_1";
    // 3e9 is a finite double but exceeds the int maximum of 2147483647, so it fails like the
    // non-numbers.
    QTest::newRow("too large for an int") << "{3e9,1}" << false << QPoint() << "error_1";
}

void TstPPProtocolAnalysis::toPoint()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QPoint, point);
    QFETCH(QString, warning);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the point analysis " + warning + "! msg:"));
    // Preset to a visible value; it is compared only when parsing succeeds.
    QPoint result(99, 99);
    QCOMPARE(PPProtocolAnalysis::toPoint(result, text), ok);
    if (ok)
        QCOMPARE(result, point);

    // Runs in every row: fromPoint writes the same brace form that toPoint reads, so integer
    // points round-trip.
    QString back;
    PPProtocolAnalysis::fromPoint(QPoint(12, -7), back);
    QCOMPARE(back, QStringLiteral("{12,-7}"));
}

// Columns are the expected type, file id, page and page count. The point is compared only for type
// 8 and the rate only for type 9.
void TstPPProtocolAnalysis::readCourseware_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<quint32>("page");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("rate");

    // OpenFile takes its page count from "dc".
    QTest::newRow("OpenFile") << pptPayload(0, {{"fi", "F1"}, {"pm", "3"}, {"dc", "12"}}) << 0
                              << "F1" << 3u << 12u << QPoint() << 0;
    // PageChange also reads "dc". The 99 under "fc" differs from 12, so reading the wrong key
    // would show.
    QTest::newRow("PageChange, page count as dc, fc ignored")
        << pptPayload(1, {{"fi", "F1"}, {"pm", "4"}, {"dc", "12"}, {"fc", "99"}}) << 1 << "F1"
        << 4u << 12u << QPoint() << 0;
    // filePageId carries no count, so the page count stays 1.
    QTest::newRow("filePageId") << pptPayload(4, {{"fi", "F2"}, {"pm", "7"}}) << 4 << "F2" << 7u
                                << 1u << QPoint() << 0;
    // boardIdChange carries neither file id nor count; only "pm" is read.
    QTest::newRow("boardIdChange") << pptPayload(5, {{"pm", "2"}}) << 5 << "" << 2u << 1u
                                   << QPoint() << 0;
    QTest::newRow("scrollAreaMove") << pptPayload(8, {{"fi", "F3"}, {"ep", "{120,-7}"}}) << 8
                                    << "F3" << 0u << 1u << QPoint(120, -7) << 0;
    QTest::newRow("rateChange") << pptPayload(9, {{"fi", "F3"}, {"ra", "150"}}) << 9 << "F3"
                                << 0u << 1u << QPoint() << 150;
    // A rate of 0 is accepted; the row name calls it fit.
    QTest::newRow("rateChange to fit") << pptPayload(9, {{"fi", "F3"}, {"ra", "0"}}) << 9 << "F3"
                                       << 0u << 1u << QPoint() << 0;
    // 100000 is accepted as a page, while a page count of 100001 is refused in the range rows.
    QTest::newRow("largest page") << pptPayload(5, {{"pm", "100000"}}) << 5 << "" << 100000u
                                  << 1u << QPoint() << 0;
}

void TstPPProtocolAnalysis::readCourseware()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, type);
    QFETCH(QString, fileId);
    QFETCH(quint32, page);
    QFETCH(quint32, count);
    QFETCH(QPoint, point);
    QFETCH(int, rate);

    PPtMessage message;
    QVERIFY(PPProtocolAnalysis::readPPtMessage(message, payload));
    QCOMPARE(message.getPpmType(), type);
    QCOMPARE(message.getDrawControl().getFileId(), fileId);
    QCOMPARE(message.getDrawControl().getPageId(), page);
    QCOMPARE(message.getDrawControl().getPageCount(), count);
    if (type == 8)
        QCOMPARE(message.getPoint(), point);
    if (type == 9)
        QCOMPARE(message.getRate(), rate);
}

// Every type from 0 to 9 checks "mi", and the warning names the group of types where the check
// happened.
void TstPPProtocolAnalysis::foreignMachineIdIsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("warning");
    QTest::newRow("0") << 0 << "at OpenFile & PageChange mid:";
    QTest::newRow("1") << 1 << "at OpenFile & PageChange mid:";
    QTest::newRow("2") << 2 << "at online & allTrans mid:";
    QTest::newRow("3") << 3 << "at online & allTrans mid:";
    QTest::newRow("4") << 4 << "at filePageId mid:";
    QTest::newRow("5") << 5 << "at boardIdChange mid:";
    QTest::newRow("6") << 6 << "at boardOnline & boardDraw mid:";
    QTest::newRow("7") << 7 << "at boardOnline & boardDraw mid:";
    QTest::newRow("8") << 8 << "at scrollAreaMove mid:";
    QTest::newRow("9") << 9 << "at rateChange mid:";
}

void TstPPProtocolAnalysis::foreignMachineIdIsRefused()
{
    QFETCH(int, type);
    QFETCH(QString, warning);
    // The object carries every key any of these types reads, so the foreign "mi" is the only
    // reason left for refusal. Passing withMid as false keeps "OTHER00000".
    const QJsonObject json{{"mi", "OTHER00000"}, {"fi", "F"}, {"pm", "1"}, {"dc", "2"},
                           {"fc", "2"},          {"ep", "{1,1}"}, {"ra", "100"}, {"s", "8"}};
    // The warning names the received id and never the client's own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        "^the mid != machineId! " + QRegularExpression::escape(warning) + " OTHER00000$"));
    PPtMessage message;
    QVERIFY(!PPProtocolAnalysis::readPPtMessage(message, pptPayload(type, json, false)));
}

// Each row spoils one value in an otherwise readable message and names the warning logged as the
// message is dropped.
void TstPPProtocolAnalysis::outOfRangeNumbersDropTheMessage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("warning");

    // A board line stroke; the lambda adds page 0 and count 1 under "pm" and "fc", overrides one
    // key, and sends it as type 7.
    const QJsonObject line{{"s", "2"}, {"pi", "5"}, {"ep", "{10,10}"}, {"sp", "{0,0}"},
                           {"pc", "4294901760"}, {"pw", "5"}, {"it", "0"}};
    auto board = [&](const char *key, const char *value) {
        QJsonObject json = line;
        json.insert("pm", "0");
        json.insert("fc", "1");
        json.insert(key, value);
        return pptPayload(7, json);
    };
    // Stroke coordinates must stay within -5000 to 4999: 5000 and -5001 are refused here, while
    // freehandPoints accepts -5000 and 4999.
    QTest::newRow("stroke x at 5000") << board("ep", "{5000,0}") << "the stroke point out of range";
    QTest::newRow("stroke y below -5000") << board("sp", "{0,-5001}")
                                          << "the stroke point out of range";
    QTest::newRow("stroke point nan") << board("sp", "{nan,1}") << "the point analysis error_1";
    // Pages and counts must be plain non-negative decimals; "-1" and "x" both fail.
    QTest::newRow("page negative") << board("pm", "-1") << "the page number error!";
    QTest::newRow("page not a number") << board("pm", "x") << "the page number error!";
    QTest::newRow("page count too large") << board("fc", "100001") << "the page number error!";
    QTest::newRow("pen width too large") << board("pw", "1001") << "the pen width error!";
    QTest::newRow("pen width negative") << board("pw", "-3") << "the pen width error!";
    // 4294967296 is 2^32, one past the largest quint32.
    QTest::newRow("page beyond 32 bits")
        << pptPayload(0, {{"fi", "F"}, {"pm", "4294967296"}, {"dc", "2"}})
        << "the page number error!";
    // Scroll points use a separate limit, wider than the stroke limit, and 100001 is beyond it.
    QTest::newRow("scroll beyond the limit")
        << pptPayload(8, {{"fi", "F"}, {"ep", "{100001,0}"}}) << "the scroll point out of range";
    // A semicolon leaves one part instead of two, hence error_2.
    QTest::newRow("scroll point malformed")
        << pptPayload(8, {{"fi", "F"}, {"ep", "{1;2}"}}) << "the point analysis error_2";
    // Zoom is accepted from 0 to 400 as a plain integer; "1e3" is refused even though it parses as
    // a double.
    QTest::newRow("zoom above 400") << pptPayload(9, {{"fi", "F"}, {"ra", "401"}})
                                    << "the rate error!";
    QTest::newRow("zoom negative") << pptPayload(9, {{"fi", "F"}, {"ra", "-5"}})
                                   << "the rate error!";
    QTest::newRow("zoom not a number") << pptPayload(9, {{"fi", "F"}, {"ra", "1e3"}})
                                       << "the rate error!";
    // 12 lies past the last courseware type, 9.
    QTest::newRow("unknown type") << pptPayload(12, {{"fi", "F"}}) << "the ppm type error!";
    // rateChange without "ra"; the warning is cut before the key name so the pattern does not
    // depend on how the key is printed.
    QTest::newRow("missing key") << pptPayload(9, {{"fi", "F"}}) << "the json does not contains : ";
    // Shape values 0 and 10 both fall outside the known shapes.
    QTest::newRow("shape 0") << board("s", "0") << "the dsType unknown error!";
    QTest::newRow("shape 10") << board("s", "10") << "the dsType unknown error!";
    QJsonObject noShape = line;
    noShape.remove("s");
    noShape.insert("pm", "0");
    noShape.insert("fc", "1");
    // A message with no "s" at all logs a different warning from one with an unknown shape value.
    QTest::newRow("no shape") << pptPayload(6, noShape) << "the qjo does not exist s!";
    // Two bytes fail the length check for courseware too.
    QTest::newRow("too short") << QByteArray("\x02\x07", 2) << "the msg len < 3 error!";
}

void TstPPProtocolAnalysis::outOfRangeNumbersDropTheMessage()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    PPtMessage message;
    QVERIFY(!PPProtocolAnalysis::readPPtMessage(message, payload));
}

void TstPPProtocolAnalysis::notStrictNumbersOrBase64DropTheMessage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("warning");

    // Each row spoils one key of a message that reads well as it stands.
    const QJsonObject freehand{{"fi", "F1"}, {"pm", "2"}, {"dc", "5"}, {"s", "1"}, {"pi", "77"},
                               {"ep", "{30,40}"}, {"sp", "{0,0}"}, {"pc", "4278190335"},
                               {"pw", "3"}, {"it", "1"}, {"pn", "1"}, {"p0", "{1,2}"}};
    // A type 6 text stroke whose "t" is Base64 of Chinese text.
    const QJsonObject text{{"pm", "0"}, {"fc", "1"}, {"s", "6"}, {"pi", "1"}, {"ep", "{5,5}"},
                           {"pc", "255"}, {"pw", "2"}, {"t", TabletPeer::toBase64("板书")}};
    const QJsonObject zoom{{"fi", "F"}, {"ra", "100"}};
    auto spoil = [](int type, QJsonObject json, const char *key, const QJsonValue &value) {
        json.insert(key, value);
        return pptPayload(type, json);
    };
    // No warning: the message is read.
    QTest::newRow("freehand as it stands") << pptPayload(3, freehand) << "";
    QTest::newRow("text as it stands") << pptPayload(6, text) << "";
    QTest::newRow("zoom as it stands") << pptPayload(9, zoom) << "";
    // "-0" passes the strict check and reads as zero, inside the 0 to 400 range.
    QTest::newRow("negative zoom is a strict number") << spoil(9, zoom, "ra", "-0") << "";

    const QString number = "the number error!";
    const QString page = "the page number error!";
    // Counts must be unsigned decimal strings: no sign, blank, hex prefix or decimal point. A JSON
    // number is also refused, unlike the control reader, which reads a number under "hb" as empty
    // text.
    QTest::newRow("pn -1") << spoil(3, freehand, "pn", "-1") << number;
    QTest::newRow("pn x") << spoil(3, freehand, "pn", "x") << number;
    QTest::newRow("pn empty") << spoil(3, freehand, "pn", "") << number;
    QTest::newRow("pn with a blank") << spoil(3, freehand, "pn", " 1") << number;
    QTest::newRow("pn with a plus") << spoil(3, freehand, "pn", "+1") << number;
    QTest::newRow("pn as a JSON number") << spoil(3, freehand, "pn", 1) << number;
    QTest::newRow("s x") << spoil(3, freehand, "s", "x") << number;
    QTest::newRow("pi hexadecimal") << spoil(3, freehand, "pi", "0x4d") << number;
    // 4294967296 needs 33 bits, so the color no longer fits.
    QTest::newRow("pc beyond 32 bits") << spoil(3, freehand, "pc", "4294967296") << number;
    QTest::newRow("it 1.0") << spoil(3, freehand, "it", "1.0") << number;
    // Bad "pm" and "dc" values report the page warning and "pw" its own, not the general number
    // warning.
    QTest::newRow("pm with a plus") << spoil(3, freehand, "pm", "+2") << page;
    QTest::newRow("dc with a trailing blank") << spoil(3, freehand, "dc", "5 ") << page;
    QTest::newRow("pw 3.0") << spoil(3, freehand, "pw", "3.0") << "the pen width error!";
    QTest::newRow("ra with a plus") << spoil(9, zoom, "ra", "+100") << "the rate error!";
    QTest::newRow("ra with a blank") << spoil(9, zoom, "ra", " 100") << "the rate error!";
    QTest::newRow("ra empty") << spoil(9, zoom, "ra", "") << "the rate error!";
    // Base64 must be strict: standard alphabet, full padding, padding only at the end, and no
    // trailing line break.
    QTest::newRow("t not Base64") << spoil(6, text, "t", "5p2/5Lmm!") << "the base64 error!";
    QTest::newRow("t without padding") << spoil(6, text, "t", "aGk") << "the base64 error!";
    QTest::newRow("t padding inside") << spoil(6, text, "t", "aG=k") << "the base64 error!";
    QTest::newRow("t with a line break") << spoil(6, text, "t", "aGk=\n") << "the base64 error!";
    // The space in "pass word" is outside the Base64 alphabet, so the control read fails.
    QTest::newRow("pwd not Base64")
        << TabletPeer::payload(TabletPeer::Control, TabletPeer::LoginPwd,
                               {{"mi", kMid}, {"pwd", "pass word"}})
        << "the base64 error!";
}

void TstPPProtocolAnalysis::notStrictNumbersOrBase64DropTheMessage()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, warning);
    // An empty warning marks a row expected to read.
    const bool read = warning.isEmpty();
    if (!read)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    // The first byte picks the reader, so one table covers control and courseware rows.
    if (PPProtocolAnalysis::readDataPacketType(payload) == PPProtocolAnalysis::PPCtrl) {
        PPCtrlMessage message;
        QCOMPARE(PPProtocolAnalysis::readPPCtrlMessage(message, payload), read);
        // The only control row fails, so this shows a refused password leaves no partial text in
        // the message.
        QVERIFY(message.getPassword().isEmpty());
    } else {
        PPtMessage message;
        QCOMPARE(PPProtocolAnalysis::readPPtMessage(message, payload), read);
    }
}

// The foreign id is 5064 characters long; the anchored pattern proves the warning keeps exactly
// the first 64.
void TstPPProtocolAnalysis::longForeignMachineIdIsLoggedCut()
{
    const QString head = QString(64, QLatin1Char('a'));
    const QJsonObject json{{"mi", head + QString(5000, QLatin1Char('b'))}, {"pm", "1"}};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        "^the mid != machineId! at boardIdChange mid: " + head + "$"));
    PPtMessage message;
    QVERIFY(!PPProtocolAnalysis::readPPtMessage(message, pptPayload(5, json, false)));
}

void TstPPProtocolAnalysis::freehandPoints()
{
    QJsonObject json{{"fi", "F1"}, {"pm", "2"}, {"dc", "5"}, {"s", "1"}, {"pi", "77"},
                     {"ep", "{30,40}"}, {"sp", "{-5000,4999}"}, {"pc", "4278190335"},
                     {"pw", "3"}, {"it", "1"}, {"pn", "0"}};
    PPtMessage message;
    // Type 2 with "pn" as 0 reads with an empty point list, while every other stroke field is
    // still taken.
    QVERIFY(PPProtocolAnalysis::readPPtMessage(message, pptPayload(2, json)));
    const DrawSignal &empty = message.getDrawSignal();
    QVERIFY(empty.isPointsEmpty());
    QCOMPARE(empty.getShapeTypeUInt(), 1u);
    QCOMPARE(empty.getId(), 77u);
    QCOMPARE(empty.getStartPoint(), QPoint(-5000, 4999));
    QCOMPARE(empty.getEndPoint(), QPoint(30, 40));
    // The "pc" value 4278190335 comes back as opaque blue.
    QCOMPARE(empty.getColor(), QColor(0, 0, 255, 255));
    QCOMPARE(empty.getPenWidth(), 3);
    // "it" is read into temp.
    QCOMPARE(empty.getTemp(), 1u);

    // "pn" promises three points but only p0 and p1 exist, so the missing p2 drops the message.
    json.insert("pn", "3");
    json.insert("p0", "{1,2}");
    json.insert("p1", "{-3,4}");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the json does not contains :  \"p2\""));
    QVERIFY(!PPProtocolAnalysis::readPPtMessage(message, pptPayload(3, json)));

    // 4999.9 is cut to 4999 and stays in range. Points are stored packed, so each one is read back
    // through unpackPoint.
    json.insert("p2", "{4999.9,-4999.9}");
    PPtMessage full;
    QVERIFY(PPProtocolAnalysis::readPPtMessage(full, pptPayload(3, json)));
    const DrawSignal &ds = full.getDrawSignal();
    QCOMPARE(ds.getPoints().size(), 3);
    QCOMPARE(ds.unpackPoint(ds.getPoints().at(0)).toPoint(), QPoint(1, 2));
    QCOMPARE(ds.unpackPoint(ds.getPoints().at(1)).toPoint(), QPoint(-3, 4));
    QCOMPARE(ds.unpackPoint(ds.getPoints().at(2)).toPoint(), QPoint(4999, -4999));

    // A count of 4000000000 fits in 32 bits but is still refused, and the warning echoes it.
    json.insert("pn", "4000000000");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("pn: 4000000000"));
    QVERIFY(!PPProtocolAnalysis::readPPtMessage(message, pptPayload(3, json)));
}

// An Irreg stroke with two points, written as boardDraw on page 1 of 3.
void TstPPProtocolAnalysis::writeBoardStroke()
{
    DrawSignal ds;
    ds.setShapeTypeUInt(DrawSignal::Irreg);
    ds.setId(9);
    ds.setStartPoint(QPoint(-10, 20));
    ds.setEndPoint(QPoint(30, -40));
    ds.setColor(QColor(255, 0, 0, 255));
    ds.setPenWidth(4);
    ds.setTemp(0);
    ds.appendPoint(QPoint(1, 1));
    ds.appendPoint(QPoint(-2, 3));
    PPtMessage message(PPtMessage::boardDraw);
    DrawControl dc;
    dc.setPageId(1);
    dc.setPageCount(3);
    message.setDrawControl(dc);
    message.setDrawSignal(ds);

    QByteArray payload;
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(message, payload));
    // Kind 2 is courseware and type 7 is boardDraw.
    QCOMPARE(payload.left(2), QByteArray("\x02\x07", 2));
    // The exact comparison shows a board stroke writes page and count as "pm" and "fc", with no
    // "fi" or "dc". Points go out as p0, p1 followed by "pn", and red at full alpha becomes "pc"
    // 4294901760.
    const QJsonObject json = written(payload);
    const QJsonObject expected{{"mi", kMid}, {"pm", "1"}, {"fc", "3"}, {"s", "1"},
                               {"pi", "9"}, {"ep", "{30,-40}"}, {"sp", "{-10,20}"},
                               {"pc", "4294901760"}, {"pw", "4"}, {"it", "0"},
                               {"p0", "{1,1}"}, {"p1", "{-2,3}"}, {"pn", "2"}};
    QCOMPARE(json, expected);
}

// A laser stroke writes its end point and a pen width but no start point.
void TstPPProtocolAnalysis::writeLaserAndText()
{
    PPtMessage message(PPtMessage::boardOnline);
    DrawSignal ds;
    ds.setShapeTypeUInt(DrawSignal::Laser);
    ds.setId(3);
    ds.setStartPoint(QPoint(5, 5));
    ds.setEndPoint(QPoint(6, 7));
    message.setDrawSignal(ds);
    QByteArray payload;
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(message, payload));
    QJsonObject json = written(payload);
    QVERIFY(json.contains("pw"));
    QVERIFY(!json.contains("sp"));
    QCOMPARE(json.value("ep").toString(), QStringLiteral("{6,7}"));

    // A text stroke also omits "sp", and its text goes out as Base64.
    ds.setShapeTypeUInt(DrawSignal::Text);
    ds.setText("板书 text");
    message.setDrawSignal(ds);
    payload.clear();
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(message, payload));
    json = written(payload);
    QVERIFY(!json.contains("sp"));
    // A text's anchor is its start point, carried as "ep".
    QCOMPARE(json.value("ep").toString(), QStringLiteral("{5,5}"));
    QCOMPARE(TabletPeer::fromBase64(json.value("t").toString()), QStringLiteral("板书 text"));
}

// A message whose signal was never given a shape is still written, with a warning. Page 0, count 1
// and shape 0 are its defaults.
void TstPPProtocolAnalysis::writeStrokeWithoutShapeStillWritesTheDocument()
{
    PPtMessage message(PPtMessage::boardOnline);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the dsType is None error!"));
    QByteArray payload;
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(message, payload));
    const QJsonObject expected{{"mi", kMid}, {"pm", "0"}, {"fc", "1"}, {"s", "0"}};
    QCOMPARE(written(payload), expected);
}

// Each position type writes "mi" plus only the keys it carries.
void TstPPProtocolAnalysis::writePositionTypes()
{
    DrawControl dc;
    dc.setFileId("F9");
    dc.setPageId(4);
    dc.setPageCount(10);

    PPtMessage page(PPtMessage::PageChange);
    page.setDrawControl(dc);
    QByteArray payload;
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(page, payload));
    // Both names of the page count, so the tablet finds the one it reads.
    QCOMPARE(written(payload), QJsonObject({{"mi", kMid}, {"fi", "F9"}, {"pm", "4"},
                                            {"fc", "10"}, {"dc", "10"}}));

    PPtMessage filePage(PPtMessage::filePageId);
    filePage.setDrawControl(dc);
    payload.clear();
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(filePage, payload));
    QCOMPARE(written(payload), QJsonObject({{"mi", kMid}, {"fi", "F9"}, {"pm", "4"}}));

    // scrollAreaMove writes the file id and the point as "ep", and no page.
    PPtMessage scroll(PPtMessage::scrollAreaMove);
    scroll.setDrawControl(dc);
    scroll.setPoint(QPoint(-3, 250));
    payload.clear();
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(scroll, payload));
    QCOMPARE(written(payload), QJsonObject({{"mi", kMid}, {"fi", "F9"}, {"ep", "{-3,250}"}}));

    PPtMessage zoom(PPtMessage::rateChange);
    zoom.setDrawControl(dc);
    // The writer passes a negative rate through as text; the 0 to 400 check applies only when
    // reading.
    zoom.setRate(-20);
    payload.clear();
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(zoom, payload));
    QCOMPARE(written(payload), QJsonObject({{"mi", kMid}, {"fi", "F9"}, {"ra", "-20"}}));

    // boardIdChange writes only the page, with no file id.
    PPtMessage board(PPtMessage::boardIdChange);
    board.setDrawControl(dc);
    payload.clear();
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(board, payload));
    QCOMPARE(written(payload), QJsonObject({{"mi", kMid}, {"pm", "4"}}));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the ppmType unknown error! ppmType: 12"));
    QByteArray json;
    // The body-only writer refuses type 12 and leaves its output empty.
    QVERIFY(!PPProtocolAnalysis::fromPPtMeesage(PPtMessage(12), json));
    QVERIFY(json.isEmpty());
}

// Four stroke types times eight shapes give 32 rows.
void TstPPProtocolAnalysis::writtenStrokesReadBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("shape");
    for (int type : {2, 3, 6, 7}) {
        for (int shape : {1, 2, 3, 4, 6, 7, 8, 9})
            QTest::addRow("type %d shape %d", type, shape) << type << shape;
    }
}

// The signal is filled only with fields each shape writes, so it compares equal after the round
// trip. Clear has no id; shapes from Irreg through Text in enum order get start point, color and
// width; Text has no end point; shapes up to Ellipse carry temp.
void TstPPProtocolAnalysis::writtenStrokesReadBack()
{
    QFETCH(int, type);
    QFETCH(int, shape);

    DrawSignal ds;
    ds.setShapeTypeUInt(quint32(shape));
    if (shape != DrawSignal::Clear)
        ds.setId(4242);
    if (shape >= DrawSignal::Irreg && shape <= DrawSignal::Text) {
        ds.setStartPoint(QPoint(-100, 200));
        if (shape != DrawSignal::Text)
            ds.setEndPoint(QPoint(300, -400));
        ds.setColor(QColor(10, 20, 30, 40));
        ds.setPenWidth(12);
    }
    if (shape <= DrawSignal::Ellipse)
        ds.setTemp(1);
    if (shape == DrawSignal::Irreg) {
        ds.appendPoint(QPoint(0, 0));
        ds.appendPoint(QPoint(-4999, 4999));
    }
    if (shape == DrawSignal::Text)
        ds.setText("第一行");
    PPtMessage message(type);
    DrawControl dc;
    // Only types 2 and 3 carry a file id; board types 6 and 7 get an empty one so the read-back
    // DrawControl compares equal.
    dc.setFileId(type < 6 ? "FILE" : "");
    dc.setPageId(2);
    dc.setPageCount(5);
    message.setDrawControl(dc);
    message.setDrawSignal(ds);

    QByteArray payload;
    QVERIFY(PPProtocolAnalysis::sendPPtMessage(message, payload));
    PPtMessage back;
    // Reading the written payload must reproduce the type, the DrawControl and the DrawSignal
    // exactly.
    QVERIFY(PPProtocolAnalysis::readPPtMessage(back, payload));
    QCOMPARE(back.getPpmType(), type);
    QCOMPARE(back.getDrawControl(), dc);
    QCOMPARE(back.getDrawSignal(), ds);
}

// Builds a main with a non-GUI application object that runs every slot of the fixture.
QTEST_GUILESS_MAIN(TstPPProtocolAnalysis)
#include "tst_ppprotocolanalysis.moc"
