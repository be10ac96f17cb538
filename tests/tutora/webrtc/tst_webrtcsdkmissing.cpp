#include "managerharness.h"

#include "logcapture.h"

#include "platform/webrtcsdkinterface.h"

#include <QTemporaryDir>

using namespace ManagerHarness;

// Without a usable WebRTC library the class does not stay "starting": the start is reported
// as failed at once and nothing is announced. In its own process: a library, once open, stays.
class TestWebrtcSdkMissing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryAbsent();
    void libraryWithoutItsEntries();

private:
    void startFailsAtOnce();
    QTemporaryDir workDir;
};

void TestWebrtcSdkMissing::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
}

void TestWebrtcSdkMissing::startFailsAtOnce()
{
    Harness h;
    QVERIFY(h.start(0));
    for (int attempt = 0; attempt < 2; ++attempt) {
        h.manager->startClass();
        QTRY_COMPARE(h.infos->count(), attempt + 1);
        QCOMPARE(h.infos->last().at(0).value<MediaManagerInfo>().type, 1);
        QCOMPARE(h.manager->getPushStreamState(), int(LStreamMediaManager::PushIdle));
        QVERIFY(!h.manager->isPushStreamBusy());
    }
    QTest::qWait(200);
    QCOMPARE(h.forwards().size(), 0);
    QCOMPARE(h.classLines(), QStringList());
}

void TestWebrtcSdkMissing::libraryAbsent()
{
    LogCapture log;
    WebrtcSdkInterface::setLibraryPath(workDir.filePath(QStringLiteral("no/librtc_sdk.so")));
    WebrtcSdkInterface::onRtcInit();
    QVERIFY(log.anyContains(QStringLiteral("hWebrtcModule == NULL")));
    QVERIFY(!WebrtcSdkInterface::isLoaded());
    startFailsAtOnce();
    QVERIFY(log.warned(QStringLiteral("!funcStartPush")));
    // Nothing was loaded, so a clean exit has nothing to release and nothing to warn about.
    log.clear();
    WebrtcSdkInterface::onRtcRelease();
    QVERIFY(!log.warned(QStringLiteral("!funcRelease")));
}

void TestWebrtcSdkMissing::libraryWithoutItsEntries()
{
    LogCapture log;
    WebrtcSdkInterface::setLibraryPath(QStringLiteral(TEST_RTC_SDK_BROKEN_PATH));
    WebrtcSdkInterface::onRtcInit();
    QVERIFY(WebrtcSdkInterface::isLoaded());
    QVERIFY(log.warned(QStringLiteral("!funcInit")));
    startFailsAtOnce();
    QVERIFY(log.warned(QStringLiteral("!funcStartPush")));
    TestRtcSdk sdk(QStringLiteral(TEST_RTC_SDK_BROKEN_PATH));
    QVERIFY(sdk.isLoaded());
    QCOMPARE(sdk.count(QStringLiteral("rtc_startPushStream")), 0);
    WebrtcSdkInterface::onRtcRelease();
    QVERIFY(log.warned(QStringLiteral("!funcRelease")));
}

QTEST_MAIN(TestWebrtcSdkMissing)
#include "tst_webrtcsdkmissing.moc"
