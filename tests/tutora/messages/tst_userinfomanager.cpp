/*
 * Tests how UserInfoManager turns class-server presence lines into stored users and signals. A
 * line is the type "3", then an optional second field, then a JSON array: with no second field it
 * is the full roster, "0" marks arrivals, and "1234567" marks departures. A PresenceLog attached
 * to the manager records the signals it emits as names with their ids, and the tests compare them
 * in order. g_userInfoHash is global and outlives each test function, so each test uses its own id
 * prefix and reads results back through stored().
 */
#include "container/userinfohash.h"
#include "userinfo/userinfomanager.h"
#include "utils/globalvalues.h"

#include "presencelog.h"

#include <QtTest>

using namespace PresenceJson;

class TestUserInfoManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fullList();
    void fullListWithoutLecturerId();
    void arrivals();
    void sameUserArrivingTwice();
    void relatives();
    void departures();
    void departureOfUserNotOnline();
    void ignoredLines_data();
    void ignoredLines();

private:
    // Reads the hash's current copy of a user by id; callers ask only for ids they have already
    // inserted or sent.
    UserInfo stored(const QString &id)
    {
        UserInfo u;
        g_userInfoHash.selectUserInfo(id, u);
        return u;
    }
};

// QtTest runs this before every test function; only the teacher list and lecturer id are reset,
// never the user hash.
void TestUserInfoManager::init()
{
    g_teacherInfoList.clear();
    g_lectId.clear();
}

void TestUserInfoManager::fullList()
{
    g_lectId = QStringLiteral("fl-lect");
    UserInfoManager manager;
    PresenceLog log(&manager);
    // Full-roster form: each user gets their own signals in array order. Type "1" users are
    // gathered into one UserInfoList emitted last, and the teacher list grows from the lecturer to
    // the type "5" user.
    manager.slotProtocolAnalysis(
        QStringLiteral("3\t")
        + array({user("fl-s1", "学生一", "1"), user("fl-lect", "主讲", "0"),
                 user("fl-t5", "助教", "5"), user("fl-s2", "学生二", "1")}));

    // Traced: fl-lect matches g_lectId, so it adds the Lect*First signals. fl-t5 adds no Lect
    // signals but extends TeacherInfoList. Only fl-s1 and fl-s2 reach the final list.
    const QStringList expected{
        "UserInfoOnline(fl-s1)", "UserIdOnline(fl-s1)",
        "UserInfoOnline(fl-lect)", "UserIdOnline(fl-lect)",
        "LectInfoOnline(fl-lect)", "LectInfoFirst(fl-lect)", "LectIdOnline(fl-lect)",
        "LectIdFirst(fl-lect)", "TeacherInfoList(fl-lect)",
        "UserInfoOnline(fl-t5)", "UserIdOnline(fl-t5)", "TeacherInfoList(fl-lect,fl-t5)",
        "UserInfoOnline(fl-s2)", "UserIdOnline(fl-s2)",
        "UserInfoList(fl-s1,fl-s2)"};
    QCOMPARE(log.names, expected);
    QCOMPARE(g_teacherInfoList.size(), 2);
    QCOMPARE(g_teacherInfoList.at(0).getUserId(), QStringLiteral("fl-lect"));
    QCOMPARE(g_teacherInfoList.at(1).getUserId(), QStringLiteral("fl-t5"));

    const UserInfo s1 = stored(QStringLiteral("fl-s1"));
    QVERIFY(s1.getOnline());
    QCOMPARE(s1.getUserName(), QStringLiteral("学生一"));
    QCOMPARE(s1.getClassName(), QStringLiteral("一班"));
    QCOMPARE(s1.getLoginDevice(), 2);
    // The roster leaves the initials empty, while an arrival fills them (see arrivals, "ZS" for
    // 张三).
    QVERIFY(s1.getNameInitials().isEmpty());
    QCOMPARE(s1.getHeadPicture().size(), QSize(60, 60));
}

void TestUserInfoManager::fullListWithoutLecturerId()
{
    // Without a lecturer id the stored type "0" decides; a student who returns keeps the name
    // and state stored for them.
    UserInfo back(QStringLiteral("nl-s1"), QStringLiteral("旧名"), QStringLiteral("1"));
    back.setPraiseCount(3);
    g_userInfoHash.insertUserInfo(back);

    UserInfoManager manager;
    PresenceLog log(&manager);
    manager.slotProtocolAnalysis(
        QStringLiteral("3\t")
        + array({user("nl-lect", "主讲", "0"), user("nl-s1", "新名", "1")}));
    // LectInfoFirst still comes with g_lectId empty, since the type "0" alone marks the lecturer.
    QVERIFY(log.names.contains("LectInfoFirst(nl-lect)"));
    QCOMPARE(log.names.last(), QStringLiteral("UserInfoList(nl-s1)"));
    const UserInfo s1 = stored(QStringLiteral("nl-s1"));
    // The stored name "旧名" wins over the incoming "新名", and the praise count of 3 survives, while
    // the online flag is set.
    QCOMPARE(s1.getUserName(), QStringLiteral("旧名"));
    QCOMPARE(s1.getPraiseCount(), 3);
    QVERIFY(s1.getOnline());
}

void TestUserInfoManager::arrivals()
{
    g_lectId = QStringLiteral("ar-lect");
    UserInfoManager manager;
    PresenceLog log(&manager);
    manager.slotProtocolAnalysis(
        QStringLiteral("3\t0\t")
        + array({user("ar-lect", "主讲", "0"), user("ar-s1", "张三", "1"),
                 user("ar-t5", "助教", "5")}));
    // Arrival form: the Late variants replace First. ar-t5 emits no UserInfo or UserId signals and
    // only appears in the second TeacherInfoList.
    const QStringList expected{
        "LectInfoOnline(ar-lect)", "LectInfoLate(ar-lect)", "LectIdOnline(ar-lect)",
        "LectIdLate(ar-lect)", "TeacherInfoList(ar-lect)",
        "UserInfoOnline(ar-s1)", "UserInfoLate(ar-s1)", "UserIdOnline(ar-s1)",
        "UserIdLate(ar-s1)", "TeacherInfoList(ar-lect,ar-t5)"};
    QCOMPARE(log.names, expected);
    QCOMPARE(stored(QStringLiteral("ar-s1")).getNameInitials(), QStringLiteral("ZS"));
}

void TestUserInfoManager::sameUserArrivingTwice()
{
    UserInfoManager manager;
    PresenceLog log(&manager);
    const QString line = QStringLiteral("3\t0\t") + array({user("tw-s1", "李四", "1")});
    manager.slotProtocolAnalysis(line);
    // One arrival of a type "1" user emits four signals. Repeating it only logs the warning, so
    // the count stays at 4.
    QCOMPARE(log.names.size(), 4);
    QTest::ignoreMessage(QtWarningMsg, "single user online error tw-s1");
    manager.slotProtocolAnalysis(line);
    QCOMPARE(log.names.size(), 4);

    QTest::ignoreMessage(QtWarningMsg, "group user online error tw-s1");
    // In the roster form, a user already online is skipped with a warning and the list is emitted
    // empty.
    manager.slotProtocolAnalysis(QStringLiteral("3\t") + array({user("tw-s1", "李四", "1")}));
    QCOMPARE(log.names.last(), QStringLiteral("UserInfoList()"));
}

void TestUserInfoManager::relatives()
{
    UserInfoManager manager;
    PresenceLog log(&manager);
    // A relative whose student was never stored emits nothing.
    manager.slotProtocolAnalysis(QStringLiteral("3\t0\t") + array({relative("rl-none", "p9")}));
    QVERIFY(log.names.isEmpty());

    manager.slotProtocolAnalysis(QStringLiteral("3\t0\t") + array({user("rl-s1", "王五", "1")}));
    log.names.clear();
    manager.slotProtocolAnalysis(QStringLiteral("3\t") + array({relative("rl-s1", "p1")}));
    // A relative in roster form still triggers the trailing UserInfoList, empty because no student
    // came.
    QCOMPARE(log.names, (QStringList{"RelativeInfoOnline(rl-s1)", "UserInfoList()"}));
    QCOMPARE(log.relatives.size(), 1);
    QVERIFY(log.relatives.at(0).getRelativeOnline());
    QCOMPARE(log.relatives.at(0).getAccountId(), QStringLiteral("p1"));
    const UserInfo s1 = stored(QStringLiteral("rl-s1"));
    QVERIFY(s1.getRelativeOnline() && s1.getOnline());
    QCOMPARE(s1.getAccountId(), QStringLiteral("p1"));
}

void TestUserInfoManager::departures()
{
    g_lectId = QStringLiteral("dp-lect");
    UserInfoManager manager;
    manager.slotProtocolAnalysis(
        QStringLiteral("3\t") + array({user("dp-lect", "主讲", "0"), user("dp-s1", "赵六", "1"),
                                      user("dp-s2", "钱七", "1")}));
    manager.slotProtocolAnalysis(QStringLiteral("3\t0\t") + array({relative("dp-s1", "p1")}));
    // Attached after the setup, so only the departure signals below are recorded.
    PresenceLog log(&manager);

    // The relative leaves: only the badge goes.
    manager.slotProtocolAnalysis(
        QStringLiteral("3\t1234567\t") + R"([{"userId":"dp-s1","accountId":"p1"}])");
    QCOMPARE(log.names, QStringList{"RelativeInfoOffline(dp-s1)"});
    QVERIFY(!stored(QStringLiteral("dp-s1")).getRelativeOnline());
    QVERIFY(stored(QStringLiteral("dp-s1")).getOnline());

    // A user without a relative leaves; an absent account id never counts as the relative.
    UserInfo s2 = stored(QStringLiteral("dp-s2"));
    // Camera state is set first so that the departure's reset of it shows; the user stays in the
    // hash after leaving.
    s2.setCameraOn(true);
    s2.setCameraEnabled(1);
    g_userInfoHash.insertUserInfo(s2);
    log.names.clear();
    manager.slotProtocolAnalysis(QStringLiteral("3\t1234567\t") + R"([{"userId":"dp-s2"}])");
    QCOMPARE(log.names, (QStringList{"UserInfoOffline(dp-s2)", "UserIdOffline(dp-s2)",
                                     "UserInfoOfflineHandUp(dp-s2,false)"}));
    s2 = stored(QStringLiteral("dp-s2"));
    QVERIFY(!s2.getOnline() && !s2.getCameraOn());
    QCOMPARE(s2.getCameraEnabled(), 0);
    QVERIFY(g_userInfoHash.containsUserInfo(QStringLiteral("dp-s2")));

    log.names.clear();
    // An empty accountId acts like a missing one, so the lecturer departs as a user. The Lect
    // offline signals follow the three user ones.
    manager.slotProtocolAnalysis(
        QStringLiteral("3\t1234567\t") + R"([{"userId":"dp-lect","accountId":""}])");
    QCOMPARE(log.names, (QStringList{"UserInfoOffline(dp-lect)", "UserIdOffline(dp-lect)",
                                     "UserInfoOfflineHandUp(dp-lect,false)",
                                     "LectInfoOffline(dp-lect)", "LectIdOffline(dp-lect)"}));
    // The teacher list keeps those who left.
    QCOMPARE(g_teacherInfoList.size(), 1);

    // Unknown users are skipped.
    log.names.clear();
    manager.slotProtocolAnalysis(QStringLiteral("3\t1234567\t") + R"([{"userId":"dp-x"}])");
    QVERIFY(log.names.isEmpty());
}

void TestUserInfoManager::departureOfUserNotOnline()
{
    UserInfo gone(QStringLiteral("no-s1"), QStringLiteral("孙八"), QStringLiteral("1"));
    g_userInfoHash.insertUserInfo(gone);
    UserInfoManager manager;
    PresenceLog log(&manager);
    // Departure of a user who is stored but offline still emits the usual three signals besides
    // the warning.
    QTest::ignoreMessage(QtWarningMsg, "user offline error no-s1");
    manager.slotProtocolAnalysis(QStringLiteral("3\t1234567\t") + R"([{"userId":"no-s1"}])");
    QCOMPARE(log.names.size(), 3);
}

void TestUserInfoManager::ignoredLines_data()
{
    QTest::addColumn<QString>("line");
    // Rows: second field "2" is neither form, a fourth tab field, the type alone, truncated JSON,
    // and an object where an array is expected.
    QTest::newRow("unknown form") << QStringLiteral("3\t2\t") + array({user("ig-1", "a", "1")});
    QTest::newRow("four fields") << QStringLiteral("3\t0\t") + array({user("ig-2", "a", "1")})
                                        + QStringLiteral("\tx");
    QTest::newRow("type only") << QStringLiteral("3");
    QTest::newRow("not json") << QStringLiteral("3\t0\t[{\"userId\":");
    QTest::newRow("object") << QStringLiteral("3\t") + user("ig-3", "a", "1");
}

void TestUserInfoManager::ignoredLines()
{
    QFETCH(QString, line);
    // The user count is compared so that a rejected line also adds no user to the global hash.
    const int before = g_userInfoHash.userCount();
    UserInfoManager manager;
    PresenceLog log(&manager);
    manager.slotProtocolAnalysis(line);
    QVERIFY(log.names.isEmpty());
    QCOMPARE(g_userInfoHash.userCount(), before);
}

QTEST_MAIN(TestUserInfoManager)
#include "tst_userinfomanager.moc"
