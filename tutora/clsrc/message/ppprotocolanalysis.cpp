/*
 * Turns tablet-link packets into message objects and back. Every packet is one PPType byte, one
 * sub-type byte and a JSON object whose values are all strings: the read functions split off the
 * two bytes and hand the JSON to the to* parsers, while the send functions write the bytes and let
 * the from* writers append the JSON. Incoming drawing messages must name this client's
 * g_machineId, numbers are parsed strictly, points are range-checked before they are stored, and a
 * stroke's keys depend on its shape. Any failure logs a warning and returns false, and the output
 * may already be partly filled.
 */
#include "message/ppprotocolanalysis.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <climits>
#include <cmath>

#include "message/drawcontrol.h"
#include "message/drawsignal.h"
#include "message/ppctrlmessage.h"
#include "message/pptmessage.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

namespace {

// Encodes the UTF-8 bytes in standard base64 with padding, so "ab" becomes "YWI=", the form
// fromBase64 accepts.
QString toBase64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Standard alphabet with its padding, nothing else: a tablet's text that is not exactly that
// is refused rather than half decoded.
bool fromBase64(const QString &text, QString &decoded, const char *key)
{
    // A length that is not a multiple of four is refused: "YWI=" (length 4) passes this test,
    // "YWI" does not.
    bool valid = text.size() % 4 == 0;
    int padding = 0;
    for (int i = 0; valid && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('=')) {
            ++padding;
            // Padding may only fill the last two places, at most twice: "Y===" fails at its first
            // '=', because index 1 is not one of the last two.
            valid = padding <= 2 && i >= text.size() - 2;
        } else {
            // A data character after a '=' fails because padding is no longer 0, so "YW=I" is
            // refused at its 'I'; the below-0x80 test limits isLetterOrNumber to ASCII letters and
            // digits, which it would otherwise widen to other scripts.
            valid = padding == 0 && c.unicode() < 0x80
                    && (c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('/'));
        }
    }
    if (!valid) {
        qWarning() << "the base64 error! key:" << key << "length:" << text.size();
        return false;
    }
    // An empty text also reaches this line and yields an empty string; bytes that are not valid
    // UTF-8 become replacement characters rather than failing. On the failure path above, decoded
    // is left unchanged.
    decoded = QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
    return true;
}

// Only ASCII digits, at least one, within `max`: no sign, blank, exponent or other base.
bool toStrictUnsigned(const QString &text, quint64 max, quint64 &value)
{
    // Twenty digits is the most a quint64 can hold, so longer text, leading zeros included, is
    // refused before any arithmetic.
    if (text.isEmpty() || text.size() > 20)
        return false;
    quint64 result = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        const quint64 digit = quint64(c.unicode() - '0');
        // Checks that result * 10 + digit stays within max without overflowing: with max
        // 4294967295 and text "4294967296", at the last digit result is 429496729 and (4294967295
        // - 6) / 10 is 429496728, so the text is refused, whereas a final 5 passes and yields
        // 4294967295.
        if (result > (max - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    // value is written only on success.
    value = result;
    return true;
}

// A strict decimal with an optional leading minus.
bool toStrictSigned(const QString &text, int &value)
{
    // A lone "-" leaves an empty remainder and fails, as does "--5" at its second minus; a plus
    // sign is never accepted.
    const bool negative = text.startsWith(QLatin1Char('-'));
    quint64 magnitude = 0;
    // The negative bound is one larger, so "-2147483648" (INT_MIN) parses while "2147483648" does
    // not.
    if (!toStrictUnsigned(negative ? text.mid(1) : text,
                          negative ? quint64(INT_MAX) + 1 : quint64(INT_MAX), magnitude))
        return false;
    // Negating in 64 bits first keeps INT_MIN's magnitude from overflowing an int; "-0" yields 0.
    value = negative ? int(-qint64(magnitude)) : int(magnitude);
    return true;
}

// A 32-bit unsigned key of a stroke; anything but a strict decimal drops the message.
bool toStrokeNumber(const QString &text, const char *key, quint32 &value)
{
    // Values from 0 to 4294967295 are accepted; only the first 16 characters of a bad text are
    // logged.
    quint64 number = 0;
    if (!toStrictUnsigned(text, 0xFFFFFFFFu, number)) {
        qWarning() << "the number error! key:" << key << "text:" << text.left(16);
        return false;
    }
    value = quint32(number);
    return true;
}

// Keys of the stroke by shape, as the tablet sends them and as the client writes them.
QStringList strokeKeysRead(quint32 shape)
{
    // toDrawSignal finds each value by the key's index in this list, so a key may appear only
    // once; only Irreg carries "pn", only Text carries "t", and a shape number outside the enum
    // yields no keys.
    switch (shape) {
    case DrawSignal::Irreg:
        return {"s", "pi", "ep", "sp", "pc", "pw", "it", "pn"};
    case DrawSignal::Line:
    case DrawSignal::Rectangle:
    case DrawSignal::Ellipse:
        return {"s", "pi", "ep", "sp", "pc", "pw", "it"};
    case DrawSignal::Laser:
        return {"s", "pi", "ep", "sp", "pc"};
    case DrawSignal::Text:
        return {"s", "pi", "ep", "pc", "pw", "t"};
    case DrawSignal::Undo:
    case DrawSignal::Eraser:
        return {"s", "pi"};
    case DrawSignal::Clear:
        return {"s"};
    default:
        return {};
    }
}

} // namespace

PPProtocolAnalysis::PPType PPProtocolAnalysis::readDataPacketType(const QByteArray &msg)
{
    // An empty packet has no type byte and is reported as PPError.
    if (msg.size() < 1) {
        qWarning() << "the msg len < 1 error! msg: size:" << msg.size();
        return PPError;
    }
    // The uchar cast keeps bytes 0x80 and above positive, so the result ranges from 0 to 255 and
    // may name no known type; callers must compare it themselves.
    return PPType(uchar(msg.at(0)));
}

bool PPProtocolAnalysis::readPPCtrlMessage(PPCtrlMessage &ppcm, const QByteArray &msg)
{
    LOG_ENTRY(Debug) << "size:" << msg.size();
    // Needs the type byte, the sub-type byte and at least one byte of JSON.
    if (msg.size() < 3) {
        qWarning() << "the msg len < 3 error! msg: size:" << msg.size();
        return false;
    }
    // Setting the type marks the message valid even if the JSON below then fails to parse.
    ppcm.setPpcmType(uchar(msg.at(1)));
    return toPPCtrlMessage(ppcm, msg.mid(2));
}

bool PPProtocolAnalysis::readPPtMessage(PPtMessage &ppm, const QByteArray &msg)
{
    LOG_ENTRY(Debug) << "size:" << msg.size();
    if (msg.size() < 3) {
        qWarning() << "PPProtocolAnalysis::readPPtMessage the msg len < 3 error! msg: size:"
                   << msg.size();
        return false;
    }
    ppm.setPpmType(uchar(msg.at(1)));
    return toPPtMessage(ppm, msg.mid(2));
}

bool PPProtocolAnalysis::sendPPCtrlMessage(const PPCtrlMessage &ppcm, QByteArray &msg)
{
    LOG_ENTRY(Debug) << "ppcmType:" << ppcm.getPpcmType();
    // Appends to msg rather than replacing it; the type is cut to one byte, so a default message's
    // -1 is written as 0xFF, and these two bytes stay in msg even when the JSON writer then fails.
    msg.append(char(PPCtrl));
    msg.append(char(uchar(ppcm.getPpcmType())));
    return fromPPCtrlMessage(ppcm, msg);
}

bool PPProtocolAnalysis::sendPPtMessage(const PPtMessage &ppm, QByteArray &msg)
{
    LOG_ENTRY(Debug) << "ppmType:" << ppm.getPpmType();
    msg.append(char(PPt));
    // Same header layout as sendPPCtrlMessage, with the same partial result on failure.
    msg.append(char(uchar(ppm.getPpmType())));
    return fromPPtMeesage(ppm, msg);
}

bool PPProtocolAnalysis::readObject(const QByteArray &json, QJsonObject &qjo)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // On any failure qjo is left untouched.
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "the json analysis error! msg: size:" << json.size()
                   << "error:" << error.errorString() << "offset:" << error.offset;
        return false;
    }
    // A valid JSON array or scalar is refused: every packet body must be an object.
    if (!doc.isObject()) {
        qWarning() << "the json is not object! msg: size:" << json.size();
        return false;
    }
    qjo = doc.object();
    return true;
}

bool PPProtocolAnalysis::toPPCtrlMessage(PPCtrlMessage &ppcm, const QByteArray &json)
{
    QJsonObject qjo;
    if (!readObject(json, qjo))
        return false;
    // Only the three types a tablet sends are parsed; the client's own types arriving here are
    // refused. A value that is not a JSON string reads as an empty string, which still passes the
    // key checks.
    switch (ppcm.getPpcmType()) {
    case PPCtrlMessage::LoginReq:
        if (!qjo.contains("hb")) {
            qWarning() << "the json does not contains hb! msg: size:" << json.size();
            return false;
        }
        ppcm.setHeartBeat(qjo.value("hb").toString());
        return true;
    case PPCtrlMessage::LoginPwd:
        if (!qjo.contains("mi") || !qjo.contains("pwd")) {
            qWarning() << "the json does not contains mi or pwd! msg: size:" << json.size();
            return false;
        }
        {
            QString password;
            // The password is decoded before anything is stored, so a bad one leaves the machine
            // id and password fields as they were.
            if (!fromBase64(qjo.value("pwd").toString(), password, "pwd"))
                return false;
            ppcm.setMachineId(qjo.value("mi").toString());
            ppcm.setPassword(password);
        }
        return true;
    case PPCtrlMessage::HeartBeat:
        if (!qjo.contains("mi") || !qjo.contains("hb")) {
            qWarning() << "the json does not contains mi or hb! msg: size:" << json.size();
            return false;
        }
        ppcm.setMachineId(qjo.value("mi").toString());
        ppcm.setHeartBeat(qjo.value("hb").toString());
        return true;
    case PPCtrlMessage::LoginMsg:
        qWarning() << "the ppcmType LoginMsg error! msg: size:" << json.size();
        return false;
    case PPCtrlMessage::LoginSuc:
        qWarning() << "the ppcmType LoginSuc error! msg: size:" << json.size();
        return false;
    case PPCtrlMessage::LoginRep:
        qWarning() << "the ppcmType LoginRep error! msg: size:" << json.size();
        return false;
    default:
        qWarning() << "the ppcm type error! msg: size:" << json.size()
                   << "ppcmType:" << ppcm.getPpcmType();
        return false;
    }
}

bool PPProtocolAnalysis::fromPPCtrlMessage(const PPCtrlMessage &ppcm, QByteArray &json)
{
    QJsonObject qjo;
    switch (ppcm.getPpcmType()) {
    case PPCtrlMessage::LoginMsg:
    case PPCtrlMessage::LoginRep:
        // The user name is base64-encoded and the ids go as given; toJsonObject fails only on an
        // empty or mismatched list, which these fixed lists cannot have.
        if (!toJsonObject(qjo, {"ui", "mi", "un"},
                          {ppcm.getUserId(), ppcm.getMachineId(), toBase64(ppcm.getUserName())}))
            return false;
        break;
    case PPCtrlMessage::LoginSuc:
    case PPCtrlMessage::HeartBeat:
        if (!toJsonObject(qjo, {"mi", "hb"}, {ppcm.getMachineId(), ppcm.getHeartBeat()}))
            return false;
        break;
    case PPCtrlMessage::LoginReq:
        qWarning() << "the ppcmType LoginReq error! ";
        return false;
    case PPCtrlMessage::LoginPwd:
        qWarning() << "the ppcmType LoginPwd error! ";
        return false;
    default:
        qWarning() << "the ppcmType unknown error! ppcmType:" << ppcm.getPpcmType();
        return false;
    }
    // The document is appended after the header bytes, in QJsonDocument's default indented form.
    json.append(QJsonDocument(qjo).toJson());
    return true;
}

bool PPProtocolAnalysis::toPage(quint32 &page, const QString &text, const char *key)
{
    quint64 value = 0;
    // Page numbers and counts are strict decimals up to kPageLimit; only the text's length is
    // logged.
    if (!toStrictUnsigned(text, kPageLimit, value)) {
        qWarning() << "the page number error! key:" << key << "text length:" << text.size();
        return false;
    }
    page = quint32(value);
    return true;
}

bool PPProtocolAnalysis::toPPtMessage(PPtMessage &ppm, const QByteArray &json)
{
    QJsonObject qjo;
    if (!readObject(json, qjo))
        return false;

    // Every key list starts with "mi", so values.at(0) is always the machine id, and the other
    // indexes below follow each list's order, for example "pm" at 1 for boardIdChange and the
    // board types but at 2 for the file types.
    QStringList keys;
    const char *mismatch = nullptr;
    switch (ppm.getPpmType()) {
    case PPtMessage::OpenFile:
    case PPtMessage::PageChange:
        keys = QStringList{"mi", "fi", "pm", "dc"};
        mismatch = "the mid != machineId! at OpenFile & PageChange mid:";
        break;
    case PPtMessage::online:
    case PPtMessage::allTrans:
        keys = QStringList{"mi", "fi", "pm", "dc"};
        mismatch = "the mid != machineId! at online & allTrans mid:";
        break;
    case PPtMessage::filePageId:
        keys = QStringList{"mi", "fi", "pm"};
        mismatch = "the mid != machineId! at filePageId mid:";
        break;
    case PPtMessage::boardIdChange:
        keys = QStringList{"mi", "pm"};
        mismatch = "the mid != machineId! at boardIdChange mid:";
        break;
    case PPtMessage::boardOnline:
    case PPtMessage::boardDraw:
        keys = QStringList{"mi", "pm", "fc"};
        mismatch = "the mid != machineId! at boardOnline & boardDraw mid:";
        break;
    case PPtMessage::scrollAreaMove:
        keys = QStringList{"mi", "fi", "ep"};
        mismatch = "the mid != machineId! at scrollAreaMove mid:";
        break;
    case PPtMessage::rateChange:
        keys = QStringList{"mi", "fi", "ra"};
        mismatch = "the mid != machineId! at rateChange mid:";
        break;
    default:
        qWarning() << "the ppm type error! msg: size:" << json.size()
                   << "ppmType:" << ppm.getPpmType();
        return false;
    }

    QStringList values;
    // Fails before any field is set if one key is missing.
    if (!fromJsonObject(qjo, keys, values))
        return false;
    // A message naming any other machine is dropped before the draw control is built.
    if (values.at(0) != g_machineId) {
        // The client's own machine id is half of the tablet password: it is not logged. The
        // received one comes from the tablet, so only its start is.
        qWarning().noquote() << mismatch << values.at(0).left(kLoggedIdLength);
        return false;
    }

    DrawControl dc;
    switch (ppm.getPpmType()) {
    case PPtMessage::OpenFile:
    case PPtMessage::PageChange:
    case PPtMessage::online:
    case PPtMessage::allTrans: {
        quint32 page = 0;
        quint32 count = 0;
        if (!toPage(page, values.at(2), "pm") || !toPage(count, values.at(3), "dc"))
            return false;
        dc.setFileId(values.at(1));
        dc.setPageId(page);
        dc.setPageCount(count);
        ppm.setDrawControl(dc);
        // Of the file types only online and allTrans also carry a stroke, which is parsed after
        // the draw control is already stored in ppm.
        if (ppm.getPpmType() == PPtMessage::online || ppm.getPpmType() == PPtMessage::allTrans)
            return toDrawSignal(qjo, ppm);
        return true;
    }
    case PPtMessage::filePageId: {
        quint32 page = 0;
        if (!toPage(page, values.at(2), "pm"))
            return false;
        dc.setFileId(values.at(1));
        dc.setPageId(page);
        ppm.setDrawControl(dc);
        return true;
    }
    case PPtMessage::boardIdChange: {
        quint32 page = 0;
        if (!toPage(page, values.at(1), "pm"))
            return false;
        dc.setPageId(page);
        ppm.setDrawControl(dc);
        return true;
    }
    case PPtMessage::boardOnline:
    case PPtMessage::boardDraw: {
        quint32 page = 0;
        quint32 count = 0;
        if (!toPage(page, values.at(1), "pm") || !toPage(count, values.at(2), "fc"))
            return false;
        dc.setPageId(page);
        dc.setPageCount(count);
        ppm.setDrawControl(dc);
        return toDrawSignal(qjo, ppm);
    }
    case PPtMessage::scrollAreaMove: {
        QPoint point;
        if (!toPoint(point, values.at(2)))
            return false;
        // Both axes are bounded by kScrollCoordLimit in either direction; toPoint has already made
        // sure the point fits an int.
        if (qAbs(point.x()) > kScrollCoordLimit || qAbs(point.y()) > kScrollCoordLimit) {
            qWarning() << "the scroll point out of range error! point:" << point;
            return false;
        }
        dc.setFileId(values.at(1));
        ppm.setDrawControl(dc);
        ppm.setPoint(point);
        return true;
    }
    case PPtMessage::rateChange: {
        int rate = 0;
        const bool ok = toStrictSigned(values.at(2), rate);
        // The rate must be a strict signed decimal between kRateMin and kRateMax inclusive.
        if (!ok || rate < kRateMin || rate > kRateMax) {
            qWarning() << "the rate error! ra:" << values.at(2).left(16);
            return false;
        }
        dc.setFileId(values.at(1));
        ppm.setDrawControl(dc);
        ppm.setRate(rate);
        return true;
    }
    default:
        return false;
    }
}

bool PPProtocolAnalysis::fromPPtMeesage(const PPtMessage &ppm, QByteArray &json)
{
    QJsonObject qjo;
    // Every outgoing drawing message carries this client's machine id; QJsonObject keeps its keys
    // sorted, so insertion order does not shape the output.
    qjo.insert("mi", g_machineId);
    const DrawControl &dc = ppm.getDrawControl();
    const QString pageCount = QString::number(dc.getPageCount());
    switch (ppm.getPpmType()) {
    case PPtMessage::OpenFile:
    case PPtMessage::PageChange:
    case PPtMessage::online:
    case PPtMessage::allTrans:
        // The tablet names the page count "dc" in these types and "fc" on the board:
        // both are written, a reader ignores the key it does not expect.
        qjo.insert("fi", dc.getFileId());
        qjo.insert("pm", QString::number(dc.getPageId()));
        qjo.insert("fc", pageCount);
        qjo.insert("dc", pageCount);
        if (ppm.getPpmType() == PPtMessage::online || ppm.getPpmType() == PPtMessage::allTrans)
            fromDrawSignal(qjo, ppm);
        break;
    case PPtMessage::filePageId:
        qjo.insert("fi", dc.getFileId());
        qjo.insert("pm", QString::number(dc.getPageId()));
        break;
    case PPtMessage::boardIdChange:
        qjo.insert("pm", QString::number(dc.getPageId()));
        break;
    case PPtMessage::boardOnline:
    case PPtMessage::boardDraw:
        qjo.insert("pm", QString::number(dc.getPageId()));
        qjo.insert("fc", pageCount);
        fromDrawSignal(qjo, ppm);
        break;
    case PPtMessage::scrollAreaMove: {
        QString point;
        // Points are written as "{x,y}", the form toPoint reads back.
        fromPoint(ppm.getPoint(), point);
        qjo.insert("fi", dc.getFileId());
        qjo.insert("ep", point);
        break;
    }
    case PPtMessage::rateChange:
        qjo.insert("fi", dc.getFileId());
        qjo.insert("ra", QString::number(ppm.getRate()));
        break;
    default:
        qWarning() << "the ppmType unknown error! ppmType:" << ppm.getPpmType();
        return false;
    }
    json.append(QJsonDocument(qjo).toJson());
    return true;
}

bool PPProtocolAnalysis::toStrokePoint(QPoint &point, const QString &text, const char *key)
{
    if (!toPoint(point, text))
        return false;
    // Stroke points must lie within kStrokeCoordMin to kStrokeCoordMax inclusive on both axes,
    // checked after toPoint has already truncated them.
    if (point.x() < kStrokeCoordMin || point.x() > kStrokeCoordMax || point.y() < kStrokeCoordMin
        || point.y() > kStrokeCoordMax) {
        qWarning() << "the stroke point out of range error! key:" << key << "point:" << point;
        return false;
    }
    return true;
}

bool PPProtocolAnalysis::toDrawSignal(const QJsonObject &qjo, PPtMessage &ppm)
{
    // The shape must be read first, since it decides which other keys are required.
    if (!qjo.contains("s")) {
        qWarning() << "the qjo does not exist s! ";
        return false;
    }
    quint32 shape = 0;
    if (!toStrokeNumber(qjo.value("s").toString(), "s", shape))
        return false;
    DrawSignal ds;
    // 0 (None) and anything above Eraser are refused, so strokeKeysRead never sees an unknown
    // shape here.
    if (shape == DrawSignal::None || shape > DrawSignal::ShapeTypeMax) {
        qWarning() << "the dsType unknown error! " << shape;
        return false;
    }
    ds.setShapeTypeUInt(shape);

    const QStringList keys = strokeKeysRead(shape);
    QStringList values;
    if (!fromJsonObject(qjo, keys, values))
        return false;
    // Called only with keys taken from the list, so indexOf never returns -1 here.
    const auto value = [&](const char *key) { return values.at(keys.indexOf(key)); };

    quint32 number = 0;
    if (keys.contains("pi")) {
        if (!toStrokeNumber(value("pi"), "pi", number))
            return false;
        ds.setId(number);
    }
    QPoint point;
    // The Text anchor is stored as the start point, and Text's keys have no "sp" to overwrite it;
    // other shapes with "ep" fill the end point.
    if (shape == DrawSignal::Text) {
        // A text's anchor travels under "ep".
        if (!toStrokePoint(point, value("ep"), "ep"))
            return false;
        ds.setStartPoint(point);
    } else if (keys.contains("ep")) {
        if (!toStrokePoint(point, value("ep"), "ep"))
            return false;
        ds.setEndPoint(point);
    }
    if (keys.contains("sp")) {
        if (!toStrokePoint(point, value("sp"), "sp"))
            return false;
        ds.setStartPoint(point);
    }
    if (keys.contains("pc")) {
        if (!toStrokeNumber(value("pc"), "pc", number))
            return false;
        // The 32-bit colour number is handed to DrawSignal to unpack.
        ds.setColorPacked(number);
    }
    if (keys.contains("pw")) {
        int width = 0;
        const bool ok = toStrictSigned(value("pw"), width);
        // A pen width outside 0 to kPenWidthMax, or one that is not a strict decimal, drops the
        // stroke.
        if (!ok || width < 0 || width > kPenWidthMax) {
            qWarning() << "the pen width error! pw:" << value("pw").left(16);
            return false;
        }
        ds.setPenWidth(width);
    }
    if (keys.contains("it")) {
        if (!toStrokeNumber(value("it"), "it", number))
            return false;
        ds.setTemp(number);
    }
    if (keys.contains("t")) {
        QString text;
        if (!fromBase64(value("t"), text, "t"))
            return false;
        ds.setText(text);
    }
    if (keys.contains("pn")) {
        quint32 count = 0;
        if (!toStrokeNumber(value("pn"), "pn", count))
            return false;
        // A count of 0 means a stroke without points; only Irreg reads "pn".
        if (count != 0 && !toTempPoint(count, qjo, ds))
            return false;
    }
    ppm.setDrawSignal(ds);
    return true;
}

bool PPProtocolAnalysis::toTempPoint(quint32 count, const QJsonObject &qjo, DrawSignal &ds)
{
    // Every point needs its own key, so a count beyond the document's size fails at once.
    if (count > quint32(qjo.size())) {
        qWarning() << "the json does not contains :  p" << qjo.size() << "pn:" << count;
        return false;
    }
    // Points are read from "p0" up to "p(count-1)" in order, so pn 3 needs p0, p1 and p2; one
    // missing or out-of-range point fails the whole stroke, though earlier points are already in
    // ds.
    for (quint32 i = 0; i < count; ++i) {
        const QString key = QStringLiteral("p%1").arg(i);
        if (!qjo.contains(key)) {
            qWarning() << "the json does not contains : " << key;
            return false;
        }
        QPoint point;
        if (!toStrokePoint(point, qjo.value(key).toString(), "p"))
            return false;
        // appendPoint packs the point with the DrawSignal's coordBase, clamping as its header
        // describes.
        ds.appendPoint(point);
    }
    return true;
}

bool PPProtocolAnalysis::fromDrawSignal(QJsonObject &qjo, const PPtMessage &ppm)
{
    const DrawSignal &ds = ppm.getDrawSignal();
    const quint32 shape = ds.getShapeTypeUInt();
    // The shape is written before the switch, so even a refused None stroke leaves "s" in the
    // object.
    qjo.insert("s", QString::number(shape));
    QString point;
    switch (shape) {
    case DrawSignal::None:
        qWarning() << "the dsType is None error! ";
        return false;
    case DrawSignal::Irreg:
    case DrawSignal::Line:
    case DrawSignal::Rectangle:
    case DrawSignal::Ellipse:
        qjo.insert("pi", QString::number(ds.getId()));
        fromPoint(ds.getEndPoint(), point);
        qjo.insert("ep", point);
        fromPoint(ds.getStartPoint(), point);
        qjo.insert("sp", point);
        qjo.insert("pc", QString::number(ds.packColor()));
        qjo.insert("pw", QString::number(ds.getPenWidth()));
        qjo.insert("it", QString::number(ds.getTemp()));
        // Only Irreg adds its point list.
        if (shape == DrawSignal::Irreg)
            fromTempPoint(qjo, ds);
        return true;
    case DrawSignal::Laser:
        qjo.insert("pi", QString::number(ds.getId()));
        fromPoint(ds.getEndPoint(), point);
        qjo.insert("ep", point);
        qjo.insert("pc", QString::number(ds.packColor()));
        qjo.insert("pw", QString::number(ds.getPenWidth()));
        return true;
    case DrawSignal::Text:
        qjo.insert("pi", QString::number(ds.getId()));
        // Text writes its start point under "ep", the key that toDrawSignal reads back into the
        // start point.
        fromPoint(ds.getStartPoint(), point);
        qjo.insert("ep", point);
        qjo.insert("pc", QString::number(ds.packColor()));
        qjo.insert("pw", QString::number(ds.getPenWidth()));
        // The text is base64-encoded so that the reader's fromBase64 can check it.
        qjo.insert("t", toBase64(ds.getText()));
        return true;
    case DrawSignal::Undo:
    case DrawSignal::Eraser:
        qjo.insert("pi", QString::number(ds.getId()));
        return true;
    case DrawSignal::Clear:
        return true;
    default:
        qWarning() << "PPProtocolAnalysis::fromDrawSignal the dsType is None error! ";
        return false;
    }
}

void PPProtocolAnalysis::fromTempPoint(QJsonObject &qjo, const DrawSignal &ds)
{
    const QList<quint32> &points = ds.getPoints();
    QString text;
    for (int i = 0; i < points.size(); ++i) {
        // Each stored point is unpacked back to integers and written under "p0", "p1" and so on.
        fromPoint(ds.unpackPoint(points.at(i)).toPoint(), text);
        qjo.insert(QStringLiteral("p%1").arg(i), text);
    }
    // pn always equals the number of point keys just written.
    qjo.insert("pn", QString::number(points.size()));
}

bool PPProtocolAnalysis::toPoint(QPoint &point, const QString &text)
{
    // The shortest accepted form is five characters, such as "{1,2}".
    if (text.size() <= 4 || !text.startsWith('{') || !text.endsWith('}')) {
        qWarning() << "the point analysis error_3! msg: length:" << text.size();
        return false;
    }
    const QStringList parts = text.mid(1, text.size() - 2).split(',', Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        qWarning() << "the point analysis error_2! msg:" << text.left(32);
        return false;
    }
    bool okX = false;
    bool okY = false;
    const double x = parts.at(0).toDouble(&okX);
    const double y = parts.at(1).toDouble(&okY);
    // Truncation to int is only defined for finite values inside its range.
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= 2147483647.0
        || std::fabs(y) >= 2147483647.0) {
        qWarning() << "the point analysis error_1! msg:" << text.left(32);
        return false;
    }
    // Fractions are cut toward zero: "{1.9,-2.7}" gives (1, -2).
    point = QPoint(int(std::trunc(x)), int(std::trunc(y)));
    return true;
}

void PPProtocolAnalysis::fromPoint(const QPoint &point, QString &text)
{
    text = QStringLiteral("{%1,%2}").arg(point.x()).arg(point.y());
}

bool PPProtocolAnalysis::fromJsonObject(const QJsonObject &qjo, const QStringList &keys,
                                        QStringList &values)
{
    // All keys are checked before any value is taken, so values grows only when every key is
    // present; it is appended to, not cleared, and the callers here pass it empty.
    for (const QString &key : keys) {
        if (!qjo.contains(key)) {
            qWarning() << "the json does not contains : " << key;
            return false;
        }
    }
    for (const QString &key : keys)
        values.append(qjo.value(key).toString());
    return true;
}

bool PPProtocolAnalysis::toJsonObject(QJsonObject &qjo, const QStringList &keys,
                                      const QStringList &values)
{
    // An empty key list is refused, as are lists of unequal length.
    if (keys.isEmpty() || keys.size() != values.size()) {
        qWarning() << "the list size error! keyListSize:" << keys.size()
                   << "valueListSize:" << values.size();
        return false;
    }
    // Inserting a key the object already holds replaces its value.
    for (int i = 0; i < keys.size(); ++i)
        qjo.insert(keys.at(i), values.at(i));
    return true;
}
