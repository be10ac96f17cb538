/*
 * Checks the layer that loads and calls the WebRTC library, and the stream engine built on it,
 * against a test build of that library whose calls, answers, frames and log lines the test
 * scripts. initTestCase loads the library once in a private working folder and records the calls
 * that loading made. Each test sets what the library will answer, drives an engine, then waits for
 * the library's threads and flushes posted events before it reads the engine's signals. cleanup
 * resets the library and flushes the queue between tests. The last test releases the library and
 * initialises it again, so it must leave the library loaded.
 */
#include "logcapture.h"
#include "testrtcsdk.h"

#include "media/webrtcstreamengine.h"
#include "platform/webrtcsdkinterface.h"
#include "utils/globalvalues.h"
#include "utils/settingconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The SDK boundary and the stream engine against the test SDK library: what the library is
// told, how its answers and frames come back, and that late ones reach nothing.
class TestWebrtcSdk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void libraryPathIsAlwaysAbsolute();
    void initialisesAndRegistersTheLog();
    void libraryLogLevels();
    void parameterFields_data();
    void parameterFields();
    void results_data();
    void results();
    void frames_data();
    void frames();
    void stopKickMuteBeforeAnyStart();
    void lateAnswersToADeletedEngineReachNothing();
    void answersAfterReleaseReachNothing();

private:
    // Test library handle, opened once in initTestCase; its call record is what most checks
    // compare against.
    std::unique_ptr<TestRtcSdk> sdk;
    QTemporaryDir workDir;
    // Kept apart because cleanup's reset after libraryPathIsAlwaysAbsolute clears the record
    // before initialisesAndRegistersTheLog reads it.
    QStringList initCalls;
};

namespace {
// Everything the library's threads queued for this thread is delivered.
void deliverQueued(TestRtcSdk &sdk)
{
    // Waiting first matters: events the library's threads have not posted yet would be missed by
    // the flush.
    sdk.wait();
    QCoreApplication::sendPostedEvents();
}
}

void TestWebrtcSdk::initTestCase()
{
    // config.ini is read from the working folder: a private one.
    QVERIFY(workDir.isValid());
    // Must happen before anything reads config.ini, so settings written by the tests stay out of
    // the real folder.
    QVERIFY(QDir::setCurrent(workDir.path()));
    // The path is set before onRtcInit so the interface opens the test library, not the default
    // one.
    WebrtcSdkInterface::setLibraryPath(QStringLiteral(TEST_RTC_SDK_PATH));
    sdk = std::make_unique<TestRtcSdk>(QStringLiteral(TEST_RTC_SDK_PATH));
    QVERIFY2(sdk->isLoaded(), qPrintable(sdk->errorString()));
    LogCapture log;
    WebrtcSdkInterface::onRtcInit();
    QVERIFY(WebrtcSdkInterface::isLoaded());
    // This log line marks a library that failed to open.
    QVERIFY(!log.anyContains(QStringLiteral("hWebrtcModule == NULL")));
    initCalls = sdk->calls();
}

void TestWebrtcSdk::init()
{
    // Fixed per test; parameterFields expects these two values as the sixth and seventh fields.
    g_lessonMediaHost = QStringLiteral("127.0.0.2");
    g_lessonMediaPort = 19351;
}

void TestWebrtcSdk::cleanup()
{
    // Clears the call record and scripted answers so one test's setup does not leak into the next.
    sdk->reset();
    // Whatever the library queued for the engines of the test dies with them here.
    QCoreApplication::sendPostedEvents();
}

void TestWebrtcSdk::libraryPathIsAlwaysAbsolute()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // With no explicit path and an empty setting, the default name resolves beside the program,
    // not in the temporary working folder.
    WebrtcSdkInterface::setLibraryPath(QString());
    SettingConfig::getSetting().setValue(QStringLiteral("WebRtc/library"), QString());
    QCOMPARE(WebrtcSdkInterface::libraryPath(), programFolder.absoluteFilePath(QStringLiteral("librtc_sdk.so")));
    // A relative setting is also resolved against the program folder.
    SettingConfig::getSetting().setValue(QStringLiteral("WebRtc/library"), QStringLiteral("sdk/librtc.so"));
    QCOMPARE(WebrtcSdkInterface::libraryPath(), programFolder.absoluteFilePath(QStringLiteral("sdk/librtc.so")));
    SettingConfig::getSetting().setValue(QStringLiteral("WebRtc/library"), QStringLiteral("/opt/rtc/librtc.so"));
    QCOMPARE(WebrtcSdkInterface::libraryPath(), QStringLiteral("/opt/rtc/librtc.so"));
    SettingConfig::getSetting().setValue(QStringLiteral("WebRtc/library"), QString());
    // Restores the path initTestCase set, as later tests expect the test library.
    WebrtcSdkInterface::setLibraryPath(QStringLiteral(TEST_RTC_SDK_PATH));
    QCOMPARE(WebrtcSdkInterface::libraryPath(), QStringLiteral(TEST_RTC_SDK_PATH));
}

void TestWebrtcSdk::initialisesAndRegistersTheLog()
{
    // The library was initialised once, then given the log callback; a second start while it
    // runs does nothing.
    QCOMPARE(initCalls, (QStringList{"rtc_init", "rtc_registerLogCB"}));
    WebrtcSdkInterface::onRtcInit();
    // The empty record shows the second start reached no library entry at all.
    QCOMPARE(sdk->calls(), QStringList());
}

void TestWebrtcSdk::libraryLogLevels()
{
    LogCapture log;
    // Level 0 is logged without a warning; levels 1 and 7 both come out as warnings.
    sdk->log("sdk says debug", 0);
    sdk->log("sdk says warning", 1);
    sdk->log("sdk says critical", 7);
    // The log callback runs on the library's thread, so its lines may arrive only after this wait.
    sdk->wait();
    QVERIFY(log.anyContains(QStringLiteral("sdk says debug")));
    QVERIFY(!log.warned(QStringLiteral("sdk says debug")));
    QVERIFY(log.warned(QStringLiteral("sdk says warning")));
    QVERIFY(log.warned(QStringLiteral("sdk says critical")));
}

void TestWebrtcSdk::parameterFields_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QStringList>("fields");
    const QString room = QStringLiteral("u120261214101010");
    // Field order sent to the library: camera, microphone, room, teacher flag, user id, host,
    // port, user name.
    QTest::newRow("plain") << "cam0" << "mic0" << "u1" << true << "张老师"
                           << QStringList{"cam0", "mic0", room, "true", "u1", "127.0.0.2", "19351", "张老师"};
    QTest::newRow("empty user id") << "" << "mic0" << "" << false << "x"
                                   << QStringList{"", "mic0", room, "false", "", "127.0.0.2", "19351", "x"};
    // Each tab, CR and LF becomes one space, so "mic\r\n0" gives two spaces and the trailing "\r"
    // a trailing space; no field can then add a tab separator.
    QTest::newRow("tab, cr and lf in fields") << "USB\tCam" << "mic\r\n0" << "u\t1" << true << "王\t老\n师\r"
                                              << QStringList{"USB Cam", "mic  0", room, "true", "u 1",
                                                             "127.0.0.2", "19351", "王 老 师 "};
}

void TestWebrtcSdk::parameterFields()
{
    QFETCH(QString, camera);
    QFETCH(QString, microphone);
    QFETCH(QString, userId);
    QFETCH(bool, teacher);
    QFETCH(QString, userName);
    QFETCH(QStringList, fields);

    sdk->setAnswer(0, nullptr, 0);
    WebRtcStreamEngine engine;
    engine.onSetUserId(userId);
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, camera, microphone, QSize(320, 240),
                             fields.at(2), teacher, userName);
    const QStringList starts = sdk->argumentsOf(QStringLiteral("rtc_startPushStream"));
    QCOMPARE(starts.size(), 1);
    // Splitting on tabs yields exactly the eight expected fields only because no field kept a tab
    // of its own.
    QCOMPARE(starts.first().split(QLatin1Char('\t')), fields);
    QCOMPARE(engine.getRoomId(), fields.at(2));
}

void TestWebrtcSdk::results_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("stops");
    QTest::addColumn<bool>("ok");
    // Only the exact text "0" counts as success; "00", "1" and the empty text all fail.
    QTest::newRow("start 0") << 0 << "0" << 1 << 0 << true;
    QTest::newRow("start 1") << 0 << "1" << 1 << 0 << false;
    QTest::newRow("start empty") << 0 << "" << 1 << 0 << false;
    QTest::newRow("start 00") << 0 << "00" << 1 << 0 << false;
    // Kind 0 answers a start and kind 1 a stop.
    QTest::newRow("stop 0") << 1 << "0" << 0 << 1 << true;
    QTest::newRow("stop -1") << 1 << "-1" << 0 << 1 << false;
    // Any other kind emits neither signal.
    QTest::newRow("kind 2 ignored") << 2 << "0" << 0 << 0 << false;
    QTest::newRow("kind -1 ignored") << -1 << "0" << 0 << 0 << false;
}

void TestWebrtcSdk::results()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, starts);
    QFETCH(int, stops);
    QFETCH(bool, ok);

    sdk->setAnswer(0, nullptr, 0);
    WebRtcStreamEngine engine;
    QSignalSpy startSpy(&engine, &WebRtcStreamEngine::sendStartPushStreamResult);
    QSignalSpy stopSpy(&engine, &WebRtcStreamEngine::sendStopPushStreamResult);
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");
    const QByteArray utf8 = text.toUtf8();
    sdk->answer(kind, utf8.constData(), 0);
    // Answers arrive on the library's thread and reach the engine queued, on this thread.
    sdk->wait();
    // Still zero here: the answer is posted to this thread, so nothing is emitted before the flush
    // below.
    QCOMPARE(startSpy.count() + stopSpy.count(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(startSpy.count(), starts);
    QCOMPARE(stopSpy.count(), stops);
    // Whichever spy fired; when neither did, the check below is skipped.
    QSignalSpy &spy = starts ? startSpy : stopSpy;
    if (starts + stops) {
        QCOMPARE(spy.first().at(0).toBool(), ok);
        // The second argument stays an empty string for both success and failure.
        QCOMPARE(spy.first().at(1).toString(), QString());
    }
}

void TestWebrtcSdk::frames_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("nullPixels");
    QTest::addColumn<bool>("accepted");
    // A negative height is accepted; the image is built with its absolute value as height.
    QTest::newRow("160 x -120 keeps row order") << 160 << -120 << false << true;
    QTest::newRow("160 x 120") << 160 << 120 << false << true;
    QTest::newRow("1 x -1") << 1 << -1 << false << true;
    // Width and height are each capped at 4096, so 4097 in either one is rejected.
    QTest::newRow("at the cap") << 4096 << -2 << false << true;
    QTest::newRow("width 0") << 0 << 120 << false << false;
    QTest::newRow("width negative") << -160 << 120 << false << false;
    QTest::newRow("height 0") << 160 << 0 << false << false;
    QTest::newRow("no pixels") << 160 << -120 << true << false;
    QTest::newRow("width above the cap") << 4097 << 2 << false << false;
    QTest::newRow("height above the cap") << 2 << -4097 << false << false;
}

void TestWebrtcSdk::frames()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, nullPixels);
    QFETCH(bool, accepted);

    sdk->setAnswer(0, nullptr, 0);
    WebRtcStreamEngine engine;
    QSignalSpy images(&engine, &WebRtcStreamEngine::sendRemoteStream);
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");
    sdk->frames(width, height, 1, nullPixels, 0);
    deliverQueued(*sdk);
    QCOMPARE(images.count(), accepted ? 1 : 0);
    if (!accepted)
        return;
    const QImage image = images.first().at(0).value<QImage>();
    // For 160 x -120 the image is 160 x 120.
    QCOMPARE(image.size(), QSize(width, qAbs(height)));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // Every row is checked, columns in steps of width/37 but at least 1: 160 wide gives a step of
    // 4, 1 wide a step of 1.
    for (int r = 0; r < image.height(); ++r)
        for (int c = 0; c < image.width(); c += qMax(1, image.width() / 37))
            QCOMPARE(image.pixel(c, r), TestRtcSdk::patternPixel(r, c));
}

void TestWebrtcSdk::stopKickMuteBeforeAnyStart()
{
    sdk->setAnswer(1, nullptr, 0);
    WebRtcStreamEngine engine;
    engine.onStopPushStream();
    engine.toKickOneByUserId(QStringLiteral("s7"));
    engine.toMuteOneByUserId(QStringLiteral("s8"));
    // Before any start the room is empty, so events carry ",s7"; the last field is 0 for a kick
    // and 1 for a mute.
    QCOMPARE(sdk->calls(), (QStringList{"rtc_stopPushStream\t", "rtc_event\t,s7\t0", "rtc_event\t,s8\t1"}));
    // After a start the room is the start's.
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "r1", true, "n");
    engine.toKickOneByUserId(QStringLiteral("s7"));
    engine.onStopPushStream();
    // mid(4) skips the three calls above and the rtc_startPushStream of the start.
    QCOMPARE(sdk->calls().mid(4), (QStringList{"rtc_event\tr1,s7\t0", "rtc_stopPushStream\tr1"}));
}

void TestWebrtcSdk::lateAnswersToADeletedEngineReachNothing()
{
    // The library answers and sends frames while, and after, the engine goes away.
    sdk->setAnswer(0, "0", 150);
    sdk->setFrames(64, -48, 10);
    auto *engine = new WebRtcStreamEngine;
    int delivered = 0;
    connect(engine, &WebRtcStreamEngine::sendStartPushStreamResult, this, [&delivered] { ++delivered; });
    connect(engine, &WebRtcStreamEngine::sendRemoteStream, this, [&delivered] { ++delivered; });
    engine->onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");
    sdk->answer(1, "0", 100);
    sdk->frames(64, 48, 5, false, 50);
    delete engine;
    sdk->answer(0, "0", 0);
    deliverQueued(*sdk);
    // Neither answer nor frame reached the counter after the delete.
    QCOMPARE(delivered, 0);

    // An engine deleted while its answer and frames wait in the queue hears nothing either.
    sdk->setAnswer(0, "0", 0);
    sdk->setFrames(32, -32, 3);
    auto *later = new WebRtcStreamEngine;
    connect(later, &WebRtcStreamEngine::sendStartPushStreamResult, this, [&delivered] { ++delivered; });
    connect(later, &WebRtcStreamEngine::sendRemoteStream, this, [&delivered] { ++delivered; });
    later->onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");
    // After this wait the answer and frames sit in this thread's queue; the engine is deleted
    // before they are flushed.
    sdk->wait();
    delete later;
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivered, 0);
}

void TestWebrtcSdk::answersAfterReleaseReachNothing()
{
    sdk->setAnswer(0, nullptr, 0);
    WebRtcStreamEngine engine;
    QSignalSpy startSpy(&engine, &WebRtcStreamEngine::sendStartPushStreamResult);
    QSignalSpy images(&engine, &WebRtcStreamEngine::sendRemoteStream);
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");

    // Answers and frames that arrive after this must not reach the still-living engine.
    WebrtcSdkInterface::onRtcRelease();
    QVERIFY(!WebrtcSdkInterface::isLoaded());
    sdk->answer(0, "0", 50);
    sdk->frames(16, -16, 3, false, 50);
    deliverQueued(*sdk);
    QCOMPARE(startSpy.count(), 0);
    QCOMPARE(images.count(), 0);

    // A released library is not called: a start fails at once.
    LogCapture log;
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");
    // The failure may arrive queued, so the test polls for it instead of checking at once.
    QTRY_COMPARE(startSpy.count(), 1);
    QCOMPARE(startSpy.first().at(0).toBool(), false);
    QVERIFY(log.warned(QStringLiteral("!funcStartPush")));
    // The single start counted is the one made before the release; the second start never reached
    // the library.
    QCOMPARE(sdk->count(QStringLiteral("rtc_startPushStream")), 1);
    // Nothing was called after rtc_release.
    QCOMPARE(sdk->calls().last(), QStringLiteral("rtc_release"));

    // Initialised again, the same engine is heard again.
    WebrtcSdkInterface::onRtcInit();
    sdk->setAnswer(0, "0", 0);
    engine.onStartPushStream(WebRtcStreamEngine::PullAudioVideoBoth, "", "", QSize(), "room", true, "n");
    QTRY_COMPARE(startSpy.count(), 2);
    QCOMPARE(startSpy.last().at(0).toBool(), true);
}

// The test needs an event loop but no widgets, so no GUI application is created.
QTEST_GUILESS_MAIN(TestWebrtcSdk)
#include "tst_webrtcsdk.moc"
