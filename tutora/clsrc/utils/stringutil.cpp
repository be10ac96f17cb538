/*
 * Turns JSON answers into lists of string-keyed variant maps and back, checks the requestStatus
 * and requestBody envelope of web answers, makes random strings and maps Chinese text to pinyin
 * initials. The JSON readers append to the list they are given and keep what it already held.
 * pinyinInitials encodes the text as GBK byte pairs and looks each pair up in the level-1 boundary
 * table or the level-2 table.
 */
#include "utils/stringutil.h"

#include "utils/pinyintable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtDebug>

namespace {

// Start values of the pronunciation-ordered level-1 characters (zone × 100 + position).
struct PinyinBoundary
{
    int start;
    char letter;
};

// Rows are in rising start order; a code takes the letter of the last row whose start is not above
// it.
constexpr PinyinBoundary kLevel1Boundaries[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'},
    {2433, 'G'}, {2594, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'},
    {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'},
    {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};

// One map per array element. Each element starts from a fresh map, so no key of an earlier
// element leaks into a later one; a non-object element gives an empty map.
void appendArray(const QJsonArray &array, RecordList &list)
{
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        QMap<QString, QVariant> map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), it.value().isNull() ? QVariant() : it.value().toVariant());
        list.append(map);
    }
}

} // namespace

namespace {

// The envelope list reader; loginStatus, when given, receives "loginStatu" whatever the status.
bool readEnvelopeList(const QString &json, RecordList &list, QString *loginStatus)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A list comes back only for an object whose requestStatus is the string "success" and whose
    // requestBody is an array; the login status is copied before that check, so it is set even on
    // failure.
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject object = doc.object();
        if (loginStatus && object.contains(QStringLiteral("loginStatu")))
            *loginStatus = object.value(QStringLiteral("loginStatu")).toString();
        const QJsonValue status = object.value(QStringLiteral("requestStatus"));
        const QJsonValue body = object.value(QStringLiteral("requestBody"));
        if (status.isString() && status.toString() == QLatin1String("success") && body.isArray()) {
            appendArray(body.toArray(), list);
            return true;
        }
    }
    // After a clean parse with a refused envelope, the logged code is 0.
    qWarning() << "json parse error! jsonerror:" << int(error.error);
    return false;
}

} // namespace

bool StringUtil::httpJsonToList(const QString &json, RecordList &list)
{
    return readEnvelopeList(json, list, nullptr);
}

bool StringUtil::httpJsonToList(const QString &json, RecordList &list, QString &loginStatus)
{
    return readEnvelopeList(json, list, &loginStatus);
}

bool StringUtil::httpJsonToString(const QString &json, QString &loginStatus, QString &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    const QJsonValue login = object.value(QStringLiteral("loginStatus"));
    if (login.isString())
        loginStatus = login.toString();
    // Only the type of requestStatus is checked here, not its value.
    if (!object.value(QStringLiteral("requestStatus")).isString())
        return false;
    const QJsonValue requestBody = object.value(QStringLiteral("requestBody"));
    if (requestBody.isString()) {
        body = requestBody.toString();
        return true;
    }
    if (requestBody.isObject()) {
        const QJsonValue result = requestBody.toObject().value(QStringLiteral("result"));
        if (result.isString()) {
            // A result string "1" gives "success"; any other string, "0" included, gives "error".
            body = result.toString() == QLatin1String("1") ? QStringLiteral("success")
                                                            : QStringLiteral("error");
            return true;
        }
    }
    return false;
}

bool StringUtil::jsonToList(const QString &json, RecordList &list)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "the json analysisError! jsonError:" << int(error.error);
        return false;
    }
    if (!doc.isArray()) {
        qWarning() << "the json is not array error! jsonError:" << int(error.error);
        return false;
    }
    appendArray(doc.array(), list);
    return true;
}

bool StringUtil::listToJson(const RecordList &list, QString &json)
{
    QJsonArray array;
    for (const QMap<QString, QVariant> &map : list) {
        QJsonObject object;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            object.insert(it.key(), it.value().toString());
        array.append(object);
    }
    // Always returns true; an empty list gives "[]".
    json = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    return true;
}

QJsonObject StringUtil::stringToJsonObject(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

QString StringUtil::randomString(int count, const QString &alphabet)
{
    QString result;
    if (alphabet.isEmpty() || count <= 0)
        return result;
    result.reserve(count);
    // bounded(size) gives an index from 0 to size - 1, drawn from the system generator.
    QRandomGenerator *generator = QRandomGenerator::system();
    const quint32 size = quint32(alphabet.size());
    for (int i = 0; i < count; ++i)
        result.append(alphabet.at(int(generator->bounded(size))));
    return result;
}

QString StringUtil::pinyinInitials(const QString &text)
{
    // The algorithm works on GB2312 byte pairs whatever the system's own 8-bit encoding is.
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    // Without a GBK codec, the local 8-bit encoding is used instead.
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLocal8Bit();
    QString result;
    const int size = bytes.size();
    int i = 0;
    while (i < size) {
        const int b1 = quint8(bytes.at(i));
        // A lone last byte pairs with 0, so it never passes the pair test and is copied alone.
        const int b2 = i + 1 < size ? quint8(bytes.at(i + 1)) : 0;
        if (b1 >= 0xA1 && b2 >= 0xA1) {
            // Zone and position are each counted from 0xA1 as 1: the pair 0xB0 0xA1 gives 16 × 100
            // + 1 = 1601, the first level-1 start.
            const int c = (b1 - 160) * 100 + (b2 - 160);
            if (c >= 1601 && c <= 5589) {
                for (int row = int(std::size(kLevel1Boundaries)) - 1; row >= 0; --row) {
                    if (kLevel1Boundaries[row].start <= c) {
                        result.append(QLatin1Char(kLevel1Boundaries[row].letter));
                        break;
                    }
                }
            } else {
                // Counts level-2 positions from the pair 0xD8 0xA1, 94 per zone, so 0xD9 0xA1
                // gives 94. A pair from 5590 to the end of zone 55, such as 0xD7 0xFA, gives a
                // negative index and is copied as two characters.
                const int p = (b1 - 0xD8) * 94 + (b2 - 0xA1);
                if (p >= 0 && p < kPinyinLevel2Count) {
                    result.append(QLatin1Char(kPinyinLevel2Table[p]));
                } else {
                    result.append(QChar(b1));
                    result.append(QChar(b2));
                }
            }
            i += 2;
        } else {
            // A single byte becomes the character with that code, so ASCII passes unchanged.
            result.append(QChar(b1));
            ++i;
        }
    }
    return result;
}
