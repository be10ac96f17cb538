/*
 * Converts the class server's text packets to and from message objects. A packet is a series of
 * '$'-separated fields whose first field is a decimal kind: 0 PPt, 1 chat, 2 ctrl, 3 stream media,
 * 4 device, 5 video courseware. readDataPacketType reads that kind so the caller can pick the
 * matching read* method, which splits the packet, checks the field count and parses each field,
 * mostly before setting anything on the message. Each send* method checks the type range and that
 * every raw text field holds no separator that would split it. Numbers go through strict digit
 * parsers, and free user text travels as URL-safe base64 of UTF-8.
 */
#include "message/tsprotocolanalysis.h"

#include "message/chatmessage.h"
#include "message/ctrlmessage.h"
#include "message/devicemessage.h"
#include "message/drawcontrol.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "message/streammediamessage.h"
#include "message/videocoursemessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QStringRef>
#include <QVector>

#include <limits>

namespace {

// These are the separator levels, from outermost: '$' between packet fields, '@' between the parts
// of a PPt body, ';' between stroke items, and ':' inside a position, point, ctrl body, video body
// or key:value item.
const QChar kPacketSep('$');
const QChar kFieldSep(':');
const QChar kBodySep('@');
const QChar kItemSep(';');

// Separators that no field of a packet may hold: the packet's own and the line's.
const QString kPacketForbidden = QStringLiteral("$\t\n");
// Fields inside a ':'-separated body.
const QString kBodyForbidden = QStringLiteral(":$\t\n");
// File ids, which also stand in front of '@' in the PPt bodies.
const QString kFileIdForbidden = QStringLiteral(":@$\t\n");

// Decimal digits only, no sign, no blanks, no grouping; the value must fit in 32 bits.
bool parseUInt(const QStringRef &text, quint32 &value)
{
    // More than ten digits can't fit in 32 bits. Up to ten digits are summed in 64 bits and then
    // range-checked, so "4294967296" passes the length test but fails the final check.
    if (text.isEmpty() || text.size() > 10)
        return false;
    quint64 result = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            return false;
        result = result * 10 + (u - '0');
    }
    if (result > std::numeric_limits<quint32>::max())
        return false;
    value = quint32(result);
    return true;
}

// An optional leading '-' followed by decimal digits; the value must fit in 64 bits.
bool parseInt64(const QStringRef &text, qint64 &value)
{
    bool negative = false;
    QStringRef digits = text;
    if (!digits.isEmpty() && digits.at(0) == QLatin1Char('-')) {
        negative = true;
        digits = digits.mid(1);
    }
    // At most 19 digits keeps the 64-bit accumulator from wrapping, since nineteen nines is below
    // 2^64.
    if (digits.isEmpty() || digits.size() > 19)
        return false;
    quint64 result = 0;
    for (const QChar c : digits) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            return false;
        result = result * 10 + (u - '0');
    }
    // A negative value may reach one past the qint64 maximum, so "-9223372036854775808" is
    // accepted. For negatives, 0 - result is computed unsigned and then converted to signed.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    if (result > limit)
        return false;
    value = negative ? qint64(0 - result) : qint64(result);
    return true;
}

// Parsing as 64-bit first makes out-of-range text such as "2147483648" fail instead of being
// truncated.
bool parseInt(const QStringRef &text, int &value)
{
    qint64 wide = 0;
    if (!parseInt64(text, wide) || wide < std::numeric_limits<int>::min()
        || wide > std::numeric_limits<int>::max())
        return false;
    value = int(wide);
    return true;
}

bool parseInt(const QString &text, int &value)
{
    return parseInt(QStringRef(&text), value);
}

// A text that would be split by one of the given separators cannot be written as it is.
bool canCarry(const QString &value, const QString &forbidden, const char *field)
{
    // The check stops at the first forbidden character and logs the field name with the whole
    // value.
    for (const QChar c : value) {
        if (forbidden.contains(c)) {
            qWarning().noquote() << "the field can not be carried error! field:" << field
                                 << "value:" << value;
            return false;
        }
    }
    return true;
}

// Empty parts are kept so that a doubled or trailing separator changes the part count and trips
// the count checks; "a::b" gives three parts.
QVector<QStringRef> splitKeep(const QString &text, QChar sep)
{
    return text.splitRef(sep, Qt::KeepEmptyParts);
}

// Splits a packet at '$'; anything but the expected field count is refused with the warning.
bool splitPacket(const QString &packet, int count, const char *warning, QVector<QStringRef> &fields)
{
    // Empty fields count, so "0$1$" has three fields, the last one empty.
    fields = packet.splitRef(kPacketSep, Qt::KeepEmptyParts);
    if (fields.size() == count)
        return true;
    qWarning().noquote() << warning << packet;
    return false;
}

bool decodeBase64(const QStringRef &coded, QString &text)
{
    // The alphabet is plain ASCII; any other character already makes the text invalid.
    QByteArray ascii;
    ascii.reserve(coded.size());
    for (const QChar c : coded) {
        if (c.unicode() > 0x7f)
            return false;
        ascii.append(char(c.unicode()));
    }
    // Decodes with the URL-safe alphabet that toBase64 writes. The abort flag makes bad input
    // return a failed result instead of a partial decode.
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    // The decoded bytes are read as UTF-8, which matches the encoding that toBase64 uses.
    text = QString::fromUtf8(result.decoded);
    return true;
}

// Writes key:value with ';' in front of every item but the first; appending pi 7 and then s 1
// gives "pi:7;s:1".
void appendItem(QString &text, const char *key, quint32 value)
{
    if (!text.isEmpty())
        text.append(kItemSep);
    text.append(QLatin1String(key));
    text.append(kFieldSep);
    text.append(QString::number(value));
}

enum class StrokeKey { Unknown, Pi, Sp, Ep, Pc, Pw, S, It, Px, T };

// Maps the one- and two-letter item keys to StrokeKey. Anything else, including upper case or
// longer keys, is Unknown, and toDrawSignal then refuses the whole stroke.
StrokeKey strokeKey(const QStringRef &key)
{
    if (key.size() == 1) {
        if (key.at(0) == QLatin1Char('s'))
            return StrokeKey::S;
        if (key.at(0) == QLatin1Char('t'))
            return StrokeKey::T;
        return StrokeKey::Unknown;
    }
    if (key.size() != 2)
        return StrokeKey::Unknown;
    const ushort a = key.at(0).unicode();
    const ushort b = key.at(1).unicode();
    if (a == 'p' && b == 'i')
        return StrokeKey::Pi;
    if (a == 's' && b == 'p')
        return StrokeKey::Sp;
    if (a == 'e' && b == 'p')
        return StrokeKey::Ep;
    if (a == 'p' && b == 'c')
        return StrokeKey::Pc;
    if (a == 'p' && b == 'w')
        return StrokeKey::Pw;
    if (a == 'i' && b == 't')
        return StrokeKey::It;
    if (a == 'p' && b == 'x')
        return StrokeKey::Px;
    return StrokeKey::Unknown;
}

} // namespace

// Only the text before the first '$' is read, or the whole packet if it has no '$'. That text must
// be plain decimal digits. The value is cast to TSType with no check that it names a listed kind.
TSProtocolAnalysis::TSType TSProtocolAnalysis::readDataPacketType(const QString &packet)
{
    const int end = packet.indexOf(kPacketSep);
    const QStringRef head = end < 0 ? QStringRef(&packet) : packet.leftRef(end);
    quint32 type = 0;
    if (!parseUInt(head, type)) {
        qWarning().noquote() << "the packet type toUInt error! msg:" << packet;
        return TSError;
    }
    // Values above INT_MAX come back as TSError, so the int cast can't wrap.
    if (type > quint32(std::numeric_limits<int>::max()))
        return TSError;
    return TSType(int(type));
}

// ---- PPt --------------------------------------------------------------------------------

bool TSProtocolAnalysis::readPPtMessage(const QString &packet, PPtMessage &message)
{
    // Exactly three fields are expected: kind 0, the PPt type and the body. The body may hold ':',
    // '@' and ';' but no '$'.
    QVector<QStringRef> fields;
    if (!splitPacket(packet, 3, "the msgList != 3 error! msg:", fields))
        return false;
    quint32 type = 0;
    // The type is set before the body is parsed because toPPtMessage picks the layout from the
    // message's current type. If the body then fails, the message keeps the new type.
    if (!parseUInt(fields.at(1), type) || type > quint32(PPtMessage::PPtMessageTypeMax)) {
        qWarning().noquote() << "the ppmType unknown error! msg:" << packet;
        return false;
    }
    message.setPpmType(int(type));
    return toPPtMessage(message, fields.at(2).toString());
}

bool TSProtocolAnalysis::sendPPtMessage(const PPtMessage &message, QString &packet)
{
    QString body;
    if (!fromPPtMessage(message, body))
        return false;
    // The layout is "0$<type>$<body>", so a page change for file f, page 3, step 0 of 10 pages
    // gives "0$1$f:3:0:10".
    packet = QStringLiteral("0$") + QString::number(message.getPpmType()) + kPacketSep + body;
    return true;
}

bool TSProtocolAnalysis::fromPPtMessage(const PPtMessage &message, QString &body)
{
    // Each kind maps to one body layout. boardIdChange has none and is refused both here and in
    // toPPtMessage.
    const int type = message.getPpmType();
    if (type < 0 || type > PPtMessage::PPtMessageTypeMax) {
        qWarning().noquote() << "the ppmType unknown error! ppmType:" << type;
        return false;
    }
    QString position;
    switch (type) {
    case PPtMessage::OpenFile:
    case PPtMessage::PageChange:
    case PPtMessage::filePageId:
        // The body is the position alone: fileId:page:step:count.
        return fromDrawControl(message.getDrawControl(), body);
    case PPtMessage::boardIdChange:
        qWarning().noquote() << "the boardIdChange error ! " << type;
        return false;
    case PPtMessage::scrollAreaMove: {
        QString point;
        if (!fromDrawControl(message.getDrawControl(), position)
            || !fromPoint(message.getPoint(), point))
            return false;
        // A scroll body is the position, then '@', then x:y, for example "f:3:0:10@-20:150".
        body = position + kBodySep + point;
        return true;
    }
    case PPtMessage::rateChange:
        if (!fromDrawControl(message.getDrawControl(), position))
            return false;
        // A zoom body is the position, then '@', then the rate as a signed decimal.
        body = position + kBodySep + QString::number(message.getRate());
        return true;
    // After the range check, the kinds left here are online, allTrans, boardOnline and boardDraw.
    // Their body puts the stroke first: stroke '@' position.
    default: {
        QString stroke;
        if (!fromDrawSignal(message.getDrawSignal(), stroke)
            || !fromDrawControl(message.getDrawControl(), position))
            return false;
        // fileId can't hold '@', and stroke text is numbers plus URL-safe base64, so exactly one
        // '@' joins the two parts.
        body = stroke + kBodySep + position;
        return true;
    }
    }
}

// Reads the body for the type already set on the message. Parts are parsed into locals, and the
// message is set only after every part succeeded.
bool TSProtocolAnalysis::toPPtMessage(PPtMessage &message, const QString &body)
{
    const int type = message.getPpmType();
    if (type < 0 || type > PPtMessage::PPtMessageTypeMax) {
        qWarning().noquote() << "the ppmType unknown error! msg:" << body;
        return false;
    }
    switch (type) {
    case PPtMessage::OpenFile:
    case PPtMessage::PageChange:
    case PPtMessage::filePageId: {
        DrawControl control;
        if (!toDrawControl(control, body))
            return false;
        message.setDrawControl(control);
        return true;
    }
    case PPtMessage::boardIdChange:
        qWarning().noquote() << "the boardIdChange error! " << body;
        return false;
    case PPtMessage::scrollAreaMove: {
        // The body must split into exactly two parts at '@'. The fileId can't hold '@', so a
        // second one means a malformed body.
        const QStringList parts = body.split(kBodySep, Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            qWarning().noquote() << "the msgList size != 2 error_2! msg:" << body;
            return false;
        }
        DrawControl control;
        QPoint point;
        if (!toDrawControl(control, parts.at(0)) || !toPoint(point, parts.at(1)))
            return false;
        message.setDrawControl(control);
        message.setPoint(point);
        return true;
    }
    case PPtMessage::rateChange: {
        const QStringList parts = body.split(kBodySep, Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            qWarning().noquote() << "the msgList size != 2 error_3! msg:" << body;
            return false;
        }
        DrawControl control;
        if (!toDrawControl(control, parts.at(0)))
            return false;
        int rate = 0;
        // Any int is accepted as the rate; this layer enforces no zoom range.
        if (!parseInt(parts.at(1), rate)) {
            qWarning().noquote() << "the rate analysis error! msg:" << body;
            return false;
        }
        message.setDrawControl(control);
        message.setRate(rate);
        return true;
    }
    default: {
        // The split at '@' is done by hand; no '@', or more than one, is refused.
        const int at = body.indexOf(kBodySep);
        if (at < 0 || body.indexOf(kBodySep, at + 1) >= 0) {
            qWarning().noquote() << "the msgList size != 2 error_1! msg:" << body;
            return false;
        }
        DrawSignal signal;
        DrawControl control;
        // The stroke goes into a local, so a partly read stroke is dropped when the position
        // fails.
        if (!toDrawSignal(signal, body.left(at)) || !toDrawControl(control, body.mid(at + 1)))
            return false;
        message.setDrawSignal(signal);
        message.setDrawControl(control);
        return true;
    }
    }
}

// ---- Stroke text ------------------------------------------------------------------------

bool TSProtocolAnalysis::fromDrawSignal(const DrawSignal &signal, QString &text)
{
    // None can't be sent. A shape outside 0..ShapeTypeMax or a negative pen width is refused
    // before any text is built.
    const int shape = int(signal.getShapeType());
    if (shape == DrawSignal::None) {
        qWarning().noquote() << "the dsType None error! " << shape;
        return false;
    }
    if (shape < 0 || shape > int(DrawSignal::ShapeTypeMax)) {
        qWarning().noquote() << "the dsType unkown error! msg:" << shape;
        return false;
    }
    if (signal.getPenWidth() < 0) {
        qWarning().noquote() << "the penWidth error! penWidth:" << signal.getPenWidth();
        return false;
    }
    // The width is sent unsigned, and toDrawSignal refuses anything above INT_MAX on the way back.
    const quint32 width = quint32(signal.getPenWidth());
    QString out;
    // Each shape sends only the items it uses. Items that aren't sent stay as the receiving
    // DrawSignal already holds them.
    switch (shape) {
    case DrawSignal::Irreg:
        // The reserve covers the fixed items plus about twelve characters per point. Freehand
        // points go out in order as repeated px items between pi and sp.
        out.reserve(48 + signal.getPoints().size() * 12);
        appendItem(out, "pi", signal.getId());
        for (quint32 packed : signal.getPoints())
            appendItem(out, "px", packed);
        appendItem(out, "sp", signal.packStartPoint());
        appendItem(out, "ep", signal.packEndPoint());
        appendItem(out, "pc", signal.packColor());
        appendItem(out, "pw", width);
        appendItem(out, "s", quint32(shape));
        appendItem(out, "it", signal.getTemp());
        break;
    case DrawSignal::Line:
    case DrawSignal::Rectangle:
    case DrawSignal::Ellipse:
        appendItem(out, "pi", signal.getId());
        appendItem(out, "sp", signal.packStartPoint());
        appendItem(out, "ep", signal.packEndPoint());
        appendItem(out, "pc", signal.packColor());
        appendItem(out, "pw", width);
        appendItem(out, "s", quint32(shape));
        appendItem(out, "it", signal.getTemp());
        break;
    case DrawSignal::Laser:
        appendItem(out, "pi", signal.getId());
        appendItem(out, "ep", signal.packEndPoint());
        appendItem(out, "pc", signal.packColor());
        appendItem(out, "s", quint32(shape));
        break;
    case DrawSignal::Text: {
        QString coded;
        toBase64(signal.getText(), coded);
        appendItem(out, "pi", signal.getId());
        appendItem(out, "sp", signal.packStartPoint());
        appendItem(out, "pc", signal.packColor());
        appendItem(out, "pw", width);
        appendItem(out, "s", quint32(shape));
        // The text item is appended by hand because its value is base64, not a number. pi comes
        // before it, so the leading ';' is always needed.
        out.append(QLatin1String(";t:"));
        out.append(coded);
        break;
    }
    case DrawSignal::Undo:
    case DrawSignal::Eraser:
        appendItem(out, "pi", signal.getId());
        appendItem(out, "s", quint32(shape));
        break;
    // The remaining shapes send nothing but their s item.
    default: // Clear
        appendItem(out, "s", quint32(shape));
        break;
    }
    text = out;
    return true;
}

bool TSProtocolAnalysis::toDrawSignal(DrawSignal &signal, const QString &text)
{
    // Items may come in any order and keys may repeat. Each px appends a point, while a repeated
    // scalar key leaves the last value.
    const QVector<QStringRef> items = splitKeep(text, kItemSep);
    for (const QStringRef &item : items) {
        const int colon = item.indexOf(kFieldSep);
        // Each item needs exactly one ':'. An empty item, from ";;" or a trailing ';', has none
        // and is refused; an empty text gives one empty item and fails too.
        if (colon < 0 || item.indexOf(kFieldSep, colon + 1) >= 0) {
            qWarning().noquote() << "the etList size != 2 error! msg:" << text;
            return false;
        }
        const QStringRef key = item.left(colon);
        const QStringRef value = item.mid(colon + 1);
        const StrokeKey kind = strokeKey(key);
        if (kind == StrokeKey::Unknown) {
            qWarning().noquote() << "the etType unknown error! msg:" << text;
            return false;
        }
        // The t item carries base64 text, so it skips the unsigned parse that every other key
        // needs.
        if (kind == StrokeKey::T) {
            QString decoded;
            if (!decodeBase64(value, decoded)) {
                qWarning().noquote() << "the text base64 error! msg:" << text;
                return false;
            }
            signal.setText(decoded);
            continue;
        }
        quint32 number = 0;
        if (!parseUInt(value, number)) {
            qWarning().noquote() << "the etValue analysis error! msg:" << text;
            return false;
        }
        switch (kind) {
        case StrokeKey::Pi:
            signal.setId(number);
            break;
        case StrokeKey::Pc:
            signal.setColorPacked(number);
            break;
        case StrokeKey::Pw:
            // This keeps the int cast from turning a large width negative.
            if (number > quint32(std::numeric_limits<int>::max())) {
                qWarning().noquote() << "the penWidth error! msg:" << text;
                return false;
            }
            signal.setPenWidth(int(number));
            break;
        case StrokeKey::S:
            // The shape number must not exceed ShapeTypeMax before it is stored.
            if (number > DrawSignal::ShapeTypeMax) {
                qWarning().noquote() << "the shape type error! msg:" << text;
                return false;
            }
            signal.setShapeTypeUInt(number);
            break;
        case StrokeKey::It:
            signal.setTemp(number);
            break;
        case StrokeKey::Px:
        case StrokeKey::Sp:
        case StrokeKey::Ep:
            // Every point is checked against DrawSignal's own packing rule before it is stored.
            if (!signal.isPackedPointValid(number)) {
                qWarning().noquote() << "the packed point error! msg:" << text;
                return false;
            }
            if (kind == StrokeKey::Px)
                signal.appendPackedPoint(number);
            else if (kind == StrokeKey::Sp)
                signal.setStartPointPacked(number);
            else
                signal.setEndPointPacked(number);
            break;
        default:
            break;
        }
    }
    // A text without an s item still succeeds and leaves the shape as the signal held it.
    return true;
}

// ---- Position and point -----------------------------------------------------------------

bool TSProtocolAnalysis::fromDrawControl(const DrawControl &control, QString &text)
{
    // The fileId is the only free text in a position, and the numbers are written as they are, for
    // example "f:3:0:10".
    if (!canCarry(control.getFileId(), kFileIdForbidden, "fileId"))
        return false;
    text = control.getFileId() + kFieldSep + QString::number(control.getPageId()) + kFieldSep
           + QString::number(control.getStepId()) + kFieldSep
           + QString::number(control.getPageCount());
    return true;
}

bool TSProtocolAnalysis::toDrawControl(DrawControl &control, const QString &text)
{
    // The four ':' parts are fileId, page, step and page count. The fileId may be empty, but the
    // numbers must be unsigned decimals.
    const QVector<QStringRef> parts = splitKeep(text, kFieldSep);
    if (parts.size() != 4) {
        qWarning().noquote() << "the msgList size != 3 error! msg:" << text;
        return false;
    }
    quint32 page = 0;
    quint32 step = 0;
    quint32 count = 0;
    if (!parseUInt(parts.at(1), page) || !parseUInt(parts.at(2), step)
        || !parseUInt(parts.at(3), count)) {
        qWarning().noquote() << "the quint32 analysis error! msg:" << text;
        return false;
    }
    // Nothing is set until all three numbers have parsed, so control is unchanged on failure.
    control.setFileId(parts.at(0).toString());
    control.setPageId(page);
    control.setStepId(step);
    control.setPageCount(count);
    return true;
}

bool TSProtocolAnalysis::fromPoint(const QPoint &point, QString &text)
{
    // x and y are written as signed numbers, so QPoint(-20, 150) gives "-20:150".
    text = QString::number(point.x()) + kFieldSep + QString::number(point.y());
    return true;
}

bool TSProtocolAnalysis::toPoint(QPoint &point, const QString &text)
{
    const QVector<QStringRef> parts = splitKeep(text, kFieldSep);
    if (parts.size() != 2) {
        qWarning().noquote() << "the point analysis error_2! msg:" << text;
        return false;
    }
    int x = 0;
    int y = 0;
    // Each coordinate only has to fit in an int; no other range is enforced here.
    if (!parseInt(parts.at(0), x) || !parseInt(parts.at(1), y)) {
        qWarning().noquote() << "the point analysis error_1! msg:" << text;
        return false;
    }
    point = QPoint(x, y);
    return true;
}

// ---- Base64 -----------------------------------------------------------------------------

bool TSProtocolAnalysis::toBase64(const QString &text, QString &coded)
{
    // The UTF-8 bytes are encoded in URL-safe base64. The output is plain ASCII, so the Latin-1
    // conversion keeps it as it is, and it holds none of the packet's separators.
    coded = QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    return true;
}

bool TSProtocolAnalysis::fromBase64(const QString &coded, QString &text)
{
    // Only the coded text is logged on failure.
    if (!decodeBase64(QStringRef(&coded), text)) {
        qWarning().noquote() << "the base64 analysis error! msg:" << coded;
        return false;
    }
    return true;
}

// ---- Chat -------------------------------------------------------------------------------

bool TSProtocolAnalysis::readChatMessage(const QString &packet, ChatMessage &message)
{
    QVector<QStringRef> fields;
    // Six fields: kind 1, chat type, sender, send time, receiver and base64 content.
    if (!splitPacket(packet, 6, "the msgList size != 7 error! msg:", fields))
        return false;
    quint32 type = 0;
    if (!parseUInt(fields.at(1), type) || type > quint32(ChatMessage::MuteOn)) {
        qWarning().noquote() << "the cmType unknown error! msg:" << packet;
        return false;
    }
    qint64 seconds = 0;
    // The send time is Unix seconds and may be negative. The receive time is not carried; it is
    // taken from the local clock below.
    if (!parseInt64(fields.at(3), seconds)) {
        qWarning().noquote() << "the sendTime analysis error! msg:" << packet;
        return false;
    }
    QString content;
    if (!decodeBase64(fields.at(5), content)) {
        qWarning().noquote() << "the content base64 error! msg:" << packet;
        return false;
    }
    // Every field is checked first, so a refused packet leaves the message untouched.
    message.setCmType(int(type));
    message.setFromId(fields.at(2).toString());
    message.setSendTime(QDateTime::fromSecsSinceEpoch(seconds));
    message.setToId(fields.at(4).toString());
    message.setContent(content);
    message.setRecvTime(QDateTime::currentDateTime());
    return true;
}

bool TSProtocolAnalysis::sendChatMessage(const ChatMessage &message, QString &packet)
{
    const int type = message.getCmType();
    if (type < ChatMessage::Personal || type > ChatMessage::MuteOn) {
        qWarning().noquote() << "the cmType unknown error! cmType:" << type;
        return false;
    }
    // Both ids go into '$' fields without encoding, so they are checked; the content is base64 and
    // needs no check.
    if (!canCarry(message.getFromId(), kPacketForbidden, "fromId")
        || !canCarry(message.getToId(), kPacketForbidden, "toId"))
        return false;
    // An invalid send time is written as 0 seconds.
    const qint64 seconds = message.getSendTime().isValid()
                               ? message.getSendTime().toSecsSinceEpoch()
                               : 0;
    QString content;
    toBase64(message.getContent(), content);
    // The layout is "1$<type>$<from>$<seconds>$<to>$<base64 content>".
    packet = QStringLiteral("1$") + QString::number(type) + kPacketSep + message.getFromId()
             + kPacketSep + QString::number(seconds) + kPacketSep + message.getToId()
             + kPacketSep + content;
    return true;
}

// ---- Ctrl -------------------------------------------------------------------------------

bool TSProtocolAnalysis::readCtrlMessage(const QString &packet, CtrlMessage &message)
{
    QVector<QStringRef> fields;
    if (!splitPacket(packet, 2, "the msgList size != 2 error! msg:", fields))
        return false;
    // The second field is a ':' body that holds the type plus one to three more parts, depending
    // on the type.
    const QVector<QStringRef> parts = fields.at(1).split(kFieldSep, Qt::KeepEmptyParts);
    if (parts.size() < 2 || parts.size() > 4) {
        qWarning().noquote() << "the dataList size < 3 or size > 4 error! msg:" << packet;
        return false;
    }
    quint32 type = 0;
    if (!parseUInt(parts.at(0), type)) {
        qWarning().noquote() << "the cmType toUInt error! msg:" << packet;
        return false;
    }
    // The type is unsigned, so exceeding LateFinishAck is the only way to be out of range.
    if (type > CtrlMessage::LateFinishAck) {
        qWarning().noquote() << "the cmType unknown error! msg:" << packet << "cmType:" << type;
        return false;
    }
    switch (type) {
    case CtrlMessage::LateStageSent:
    case CtrlMessage::LateStageReceived: {
        // Late stage messages need exactly stage:userId:count after the type.
        if (parts.size() != 4) {
            qWarning().noquote() << "the dataList size < 4 error! msg:" << packet;
            return false;
        }
        int stage = 0;
        quint32 count = 0;
        if (!parseInt(parts.at(1), stage) || !parseUInt(parts.at(3), count)) {
            qWarning().noquote() << "the lateCtrl analysis error! msg:" << packet;
            return false;
        }
        message.setCmType(type);
        // The stage int is cast to LateCtrlType with no range check.
        message.setLateCtrlType(CtrlMessage::LateCtrlType(stage));
        message.setUserId(parts.at(2).toString());
        message.setLateCountSum(count);
        return true;
    }
    case CtrlMessage::UICtrl:
    case CtrlMessage::UICtrlNoAction: {
        // The sender's id is needed for a reply; a body without it is refused.
        if (parts.size() != 3) {
            qWarning().noquote() << "the dataList size != 3 error! msg:" << packet;
            return false;
        }
        int page = 0;
        if (!parseInt(parts.at(1), page)) {
            qWarning().noquote() << "the uiCtrlType analysis error! msg:" << packet;
            return false;
        }
        message.setCmType(type);
        message.setUiCtrlType(page);
        message.setUserId(parts.at(2).toString());
        return true;
    }
    default:
        // Other types carry only the user id after the type.
        if (parts.size() != 2) {
            qWarning().noquote() << "the dataList size != 2 error! msg:" << packet;
            return false;
        }
        message.setCmType(type);
        message.setUserId(parts.at(1).toString());
        return true;
    }
}

bool TSProtocolAnalysis::sendCtrlMessage(const CtrlMessage &message, QString &packet)
{
    const quint32 type = message.getCmType();
    if (type > CtrlMessage::LateFinishAck) {
        qWarning().noquote() << "the cmType unknown error! cmType:" << type;
        return false;
    }
    // userId sits inside the ':' body, so it may hold neither ':' nor '$' nor a tab or newline.
    if (!canCarry(message.getUserId(), kBodyForbidden, "userId"))
        return false;
    QString body = QString::number(type) + kFieldSep;
    switch (type) {
    case CtrlMessage::LateStageSent:
    case CtrlMessage::LateStageReceived:
        body += QString::number(int(message.getLateCtrlType())) + kFieldSep + message.getUserId()
                + kFieldSep + QString::number(message.getLateCountSum());
        break;
    case CtrlMessage::UICtrl:
    case CtrlMessage::UICtrlNoAction:
        body += QString::number(message.getUiCtrlType()) + kFieldSep + message.getUserId();
        break;
    default:
        body += message.getUserId();
        break;
    }
    // The layouts are "2$<type>:<stage>:<user>:<count>", "2$<type>:<ui>:<user>" and
    // "2$<type>:<user>".
    packet = QStringLiteral("2$") + body;
    return true;
}

// ---- Stream media -----------------------------------------------------------------------

bool TSProtocolAnalysis::readStreamMediaMessage(const QString &packet, StreamMediaMessage &message)
{
    QVector<QStringRef> fields;
    // Eight fields: kind 3, type, from, to, stream id, error code, third-party id and first-reply
    // id. The ids may be empty.
    if (!splitPacket(packet, 8, "the msgList size != 4 error! msg:", fields))
        return false;
    int type = 0;
    int error = 0;
    // The error code may be any int, negatives included.
    if (!parseInt(fields.at(1), type) || !parseInt(fields.at(5), error)) {
        qWarning().noquote() << "the msgType error! msg:" << packet;
        return false;
    }
    if (type < 0 || type > StreamMediaMessage::SMMTypeMax) {
        qWarning().noquote() << "the smmType unknown error! msg:" << packet;
        return false;
    }
    message.setSmmType(type);
    message.setFromUserId(fields.at(2).toString());
    message.setToUserId(fields.at(3).toString());
    message.setStreamId(fields.at(4).toString());
    message.setErrorType(error);
    message.setTripartiteUserId(fields.at(6).toString());
    message.setFirstReplyId(fields.at(7).toString());
    return true;
}

bool TSProtocolAnalysis::sendStreamMediaMessage(const StreamMediaMessage &message, QString &packet)
{
    const int type = message.getSmmType();
    if (type < 0 || type > StreamMediaMessage::SMMTypeMax) {
        qWarning().noquote() << "the smmType unknown error! smmType:" << type;
        return false;
    }
    // Every id is written raw into a '$' field, so each one is checked for separators first.
    if (!canCarry(message.getFromUserId(), kPacketForbidden, "fromUserId")
        || !canCarry(message.getToUserId(), kPacketForbidden, "toUserId")
        || !canCarry(message.getStreamId(), kPacketForbidden, "streamId")
        || !canCarry(message.getTripartiteUserId(), kPacketForbidden, "tripartiteUserId")
        || !canCarry(message.getFirstReplyId(), kPacketForbidden, "firstReplyId"))
        return false;
    // The field order matches readStreamMediaMessage: type, from, to, stream, error, third party,
    // first reply.
    packet = QStringLiteral("3$") + QString::number(type) + kPacketSep + message.getFromUserId()
             + kPacketSep + message.getToUserId() + kPacketSep + message.getStreamId()
             + kPacketSep + QString::number(message.getErrorType()) + kPacketSep
             + message.getTripartiteUserId() + kPacketSep + message.getFirstReplyId();
    return true;
}

// ---- Device -----------------------------------------------------------------------------

bool TSProtocolAnalysis::readDeviceMessage(const QString &packet, DeviceMessage &message)
{
    QVector<QStringRef> fields;
    if (!splitPacket(packet, 5, "the msgList size != 5 error! msg:", fields))
        return false;
    quint32 type = 0;
    // The microphone and camera counts are kept as text; this layer does not check that they are
    // numbers.
    if (!parseUInt(fields.at(1), type) || type > quint32(DeviceMessage::Answer)) {
        qWarning().noquote() << "the deviceType unknown error! msg:" << packet;
        return false;
    }
    message.setType(int(type));
    message.setUserId(fields.at(2).toString());
    message.setMicrophoneCount(fields.at(3).toString());
    message.setCameraCount(fields.at(4).toString());
    return true;
}

bool TSProtocolAnalysis::sendDeviceMessage(const DeviceMessage &message, QString &packet)
{
    const int type = message.getType();
    if (type < DeviceMessage::Request || type > DeviceMessage::Answer) {
        qWarning().noquote() << "the deviceType unknown error! type:" << type;
        return false;
    }
    // The user id and both counts are written raw into '$' fields, so each is checked first.
    if (!canCarry(message.getUserId(), kPacketForbidden, "userId")
        || !canCarry(message.getMicrophoneCount(), kPacketForbidden, "microphoneCount")
        || !canCarry(message.getCameraCount(), kPacketForbidden, "cameraCount"))
        return false;
    packet = QStringLiteral("4$") + QString::number(type) + kPacketSep + message.getUserId()
             + kPacketSep + message.getMicrophoneCount() + kPacketSep + message.getCameraCount();
    return true;
}

// ---- Video courseware -------------------------------------------------------------------

bool TSProtocolAnalysis::readVideoCourseMessage(const QString &packet, VideoCourseMessage &message)
{
    QVector<QStringRef> fields;
    if (!splitPacket(packet, 3, "the msgList size != 3 error !msg:", fields))
        return false;
    // The body is fileId:time:length:pause, so the file id can't hold ':'.
    const QVector<QStringRef> parts = fields.at(2).split(kFieldSep, Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        qWarning().noquote() << "the dataList != 4 error! msg:" << packet;
        return false;
    }
    quint32 type = 0;
    // Only types 0 and 1 are accepted, the same two that sendVideoCourseMessage allows.
    if (!parseUInt(fields.at(1), type) || type >= 2) {
        qWarning().noquote() << "the vcmType unknow error! msg:" << packet;
        return false;
    }
    int time = 0;
    int length = 0;
    quint32 pause = 0;
    if (!parseInt(parts.at(1), time) || !parseInt(parts.at(2), length)
        || !parseUInt(parts.at(3), pause)) {
        qWarning().noquote() << "the videoCourse analysis error! msg:" << packet;
        return false;
    }
    message.setVcmType(type);
    message.setFileIdAll(parts.at(0).toString());
    message.setVideoTime(time);
    message.setVideoLength(length);
    // Any nonzero pause value means paused; the writer only ever sends '0' or '1'.
    message.setIsPause(pause != 0);
    return true;
}

bool TSProtocolAnalysis::sendVideoCourseMessage(const VideoCourseMessage &message, QString &packet)
{
    if (message.getVcmType() > 1) {
        qWarning().noquote() << "the getVideoCourseType unknown error! cmType:"
                             << message.getVcmType();
        return false;
    }
    // fileIdAll travels inside the ':' body, so it may hold neither ':' nor the packet separators.
    if (!canCarry(message.getFileIdAll(), kBodyForbidden, "fileIdAll"))
        return false;
    // The layout is "5$<type>$<fileId>:<time>:<length>:<0 or 1>", for example "5$0$f:12:300:1".
    packet = QStringLiteral("5$") + QString::number(message.getVcmType()) + kPacketSep
             + message.getFileIdAll() + kFieldSep + QString::number(message.getVideoTime())
             + kFieldSep + QString::number(message.getVideoLength()) + kFieldSep
             + (message.getIsPause() ? QLatin1Char('1') : QLatin1Char('0'));
    return true;
}
