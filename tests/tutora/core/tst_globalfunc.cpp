/*
 * Checks the shared global values and the GlobalFunc helpers that read them. The slots write
 * g_userType and g_classType directly, call a helper, then set both back to -1. All slots share
 * one process and staticValues expects -1, so these resets matter. setPushing reads g_pushing only
 * while it holds g_pushingLock.
 */
#include "utils/globalenum.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QTest>

class TestGlobalFunc : public QObject
{
    Q_OBJECT

private slots:
    // Declared first because Qt Test runs slots in declaration order, so it sees the values before
    // any other slot changes them.
    void staticValues();
    void isCurrentUserLect_data();
    void isCurrentUserLect();
    void typeFiveTests();
    void setPushing();
};

void TestGlobalFunc::staticValues()
{
    // Before main sets anything: the values built before main.
    QCOMPARE(g_userType, -1);
    QCOMPARE(g_classType, -1);
    QCOMPARE(g_scaleFactor, 1.0);
    QVERIFY(!GlobalFunc::isCurrentClassType5());
    QCOMPARE(g_socketPort, QStringLiteral("34126"));
    QCOMPARE(g_filePort, QStringLiteral("34127"));
    QCOMPARE(g_crashPort, QStringLiteral("11111"));
    QCOMPARE(g_httpPort, QStringLiteral("80"));
    QVERIFY(g_autoRecord);
    QCOMPARE(g_dbName, QStringLiteral("REderavData2"));
    QCOMPARE(g_defaultFileId, QStringLiteral("AAAA_A"));
    QCOMPARE(g_reviewLessonType, -1);
    // Only the shape of the machine id is checked: exactly ten ASCII letters or digits.
    QVERIFY(QRegularExpression("^[0-9A-Za-z]{10}$").match(g_machineId).hasMatch());
    QCOMPARE(int(GlobalEnum::Teacher), 0);
}

void TestGlobalFunc::isCurrentUserLect_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<bool>("lect");
    QTest::addColumn<bool>("warns");
    // Types 0, 2 and 4 count as lect and 1, 3 and 5 do not. The out-of-range types -1, 6 and 100
    // return false and also log a warning.
    for (int t : {0, 2, 4})
        QTest::addRow("type %d", t) << t << true << false;
    for (int t : {1, 3, 5})
        QTest::addRow("type %d", t) << t << false << false;
    for (int t : {-1, 6, 100})
        QTest::addRow("type %d", t) << t << false << true;
}

void TestGlobalFunc::isCurrentUserLect()
{
    QFETCH(int, userType);
    QFETCH(bool, lect);
    QFETCH(bool, warns);
    g_userType = userType;
    if (warns) {
        // The warning must match exactly, with the type appended, and the test fails if the
        // warning is never emitted.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("GlobalFunc::isCurrentUserLect the userType "
                                                       "unknown error! userType: %1")
                                            .arg(userType)));
    }
    QCOMPARE(GlobalFunc::isCurrentUserLect(), lect);
    // Put back so that slots run after this one see the starting value again.
    g_userType = -1;
}

void TestGlobalFunc::typeFiveTests()
{
    g_userType = 5;
    g_classType = 5;
    QVERIFY(GlobalFunc::isCurrentUserType5());
    QVERIFY(GlobalFunc::isCurrentClassType5());
    g_userType = 0;
    g_classType = 6;
    QVERIFY(!GlobalFunc::isCurrentUserType5());
    QVERIFY(!GlobalFunc::isCurrentClassType5());
    g_userType = -1;
    g_classType = -1;
}

void TestGlobalFunc::setPushing()
{
    GlobalFunc::setPushing(true);
    {
        // The inner block releases the lock before the next setPushing call, so that call never
        // runs while this thread still holds it.
        QMutexLocker locker(&g_pushingLock);
        QVERIFY(g_pushing);
    }
    GlobalFunc::setPushing(false);
    QMutexLocker locker(&g_pushingLock);
    QVERIFY(!g_pushing);
}

QTEST_GUILESS_MAIN(TestGlobalFunc)
#include "tst_globalfunc.moc"
