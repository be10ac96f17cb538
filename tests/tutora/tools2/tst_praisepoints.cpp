// The praise toast and the points window, built as the school-class board builds them, fed by
// the class server's praise forwards and points lines through the real server link: counts in
// the student list, the toast's text and fade, the replay to a late joiner, and the points
// window's texts.
#include "toolsrig.h"
#include "testenv.h"

#include "profession/boardtoolwindows.h"
#include "view/praiseview.h"
#include "viewui/integralview.h"
#include "window/titleview.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace PresenceJson;

class TstPraisePoints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void praiseForward_data();
    void praiseForward();
    void secondPraiseRestartsTheFade();
    void lateJoinerGetsTheCounts();
    void pointsLine_data();
    void pointsLine();
    void laterPointsReplaceEarlier();

private:
    int run = 0;
    // Ids unique to each test: the presence table lives as long as the process.
    QString id(const char *name) const { return QStringLiteral("%1-%2").arg(run).arg(name); }
};

void TstPraisePoints::initTestCase()
{
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
}

void TstPraisePoints::init()
{
    ++run;
    ToolsRig::signIn(id("L"), QStringLiteral("王老师"), id("L"));
}

void TstPraisePoints::praiseForward_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("storedCount");
    QTest::addColumn<bool>("toast");
    QTest::addColumn<QString>("text");

    QTest::newRow("student") << "s1" << "3" << "1" << 3 << true << "老师表扬了 张三";
    QTest::newRow("own name") << "s2" << "1" << "1" << 1 << true << "老师表扬了 你";
    QTest::newRow("silent") << "s1" << "4" << "0" << 4 << false << QString();
    QTest::newRow("markup name") << "s3" << "2" << "1" << 2 << true << "老师表扬了 <b>Bo</b>";
    QTest::newRow("unknown user") << "nobody" << "7" << "1" << -1 << true << "老师表扬了 ";
    QTest::newRow("count not a number") << "s1" << "abc" << "0" << 0 << false << QString();
    QTest::newRow("other flag") << "s1" << "5" << "2" << 5 << false << QString();
}

void TstPraisePoints::praiseForward()
{
    QFETCH(QString, who);
    QFETCH(QString, count);
    QFETCH(QString, flag);
    QFETCH(int, storedCount);
    QFETCH(bool, toast);
    QFETCH(QString, text);

    ToolsRig rig;
    QVERIFY(rig.start());
    // s2 carries the teacher's own name: a second account of the same person.
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("s1"), "张三", "1"),
                         user(id("s2"), "王老师", "1"), user(id("s3"), "<b>Bo</b>", "1")}));
    QTRY_COMPARE(rig.users->studentCount(), 3u);
    PraiseView *praise = BoardToolWindows::buildPraise(&rig.board, rig.users);
    QSignalSpy changed(praise, &PraiseView::signalPraiseBtnChanged);

    const QString uid = who == "nobody" ? who : id(qPrintable(who));
    QVERIFY(rig.forward("4", QStringLiteral("%1@%2@%3").arg(uid, count, flag)));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), uid);
    QCOMPARE(changed.at(0).at(1).toInt(), count.toInt());
    // The student list took the count into the user's record.
    if (storedCount >= 0)
        QCOMPARE(ToolsRig::stored(uid).getPraiseCount(), storedCount);
    else
        QVERIFY(!g_userInfoHash.containsUserInfo(uid));
    QCOMPARE(praise->isVisible(), toast);
    if (!toast) {
        QVERIFY(praise->textLabel()->text().isEmpty());
        return;
    }
    QCOMPARE(praise->textLabel()->text(), text);
    QCOMPARE(praise->textLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(praise->fade()->state(), QAbstractAnimation::Running);
    QVERIFY(praise->windowFlags() & Qt::ToolTip);
    QVERIFY(praise->windowFlags() & Qt::FramelessWindowHint);
    // Placed from the middle of the screen; a long name widens it to the right.
    QCOMPARE(praise->height(), 218);
    QVERIFY(praise->width() >= 136);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(praise->pos(), QPoint(screen.width() / 2 - 68, screen.height() / 2 - 109));
    // The picture fades, the name does not. The fade and its end do not depend on the text:
    // watched to its end once, not for every name.
    if (QByteArray(QTest::currentDataTag()) == "student")
        QTRY_VERIFY_WITH_TIMEOUT(!praise->isVisible(), 6000);
}

void TstPraisePoints::secondPraiseRestartsTheFade()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("a"), "Anna", "1"),
                         user(id("b"), "Bob", "1")}));
    QTRY_COMPARE(rig.users->studentCount(), 2u);
    PraiseView *praise = BoardToolWindows::buildPraise(&rig.board, rig.users);
    QSignalSpy hidden(praise->fade(), &QPropertyAnimation::finished);

    QVERIFY(rig.forward("4", id("a") + "@1@1"));
    QTRY_VERIFY(praise->isVisible());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QCOMPARE(praise->textLabel()->text(), QStringLiteral("老师表扬了 Anna"));
    QTest::qWait(1000);
    QVERIFY(praise->fade()->currentTime() >= 900);

    QVERIFY(rig.forward("4", id("b") + "@1@1"));
    QTRY_COMPARE(praise->textLabel()->text(), QStringLiteral("老师表扬了 Bob"));
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QVERIFY2(praise->fade()->currentTime() < 500, qPrintable(QString::number(praise->fade()->currentTime())));
    // Past the first praise's end the toast still stands, fading from the second.
    while (sinceFirst.elapsed() < PraiseView::kFadeMs + 300)
        QTest::qWait(50);
    QVERIFY(praise->isVisible());
    QCOMPARE(hidden.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!praise->isVisible(), 6000);
    QCOMPARE(hidden.count(), 1);
    QVERIFY(sinceSecond.elapsed() >= PraiseView::kFadeMs - 100);
}

void TstPraisePoints::lateJoinerGetsTheCounts()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("a"), "Anna", "1"),
                         user(id("b"), "Bob", "1"), user(id("c"), "Cid", "1")}));
    QTRY_COMPARE(rig.users->studentCount(), 3u);
    PraiseView *praise = BoardToolWindows::buildPraise(&rig.board, rig.users);

    // The lines to the late joiner about this test's students (the user table keeps the
    // students of earlier tests, with their counts).
    const QString prefix = id("");
    const auto replayed = [&] {
        QList<QStringList> out;
        for (const QStringList &f : rig.link.forwards())
            if (f.value(1) == id("late") && f.value(2).startsWith(prefix))
                out << f;
        std::sort(out.begin(), out.end());
        return out;
    };
    // Nobody praised in this class yet: nothing to replay.
    praise->sendLateState(id("late"));
    QTest::qWait(300);
    QCOMPARE(replayed(), QList<QStringList>());

    QVERIFY(rig.forward("4", id("a") + "@3@0"));
    QVERIFY(rig.forward("4", id("c") + "@1@1"));
    QTRY_COMPARE(ToolsRig::stored(id("c")).getPraiseCount(), 1);

    praise->sendLateState(id("late"));
    QTRY_COMPARE(replayed().size(), 2);
    QTest::qWait(300);
    QCOMPARE(replayed(), (QList<QStringList>{{"1", id("late"), id("a") + "@3@0", "4"},
                                             {"1", id("late"), id("c") + "@1@0", "4"}}));

    // The lecturer joining late gets no replay.
    rig.link.peer.clearReceived();
    praise->sendLateState(id("L"));
    QVERIFY(rig.link.quietAfter(0));
}

void TstPraisePoints::pointsLine_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("numberShown");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("info");

    QTest::newRow("5") << "5" << true << "+5" << "积分";
    QTest::newRow("05 as received") << "05" << true << "+05" << "积分";
    QTest::newRow("0") << "0" << false << QString() << "感谢您的付出!";
    QTest::newRow("not a number") << "abc" << false << QString() << "感谢您的付出!";
    QTest::newRow("markup") << "<b>7</b>" << false << QString() << "感谢您的付出!";
}

void TstPraisePoints::pointsLine()
{
    QFETCH(QString, points);
    QFETCH(bool, numberShown);
    QFETCH(QString, number);
    QFETCH(QString, info);

    ToolsRig rig;
    QVERIFY(rig.start());
    IntegralView *view = nullptr;
    TitleView *frame = BoardToolWindows::buildIntegral(&rig.board, view);
    QCOMPARE(frame->title(), QStringLiteral("积分"));
    QCOMPARE(frame->flags(), 0x46u);
    QVERIFY(!frame->isVisible());
    QCOMPARE(view->size(), QSize(400, 300));
    QCOMPARE(view->info1Label()->text(), QStringLiteral("本次课程已结束!"));

    QVERIFY(rig.link.peer.sendLine({"19", points}));
    QTRY_VERIFY(frame->isVisible());
    QCOMPARE(view->integralLabel()->isVisible(), numberShown);
    if (numberShown) {
        QCOMPARE(view->integralLabel()->text(), number);
        QCOMPARE(view->integralLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view->integralLabel()->styleSheet().contains("#ff8214"));
    }
    QCOMPARE(view->info2Label()->text(), info);
}

void TstPraisePoints::laterPointsReplaceEarlier()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    auto *board = new QObject;
    IntegralView *view = nullptr;
    QPointer<TitleView> frame = BoardToolWindows::buildIntegral(board, view);
    QSignalSpy shown(view, &IntegralView::signalShowOut);
    for (const char *points : {"12", "0", "3"})
        QVERIFY(rig.link.peer.sendLine({"19", points}));
    // A line without the points field is only logged.
    QVERIFY(rig.link.peer.sendLine({"19"}));
    QTRY_COMPARE(shown.count(), 3);
    QVERIFY(rig.link.quietAfter(0));
    QCOMPARE(shown.count(), 3);
    QVERIFY(view->integralLabel()->isVisible());
    QCOMPARE(view->integralLabel()->text(), QStringLiteral("+3"));
    QCOMPARE(view->info2Label()->text(), QStringLiteral("积分"));
    // The window goes with the board.
    QVERIFY(frame);
    delete board;
    QVERIFY(!frame);
}

QTEST_MAIN(TstPraisePoints)
#include "tst_praisepoints.moc"
