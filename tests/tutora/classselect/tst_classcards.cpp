// The rules of one class card (tag, title, lesson line, the 24-hour opening rule, series
// cards), the start offered by the creation dialog, and the refresh guard: tables, no peer.
#include "logcapture.h"

#include "class/classcreateview.h"
#include "class/classinfowidget.h"
#include "class/selectclassview.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>


namespace {

// A fixed clock handed to every card computation, so the 24-hour rule and the expected time
// strings are measured from one known instant and not from the wall clock.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0, 0));

// Builds the base lesson the card tests vary. Id, title, teacher and sort 3 are fixed, and only
// the lesson type and begin string come from the caller; the expected lesson line in liveCard_data
// depends on this sort and title.
GroupInfo lesson(int lessonType, const QString &begin)
{
    GroupInfo g;
    g.setId(QStringLiteral("501"));
    g.setTitle(QStringLiteral("函数"));
    g.setBeginTime(begin);
    g.setTeacherName(QStringLiteral("王老师"));
    g.setSort(3);
    g.setLessonType(lessonType);
    return g;
}

} // namespace

class TestClassCards : public QObject
{
    Q_OBJECT

private slots:
    void subjectTag_data();
    void subjectTag();
    void liveCard_data();
    void liveCard();
    void unparsableBeginStaysEnterable();
    void seriesCard();
    void cardWidgetShowsAndEmits();
    void nextFiveMinutes_data();
    void nextFiveMinutes();
    void refreshGuard_data();
    void refreshGuard();
};

void TestClassCards::subjectTag_data()
{
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<QString>("subjectName");
    QTest::addColumn<QString>("tag");
    // The tag for each lessonType from 0 to 8, in order; row N expects tags[N], so reordering the
    // array breaks the mapping the test checks.
    const char *tags[] = {"公共班", "班级组", "辅导班", "临时课", "在线课",
                          "校务会", "家长会", "名师课", "辅导课"};
    for (int type = 0; type <= 8; ++type)
        QTest::addRow("type %d", type) << type << QString() << QString::fromUtf8(tags[type]);
    // Any type outside 0 to 8, including an unset -1, is expected to fall back to the same tag as
    // type 3.
    QTest::newRow("unknown 9") << 9 << QString() << QStringLiteral("临时课");
    QTest::newRow("unset -1") << -1 << QString() << QStringLiteral("临时课");
    // A non-empty subject name is expected to replace the type tag whatever the type.
    QTest::newRow("subject wins") << 4 << QStringLiteral("物理") << QStringLiteral("物理");
}

void TestClassCards::subjectTag()
{
    QFETCH(int, lessonType);
    QFETCH(QString, subjectName);
    QFETCH(QString, tag);
    GroupInfo g = lesson(lessonType, QStringLiteral("2026-03-10 12:00:00"));
    g.setSubjectName(subjectName);
    QCOMPARE(ClassInfoWidget::cardText(g, ClassInfoWidget::LiveMode, kNow).subjectTag, tag);
}

void TestClassCards::liveCard_data()
{
    QTest::addColumn<GroupInfo>("info");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("infoText");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<bool>("enabled");

    const QString lessonLine = QStringLiteral("第3节 函数 开课时间：%1");
    // at formats kNow plus an offset in the same pattern as the begin strings, so a row's begin
    // and its expected lesson line come from one value.
    auto at = [](qint64 secondsFromNow) {
        return kNow.addSecs(secondsFromNow).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // These two begins sit on either side of the opening boundary: 86400 s ahead is still
    // enterable and 86401 s is not, so a lesson opens once it starts at most 24 hours from now,
    // boundary included.
    const QString in24h = at(86400);
    const QString in24h1s = at(86401);
    QTest::newRow("starts in 24 h: open") << lesson(4, in24h) << QStringLiteral("函数")
                                          << lessonLine.arg(in24h) << QStringLiteral("进入课堂") << true;
    QTest::newRow("24 h and 1 s: closed") << lesson(4, in24h1s) << QStringLiteral("函数")
                                          << lessonLine.arg(in24h1s) << QStringLiteral("进入课堂")
                                          << false;
    // A lesson that began a day ago stays enterable; the rule only closes lessons that lie too far
    // ahead.
    QTest::newRow("started yesterday: open") << lesson(4, at(-86400)) << QStringLiteral("函数")
                                             << lessonLine.arg(at(-86400))
                                             << QStringLiteral("进入课堂") << true;
    // Types 5 and 6 get the meeting wording on the button, and the 24-hour rule still applies to
    // them, as the closed type-6 row shows.
    QTest::newRow("meeting 5") << lesson(5, at(60)) << QStringLiteral("函数") << lessonLine.arg(at(60))
                               << QStringLiteral("进入会议") << true;
    QTest::newRow("meeting 6, closed") << lesson(6, in24h1s) << QStringLiteral("函数")
                                       << lessonLine.arg(in24h1s) << QStringLiteral("进入会议")
                                       << false;
    // A parent title is expected to replace the card title, while the lesson line keeps the
    // lesson's own title.
    GroupInfo series = lesson(0, at(60));
    series.setParentTitle(QStringLiteral("高一数学"));
    QTest::newRow("parent title") << series << QStringLiteral("高一数学") << lessonLine.arg(at(60))
                                  << QStringLiteral("进入课堂") << true;
    GroupInfo unsorted = lesson(4, at(60));
    unsorted.setSort(0);
    // A sort of 0 or below is expected to give a placeholder in place of the numbered lesson line.
    QTest::newRow("sort 0") << unsorted << QStringLiteral("函数") << QStringLiteral("...")
                            << QStringLiteral("进入课堂") << true;
    unsorted.setSort(-2);
    QTest::newRow("sort -2") << unsorted << QStringLiteral("函数") << QStringLiteral("...")
                             << QStringLiteral("进入课堂") << true;
}

void TestClassCards::liveCard()
{
    QFETCH(GroupInfo, info);
    QFETCH(QString, title);
    QFETCH(QString, infoText);
    QFETCH(QString, buttonText);
    QFETCH(bool, enabled);
    const ClassCardText card = ClassInfoWidget::cardText(info, ClassInfoWidget::LiveMode, kNow);
    QCOMPARE(card.title, title);
    QCOMPARE(card.centerText, QStringLiteral("课程预告："));
    QCOMPARE(card.infoText, infoText);
    QCOMPARE(card.buttonText, buttonText);
    QCOMPARE(card.enterEnabled, enabled);
    // The tooltip explains the 24-hour rule only when entering is refused, and is empty otherwise.
    QCOMPARE(card.buttonToolTip, enabled ? QString() : QStringLiteral("课程开始前24小时可以进入课堂"));
    QCOMPARE(card.lecturer, QStringLiteral("王老师"));
    // No grade and no class: the class label keeps what it had.
    QVERIFY(!card.hasClassLabel);
}

void TestClassCards::unparsableBeginStaysEnterable()
{
    // Captures log output while the loop runs, so the parse warning can be checked after it.
    LogCapture log;
    // Three begins that do not parse: empty, wrong separators, and a day that does not exist. Each
    // is expected to leave entering enabled with no tooltip.
    for (const QString &begin : {QString(), QStringLiteral("2026/03/12 10:00"),
                                 QStringLiteral("2026-02-30 10:00:00")}) {
        const ClassCardText card =
            ClassInfoWidget::cardText(lesson(4, begin), ClassInfoWidget::LiveMode, kNow);
        QVERIFY2(card.enterEnabled, qPrintable(begin));
        QVERIFY(card.buttonToolTip.isEmpty());
    }
    QVERIFY(log.anyContains("the beginTime does not parse"));
}

void TestClassCards::seriesCard()
{
    // Begins 30 days after kNow, far outside the 24-hour window, yet a series card is expected to
    // stay enterable.
    GroupInfo g = lesson(4, kNow.addDays(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    g.setPlanBeginTime(QStringLiteral("2026-04-01"));
    g.setPlanEndTime(QStringLiteral("2026-06-30"));
    g.setGradeName(QStringLiteral("七年级"));
    const ClassCardText card = ClassInfoWidget::cardText(g, ClassInfoWidget::SeriesMode, kNow);
    QCOMPARE(card.centerText, QStringLiteral("系列课时间："));
    QCOMPARE(card.infoText, QStringLiteral("2026-04-01 至 2026-06-30"));
    QCOMPARE(card.buttonText, QStringLiteral("列表"));
    // A series opens whatever its lessons' times.
    QVERIFY(card.enterEnabled);
    QVERIFY(card.buttonToolTip.isEmpty());
    QVERIFY(card.hasClassLabel);
    // With a grade and no class name the label is the grade, a space and the empty class name.
    QCOMPARE(card.classLabel, QStringLiteral("七年级 "));
}

void TestClassCards::cardWidgetShowsAndEmits()
{
    ClassInfoWidget card(ClassInfoWidget::LiveMode);
    // 90000 s is 25 hours ahead, one hour past the window, so the button starts disabled.
    GroupInfo g = lesson(0, kNow.addSecs(90000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    g.setGradeName(QStringLiteral("七年级"));
    g.setClassName(QStringLiteral("一班"));
    card.setGroupInfo(g, kNow);
    card.show();
    auto *enter = card.findChild<QPushButton *>("enterPushButton");
    QVERIFY(enter);
    QCOMPARE(card.findChild<QLabel *>("classNameLabel")->text(), QStringLiteral("七年级 一班"));
    QCOMPARE(card.findChild<QLabel *>("classSubjectLabel")->text(), QStringLiteral("公共班"));
    QVERIFY(!enter->isEnabled());

    // A later filling without grade and class keeps the class label.
    g.setGradeName(QString());
    g.setClassName(QString());
    // Moving the begin to kNow opens the button; the class label keeps the earlier grade and
    // class.
    g.setBeginTime(kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    card.setGroupInfo(g, kNow);
    QCOMPARE(card.findChild<QLabel *>("classNameLabel")->text(), QStringLiteral("七年级 一班"));
    QVERIFY(enter->isEnabled());
    // The spy is attached only once the button is enabled; the click must emit once, carrying the
    // lesson with id 501.
    QSignalSpy entered(&card, &ClassInfoWidget::signalEnterButtonClicked);
    QTest::mouseClick(enter, Qt::LeftButton);
    QCOMPARE(entered.size(), 1);
    QCOMPARE(entered.first().first().value<GroupInfo>().id(), QStringLiteral("501"));
}

void TestClassCards::nextFiveMinutes_data()
{
    QTest::addColumn<QDateTime>("t");
    QTest::addColumn<QDateTime>("expected");
    const QDate day(2026, 3, 10);
    // The expected rounding goes up to the next multiple of five minutes and keeps the seconds:
    // 10:07:30 gives 10:10:30. A minute already on a multiple of five is returned unchanged, even
    // with seconds, as with 10:05:12.
    QTest::newRow("10:07:30") << QDateTime(day, QTime(10, 7, 30)) << QDateTime(day, QTime(10, 10, 30));
    QTest::newRow("on the mark") << QDateTime(day, QTime(10, 5, 12)) << QDateTime(day, QTime(10, 5, 12));
    QTest::newRow("10:59") << QDateTime(day, QTime(10, 59, 0)) << QDateTime(day, QTime(11, 0, 0));
    // Rounding up crosses midnight into the next day, and at the last day of the year into the
    // next year.
    QTest::newRow("23:58 next day") << QDateTime(day, QTime(23, 58, 0))
                                    << QDateTime(day.addDays(1), QTime(0, 0, 0));
    QTest::newRow("year end") << QDateTime(QDate(2026, 12, 31), QTime(23, 56, 5))
                              << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5));
}

void TestClassCards::nextFiveMinutes()
{
    QFETCH(QDateTime, t);
    QFETCH(QDateTime, expected);
    QCOMPARE(ClassCreateView::nextFiveMinutes(t), expected);
}

void TestClassCards::refreshGuard_data()
{
    // Click times in milliseconds, fed in order to one guard; accepted holds the expected answer
    // for each click.
    QTest::addColumn<QList<qint64>>("clicksMs");
    QTest::addColumn<QList<bool>>("accepted");
    QTest::newRow("first click") << QList<qint64>{0} << QList<bool>{true};
    // A click less than 4000 ms after the last accepted one is refused; exactly 4000 ms later is
    // accepted again.
    QTest::newRow("3 s apart") << QList<qint64>{1000, 4000} << QList<bool>{true, false};
    QTest::newRow("3.999 s apart") << QList<qint64>{1000, 4999} << QList<bool>{true, false};
    QTest::newRow("4 s apart") << QList<qint64>{1000, 5000} << QList<bool>{true, true};
    // A refused click does not move the mark.
    QTest::newRow("refused, then 4 s after the accepted")
        << QList<qint64>{0, 2000, 3500, 4000} << QList<bool>{true, false, false, true};
}

void TestClassCards::refreshGuard()
{
    QFETCH(QList<qint64>, clicksMs);
    QFETCH(QList<bool>, accepted);
    // A fresh guard for each row, so the first click is accepted whatever its time, including 0.
    RefreshGuard guard;
    for (int i = 0; i < clicksMs.size(); ++i)
        QCOMPARE(guard.tryAccept(clicksMs.at(i)), accepted.at(i));
}

QTEST_MAIN(TestClassCards)
#include "tst_classcards.moc"
