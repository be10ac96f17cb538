/*
 * Tests the string helpers of StringUtil with Qt Test: HTTP-style JSON replies turned into record
 * lists or text, JSON arrays converted to and from record lists, JSON objects made from text,
 * random strings, pinyin initials with the level-2 letter table they use, and a 64-bit hash that
 * also works at compile time. Most checks are data-driven: each *_data slot adds named rows, and
 * its partner slot fetches one row per run. The parsing checks put a row in the output list first,
 * so they show that results are appended and that a failed parse leaves the list as it was.
 * Expected warnings are declared with ignoreMessage before the call, so a missing warning also
 * fails the row.
 */
#include "utils/pinyintable.h"
#include "utils/stringutil.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

class TestStringUtil : public QObject
{
    Q_OBJECT

private slots:
    void httpJsonToList_data();
    void httpJsonToList();
    void httpJsonToListLoginStatu_data();
    void httpJsonToListLoginStatu();
    void httpJsonToString_data();
    void httpJsonToString();
    void jsonToList_data();
    void jsonToList();
    void listToJson();
    void stringToJsonObject();
    void randomString();
    void pinyinInitials_data();
    void pinyinInitials();
    void pinyinLevel2Table_data();
    void pinyinLevel2Table();
    void hashFnv1a64();
};

using Map = QMap<QString, QVariant>;
// Registers the record list type with the meta-type system, which QTest::addColumn and QFETCH need
// in order to store it in a data column; Map is only shorthand for building rows.
Q_DECLARE_METATYPE(RecordList)

void TestStringUtil::httpJsonToList_data()
{
    // The warning column holds the exact text httpJsonToList must log on failure, or is empty when
    // no warning is expected.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<RecordList>("appended");
    QTest::addColumn<QString>("warning");

    // No failing row appends anything. The number after jsonerror is the JSON parse error code,
    // which is 0 (no parse error) whenever the text parsed but its shape was rejected, as with
    // this error status.
    QTest::newRow("error status, empty body")
        << R"({"requestStatus":"error","requestBody":[]})" << false << RecordList()
        << "json parse error! jsonerror: 0";
    QTest::newRow("success, empty body")
        << R"({"requestStatus":"success","requestBody":[]})" << true << RecordList() << "";
    // Every element starts from a fresh map: b of the first element does not leak.
    QTest::newRow("two elements, fresh maps")
        << R"({"requestStatus":"success","requestBody":[{"a":1,"b":2},{"a":3}]})" << true
        << RecordList{Map{{"a", 1.0}, {"b", 2.0}}, Map{{"a", 3.0}}} << "";
    // Elements are converted one by one. The 5 is not an object, so it yields an empty map in its
    // place and later positions are kept. A JSON null becomes an invalid QVariant. Numbers in the
    // rows arrive as doubles, hence 1.0.
    QTest::newRow("non-object element is an empty map")
        << R"({"requestStatus":"success","requestBody":[{"a":"x"},5,{"c":null}]})" << true
        << RecordList{Map{{"a", "x"}}, Map{}, Map{{"c", QVariant()}}} << "";
    // Only the exact string success is accepted, so Success fails just as error does.
    QTest::newRow("status case-sensitive")
        << R"({"requestStatus":"Success","requestBody":[]})" << false << RecordList()
        << "json parse error! jsonerror: 0";
    QTest::newRow("status not a string")
        << R"({"requestStatus":1,"requestBody":[]})" << false << RecordList()
        << "json parse error! jsonerror: 0";
    // A body that is an object rather than an array is rejected even though the status is success.
    QTest::newRow("body is an object")
        << R"({"requestStatus":"success","requestBody":{"result":"1"}})" << false << RecordList()
        << "json parse error! jsonerror: 0";
    QTest::newRow("document is an array") << R"([{"a":1}])" << false << RecordList()
                                          << "json parse error! jsonerror: 0";
    // Truncated text fails in the parser itself, so the code is non-zero; empty text gives yet
    // another code.
    QTest::newRow("malformed") << R"({"requestStatus":)" << false << RecordList()
                               << "json parse error! jsonerror: 1";
    QTest::newRow("empty text") << "" << false << RecordList()
                                << "json parse error! jsonerror: 5";
}

void TestStringUtil::httpJsonToList()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(RecordList, appended);
    QFETCH(QString, warning);

    // The out list is appended to, never cleared.
    const Map previous{{"old", "row"}};
    // The seeded row lets the final comparison show that new rows go after it and that a failed
    // call adds nothing.
    RecordList list{previous};
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(StringUtil::httpJsonToList(json, list), ok);
    QCOMPARE(list, RecordList{previous} + appended);
}

void TestStringUtil::httpJsonToListLoginStatu_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("loginStatus");

    // This overload fills its status argument from the loginStatu key even when the request status
    // makes the call fail: here it returns false, yet status becomes 0.
    QTest::newRow("loginStatu with error status")
        << R"({"loginStatu":"0","requestStatus":"error","requestBody":[]})" << false << "0";
    // The key spelled loginStatus is not looked at, so status keeps the test's unchanged sentinel.
    QTest::newRow("loginStatus is not read")
        << R"({"loginStatus":"0","requestStatus":"success","requestBody":[]})" << true
        << "unchanged";
    // A non-string value reads as an empty string, which still overwrites the sentinel.
    QTest::newRow("loginStatu not a string reads empty")
        << R"({"loginStatu":1,"requestStatus":"success","requestBody":[]})" << true << "";
}

void TestStringUtil::httpJsonToListLoginStatu()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(QString, loginStatus);

    RecordList list;
    // Starting from a sentinel shows whether the call wrote status at all.
    QString status = QStringLiteral("unchanged");
    // Every failing row in this table fails on the request status, so the parse code in its
    // warning is 0.
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, "json parse error! jsonerror: 0");
    QCOMPARE(StringUtil::httpJsonToList(json, list, status), ok);
    QCOMPARE(status, loginStatus);
}

void TestStringUtil::httpJsonToString_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("loginStatus");
    QTest::addColumn<QString>("body");

    // Unlike httpJsonToList, an error status is not a failure here: a string body is handed back
    // as text and the call returns true.
    QTest::newRow("error status, text body")
        << R"({"requestStatus":"error","requestBody":"wrong code"})" << true << "-" << "wrong code";
    // An object body is reduced to its result field. The string 1 gives success and 0 gives error,
    // while a numeric result is rejected and text stays at its sentinel.
    QTest::newRow("result 1") << R"({"requestStatus":"success","requestBody":{"result":"1"}})"
                              << true << "-" << "success";
    QTest::newRow("result 0") << R"({"requestStatus":"success","requestBody":{"result":"0"}})"
                              << true << "-" << "error";
    QTest::newRow("result number") << R"({"requestStatus":"success","requestBody":{"result":1}})"
                                   << false << "-" << "-";
    // The loginStatus key is written even when the call returns false; rows without the key leave
    // status at the - sentinel.
    QTest::newRow("login status kept on failure")
        << R"({"loginStatus":"2","requestBody":"x"})" << false << "2" << "-";
    QTest::newRow("login status and body")
        << R"({"loginStatus":"1","requestStatus":"success","requestBody":"ok"})" << true << "1"
        << "ok";
    // An array body, malformed text and a top-level array all fail without touching either output.
    QTest::newRow("body array") << R"({"requestStatus":"success","requestBody":[]})" << false
                                << "-" << "-";
    QTest::newRow("malformed") << "{" << false << "-" << "-";
    QTest::newRow("not an object") << R"(["requestStatus"])" << false << "-" << "-";
}

void TestStringUtil::httpJsonToString()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(QString, loginStatus);
    QFETCH(QString, body);

    // Both outputs start at -, so each row can tell a written value from an untouched one.
    QString status = QStringLiteral("-");
    QString text = QStringLiteral("-");
    QCOMPARE(StringUtil::httpJsonToString(json, status, text), ok);
    QCOMPARE(status, loginStatus);
    QCOMPARE(text, body);
}

void TestStringUtil::jsonToList_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<RecordList>("appended");
    QTest::addColumn<QString>("warning");

    // jsonToList wants a top-level array. An object parses but is refused, with code 0 in the
    // warning.
    QTest::newRow("object") << R"({"a":1})" << false << RecordList()
                            << "the json is not array error! jsonError: 0";
    // The parse error code depends on where the parser stops, so the row only requires some
    // non-zero number, matched as a pattern.
    QTest::newRow("malformed") << R"([{"a":1)" << false << RecordList()
                               << "the json analysisError! jsonError: [1-9][0-9]*";
    // String values stay strings, and each object keeps only its own keys.
    QTest::newRow("array") << R"([{"id":"1","n":"x"},{"id":"2"}])" << true
                           << RecordList{Map{{"id", "1"}, {"n", "x"}}, Map{{"id", "2"}}} << "";
    QTest::newRow("empty array") << "[]" << true << RecordList() << "";
}

void TestStringUtil::jsonToList()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(RecordList, appended);
    QFETCH(QString, warning);

    // As with httpJsonToList, the seeded row must survive and new rows are appended after it.
    RecordList list{Map{{"keep", 1}}};
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + warning + "$"));
    QCOMPARE(StringUtil::jsonToList(json, list), ok);
    QCOMPARE(list, (RecordList{Map{{"keep", 1}}} + appended));
}

void TestStringUtil::listToJson()
{
    QString json;
    // Values are written as JSON strings, so the integer 7 comes out quoted.
    QVERIFY(StringUtil::listToJson(RecordList{Map{{"id", 7}, {"name", "x"}}}, json));
    QCOMPARE(json, QStringLiteral(R"([{"id":"7","name":"x"}])"));

    // The output string is replaced, not appended to: after the first call it held one object, and
    // now it holds only the empty array.
    QVERIFY(StringUtil::listToJson(RecordList(), json));
    QCOMPARE(json, QStringLiteral("[]"));

    // Chinese text round-trips through the array reader.
    RecordList back;
    // An empty map becomes an empty object and comes back as an empty map in the same list
    // position.
    QVERIFY(StringUtil::listToJson(RecordList{Map{{"t", QStringLiteral("语文")}}, Map{}}, json));
    QVERIFY(StringUtil::jsonToList(json, back));
    const RecordList expected{Map{{"t", QStringLiteral("语文")}}, Map{}};
    QCOMPARE(back, expected);
}

void TestStringUtil::stringToJsonObject()
{
    // Only text whose top level is an object gives a filled result; an array, malformed text and
    // empty text all give an empty object.
    QCOMPARE(StringUtil::stringToJsonObject(R"({"domain":"a.b"})").value("domain").toString(),
             QStringLiteral("a.b"));
    QVERIFY(StringUtil::stringToJsonObject("[1]").isEmpty());
    QVERIFY(StringUtil::stringToJsonObject("{").isEmpty());
    QVERIFY(StringUtil::stringToJsonObject("").isEmpty());
}

void TestStringUtil::randomString()
{
    // The alphabet has 62 characters, and every character drawn from it must be a digit or an
    // ASCII letter.
    const QString alphabet = QLatin1String(kRandomAlphabet);
    QCOMPARE(alphabet.size(), 62);
    const QString a = StringUtil::randomString(40, alphabet);
    const QString b = StringUtil::randomString(40, alphabet);
    QCOMPARE(a.size(), 40);
    QVERIFY(QRegularExpression("^[0-9A-Za-z]{40}$").match(a).hasMatch());
    // Drawn from the strong generator: two calls in the same millisecond differ.
    QVERIFY(a != b);
    // With a one-character alphabet every pick is that character, so length 3 gives xxx. An empty
    // alphabet or a zero length yields an empty string.
    QCOMPARE(StringUtil::randomString(3, "x"), QStringLiteral("xxx"));
    QCOMPARE(StringUtil::randomString(5, QString()), QString());
    QCOMPARE(StringUtil::randomString(0, alphabet), QString());
}

void TestStringUtil::pinyinInitials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");

    // ASCII characters, spaces and digits included, pass through unchanged, while each Chinese
    // character becomes one upper-case letter.
    QTest::newRow("ascii unchanged") << "Abc 123_x" << "Abc 123_x";
    QTest::newRow("two level-1 characters") << QStringLiteral("张三") << "ZS";
    QTest::newRow("mixed") << QStringLiteral("李a明9") << "LaM9";
    // These rows pin the first and last characters of the level-1 range, where a wrong range bound
    // would change the result.
    QTest::newRow("first level-1 character") << QStringLiteral("啊") << "A";
    QTest::newRow("last level-1 character") << QStringLiteral("座") << "Z";
    // Level-2 characters come from the letter table: its first and last entries.
    QTest::newRow("first level-2 character") << QStringLiteral("亍") << "C";
    // A level-2 position with no reading yields [ from the table instead of a letter.
    QTest::newRow("level-2 without reading") << QStringLiteral("丨") << "[";
    QTest::newRow("last level-2 character") << QStringLiteral("齄") << "Z";
    QTest::newRow("empty") << "" << "";
}

void TestStringUtil::pinyinInitials()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(StringUtil::pinyinInitials(text), initials);
}

// The stated properties of the level-2 letter table. Positions without a reading come from the
// readings data (scripts/pinyin-table): all five lie in the fixed beginning, on radical forms.
void TestStringUtil::pinyinLevel2Table_data()
{
    // The table is read as Latin-1 text so that QString functions can check its length and
    // characters.
    const QString table = QString::fromLatin1(kPinyinLevel2Table);
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // Each row compares a derived value with the stated one as strings, so one pair of columns
    // serves counts, slices and filters alike.
    QTest::newRow("size") << QString::number(table.size()) << "3008";
    QTest::newRow("beginning") << table.left(60)
                               << "CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSCYJSYY[PGKBZGY[YWJKGK";
    QTest::newRow("end") << table.right(40) << "RTJZXQJBHLMHMJJZMQASLDCYXYQDLQCAFYWYXQHZ";
    // Removing every upper-case letter and every [ must leave nothing, which shows the table holds
    // no other character.
    QTest::newRow("only upper-case letters and [")
        << QString(table).remove(QRegularExpression("[A-Z\\[]")) << "";
    QTest::newRow("positions without a reading") << QString::number(table.count('[')) << "5";
    // Past the first 60 entries there is no [, so all five positions without a reading lie in the
    // slice checked by the beginning row.
    QTest::newRow("none beyond the fixed beginning") << QString::number(table.mid(60).count('[')) << "0";
}

void TestStringUtil::pinyinLevel2Table()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TestStringUtil::hashFnv1a64()
{
    // With empty input no byte is mixed in, so the result is the starting value, whatever that is.
    QCOMPARE(::hashFnv1a64("", kFnv1a64Basis), kFnv1a64Basis);
    QCOMPARE(::hashFnv1a64("", 42), quint64(42));
    // Published 64-bit FNV-1a values.
    QCOMPARE(::hashFnv1a64("a", kFnv1a64Basis), quint64(0xaf63dc4c8601ec8cull));
    QCOMPARE(::hashFnv1a64("foobar", kFnv1a64Basis), quint64(0x85944171f73967e8ull));
    // Usable as a case label.
    static_assert(::hashFnv1a64("a", kFnv1a64Basis) == 0xaf63dc4c8601ec8cull);
    // Bytes above 0x7F count as signed values widened to 64 bits.
    const char high[] = {char(0xE4), 0};
    // This is one step for the single byte. 0xE4 as a signed char is -28, which widens to
    // 0xFFFFFFFFFFFFFFE4. That value is xored into the starting value, and the result is
    // multiplied, wrapping modulo 2 to the 64 through unsigned overflow.
    const quint64 expected = (kFnv1a64Basis ^ 0xFFFFFFFFFFFFFFE4ull) * 0x100000001B3ull;
    QCOMPARE(::hashFnv1a64(high, kFnv1a64Basis), expected);
}

// Builds a main that runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestStringUtil)
#include "tst_stringutil.moc"
