/*
 * Tests UserInfo and the UserInfoHash table that stores users by id. Records are built from id,
 * name and type, inserted by value, and read back into a caller's record with selectUserInfo,
 * which leaves that record untouched when the id is unknown. createHeadPixmap draws the head
 * picture from the user's type, muted state and relative-online state, and single sampled pixels
 * check its colours and transparent areas.
 */
#include "container/userinfohash.h"
#include "userinfo/userinfo.h"

#include <QtTest>

class TestUserInfoHash : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndEquality();
    void selectUnknownLeavesRecord();
    void insertReplacesEveryField();
    void clearUserStatesKeepsEntries();
    void emptyTable();
    void headPicture_data();
    void headPicture();
    void globalTableOutlivesEntries();
};

void TestUserInfoHash::defaultsAndEquality()
{
    const UserInfo empty;
    // A default record holds a 60x60 picture, while one built from id, name and type holds a 50x50
    // picture.
    QCOMPARE(empty.getHeadPicture().size(), QSize(60, 60));
    QVERIFY(!empty.getOnline() && !empty.getMuted() && empty.getPraiseCount() == 0);
    const UserInfo named(QStringLiteral("u1"), QStringLiteral("甲"), QStringLiteral("1"));
    QCOMPARE(named.getHeadPicture().size(), QSize(50, 50));

    UserInfo other(QStringLiteral("u1"), QStringLiteral("乙"), QStringLiteral("0"));
    // Equality follows the user id only: different names and types still compare equal, while a
    // different id does not.
    QVERIFY(named == other);
    other.setUserId(QStringLiteral("u2"));
    QVERIFY(named != other);
}

void TestUserInfoHash::selectUnknownLeavesRecord()
{
    UserInfoHash table;
    UserInfo record(QStringLiteral("keep"), QStringLiteral("name"), QStringLiteral("1"));
    // The warning must match this exact text, including the unknown id.
    QTest::ignoreMessage(QtWarningMsg, "uid not exist, uid: nobody");
    QVERIFY(!table.selectUserInfo(QStringLiteral("nobody"), record));
    QCOMPARE(record.getUserId(), QStringLiteral("keep"));
    QCOMPARE(record.getUserName(), QStringLiteral("name"));
    QVERIFY(!table.selectUserState(QStringLiteral("nobody")));
    QVERIFY(!table.containsUserInfo(QStringLiteral("nobody")));
}

void TestUserInfoHash::insertReplacesEveryField()
{
    UserInfoHash table;
    UserInfo first(QStringLiteral("s1"), QStringLiteral("张三"), QStringLiteral("1"));
    first.setOnline(true);
    first.setPraiseCount(2);
    QVERIFY(table.insertUserInfo(first));

    UserInfo second(QStringLiteral("s1"), QStringLiteral("张三丰"), QStringLiteral("5"));
    second.setMuted(true);
    second.setHandUp(true);
    second.setAccountId(QStringLiteral("p1"));
    QPixmap marker(7, 7);
    marker.fill(Qt::blue);
    second.setHeadPicture(marker);
    // Inserting an existing id replaces the whole record instead of merging it. The online flag
    // and praise count from the first insert are gone, and the count stays at 1.
    QVERIFY(table.insertUserInfo(second));
    QCOMPARE(table.userCount(), 1);

    UserInfo stored;
    QVERIFY(table.selectUserInfo(QStringLiteral("s1"), stored));
    QCOMPARE(stored.getUserName(), QStringLiteral("张三丰"));
    QCOMPARE(stored.getUserType(), QStringLiteral("5"));
    QVERIFY(!stored.getOnline());
    QCOMPARE(stored.getPraiseCount(), 0);
    QVERIFY(stored.getMuted() && stored.getHandUp());
    QCOMPARE(stored.getAccountId(), QStringLiteral("p1"));
    QCOMPARE(stored.getHeadPicture().size(), QSize(7, 7));

    // The table keeps its own copy: changing the caller's record changes nothing stored.
    stored.setUserName(QStringLiteral("changed"));
    UserInfo again;
    table.selectUserInfo(QStringLiteral("s1"), again);
    QCOMPARE(again.getUserName(), QStringLiteral("张三丰"));
}

void TestUserInfoHash::clearUserStatesKeepsEntries()
{
    UserInfoHash table;
    for (const char *id : {"a", "b", "c"}) {
        UserInfo user(QString::fromLatin1(id), QString(), QStringLiteral("1"));
        user.setOnline(true);
        user.setRelativeOnline(true);
        user.setCameraOn(true);
        user.setCameraEnabled(1);
        user.setHandUp(true);
        table.insertUserInfo(user);
    }
    // clearUserStates keeps every entry and its hand-up flag, but resets the online,
    // relative-online and camera flags.
    table.clearUserStates();
    QCOMPARE(table.userCount(), 3);
    for (const QString &id : table.selectUserIdList()) {
        QVERIFY(!table.selectUserState(id));
        UserInfo user;
        QVERIFY(table.selectUserInfo(id, user));
        QVERIFY(!user.getRelativeOnline() && !user.getCameraOn());
        QCOMPARE(user.getCameraEnabled(), 0);
        QVERIFY(user.getHandUp());
    }
}

void TestUserInfoHash::emptyTable()
{
    UserInfoHash table;
    QVERIFY(table.selectUserIdList().isEmpty());
    QCOMPARE(table.userCount(), 0);
}

void TestUserInfoHash::headPicture_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QColor>("face");
    QTest::newRow("lecturer") << "0" << false << QColor("#4a90d9");
    QTest::newRow("student") << "1" << false << QColor("#5cb85c");
    QTest::newRow("muted student") << "1" << true << QColor("#9e9e9e");
    QTest::newRow("further teacher") << "5" << false << QColor("#f0ad4e");
    QTest::newRow("other type") << "7" << false << QColor(Qt::transparent);
}

void TestUserInfoHash::headPicture()
{
    QFETCH(QString, type);
    QFETCH(bool, muted);
    QFETCH(QColor, face);
    // The face colour depends on type and muted state. Types 0, 1 and 5 each get their own colour,
    // a muted student gets another, and type 7 gets a transparent face.
    UserInfo user(QStringLiteral("h"), QStringLiteral("头像"), type);
    user.setMuted(muted);
    user.createHeadPixmap();
    QImage picture = user.getHeadPicture().toImage();
    // createHeadPixmap always produces a 60x60 picture, whatever size the constructor left.
    QCOMPARE(picture.size(), QSize(60, 60));
    // Inside the round face, beside the figure: the face's background colour.
    QCOMPARE(picture.pixelColor(13, 31).rgba(), face.rgba());
    // The corner of the square face lies outside the circle.
    QCOMPARE(qAlpha(picture.pixel(4, 7)), 0);
    // No relative badge.
    QCOMPARE(qAlpha(picture.pixel(49, 49)), 0);

    // Relative online adds a white badge at the lower right and leaves the face colour unchanged.
    user.setRelativeOnline(true);
    user.createHeadPixmap();
    picture = user.getHeadPicture().toImage();
    QCOMPARE(picture.pixelColor(49, 49), QColor(Qt::white));
    QCOMPARE(picture.pixelColor(13, 31).rgba(), face.rgba());
}

void TestUserInfoHash::globalTableOutlivesEntries()
{
    // Entries in the process-wide table are released after the application at exit.
    UserInfo user(QStringLiteral("global-1"), QStringLiteral("名"), QStringLiteral("1"));
    user.createHeadPixmap();
    // g_userInfoHash is process-wide, so this entry stays for the rest of the run.
    QVERIFY(g_userInfoHash.insertUserInfo(user));
    QVERIFY(g_userInfoHash.containsUserInfo(QStringLiteral("global-1")));
}

// QTEST_MAIN creates a GUI application, which QPixmap requires.
QTEST_MAIN(TestUserInfoHash)
#include "tst_userinfohash.moc"
