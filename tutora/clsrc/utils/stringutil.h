#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// One map per JSON object: how web-API replies and JSON lists reach the windows.
using RecordList = QList<QMap<QString, QVariant>>;

// The alphabet of every random id (machine id, request ids, object ids).
inline constexpr char kRandomAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

inline constexpr quint64 kFnv1a64Basis = 0xCBF29CE484222325ull;

// 64-bit FNV-1a of a NUL-terminated byte string; constexpr so that codecs can switch on it.
constexpr quint64 hashFnv1a64(const char *str, quint64 hash)
{
    for (; *str != '\0'; ++str) {
        // Each byte counts as a signed 8-bit value widened to 64 bits.
        hash = (hash ^ static_cast<quint64>(static_cast<qint64>(static_cast<signed char>(*str))))
               * 0x100000001B3ull;
    }
    return hash;
}

// Static JSON helpers for the web-API reply envelope and small text helpers. Re-entrant.
class StringUtil
{
public:
    // Success envelope whose "requestBody" is an array: one map per element, appended to list.
    static bool httpJsonToList(const QString &json, RecordList &list);
    // As above; also copies "loginStatu" into loginStatus when present, whatever the status says.
    static bool httpJsonToList(const QString &json, RecordList &list, QString &loginStatus);
    // A text body, or an object body with a text "result" ("1" gives "success", else "error").
    static bool httpJsonToString(const QString &json, QString &loginStatus, QString &body);
    // A bare JSON array, one map per element, appended to list.
    static bool jsonToList(const QString &json, RecordList &list);
    // Every value written as a JSON string, compact.
    static bool listToJson(const RecordList &list, QString &json);
    static QJsonObject stringToJsonObject(const QString &json);
    // count characters drawn from alphabet by the system's strong generator; empty for an
    // empty alphabet.
    static QString randomString(int count, const QString &alphabet);
    // Every GB2312 Chinese character replaced by the upper-case initial of its pinyin.
    static QString pinyinInitials(const QString &text);
    // A tool tip that shows text from outside as it stands: Qt takes a tip that looks like
    // markup for markup, so it is handed over escaped; empty stays empty (no tip).
    static QString plainToolTip(const QString &text);
};
