// The recording bar's rules as tables: file names, time texts, start-failure texts, and which
// share addresses are taken.
#include "record/recordui.h"
#include "record/sharertmpcontext.h"

#include <QtTest>

// Checks four pure rules of the recording bar through QtTest's data-driven form. Each `*_data`
// slot builds a table, and QtTest runs the slot of the same name once per row, fetching the
// columns by name. The rules covered are recording file names, elapsed-time texts, start-failure
// label and tip texts, and which share addresses are taken. Each row calls a static helper of
// RecordUI or ShareRtmpContext and compares its result. No state passes between rows or slots.
class TstRecordRules : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void timeTexts_data();
    void timeTexts();
    void errorTexts_data();
    void errorTexts();
    void shareAddresses_data();
    void shareAddresses();
};

void TstRecordRules::fileNames_data()
{
    QTest::addColumn<int>("classType");
    QTest::addColumn<QString>("pushStreamId");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("name");
    QTest::newRow("type 6") << 6 << "P" << "U" << "6_P_U_20200407063617.ts";
    // Class type 0 is written as 1 in the name, so rows for types 0 and 1 expect the same name.
    QTest::newRow("type 0 gives 1") << 0 << "P" << "U" << "1_P_U_20200407063617.ts";
    QTest::newRow("type 1") << 1 << "P" << "U" << "1_P_U_20200407063617.ts";
    QTest::newRow("type 8") << 8 << "P" << "U" << "8_P_U_20200407063617.ts";
    // An empty push id keeps both of its separators, leaving a double underscore instead of
    // dropping the field.
    QTest::newRow("no push id yet") << 0 << "" << "U" << "1__U_20200407063617.ts";
    // An id holding a slash, a backslash, a control character or a lone dot is emptied whole, not
    // stripped: "a/b" gives an empty field, never "ab".
    QTest::newRow("push id with a path") << 6 << "../x" << "U" << "6__U_20200407063617.ts";
    QTest::newRow("push id with a slash") << 6 << "a/b" << "U" << "6__U_20200407063617.ts";
    QTest::newRow("user id with a backslash") << 6 << "P" << "a\\b" << "6_P__20200407063617.ts";
    QTest::newRow("user id with a control character") << 6 << "P" << QString("u\n1") << "6_P__20200407063617.ts";
    QTest::newRow("user id dot") << 6 << "P" << "." << "6_P__20200407063617.ts";
}

void TstRecordRules::fileNames()
{
    QFETCH(int, classType);
    QFETCH(QString, pushStreamId);
    QFETCH(QString, userId);
    QFETCH(QString, name);
    // 06:36:17 in the afternoon's clock too: the hours are on the 24-hour clock.
    const QDateTime when(QDate(2020, 4, 7), QTime(6, 36, 17));
    // The name is type, push id, user id and a stamp of year, month, day, hour, minute and second,
    // joined by underscores with a ".ts" ending.
    QCOMPARE(RecordUI::recordFileName(classType, pushStreamId, userId, when), name);
    const QDateTime evening(QDate(2020, 4, 7), QTime(18, 36, 17));
    // Only the stamp and ending are checked here, since the first comparison already covered the
    // fields before them.
    QVERIFY(RecordUI::recordFileName(classType, pushStreamId, userId, evening).endsWith("_20200407183617.ts"));
}

void TstRecordRules::timeTexts_data()
{
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0LL << "00:00:00";
    QTest::newRow("59 s") << 59LL << "00:00:59";
    QTest::newRow("one hour") << 3600LL << "01:00:00";
    // 3725 s is 1 h, 2 min and 5 s, so each field is padded to two digits.
    QTest::newRow("3725 s") << 3725LL << "01:02:05";
    QTest::newRow("99 hours 59:59") << 359999LL << "99:59:59";
    // 360000 s is exactly 100 h, and the expected text keeps only two hour digits, so the hour
    // wraps back to 00.
    QTest::newRow("100 hours keep two digits") << 360000LL << "00:00:00";
}

void TstRecordRules::timeTexts()
{
    QFETCH(qlonglong, seconds);
    QFETCH(QString, text);
    QCOMPARE(RecordUI::recordTimeText(seconds), text);
}

void TstRecordRules::errorTexts_data()
{
    const QString audioLabel = QStringLiteral("音频设备打开失败");
    const QString audioTip = QStringLiteral("音频开启失败，请退出课堂进行设备检测。");
    const QString videoLabel = QStringLiteral("视频设备打开失败");
    const QString videoTip = QStringLiteral("视频开启失败，请退出课堂进行设备检测。");
    const QString fileLabel = QStringLiteral("输出文件打开失败");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tip");
    QTest::newRow("1") << 1 << audioLabel << audioTip;
    QTest::newRow("3") << 3 << audioLabel << audioTip;
    QTest::newRow("9") << 9 << audioLabel << audioTip;
    QTest::newRow("10") << 10 << videoLabel << videoTip;
    QTest::newRow("12") << 12 << videoLabel << videoTip;
    // Codes 13, 26 and 27 expect both outputs emptied, while 28, 29 and 33 expect the file label
    // with an empty tip.
    QTest::newRow("13") << 13 << QString() << QString();
    QTest::newRow("26") << 26 << QString() << QString();
    QTest::newRow("27") << 27 << QString() << QString();
    QTest::newRow("28") << 28 << fileLabel << QString();
    QTest::newRow("29") << 29 << fileLabel << QString();
    QTest::newRow("33") << 33 << fileLabel << QString();
}

void TstRecordRules::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QFETCH(QString, tip);
    // Both outputs start non-empty, so rows that expect empty strings prove recordErrorTexts
    // overwrites its outputs instead of leaving them.
    QString gotLabel = QStringLiteral("old");
    QString gotTip = QStringLiteral("old");
    RecordUI::recordErrorTexts(code, gotLabel, gotTip);
    QCOMPARE(gotLabel, label);
    QCOMPARE(gotTip, tip);
}

void TstRecordRules::shareAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("taken");
    QTest::newRow("rtmp") << "rtmp://127.0.0.1:1935/live/abc" << true;
    QTest::newRow("rtmps") << "rtmps://media.example.com/live/abc?key=1" << true;
    // The scheme is matched without regard to case, and both rtmp and rtmps are taken.
    QTest::newRow("upper-case scheme") << "RTMP://media.example.com/live/abc" << true;
    QTest::newRow("http") << "http://media.example.com/live/abc" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("plain path") << "/tmp/x.flv" << false;
    // A string that only contains an rtmp address after another prefix is refused, as is an rtmp
    // address with an empty host.
    QTest::newRow("ffmpeg protocol list") << "concat:rtmp://a/b|file:/etc/passwd" << false;
    QTest::newRow("no host") << "rtmp:///live/abc" << false;
    QTest::newRow("empty") << "" << false;
}

void TstRecordRules::shareAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, taken);
    QCOMPARE(ShareRtmpContext::isShareUrl(url), taken);
}

// QTEST_MAIN supplies main, and the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TstRecordRules)
#include "tst_recordrules.moc"
