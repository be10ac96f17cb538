// The students panel fed by presence lines from the loopback class server: counts, the stage,
// the sorted list, praise, camera requests and mutes.
#include "classroomfixture.h"
#include "testenv.h"
#include "tooltipshown.h"

#include "../messages/presencelog.h"

#include "container/userinfohash.h"
#include "userinfo/userinfolistmodel.h"
#include "userinfo/userinfolistview.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "userinfo/userinfowidget.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QPushButton>
#include <QtTest>

using namespace PresenceJson;

namespace {

// A panel shown in a host window and wired to the presence manager as a board wires it.
struct PanelRig
{
    // Declared first, the link is destroyed last, after the host (with the panel it owns) and the
    // presence manager are gone.
    ClassroomLink link;
    UserInfoManager presence;
    QWidget host;
    UserInfoView *panel = nullptr;

    // The wiring follows the board: server lines go to the presence manager, whose lists, late
    // arrivals, teacher lists and departures reach the panel. The personal quit signal goes
    // straight to the panel. start returns false when the link or the window fails to come up.
    bool start()
    {
        if (!link.start())
            return false;
        QObject::connect(&link.manager, &SocketClientManager::signalUserInfoProtocol, &presence,
                         &UserInfoManager::slotProtocolAnalysis);
        // The host owns the panel and deletes it.
        panel = new UserInfoView(&host);
        QObject::connect(&presence, &UserInfoManager::signalUserInfoList, panel,
                         &UserInfoView::slotAddUserInfoList);
        QObject::connect(&presence, &UserInfoManager::signalUserInfoLate, panel,
                         &UserInfoView::slotAddUserInfo);
        QObject::connect(&presence, &UserInfoManager::signalTeacherInfoList, panel,
                         &UserInfoView::slotAddTeacherInfoList);
        QObject::connect(&presence, &UserInfoManager::signalUserInfoOffline, panel,
                         &UserInfoView::slotRemoveUserInfo);
        QObject::connect(&link.manager, &SocketClientManager::signalPersonalQuit, panel,
                         &UserInfoView::slotPersonalQuit);
        host.resize(300, 700);
        panel->resize(300, 700);
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }
    // The text is a label and a number. Class type 5 uses one label, and types 1 and 6 use
    // another.
    QString count() const { return panel->form().groupCountLabel->text(); }
    UserInfoListView *list() const { return panel->form().listView; }
    // The list's user ids in display order.
    QStringList listed() const
    {
        QStringList ids;
        UserInfoListModel *model = list()->listModel();
        for (int i = 0; i < model->rowCount(); ++i)
            ids << model->data(model->index(i), Qt::UserRole).toString();
        return ids;
    }
    // stageRows come in stage order, and in these tests the lecturer's row comes first whenever
    // the lecturer is present.
    QStringList staged() const
    {
        QStringList ids;
        for (UserInfoWidget *row : panel->stageRows())
            ids << row->userId();
        return ids;
    }
    // Sends one line from the server's side of the loopback link.
    bool send(const QStringList &fields) { return link.peer.sendLine(fields); }
};

// The result of selectUserInfo is not checked, so an id missing from the table yields whatever the
// lookup left in a default-built UserInfo.
UserInfo stored(const QString &id)
{
    UserInfo u;
    g_userInfoHash.selectUserInfo(id, u);
    return u;
}

// Reads, changes and writes back, so later reads through stored see the change.
void store(const QString &id, const std::function<void(UserInfo &)> &change)
{
    UserInfo u = stored(id);
    change(u);
    g_userInfoHash.insertUserInfo(u);
}

} // namespace

// Each test builds its own rig or rows, but the presence table and g_teacherInfoList are
// process-wide and carry over between tests.
class TstUserInfoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void presenceFillsThePanel();
    void repeatedUsersAppearOnce();
    void meetingCountsEveryone();
    void switchedOffBeforePresenceCountsOnce();
    void stageWithoutTheLecturersRow();
    void stageAndBack();
    void praiseAndCamera();
    void assistantMuteLine();
    void classWideMuteSparesTheLecturer();
    void burstSortsOnce();
    void rowContents_data();
    void rowContents();
    void muteMenu();

private:
    // run grows by one in init, so ids look like 3-a in the third test and never match users
    // stored by an earlier test.
    int run = 0;
    // Ids unique to each test: the presence table lives as long as the process.
    QString id(const char *name) const { return QStringLiteral("%1-%2").arg(run).arg(name); }
};

void TstUserInfoView::initTestCase()
{
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    g_scaleFactor = 1.0;
}

// g_userId equal to g_lectId makes the viewer the lecturer. The teacher list is global and would
// otherwise keep earlier tests' stage entries.
void TstUserInfoView::init()
{
    ++run;
    g_userType = 0;
    g_classType = 1;
    g_classId = QStringLiteral("c5");
    g_className = QStringLiteral("一班");
    g_userId = id("L");
    g_lectId = id("L");
    g_accountId = QStringLiteral("acc-own");
    g_teacherInfoList.clear();
}

void TstUserInfoView::presenceFillsThePanel()
{
    PanelRig rig;
    QVERIFY(rig.start());
    // The group label shows g_className, and the count starts at zero.
    QCOMPARE(rig.panel->form().groupNameLabel->text(), QStringLiteral("一班"));
    QCOMPARE(rig.count(), QStringLiteral("在线学生:0"));

    // A full list arrives as a "3" line with one array. The users of types 0 and 5 go to the
    // stage, and only the three of type 1 count as students.
    QVERIFY(rig.send({"3", array({user(id("c"), "Carl", "1"), user(id("L"), "主讲", "0"),
                                  user(id("a"), "Anna", "1"), user(id("T"), "助教", "5"),
                                  user(id("b"), "Bob", "1")})}));
    QTRY_COMPARE(rig.count(), QStringLiteral("在线学生:3"));
    QCOMPARE(rig.staged(), (QStringList{id("L"), id("T")}));
    // They arrive as c, a, b and end up listed in sorted order; QTRY waits for the sort.
    QTRY_COMPARE(rig.listed(), (QStringList{id("a"), id("b"), id("c")}));
    // Rows are built as the view lays them out, from the presence table.
    QTRY_VERIFY(rig.list()->rowWidget(id("a")));
    QCOMPARE(rig.list()->rowWidget(id("a"))->form().userNameLabel->text(), QStringLiteral("Anna"));

    // With 0 as the second field, the users in the array are added, here as a late arrival.
    QVERIFY(rig.send({"3", "0", array({user(id("d"), "Dora", "1")})}));
    QTRY_COMPARE(rig.count(), QStringLiteral("在线学生:4"));
    QTRY_COMPARE(rig.listed(), (QStringList{id("a"), id("b"), id("c"), id("d")}));

    // A nonzero second field removes them. Bob leaving leaves a, c, d, still in order.
    QVERIFY(rig.send({"3", "1234567", array({user(id("b"), "Bob", "1")})}));
    QTRY_COMPARE(rig.count(), QStringLiteral("在线学生:3"));
    QCOMPARE(rig.listed(), (QStringList{id("a"), id("c"), id("d")}));

    // The lecturer leaving lowers the user count only; the type-5 user leaves the stage.
    const unsigned users = rig.panel->userCount();
    // userCount also counts stage users, so L and T leaving lower it by 2 while studentCount stays
    // 3.
    QVERIFY(rig.send({"3", "1234567", array({user(id("L"), "主讲", "0"),
                                             user(id("T"), "助教", "5")})}));
    QTRY_COMPARE(rig.staged(), (QStringList{id("L")}));
    QCOMPARE(rig.panel->userCount(), users - 2);
    QCOMPARE(rig.panel->studentCount(), 3u);

    // Going offline empties the list and the counts; departures after that stay at zero.
    rig.panel->slotResetUserInfoView();
    QCOMPARE(rig.count(), QStringLiteral("在线学生:0"));
    QVERIFY(rig.listed().isEmpty());
    // After the reset, a departure leaves both unsigned counts at 0 rather than taking them below
    // zero.
    rig.panel->slotRemoveUserInfo(stored(id("a")));
    QCOMPARE(rig.panel->studentCount(), 0u);
    QCOMPARE(rig.panel->userCount(), 0u);
    QSignalSpy sum(rig.panel, &UserInfoView::signalOnlineSum);
    // getOnlineSum emits at once with the current count.
    rig.panel->getOnlineSum();
    QCOMPARE(sum.at(0).at(0).toUInt(), 0u);
}

void TstUserInfoView::repeatedUsersAppearOnce()
{
    PanelRig rig;
    QVERIFY(rig.start());
    const QString students = array({user(id("a"), "Anna", "1"), user(id("b"), "Bob", "1")});
    QVERIFY(rig.send({"3", array({user(id("L"), "主讲", "0"), user(id("a"), "Anna", "1"),
                                  user(id("b"), "Bob", "1")})}));
    QTRY_COMPARE(rig.count(), QStringLiteral("在线学生:2"));
    // The server repeats the whole list and an arrival; the same teacher list twice.
    QVERIFY(rig.send({"3", students}));
    QVERIFY(rig.send({"3", "0", array({user(id("a"), "Anna", "1")})}));
    rig.panel->slotAddTeacherInfoList({stored(id("L")), stored(id("L"))});
    // Nothing is expected to change, so a fixed wait lets any late line land before the counts are
    // read.
    QTest::qWait(300);
    QCOMPARE(rig.count(), QStringLiteral("在线学生:2"));
    QCOMPARE(rig.panel->userCount(), 2u);
    QCOMPARE(rig.listed().size(), 2);
    QCOMPARE(rig.staged(), (QStringList{id("L")}));

    // A student on the stage repeated by the server is not listed as well.
    rig.panel->slotCameraButtonChanged(id("a"), true);
    rig.panel->slotCameraButtonChanged(id("a"), true);
    rig.panel->slotAddUserInfo(stored(id("a")));
    rig.panel->slotAddUserInfoList({stored(id("a"))});
    QCOMPARE(rig.staged(), (QStringList{id("L"), id("a")}));
    QCOMPARE(rig.listed(), (QStringList{id("b")}));
    // g_teacherInfoList holds a only once, however often a was staged.
    QCOMPARE(g_teacherInfoList.count(stored(id("a"))), 1);
}

void TstUserInfoView::meetingCountsEveryone()
{
    // Class type 5 counts all 32 people, types 2 and 3 included, while studentCount keeps to the
    // 30 of type 1.
    g_classType = 5;
    PanelRig rig;
    QVERIFY(rig.start());
    QList<UserInfo> people;
    for (int i = 0; i < 30; ++i)
        people << UserInfo(id("s") + QString::number(i), QStringLiteral("学生%1").arg(i), "1");
    people << UserInfo(id("x"), QStringLiteral("旁听"), "2") << UserInfo(id("y"), "旁听二", "3");
    // Rows are built from the table, so the users go in before the list reaches the panel.
    for (const UserInfo &u : people)
        g_userInfoHash.insertUserInfo(u);
    rig.panel->slotAddUserInfoList(people);
    QCOMPARE(rig.count(), QStringLiteral("在线人数:32"));
    QCOMPARE(rig.panel->studentCount(), 30u);
    // z is not in the table, yet the count still rises to 33.
    rig.panel->slotAddUserInfo(UserInfo(id("z"), "迟到", "1"));
    QCOMPARE(rig.count(), QStringLiteral("在线人数:33"));
}

// The stream-id list may switch the cameras off before the presence list reaches the panel:
// those users enter the list then, and each is counted once.
void TstUserInfoView::switchedOffBeforePresenceCountsOnce()
{
    // A fresh rig is built for each class type. Putting the type in each id keeps the two rounds'
    // users apart in the shared table.
    for (int type : {5, 6}) {
        g_classType = type;
        PanelRig rig;
        QVERIFY(rig.start());
        const QList<UserInfo> people{UserInfo(id("p") + QString::number(type), "李明", "1"),
                                     UserInfo(id("q") + QString::number(type), "赵敏", "1")};
        for (const UserInfo &u : people)
            g_userInfoHash.insertUserInfo(u);
        for (const UserInfo &u : people)
            rig.panel->slotCameraButtonEnable(u.getUserId(), false);
        rig.panel->slotAddUserInfoList(people);
        QCOMPARE(rig.listed().size(), 2);
        // Type 5 shows one label and type 6 the other.
        QCOMPARE(rig.count(), type == 5 ? QStringLiteral("在线人数:2") : QStringLiteral("在线学生:2"));
        // Switched off again while listed: no change.
        rig.panel->slotCameraButtonChanged(people.first().getUserId(), false);
        QCOMPARE(rig.listed().size(), 2);
        QCOMPARE(rig.count(), type == 5 ? QStringLiteral("在线人数:2") : QStringLiteral("在线学生:2"));
    }
}

// The meeting board keeps no teacher list on the stage: the first student put there is its
// first row, and taking him off must find that row (it was listed twice and counted again).
void TstUserInfoView::stageWithoutTheLecturersRow()
{
    g_classType = 5;
    PanelRig rig;
    QVERIFY(rig.start());
    const QList<UserInfo> people{UserInfo(id("p"), "李明", "1"), UserInfo(id("q"), "赵敏", "1")};
    for (const UserInfo &u : people)
        g_userInfoHash.insertUserInfo(u);
    rig.panel->slotAddUserInfoList(people);
    QCOMPARE(rig.count(), QStringLiteral("在线人数:2"));

    // With no lecturer on the stage, p becomes its first row and leaves the list.
    rig.panel->slotCameraButtonChanged(id("p"), true);
    QCOMPARE(rig.staged(), (QStringList{id("p")}));
    QCOMPARE(rig.listed(), (QStringList{id("q")}));
    rig.panel->slotCameraButtonChanged(id("p"), false);
    QCOMPARE(rig.staged(), QStringList());
    // Back from the stage, p is appended after q and the count stays 2, so p was neither listed
    // nor counted twice.
    QCOMPARE(rig.listed(), (QStringList{id("q"), id("p")}));
    QCOMPARE(rig.count(), QStringLiteral("在线人数:2"));
    QTRY_VERIFY(rig.list()->rowWidget(id("p")));
    // Off the stage, the row no longer shows camera_04, the picture of a user on the stage.
    QCOMPARE(rig.list()->rowWidget(id("p"))->form().cameraButton->styleSheet().contains("camera_04"), false);
}

void TstUserInfoView::stageAndBack()
{
    PanelRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.send({"3", array({user(id("L"), "主讲", "0"), user(id("a"), "Anna", "1"),
                                  user(id("b"), "Bob", "1"), user(id("c"), "Carl", "1")})}));
    QTRY_COMPARE(rig.listed(), (QStringList{id("a"), id("b"), id("c")}));
    QSignalSpy changed(rig.panel, &UserInfoView::signalCameraButtonChanged);

    // Staging a sets cameraOn in the table and adds a to the global teacher list. A staged student
    // still counts, so the count stays 3.
    rig.panel->slotCameraButtonChanged(id("a"), true);
    QCOMPARE(rig.staged(), (QStringList{id("L"), id("a")}));
    QCOMPARE(rig.listed(), (QStringList{id("b"), id("c")}));
    QVERIFY(stored(id("a")).getCameraOn());
    QVERIFY(g_teacherInfoList.contains(stored(id("a"))));
    QCOMPARE(rig.count(), QStringLiteral("在线学生:3"));

    rig.panel->slotCameraButtonChanged(id("a"), false);
    QCOMPARE(rig.staged(), (QStringList{id("L")}));
    QVERIFY(!g_teacherInfoList.contains(stored(id("a"))));
    // Leaving the stage appends a at the end, and the sort timer later puts the list back in
    // order.
    QCOMPARE(rig.listed(), (QStringList{id("b"), id("c"), id("a")}));
    // Re-sorted a second later.
    QTRY_COMPARE(rig.listed(), (QStringList{id("a"), id("b"), id("c")}));
    // Each call emits one change signal: one for on and one for off.
    QCOMPARE(changed.count(), 2);

    // A student who leaves while on the stage leaves the stage and the count.
    rig.panel->slotCameraButtonChanged(id("c"), true);
    // This is a departure line for c while c is on the stage.
    QVERIFY(rig.send({"3", "1234567", array({user(id("c"), "Carl", "1")})}));
    QTRY_COMPARE(rig.staged(), (QStringList{id("L")}));
    QCOMPARE(rig.count(), QStringLiteral("在线学生:2"));

    // An unknown user only reports the change.
    rig.panel->slotCameraButtonChanged(id("nobody"), true);
    // Four signals in all: a on, a off, c on, then nobody. c's departure sent none.
    QCOMPARE(changed.count(), 4);
    QCOMPARE(rig.staged(), (QStringList{id("L")}));
}

void TstUserInfoView::praiseAndCamera()
{
    PanelRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.send({"3", array({user(id("L"), "主讲", "0"), user(id("a"), "Anna", "1"),
                                  user(id("b"), "Bob", "1")})}));
    // After the first sort, which rebuilds the rows.
    QTRY_VERIFY(!rig.list()->sortTimer()->isActive());
    // The first sort rebuilds the rows, so rows fetched earlier would be replaced. Waiting for the
    // idle timer keeps the row pointers used below valid.
    QTRY_VERIFY(rig.list()->rowWidget(id("a")) && rig.list()->rowWidget(id("b")));
    // The table now holds 2 praises, though the row was built before this.
    store(id("a"), [](UserInfo &u) { u.setPraiseCount(2); });

    // The praise button of the row, clicked as a user clicks it.
    QPushButton *praise = rig.list()->rowWidget(id("a"))->form().praiseButton;
    QVERIFY(praise->isVisible());
    QTest::mouseClick(praise, Qt::LeftButton);
    QVERIFY(rig.link.waitForForwards(1));
    // The click adds one to the table's count. The third field joins the id, the new count 3 and 1
    // with @, and the last field is 4. The button and the table both show 3.
    QCOMPARE(rig.link.forwards().at(0), (QStringList{"0", "c5", id("a") + "@3@1", "4"}));
    QCOMPARE(praise->text(), QStringLiteral("3"));
    QCOMPARE(stored(id("a")).getPraiseCount(), 3);

    // Camera: type 0 only logs; type 3 asks the media view for the stream.
    QSignalSpy request(rig.panel, &UserInfoView::signalSendAVRequest);
    // Camera type 0 only logs at info level and requests nothing.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("CameraType is None!"));
    rig.panel->slotCameraButtonClicked(id("b"));
    QCOMPARE(request.count(), 0);
    // Enabling sets camera type 3 in the table, and QTRY waits for the row to enable its button.
    rig.panel->slotCameraButtonEnable(id("b"), true);
    QCOMPARE(stored(id("b")).getCameraEnabled(), 3);
    QPushButton *camera = rig.list()->rowWidget(id("b"))->form().cameraButton;
    QTRY_VERIFY(camera->isEnabled());
    QTest::mouseClick(camera, Qt::LeftButton);
    QCOMPARE(request.count(), 1);
    QCOMPARE(request.at(0).at(0).toString(), id("b"));

    // The stream goes away while on the stage: closed, off the stage, back in the list.
    rig.panel->slotCameraButtonChanged(id("b"), true);
    QSignalSpy closed(rig.panel, &UserInfoView::signalSendAVClose);
    // Losing the stream while on the stage closes it, takes b off the stage, lists b again and
    // sets the camera type back to 0.
    rig.panel->slotCameraButtonEnable(id("b"), false);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(rig.staged(), (QStringList{id("L")}));
    QVERIFY(rig.listed().contains(id("b")));
    QCOMPARE(stored(id("b")).getCameraEnabled(), 0);

    // Praise on the stage refreshes the stage row.
    rig.panel->slotCameraButtonEnable(id("a"), true);
    // a is enabled and staged. Praise then forwards a second line, and the stage row at index 1
    // (after L) shows 3 + 1 = 4, as does the teacher list's copy.
    rig.panel->slotCameraButtonChanged(id("a"), true);
    rig.panel->slotPraiseButtonClicked(id("a"));
    QVERIFY(rig.link.waitForForwards(2));
    QCOMPARE(rig.panel->stageRows().at(1)->form().praiseButton->text(), QStringLiteral("4"));
    QCOMPARE(g_teacherInfoList.at(g_teacherInfoList.indexOf(stored(id("a")))).getPraiseCount(), 4);
}

void TstUserInfoView::assistantMuteLine()
{
    PanelRig rig;
    QVERIFY(rig.start());
    g_userInfoHash.insertUserInfo(UserInfo(id("m"), QStringLiteral("小明"), "1"));
    QSignalSpy tips(rig.panel, &UserInfoView::showMessageTip);
    QSignalSpy mutes(rig.panel, &UserInfoView::signalBoolLuck);

    // For a "29" line, the fourth field splits at $. Its first piece (1 or 0) mutes or unmutes,
    // and its fourth piece is the student's id. The tip names the student from the table and has a
    // duration of 5.
    QVERIFY(rig.send({"29", "1", "x", "1$a$b$" + id("m"), "1"}));
    QTRY_COMPARE(mutes.count(), 1);
    QCOMPARE(tips.at(0), (QList<QVariant>{QStringLiteral("助教将小明禁言!"), 5u}));
    QCOMPARE(mutes.at(0), (QList<QVariant>{id("m"), true}));

    QVERIFY(rig.send({"29", "1", "x", "0$a$b$" + id("m"), "1"}));
    QTRY_COMPARE(mutes.count(), 2);
    QCOMPARE(tips.at(1).at(0).toString(), QStringLiteral("助教将小明解除禁言!"));
    QCOMPARE(mutes.at(1), (QList<QVariant>{id("m"), false}));

    // An unknown student: no tip, the chat is still asked. Three fields: only a warning.
    rig.panel->slotPersonalQuit("1$a$b$" + id("ghost"));
    // slotPersonalQuit takes that fourth field alone. An id missing from the table still emits the
    // mute but no tip, while only three pieces give a warning and nothing else.
    QCOMPARE(mutes.count(), 3);
    QCOMPARE(tips.count(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("data is error!"));
    rig.panel->slotPersonalQuit(QStringLiteral("1$a$b"));
    QCOMPARE(mutes.count(), 3);
}

void TstUserInfoView::classWideMuteSparesTheLecturer()
{
    PanelRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.send({"3", array({user(id("L"), "主讲", "0"), user(id("a"), "Anna", "1")})}));
    QTRY_COMPARE(rig.staged(), (QStringList{id("L")}));
    // a gets camera type 3 before being staged beside the lecturer.
    store(id("a"), [](UserInfo &u) { u.setCameraEnabled(3); });
    rig.panel->slotCameraButtonChanged(id("a"), true);

    // The class-wide mute marks a as muted in the table and on stage row 1, and leaves the
    // lecturer's row 0 and table entry alone. The unmute then clears a.
    rig.panel->sendNoTalkAllClassMessage(true);
    QVERIFY(!stored(id("L")).getMuted());
    QVERIFY(!rig.panel->stageRows().at(0)->isMuted());
    QVERIFY(stored(id("a")).getMuted());
    QVERIFY(rig.panel->stageRows().at(1)->isMuted());
    rig.panel->sendNoTalkAllClassMessage(false);
    QVERIFY(!stored(id("a")).getMuted());

    // A row's mute request reaches the chat and the presence table.
    QSignalSpy mutes(rig.panel, &UserInfoView::signalBoolLuck);
    // slotBoolLuck both stores the state in the table and emits it once.
    rig.panel->slotBoolLuck(id("a"), true);
    QVERIFY(stored(id("a")).getMuted());
    QCOMPARE(mutes.count(), 1);
}

void TstUserInfoView::burstSortsOnce()
{
    PanelRig rig;
    QVERIFY(rig.start());
    int sorts = 0;
    qint64 sortedAt = 0;
    QElapsedTimer clock;
    clock.start();
    // The lambda counts timeouts of the list's sort timer and records when each one came.
    connect(rig.list()->sortTimer(), &QTimer::timeout, [&] {
        ++sorts;
        sortedAt = clock.elapsed();
    });
    qint64 lastArrival = 0;
    // Arrivals come 300 ms apart and each restarts the timer, so arrivals at about 0, 300 and 600
    // ms give a single sort near 1600 ms.
    for (const char *name : {"x", "y", "z"}) {
        const UserInfo u(id(name), QString::fromLatin1(name), "1");
        g_userInfoHash.insertUserInfo(u);
        // Read before the arrival: the timer restarts within it, and the rest of the slot's work
        // must not shorten the interval measured.
        lastArrival = clock.elapsed();
        rig.panel->slotAddUserInfo(u);
        QTest::qWait(300);
    }
    QTRY_COMPARE(sorts, 1);
    // A second after the last arrival, within the 5 % a coarse timer may fire early.
    QVERIFY2(sortedAt - lastArrival >= 950, qPrintable(QString::number(sortedAt - lastArrival)));
    // A further 1200 ms, longer than another full second, shows that the timer did not fire again.
    QTest::qWait(1200);
    QCOMPARE(sorts, 1);
}

void TstUserInfoView::rowContents_data()
{
    // Viewer's role, the row's user and kind, class type, camera type and state, praise count.
    QTest::addColumn<bool>("viewerIsLecturer");
    QTest::addColumn<QString>("rowUser");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("classType");
    QTest::addColumn<int>("cameraType");
    QTest::addColumn<bool>("cameraOn");
    QTest::addColumn<int>("praise");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cameraPicture");
    QTest::addColumn<bool>("cameraShown");
    QTest::addColumn<bool>("praiseShown");
    QTest::addColumn<bool>("handShown");
    // The camera picture is camera_02 for camera type 0, camera_03 for type 3 off the stage and
    // camera_04 on it. The button is enabled only for type 3.
    QTest::newRow("lecturer sees student without camera")
        << true << "s" << "1" << 1 << 0 << false << 0 << "学生" << "camera_02" << true << true
        << true;
    QTest::newRow("lecturer sees student on stage")
        << true << "s" << "1" << 1 << 3 << true << 3 << "学生" << "camera_04" << true << true
        << true;
    QTest::newRow("lecturer sees student with camera")
        << true << "s" << "1" << 1 << 3 << false << 0 << "学生" << "camera_03" << true << true
        << true;
    // The viewer's own row gets a suffix after the name, and for the lecturer it shows no buttons.
    // A row of type 5 shows none either.
    QTest::newRow("lecturer's own row")
        << true << "L" << "0" << 1 << 0 << false << 0 << "学生 (我)" << "camera_02" << false
        << false << false;
    QTest::newRow("lecturer sees type 5")
        << true << "s" << "5" << 1 << 0 << false << 0 << "学生" << "camera_02" << false << false
        << false;
    // Class type 5 hides praise, types 6 and 7 hide the camera, and a student viewer sees no
    // camera button in these rows.
    QTest::newRow("type 5 class: no praise")
        << true << "s" << "1" << 5 << 3 << false << 1 << "学生" << "camera_03" << true << false
        << true;
    QTest::newRow("type 6 class: no camera")
        << true << "s" << "1" << 6 << 3 << false << 0 << "学生" << "camera_03" << false << true
        << true;
    QTest::newRow("type 7 class: no camera")
        << true << "s" << "1" << 7 << 3 << false << 0 << "学生" << "camera_03" << false << true
        << true;
    QTest::newRow("student sees the lecturer")
        << false << "L" << "0" << 1 << 0 << false << 0 << "学生" << "camera_02" << false << false
        << false;
    QTest::newRow("student sees another student")
        << false << "s" << "1" << 1 << 3 << false << 2 << "学生" << "camera_03" << false << true
        << true;
    QTest::newRow("student's own row")
        << false << "me" << "1" << 1 << 0 << false << 0 << "学生 (我)" << "camera_02" << false
        << true << true;
}

void TstUserInfoView::rowContents()
{
    QFETCH(bool, viewerIsLecturer);
    QFETCH(QString, rowUser);
    QFETCH(QString, type);
    QFETCH(int, classType);
    QFETCH(int, cameraType);
    QFETCH(bool, cameraOn);
    QFETCH(int, praise);
    QFETCH(QString, name);
    QFETCH(QString, cameraPicture);
    QFETCH(bool, cameraShown);
    QFETCH(bool, praiseShown);
    QFETCH(bool, handShown);
    g_classType = classType;
    // For a student viewer, g_userId moves to id("me") while g_lectId stays id("L").
    if (!viewerIsLecturer)
        g_userId = id("me");
    UserInfo info(id(qPrintable(rowUser)), QStringLiteral("学生"), type);
    info.setCameraEnabled(cameraType);
    info.setCameraOn(cameraOn);
    info.setPraiseCount(praise);
    QWidget host;
    // The host is shown so that isVisible reflects the row's own choices.
    UserInfoWidget row(info, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(row.form().userNameLabel->text(), name);
    QCOMPARE(toolTipShown(row.toolTip()), name);
    // The 35 by 35 head picture is checked only for type 1 rows.
    if (type == "1")
        QCOMPARE(row.form().userImgLabel->pixmap(Qt::ReturnByValue).size(), QSize(35, 35));
    QVERIFY(row.form().cameraButton->styleSheet().contains(cameraPicture + ".png"));
    QCOMPARE(row.form().cameraButton->isEnabled(), cameraType == 3);
    QCOMPARE(row.form().cameraButton->isVisible(), cameraShown);
    QCOMPARE(row.form().praiseButton->isVisible(), praiseShown);
    QCOMPARE(row.form().handUpButton->isVisible(), handShown);
    // Zero praise leaves the text empty. Praise is enabled only for a lecturer viewer, and its
    // text is red in every row.
    QCOMPARE(row.form().praiseButton->text(), praise ? QString::number(praise) : QString());
    QCOMPARE(row.form().praiseButton->isEnabled(), viewerIsLecturer);
    QCOMPARE(row.form().praiseButton->palette().color(QPalette::ButtonText), QColor(255, 0, 0));

    info.setHandUp(true);
    // Raising the hand through updateUserInfo switches the button to handup_01.png.
    row.updateUserInfo(info);
    QVERIFY(row.form().handUpButton->styleSheet().contains("handup_01.png"));
}

void TstUserInfoView::muteMenu()
{
    UserInfo student(id("s"), QStringLiteral("学生"), "1");
    UserInfo lecturer(id("L"), QStringLiteral("主讲"), "0");
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    // The rows have no parent until the layout places them under the host.
    auto *studentRow = new UserInfoWidget(student);
    auto *lecturerRow = new UserInfoWidget(lecturer);
    layout->addWidget(studentRow);
    layout->addWidget(lecturerRow);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // A right click on the lecturer's head opens nothing; on a student's, the mute menu.
    auto rightClick = [&host](QWidget *label) {
        // The click goes to the host's window at the label's centre, so it reaches whatever widget
        // lies under that point, as a real click would.
        QTest::mouseClick(host.windowHandle(), Qt::RightButton, Qt::NoModifier,
                          label->mapTo(&host, label->rect().center()));
    };
    rightClick(lecturerRow->form().userImgLabel);
    // Nothing should open, so a short fixed wait takes the place of an event to poll for.
    QTest::qWait(100);
    QVERIFY(!lecturerRow->muteMenu()->isVisible());
    rightClick(studentRow->form().userImgLabel);
    QTRY_VERIFY(studentRow->muteMenu()->isVisible());
    // The menu is hidden so that the actions below are triggered without it open.
    studentRow->muteMenu()->hide();

    QSignalSpy mutes(studentRow, &UserInfoWidget::signalBoolLuck);
    // After the first trigger the lock action is disabled, and the second trigger adds no signal.
    studentRow->lockAction()->trigger();
    studentRow->lockAction()->trigger();
    QCOMPARE(mutes.count(), 1);
    QCOMPARE(mutes.at(0), (QList<QVariant>{id("s"), true}));
    QVERIFY(!studentRow->lockAction()->isEnabled());
    QVERIFY(studentRow->unlockAction()->isEnabled());
    studentRow->unlockAction()->trigger();
    QCOMPARE(mutes.count(), 2);
    QCOMPARE(mutes.at(1), (QList<QVariant>{id("s"), false}));

    // A simple row has no mute menu.
    studentRow->setRowMode(QStringLiteral("1"));
    // Row mode 1 makes a simple row: a right click opens no mute menu, and there is no praise
    // button.
    rightClick(studentRow->form().userImgLabel);
    QTest::qWait(100);
    QVERIFY(!studentRow->muteMenu()->isVisible());
    QVERIFY(!studentRow->form().praiseButton->isVisible());
}

QTEST_MAIN(TstUserInfoView)
#include "tst_userinfoview.moc"
