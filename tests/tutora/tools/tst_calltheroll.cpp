// The roll call against the loopback class server through the real server link, its ticks
// driven by the test: the start and end lines, the answers, late arrivals with the time left,
// the list of who did not answer, a start that cannot go out, the assistant's roll call, and the
// board's frame that follows the window's size.
#include "toolsrig.h"

#include "mainmenu/menubutton.h"
#include "userinfo/userinfomanager.h"
#include "viewui/tipwidget.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kCountPicture = QStringLiteral("count.png");

QStringList rowTexts(const QTableWidget *t)
{
    QStringList out;
    for (int row = 0; row < t->rowCount(); ++row)
        out << t->item(row, 0)->text() + "|" + t->item(row, 1)->text();
    return out;
}

} // namespace

class TestCallTheRoll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rollCallFromStartToList();
    void notAnsweredNeverBelowZero();
    void lateArrivalGetsTheTimeLeft_data();
    void lateArrivalGetsTheTimeLeft();
    void startThatCannotGoOutDoesNotStart_data();
    void startThatCannotGoOutDoesNotStart();
    void closingDuringTheRollCallKeepsItRunning();
    void boardWiresAssistantMenuAndSize();

private:
    // Presses start and takes the countdown over from the window's timer.
    bool start();
    void ticks(int n);
    QString secs() const { return QString::number(roll->startedAt().toSecsSinceEpoch()); }
    bool respond(const QString &payload) { return link->peer.sendLine({"11", "10", payload}); }

    std::unique_ptr<ClassroomLink> link;
    std::unique_ptr<CallTheRoll> roll;
    qint64 clockMs = 0;
};

void TestCallTheRoll::init()
{
    g_userId = QStringLiteral("t1");
    g_userType = 0;
    g_classId = QStringLiteral("C100");
    g_scaleFactor = 1.0;
    g_boardShown = true;
    g_pushStreamId = QString::fromLatin1(ToolsRig::streamId);
    // Enrolled: s1-s3 in the lesson, s4 known but gone, s5 and s6 never came.
    g_courseStudents.clear();
    const QStringList names{"甲", "乙", "丙", "丁", "戊", "己"};
    for (int i = 0; i < names.size(); ++i)
        g_courseStudents.insert(QStringLiteral("s%1").arg(i + 1), names.at(i) + QStringLiteral(",10%1").arg(i));
    for (int i = 1; i <= 3; ++i)
        g_userInfoHash.insertUserInfo(ToolsRig::student(QStringLiteral("s%1").arg(i), names.at(i - 1)));
    g_userInfoHash.insertUserInfo(ToolsRig::student("s4", "丁", false));
    link = std::make_unique<ClassroomLink>();
    QVERIFY(link->start());
    roll = std::make_unique<CallTheRoll>();
    connect(&link->manager, &SocketClientManager::signalCallRollResponse, roll.get(),
            &CallTheRoll::onStudentResponse);
    clockMs = 0;
    roll->setClock([this] { return clockMs; });
    roll->show();
    QVERIFY(QTest::qWaitForWindowExposed(roll.get()));
}

void TestCallTheRoll::cleanup()
{
    roll.reset();
    link.reset();
}

bool TestCallTheRoll::start()
{
    QTest::mouseClick(roll->startButton(), Qt::LeftButton);
    roll->ticker()->stop();
    return roll->isRunning();
}

void TestCallTheRoll::ticks(int n)
{
    for (int i = 0; i < n; ++i)
        roll->onUpdateTime();
}

void TestCallTheRoll::rollCallFromStartToList()
{
    QSignalSpy sizes(roll.get(), &CallTheRoll::signalsReSetSize);
    QVERIFY(start());
    QVERIFY(qAbs(roll->startedAt().toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch()) <= 2);
    QVERIFY(link->waitForForwards(1));
    QCOMPARE(link->forwards().first(),
             QStringList({"0", "C100", "t1@0@" + secs() + "@20000@" + ToolsRig::streamId, "10"}));
    QCOMPARE(roll->statusLabel()->text(), QStringLiteral("答到进度：<font color=#0081FF>0</font>/6"));
    QVERIFY(roll->startButton()->styleSheet().contains(kCountPicture));
    // Pressing start again changes nothing.
    QTest::mouseClick(roll->startButton(), Qt::LeftButton);
    QVERIFY(link->quietAfter(1));

    // Answers: a repeat counts once, one with another start time not at all, one from a user
    // who is not enrolled does count.
    QVERIFY(respond("s1@" + secs() + "@"));
    QVERIFY(respond("s1@" + secs() + "@"));
    QVERIFY(respond("s4@" + QString::number(roll->startedAt().toSecsSinceEpoch() - 60) + "@"));
    QVERIFY(respond("x9@" + secs() + "@"));
    QVERIFY(respond("s5@" + secs() + "@"));
    QTRY_COMPARE(roll->answeredCount(), 3);
    QTest::qWait(200);
    QCOMPARE(roll->answeredCount(), 3);
    QCOMPARE(roll->statusLabel()->text(), QStringLiteral("答到进度：<font color=#0081FF >3</font>/6"));

    // The countdown on the button; the 20th tick ends it.
    ticks(1);
    QCOMPARE(roll->startButton()->text(), QStringLiteral("19"));
    ticks(18);
    QCOMPARE(roll->startButton()->text(), QStringLiteral("1"));
    QVERIFY(roll->isRunning());
    ticks(1);
    QVERIFY(!roll->isRunning());
    QVERIFY(link->waitForForwards(2));
    QCOMPARE(link->forwards().last(), QStringList({"0", "C100", "t1@1@@", "10"}));
    QCOMPARE(roll->resultText()->text(),
             QStringLiteral("本次点名已结束！已答到 <font color=#0081FF size=6>3 </font> 人,未答到 "
                            "<font color=#0081FF size=6>3</font> 人"));
    QCOMPARE(roll->listCaptionLabel()->text(), QStringLiteral("未答到学生名单:"));
    QVERIFY(roll->resultText()->isVisible());
    QVERIFY(roll->table()->isVisible());
    QVERIFY(!roll->startButton()->isVisible());
    QCOMPARE(sizes.last(), (QList<QVariant>{400, 500}));
    // Those in the lesson first in blue, then the absent ones.
    QCOMPARE(rowTexts(roll->table()),
             QStringList({"  1|  乙", "  2|  丙", "  3|  丁(未出勤)", "  4|  己(未出勤)"}));
    QCOMPARE(roll->table()->item(0, 1)->foreground().color(), QColor(0, 129, 255));
    QVERIFY(roll->table()->item(2, 1)->foreground().style() == Qt::NoBrush);
    // Answers after the end are ignored.
    QVERIFY(respond("s2@" + secs() + "@"));
    QTest::qWait(200);
    QCOMPARE(roll->answeredCount(), 3);

    // Closing brings the start button back; a new roll call starts fresh.
    roll->close();
    QCOMPARE(sizes.last(), (QList<QVariant>{400, 300}));
    QCOMPARE(roll->table()->rowCount(), 0);
    roll->show();
    QVERIFY(roll->startButton()->isVisible());
    QVERIFY(!roll->table()->isVisible());
    QCOMPARE(roll->statusLabel()->text(), QStringLiteral("点击开始"));
    QVERIFY(start());
    QCOMPARE(roll->answeredCount(), 0);
    ticks(1);
    QCOMPARE(roll->startButton()->text(), QStringLiteral("19"));
    ticks(19);
    QVERIFY(!roll->isRunning());
    QCOMPARE(roll->table()->rowCount(), 6);
}

void TestCallTheRoll::notAnsweredNeverBelowZero()
{
    g_courseStudents.clear();
    g_courseStudents.insert("s1", "甲,100");
    QVERIFY(start());
    QVERIFY(respond("s1@" + secs() + "@"));
    QVERIFY(respond("x8@" + secs() + "@"));
    QTRY_COMPARE(roll->answeredCount(), 2);
    ticks(20);
    QVERIFY(roll->resultText()->text().endsWith(
        QStringLiteral("未答到 <font color=#0081FF size=6>0</font> 人")));
    QCOMPARE(roll->table()->rowCount(), 0);
    // The larger type is used on screens scaled above 1.2.
    g_scaleFactor = 1.5;
    roll->onFinshCallRoll();
    QCOMPARE(roll->resultText()->text(),
             QStringLiteral("本次点名已结束！已答到<font color=#0081FF size=5>2</font>人,未答到<font "
                            "color=#0081FF size=5>0</font>人"));
}

void TestCallTheRoll::lateArrivalGetsTheTimeLeft_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("left");
    QTest::newRow("15 s in") << qint64(15000) << "s2" << "5000";
    QTest::newRow("just begun") << qint64(0) << "s2" << "20000";
    QTest::newRow("last second") << qint64(19500) << "s2" << "1000";
    QTest::newRow("past the end") << qint64(23000) << "s2" << "1000";
    QTest::newRow("already answered") << qint64(5000) << "s1" << QString();
}

void TestCallTheRoll::lateArrivalGetsTheTimeLeft()
{
    QFETCH(qint64, elapsed);
    QFETCH(QString, who);
    QFETCH(QString, left);
    // Idle: nobody is told anything.
    roll->onAddStudentList(ToolsRig::student(who, "乙"));
    clockMs = 100000;
    QVERIFY(start());
    QVERIFY(respond("s1@" + secs() + "@"));
    QTRY_COMPARE(roll->answeredCount(), 1);
    clockMs += elapsed;
    roll->onAddStudentList(ToolsRig::student(who, "乙"));
    if (left.isEmpty()) {
        QVERIFY(link->quietAfter(1));
        return;
    }
    QVERIFY(link->waitForForwards(2));
    QCOMPARE(link->forwards().size(), 2);
    QCOMPARE(link->forwards().last(),
             QStringList({"1", who, "t1@0@" + secs() + "@" + left + "@" + ToolsRig::streamId, "10"}));
}

void TestCallTheRoll::startThatCannotGoOutDoesNotStart_data()
{
    QTest::addColumn<bool>("noStreamId");
    QTest::addColumn<QString>("tip");
    QTest::newRow("no own stream id") << true << "视频尚未推流，点名未能发起!";
    QTest::newRow("link down") << false << "网络已断开，点名未能发起!";
}

void TestCallTheRoll::startThatCannotGoOutDoesNotStart()
{
    QFETCH(bool, noStreamId);
    QFETCH(QString, tip);
    if (noStreamId) {
        g_pushStreamId.clear();
    } else {
        link->peer.dropConnection();
        QTRY_VERIFY(!link->manager.isConnected());
    }
    QSignalSpy tips(roll.get(), &CallTheRoll::showMessageTip);
    QTest::mouseClick(roll->startButton(), Qt::LeftButton);
    QVERIFY(!roll->isRunning());
    QVERIFY(!roll->ticker()->isActive());
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first().at(0).toString(), tip);
    QCOMPARE(tips.first().at(1).toUInt(), 5u);
    QVERIFY(roll->startButton()->isVisible());
    QVERIFY(!roll->startButton()->styleSheet().contains(kCountPicture));
    QCOMPARE(roll->statusLabel()->text(), QStringLiteral("点击开始"));
    QTest::qWait(200);
    QCOMPARE(link->peer.receivedOfType(11).size(), 0);
    // Answers to a roll call that never started are not counted.
    roll->onStudentResponse("s1@" + secs() + "@");
    QCOMPARE(roll->answeredCount(), 0);
}

void TestCallTheRoll::closingDuringTheRollCallKeepsItRunning()
{
    QSignalSpy sizes(roll.get(), &CallTheRoll::signalsReSetSize);
    QVERIFY(start());
    ticks(5);
    roll->close();
    QVERIFY(roll->isRunning());
    QCOMPARE(sizes.size(), 0);
    roll->show();
    QCOMPARE(roll->startButton()->text(), QStringLiteral("15"));
    ticks(15);
    QVERIFY(!roll->isRunning());
    QVERIFY(link->waitForForwards(2));
    QCOMPARE(link->forwards().last().value(2), QStringLiteral("t1@1@@"));
}

void TestCallTheRoll::boardWiresAssistantMenuAndSize()
{
    roll.reset();
    link.reset();
    ToolsRig rig;
    QVERIFY(rig.start());
    TitleView *frame = rig.board->callRollFrame();
    QCOMPARE(frame->title(), QStringLiteral("课堂点名"));
    QCOMPARE(rig.roll()->size(), QSize(400, 300));
    QTest::mouseClick(rig.board->menu()->form().rollcallButton, Qt::LeftButton);
    QTRY_VERIFY(frame->isVisible());
    const QSize small = frame->size();

    // The end of a roll call grows the window and its frame by the same amount, centred on
    // the screen's available area.
    QTest::mouseClick(rig.roll()->startButton(), Qt::LeftButton);
    QVERIFY(rig.roll()->isRunning());
    rig.roll()->ticker()->stop();
    for (int i = 0; i < 20; ++i)
        rig.roll()->onUpdateTime();
    QCOMPARE(rig.roll()->size(), QSize(400, 500));
    QCOMPARE(frame->size(), small + QSize(0, 200));
    const QRect area = frame->screen()->availableGeometry();
    QCOMPARE(frame->geometry().center().x() / 2, area.center().x() / 2);
    QCOMPARE(frame->geometry().center().y() / 2, area.center().y() / 2);
    frame->close();
    QCOMPARE(rig.roll()->size(), QSize(400, 300));
    QCOMPARE(frame->size(), small);

    // A student arriving during a roll call, reported by the presence manager.
    QTest::mouseClick(rig.board->menu()->form().rollcallButton, Qt::LeftButton);
    QTRY_VERIFY(frame->isVisible());
    rig.link.peer.clearReceived();
    QTest::mouseClick(rig.roll()->startButton(), Qt::LeftButton);
    QVERIFY(rig.link.waitForForwards(1));
    emit g_userInfoManager.signalUserInfoOnline(ToolsRig::student("s7", "庚"));
    const auto toS7 = [&rig] {
        for (const QStringList &f : rig.forwardsOfType("10"))
            if (f.value(0) == "1" && f.value(1) == "s7")
                return f.value(2);
        return QString();
    };
    QTRY_VERIFY(!toS7().isEmpty());
    QVERIFY(toS7().endsWith("@" + QString::fromLatin1(ToolsRig::streamId)));
    const int left = toS7().section('@', 3, 3).toInt();
    QVERIFY2(left > 10000 && left <= 20000, qPrintable(toS7()));
    // An answer through the class server reaches the window.
    const QString started = QString::number(rig.roll()->startedAt().toSecsSinceEpoch());
    QVERIFY(rig.link.peer.sendLine({"11", "10", "s7@" + started + "@"}));
    QTRY_COMPARE(rig.roll()->answeredCount(), 1);

    // The assistant's roll call hides the start button behind a notice and the board's tip;
    // a close keeps it hidden; its end brings the button back.
    QVERIFY(rig.link.peer.sendLine({"29", "0", "x", "1$a$b$c", "2"}));
    QTRY_VERIFY(rig.roll()->isAssistantRunning());
    QVERIFY(!rig.roll()->startButton()->isVisible());
    QVERIFY(rig.roll()->statusLabel()->text().contains(QStringLiteral("尊敬的老师您好，助教正在点名。")));
    QTRY_VERIFY(rig.board->tipLine()->isVisibleTo(rig.board));
    QVERIFY(rig.board->tipLine()->findChild<QLabel *>()->text().contains(QStringLiteral("助教正在发起签到!")));
    frame->close();
    QVERIFY(!rig.roll()->startButton()->isVisibleTo(rig.roll()));
    QVERIFY(rig.link.peer.sendLine({"29", "0", "x", "0$a$b$c", "2"}));
    QTRY_VERIFY(!rig.roll()->isAssistantRunning());
    QVERIFY(rig.roll()->startButton()->isVisibleTo(rig.roll()));
    QCOMPARE(rig.roll()->statusLabel()->text(), QStringLiteral("点击开始"));
    QVERIFY(rig.board->tipLine()->findChild<QLabel *>()->text().contains(QStringLiteral("助教签到已结束")));
    // The window's own roll call went on meanwhile.
    QVERIFY(rig.roll()->isRunning());
}

QTEST_MAIN(TestCallTheRoll)
#include "tst_calltheroll.moc"
