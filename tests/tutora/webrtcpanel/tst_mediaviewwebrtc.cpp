// The WebRTC video panel of the lecturer against the test SDK library and the class-server
// peer: the lesson state machine with and without the automatic recording, manager reports,
// stage results, pictures and full screen, the bar's sizes, and the volume tool against a
// private sound server with a null sink (levels and mutes read back with pactl).
#include "panelharness.h"
#include "pulseserver.h"

#include "media/videoviewfull.h"
#include "record/screenrecorder.h"
#include "window/titleview.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace PanelHarness;

namespace {

// Expected tips are written as text, a slash, then a number of seconds, so the rows for warnings
// append this constant and normal-level tips append 1.
const uint warning = MediaViewWebrtc::tipWarningSeconds;

} // namespace

// Each test slot gets a freshly reset test library and a new panel from init(), while the bed and
// the sound server are set up once for the whole run and shared by all slots.
class TestMediaViewWebrtc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void interfaceAndStartingLook();
    void barSizesFollowTheHeight_data();
    void barSizesFollowTheHeight();
    void lessonStates_data();
    void lessonStates();
    void reportsAndRepeatedStates();
    void stageResults_data();
    void stageResults();
    void stageThroughTheManager();
    void relays();
    void picturesAndFullScreen();
    void picturesDoNotPileUp();
    void startLevels();
    void toolSlider_data();
    void toolSlider();
    void toolButtonMutesAndUnmutes_data();
    void toolButtonMutesAndUnmutes();
    void barButtonsOpenAndCloseTheTool();
    void hiddenBarSliders();
    void boardClickHidesTheToolOnlyWithAFocus();
    void noSoundServer();

private:
    // Starts the panel and clicks its start button. It returns false when the start fails or when
    // the panel does not reach the running state within 10 s.
    bool startRunning(Panel &p, bool autoRecord = true);

    // Holds the test SDK library loaded in initTestCase; its tearDown runs after every slot.
    RtcTestBed bed;
    // Borrowed from the bed, which owns it; set once in initTestCase.
    TestRtcSdk *sdk = nullptr;
    // Recreated in init() and destroyed in cleanup(), so no panel state carries over between
    // slots.
    std::unique_ptr<Panel> p;
    // Private sound server with a null sink; its device names are passed to pactl and its levels
    // are read back through levelOf and muteOf.
    PulseServer sound;
};

void TestMediaViewWebrtc::initTestCase()
{
    // setUp returns an empty string on success and an error message otherwise, which becomes the
    // failure text.
    const QString failed = bed.setUp(QStringLiteral(TEST_RTC_SDK_PATH));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    sdk = bed.sdk.get();
    // The sine source is added before the server is started.
    sound.addSineSource();
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
}

void TestMediaViewWebrtc::cleanupTestCase()
{
    // Stops the server once all slots have run.
    sound.stop();
}

void TestMediaViewWebrtc::init()
{
    // Clears the call counts and answers left by the previous slot, since slots compare counts
    // such as rtc_startPushStream against exact numbers.
    sdk->reset();
    // Both devices start away from the panel's start level, muted.
    pactl({"set-sink-volume", sound.sinkName(), "30%"});
    pactl({"set-source-volume", sound.sourceName(), "30%"});
    pactl({"set-sink-mute", sound.sinkName(), "1"});
    pactl({"set-source-mute", sound.sourceName(), "1"});
    // The sound layer follows the server on its own thread: the panel is made once it has
    // heard of the change.
    if (sound.isRunning()) {
        // A fresh control reads the sound layer, which must agree with the server before the panel
        // is built. Otherwise the panel could read the previous slot's levels.
        WinSoundControl control;
        QTRY_VERIFY_WITH_TIMEOUT(control.isReady(), 10000);
        bool spkOk = false;
        bool micOk = false;
        // Every out-flag must come back true and both levels must read 30. The loop retries for up
        // to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(control.getSpeakerMute(spkOk) && spkOk && control.getMicrophoneMute(micOk) && micOk
                                     && control.getSpeakerVolume(spkOk) == 30u && control.getMicrophoneVolume(micOk) == 30u,
                                 10000);
    }
    // Built only after the sound layer reports the muted 30 % state, so the panel's start-up reads
    // match what pactl set.
    p = std::make_unique<Panel>();
}

void TestMediaViewWebrtc::cleanup()
{
    // The panel goes first, while the bed it was started against still exists.
    p.reset();
    bed.tearDown();
}

bool TestMediaViewWebrtc::startRunning(Panel &panel, bool autoRecord)
{
    if (!panel.start(0, autoRecord))
        return false;
    // The click moves the panel to the starting state at once; the running state comes later
    // through the event loop, which qWaitFor spins.
    panel.panel->startButton()->click();
    return QTest::qWaitFor([&] { return panel.panel->userState() == MediaViewWebrtc::TeacherClassRunning; }, 10000);
}

void TestMediaViewWebrtc::interfaceAndStartingLook()
{
    QVERIFY(p->start(0, true));
    MediaViewWebrtc *panel = p->panel;
    // A qobject_cast to an interface only succeeds when the class declares that interface to Qt's
    // meta-object system. Comparing the result with the static cast checks that both give the same
    // subobject.
    MediaViewInterface *asInterface = qobject_cast<MediaViewInterface *>(static_cast<QObject *>(panel));
    QCOMPARE(asInterface, static_cast<MediaViewInterface *>(panel));
    // No push has been made yet, so the push-stream state reads 0.
    QCOMPARE(asInterface->getPushStreamState(), 0);
    QCOMPARE(asInterface->getPushStreamInterface(), static_cast<PushStreamInterface *>(panel->streamManager()));
    // The stream manager is a Qt child of the panel, so it is freed with it.
    QCOMPARE(panel->streamManager()->parent(), panel);
    // These interface calls are made before any class; the idle state checked next shows they
    // leave the state machine alone.
    asInterface->initialLater();
    asInterface->stopAllPullStream();
    asInterface->stopPullStream(QStringLiteral("s1"));
    asInterface->lectOnline(QStringLiteral("s1"));

    QCOMPARE(panel->userState(), MediaViewWebrtc::TeacherClassIdle);
    // pictureOf gives the button's current picture name; the style sheet also names a second
    // picture.
    QCOMPARE(pictureOf(panel->startButton()), QStringLiteral("startCourse.png"));
    QVERIFY(panel->startButton()->styleSheet().contains(QLatin1String("startCourse2.png")));
    QVERIFY(panel->startButton()->isEnabled());
    QCOMPARE(panel->startButton()->text(), QString());
    QVERIFY(!panel->isVideoShown());
    // Visibility checks below need the panel shown; isVisible is false for any widget whose parent
    // window is hidden.
    QVERIFY(p->show());
    // The microphone's button is hidden while idle; lessonStates shows it once the class runs.
    QVERIFY(!panel->microphoneButton()->isVisible());
    QVERIFY(panel->speakerButton()->isVisible());
    QVERIFY(panel->fullScreenButton()->isVisible());
    QVERIFY(!panel->volumeTool()->isVisible());
    QVERIFY(!panel->findChild<QSlider *>(QStringLiteral("micSlider"))->isVisible());
    QVERIFY(!panel->findChild<QSlider *>(QStringLiteral("spkSlider"))->isVisible());
    // The tool slider stops at 99, which is the top position used in the toolSlider rows.
    QCOMPARE(panel->toolSlider()->maximum(), 99);
    QCOMPARE(panel->currentPicture(), panel->panelPicture());
    QCOMPARE(panel->fullScreenWindow()->title(), QStringLiteral("视频"));
    // The full-screen holder's minimum size is derived from 300 by VideoViewFull.
    QCOMPARE(panel->fullScreenHolder()->minimumSize(), VideoViewFull::minimumSizeFor(300));
    // The placeholder stands in the panel picture's background until video comes.
    QVERIFY(!panel->panelPicture()->isFirstDefault());
    QVERIFY(panel->panelPicture()->styleSheet().contains(QLatin1String("defaultmedia.png")));
    // Nothing has changed state yet, so the harness has recorded no states.
    QVERIFY(p->stateList().isEmpty());
}

void TestMediaViewWebrtc::barSizesFollowTheHeight_data()
{
    // unit is the side of a square bar button. The three rows agree with unit = height / 12
    // rounded down, e.g. 611 / 12 = 50.9 gives 50.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("unit");
    QTest::newRow("120") << 120 << 10;
    QTest::newRow("300") << 300 << 25;
    QTest::newRow("611") << 611 << 50;
}

void TestMediaViewWebrtc::barSizesFollowTheHeight()
{
    QFETCH(int, height);
    QFETCH(int, unit);
    QVERIFY(p->start(0, true));
    MediaViewWebrtc *panel = p->panel;
    // Unparented, the panel becomes its own window, so resize sets its real height instead of a
    // layout; Qt no longer frees it with a parent either.
    panel->setParent(nullptr);
    panel->resize(500, height);
    panel->show();
    // The window system may apply the resize later, so the height is retried.
    QTRY_COMPARE(panel->height(), height);
    // The bar is one unit plus 14 pixels high, e.g. 25 + 14 = 39 for a height of 300.
    QCOMPARE(panel->bar()->height(), unit + 14);
    // The start button is three units wide and one high, e.g. 75 × 25 for a height of 300.
    QCOMPARE(panel->startButton()->size(), QSize(3 * unit, unit));
    for (QPushButton *button : {panel->fullScreenButton(), panel->microphoneButton(), panel->speakerButton(),
                                panel->toolButton()})
        QCOMPARE(button->size(), QSize(unit, unit));
    // Deleted here because it no longer has a Qt parent.
    delete panel;
}

namespace {
// How a lesson row ends after the start click, or NoStop when the row is left to end by itself.
enum Ending { NoStop, StopClick, LibraryEndsPush, RecordingEndsWhileRunning, LinkLost };
}
// A custom enum must be declared as a metatype before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Ending)

void TestMediaViewWebrtc::lessonStates_data()
{
    // states are the UserState values the panel reported, as ints. records and classes are the
    // recorder and class flags joined by Panel::bools, e.g. "1,0" for on then off. forwards are
    // kind>target messages seen by the class peer, and the last two columns count the test
    // library's start and stop calls.
    QTest::addColumn<bool>("autoRecord");
    QTest::addColumn<bool>("recordingStarts");
    QTest::addColumn<QString>("startAnswer");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("tips");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("classes");
    QTest::addColumn<QStringList>("forwards");
    QTest::addColumn<int>("rtcStarts");
    QTest::addColumn<int>("rtcStops");

    // Tip lists use the same text/seconds form as the warning tips.
    const QStringList started{QStringLiteral("上课成功/5")};
    const QStringList startedAndEnded{QStringLiteral("上课成功/5"), QStringLiteral("下课成功/5")};
    const QStringList refused{QStringLiteral("上课失败/5")};
    // A full lesson with recording: both the recording and the class are turned on and then off,
    // and the library sees one start and one stop.
    QTest::newRow("recording, push, stop") << true << true << "0" << StopClick << QList<int>{1, 2, 3, 0}
                                           << startedAndEnded << "1,0" << "1,0" << QStringList{"0>class", "1>class"}
                                           << 1 << 1;
    // The recording is asked for but fails, so the push is never started and the class never hears
    // of it.
    QTest::newRow("recording fails to start") << true << false << "0" << NoStop << QList<int>{1, 0} << QStringList()
                                              << "1" << "" << QStringList() << 0 << 0;
    // Answer "1" makes the library refuse the push after one start call; the recording that was on
    // is turned off again.
    QTest::newRow("library refuses the push") << true << true << "1" << NoStop << QList<int>{1, 0} << refused
                                              << "1,0" << "" << QStringList() << 1 << 0;
    // A push that ends by itself is a failure: the lecturer is told, the class hears the end.
    const QStringList startedAndBroken{QStringLiteral("上课成功/5"), QStringLiteral("直播中断，课程已结束/5")};
    // The library ends the push itself, so the panel never calls rtc_stopPushStream.
    QTest::newRow("library ends the push") << true << true << "0" << LibraryEndsPush << QList<int>{1, 2, 3, 0}
                                           << startedAndBroken << "1,0" << "1,0"
                                           << QStringList{"0>class", "1>class"} << 1 << 0;
    // Without automatic recording nothing is recorded, but the class is still started and ended.
    QTest::newRow("no automatic recording: library ends the push")
        << false << true << "0" << LibraryEndsPush << QList<int>{1, 2, 3, 0} << startedAndBroken << "" << "1,0"
        << QStringList{"0>class", "1>class"} << 1 << 0;
    // The board stops the push when the link drops and stays up: the panel shows the class as over
    // (the class and the server hear its end after the rejoin, see the manager's test).
    QTest::newRow("link lost") << true << true << "0" << LinkLost << QList<int>{1, 2, 3, 0} << startedAndBroken
                               << "1,0" << "1,0" << QStringList{"0>class"} << 1 << 1;
    // The recording ending mid-class leaves the class running: the last state is the running one
    // and the recording stays at "1".
    QTest::newRow("recording ends during the class") << true << true << "0" << RecordingEndsWhileRunning
                                                     << QList<int>{1, 2} << started << "1" << "1"
                                                     << QStringList{"0>class"} << 1 << 0;
    // A normal lesson without the recorder, so records stays empty.
    QTest::newRow("no automatic recording: start, stop")
        << false << true << "0" << StopClick << QList<int>{1, 2, 3, 0} << startedAndEnded << "" << "1,0"
        << QStringList{"0>class", "1>class"} << 1 << 1;
    // A refused start without the recorder: one start call, no stop, and the class is never told.
    QTest::newRow("no automatic recording: refused") << false << true << "1" << NoStop << QList<int>{1, 0} << refused
                                                     << "" << "" << QStringList() << 1 << 0;
}

void TestMediaViewWebrtc::lessonStates()
{
    QFETCH(bool, autoRecord);
    QFETCH(bool, recordingStarts);
    QFETCH(QString, startAnswer);
    QFETCH(Ending, ending);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, tips);
    QFETCH(QString, records);
    QFETCH(QString, classes);
    QFETCH(QStringList, forwards);
    QFETCH(int, rtcStarts);
    QFETCH(int, rtcStops);

    // The answer column is turned into bytes because setAnswer takes a C string.
    const QByteArray answer = startAnswer.toLatin1();
    sdk->setAnswer(0, answer.constData(), 20);
    QVERIFY(p->start(0, autoRecord));
    // Set before the click, because the recording is asked for as the lesson starts.
    p->recordingStarts = recordingStarts;
    MediaViewWebrtc *panel = p->panel;
    // Set so the check below can show that the start click clears it.
    g_shareActive = true;

    panel->startButton()->click();
    // The click switches to the starting state at once, without waiting for the event loop.
    QCOMPARE(panel->userState(), MediaViewWebrtc::TeacherClassStarting);
    QVERIFY(!g_shareActive);
    // While starting, the button shows its waiting picture and is disabled.
    QCOMPARE(pictureOf(panel->startButton()), QStringLiteral("starting.png"));
    QVERIFY(!panel->startButton()->isEnabled());
    // A click while starting does nothing.
    panel->slotStartOpenClicked();
    QCOMPARE(panel->userState(), MediaViewWebrtc::TeacherClassStarting);

    const MediaViewWebrtc::UserState running = MediaViewWebrtc::TeacherClassRunning;
    // Only rows that reach the running state check the running look.
    const bool runs = states.contains(int(running));
    if (runs) {
        QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), running, 10000);
        QCOMPARE(pictureOf(panel->startButton()), QStringLiteral("endCourse.png"));
        QVERIFY(panel->startButton()->isEnabled());
        QVERIFY(panel->isVideoShown());
        QVERIFY(panel->microphoneButton()->isVisibleTo(panel));
        // The tool slider begins at the panel's start level once the class runs.
        QCOMPARE(panel->toolSlider()->value(), MediaViewWebrtc::startLevel);
        // The class peer receives the start forward only after it has gone through the session, so
        // this is retried.
        QTRY_COMPARE_WITH_TIMEOUT(p->forwardKinds(), QStringList{"0>class"}, 5000);
    }
    switch (ending) {
    case NoStop:
        break;
    case StopClick:
        panel->startButton()->click();
        QCOMPARE(panel->userState(), MediaViewWebrtc::TeacherClassStopping);
        QCOMPARE(pictureOf(panel->startButton()), QStringLiteral("ending.png"));
        QVERIFY(!panel->startButton()->isEnabled());
        break;
    case LibraryEndsPush:
        // The test library sends its own answer of kind 1, which these rows expect the panel to
        // treat as the push ending by itself.
        sdk->answer(1, "0", 0);
        break;
    case RecordingEndsWhileRunning:
        // Calls the record-end slot directly, as a recorder would when it stops during the class.
        panel->onSlotRecordEnd();
        break;
    case LinkLost:
        // Waits until the manager has seen the link drop before the board's stop call, so the stop
        // runs while disconnected.
        p->session.peer.dropConnection();
        QTRY_VERIFY(!p->session.manager.isConnected());
        panel->stopPushStreamLect();
        break;
    }
    const MediaViewWebrtc::UserState last = MediaViewWebrtc::UserState(states.last());
    // Waits up to 10 s for the row's final state.
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), last, 10000);
    // Waits for the library's thread, then lets queued signals land, so the lists compared below
    // are complete.
    sdk->wait();
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents();

    // The harness records every state change in order, so this checks the whole path and not just
    // the end.
    QCOMPARE(p->stateList(), states);
    QCOMPARE(p->tipList(), tips);
    QCOMPARE(Panel::bools(*p->records), records);
    QCOMPARE(Panel::bools(*p->classes), classes);
    QCOMPARE(p->forwardKinds(), forwards);
    QCOMPARE(sdk->count(QStringLiteral("rtc_startPushStream")), rtcStarts);
    QCOMPARE(sdk->count(QStringLiteral("rtc_stopPushStream")), rtcStops);
    // After any lesson that ends idle, the look must be reset and the push must not still be busy.
    if (last == MediaViewWebrtc::TeacherClassIdle) {
        QCOMPARE(pictureOf(panel->startButton()), QStringLiteral("startCourse.png"));
        QVERIFY(panel->startButton()->isEnabled());
        QVERIFY(!panel->isVideoShown());
        QVERIFY(!panel->microphoneButton()->isVisibleTo(panel));
        QVERIFY(!panel->streamManager()->isPushStreamBusy());
        // The lesson can be held again.
        sdk->setAnswer(0, "0", 20);
        p->recordingStarts = true;
        panel->startButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), running, 10000);
    }
}

void TestMediaViewWebrtc::reportsAndRepeatedStates()
{
    QVERIFY(startRunning(*p));
    MediaViewWebrtc *panel = p->panel;
    // Cleared so that only the reports sent below are counted.
    p->states->clear();
    p->tips->clear();
    // Saved to show that the repeated 0 report does not restyle the start button.
    const QString before = panel->startButton()->styleSheet();
    // Reports 3 and 4 (and unknown ones) change nothing; a second 0 tips again but the state,
    // already running, is not set anew.
    for (int type : {3, 4, 9}) {
        MediaManagerInfo info;
        // Types 3, 4 and 9 are sent; none of them may add a state or a tip.
        info.type = type;
        panel->slotMediaManagerInfo(info);
    }
    QVERIFY(p->states->isEmpty());
    QVERIFY(p->tips->isEmpty());
    MediaManagerInfo again;
    again.type = 0;
    // A second 0 report while running adds the start tip again but no state.
    panel->slotMediaManagerInfo(again);
    QVERIFY(p->states->isEmpty());
    QCOMPARE(panel->startButton()->styleSheet(), before);
    QCOMPARE(p->tipList(), QStringList{"上课成功/5"});
    // A recording success outside a start does not start anything.
    sdk->reset();
    // A recording success while already running must not start another push.
    panel->slotRecordSuccess();
    QTest::qWait(100);
    QCOMPARE(sdk->count(QStringLiteral("rtc_startPushStream")), 0);
    // A recording failure with 3 while running leaves the class running.
    panel->slotRecordFail(3);
    QCOMPARE(panel->userState(), MediaViewWebrtc::TeacherClassRunning);
}

void TestMediaViewWebrtc::stageResults_data()
{
    // result is cast to the manager's InteractResult. cams are uid:flag camera entries, 1 to open
    // and 0 to close, and an empty list means no camera change.
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("cams");
    QTest::addColumn<QStringList>("tips");
    QTest::newRow("0 request sent") << 0 << QStringList{"s1:1"} << QStringList{"学生正在上讲台/5"};
    QTest::newRow("1 on stage") << 1 << QStringList() << QStringList{"学生上讲台成功/5"};
    QTest::newRow("2 failed") << 2 << QStringList{"s1:0"} << QStringList{"学生上讲台失败/5"};
    QTest::newRow("3 class not started") << 3 << QStringList() << QStringList{"请先点击上课/5"};
    QTest::newRow("4 too frequent") << 4 << QStringList() << QStringList{"点击频繁，请稍后/5"};
    QTest::newRow("5 seats full") << 5 << QStringList() << QStringList{"互动人数不能超过四个/5"};
    QTest::newRow("6 device busy") << 6 << QStringList{"s1:0"} << QStringList{"学生设备繁忙/5"};
    // Taking a student off closes the camera without any tip.
    QTest::newRow("7 taken off") << 7 << QStringList{"s1:0"} << QStringList();
    // An unknown result changes nothing and shows nothing.
    QTest::newRow("8 unknown") << 8 << QStringList() << QStringList();
}

void TestMediaViewWebrtc::stageResults()
{
    QFETCH(int, result);
    QFETCH(QStringList, cams);
    QFETCH(QStringList, tips);
    QVERIFY(p->start(0, true));
    // Called directly, with no class started, so only the result's own handling shows.
    p->panel->slotInteractRequestResult(QStringLiteral("s1"), LStreamMediaManager::InteractResult(result));
    QCOMPARE(p->camList(), cams);
    QCOMPARE(p->tipList(), tips);
}

void TestMediaViewWebrtc::stageThroughTheManager()
{
    QVERIFY(p->start(0, true));
    MediaViewWebrtc *panel = p->panel;
    // The stage guard of the manager lets a request through a second after the last one.
    const auto request = [&](const QString &uid) {
        // Each request first waits out the manager's guard, or a quick second request would be
        // refused as too frequent.
        waitOutStageGuard();
        panel->onStartPullStream(uid);
    };
    request(QStringLiteral("s1"));
    // Before the class runs, a request through the manager gives the same tip as result 3.
    QCOMPARE(p->tipList(), QStringList{"请先点击上课/5"});
    panel->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassRunning, 10000);
    p->tips->clear();
    request(QStringLiteral("s1"));
    // While running, the request opens s1's camera and sends s1 a forward of kind 16.
    QCOMPARE(p->camList(), QStringList{"s1:1"});
    QTRY_VERIFY_WITH_TIMEOUT(p->forwardKinds().contains(QStringLiteral("16>s1")), 5000);
    // Two peer messages for s1 follow. Together with the request they give tips for results 0, 1
    // and 6, and result 6 closes the camera again, as in stageResults.
    QVERIFY(receiveOn(p->session, 19, QStringLiteral("s1"), QString(), 0, QStringLiteral("u1")));
    QVERIFY(receiveOn(p->session, 17, QStringLiteral("s1"), QString(), 1, QStringLiteral("u1")));
    QTRY_COMPARE_WITH_TIMEOUT(p->tipList(),
                              (QStringList{"学生正在上讲台/5", "学生上讲台成功/5", "学生设备繁忙/5"}), 5000);
    QCOMPARE(p->camList(), (QStringList{"s1:1", "s1:0"}));
    // The students panel closing a student's video takes the student off the stage.
    request(QStringLiteral("s2"));
    QVERIFY(panel->streamManager()->getInteractUserIdSet().contains(QStringLiteral("s2")));
    // Emitting the signal stands in for the students panel; s2 must leave the set of students on
    // stage.
    emit panel->signalUserAVClose(QStringLiteral("s2"));
    QVERIFY(!panel->streamManager()->getInteractUserIdSet().contains(QStringLiteral("s2")));
    // A stop with a student on stage takes the student off.
    request(QStringLiteral("s3"));
    // Cleared so that only the camera change caused by stopping is seen.
    p->cams->clear();
    panel->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassIdle, 10000);
    // Stopping the class closes the camera of the student still on stage.
    QCOMPARE(p->camList(), QStringList{"s3:0"});
}

void TestMediaViewWebrtc::relays()
{
    QVERIFY(p->start(0, true));
    MediaViewWebrtc *panel = p->panel;
    // Each spy checks that the panel relays one call or signal once as its own signal.
    QSignalSpy online(panel, &MediaViewWebrtc::signalUserOnline);
    QSignalSpy offline(panel, &MediaViewWebrtc::signalUserOffline);
    QSignalSpy relOnline(panel, &MediaViewWebrtc::signalRelativeOnline);
    QSignalSpy relOffline(panel, &MediaViewWebrtc::signalRelativeOffline);
    QSignalSpy share(panel, &MediaViewWebrtc::signalShareRtmp);
    QSignalSpy resets(panel, &MediaViewWebrtc::sendResetAllCamState);
    panel->userOnline(QStringLiteral("s1"));
    panel->userOffline(QStringLiteral("s2"));
    panel->slotRelativeInfoOnline(UserInfo(QStringLiteral("p1"), QStringLiteral("家长"), QStringLiteral("3")));
    panel->slotRelativeInfoOffline(UserInfo(QStringLiteral("p2"), QStringLiteral("家长"), QStringLiteral("3")));
    // These manager signals are relayed or ignored; none of them may change the panel's state or
    // reset cameras.
    emit p->session.manager.signalAliyunShare();
    emit p->session.manager.signalStartClass(QStringLiteral("x"));
    emit p->session.manager.signalEndClass();
    QCOMPARE(online.size(), 1);
    QCOMPARE(online.first().first().toString(), QStringLiteral("s1"));
    QCOMPARE(offline.first().first().toString(), QStringLiteral("s2"));
    QCOMPARE(relOnline.first().first().toString(), QStringLiteral("p1"));
    QCOMPARE(relOffline.first().first().toString(), QStringLiteral("p2"));
    QCOMPARE(share.size(), 1);
    // The end-class signal from the manager does not emit a camera reset.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(panel->userState(), MediaViewWebrtc::TeacherClassIdle);
    QVERIFY(p->stateList().isEmpty());
}

namespace {

// The test library's pattern at the given size: the frame the panel must show unscaled.
QImage pattern(const QSize &size)
{
    // Pixels are filled row by row; the test library's patternPixel takes row first, then column.
    QImage image(size, QImage::Format_RGB32);
    for (int r = 0; r < size.height(); ++r)
        for (int c = 0; c < size.width(); ++c)
            image.setPixel(c, r, TestRtcSdk::patternPixel(r, c));
    return image;
}

// Whether a widget shows the pattern of its own size (sampled on a grid).
bool showsPattern(QWidget *widget)
{
    // A grab whose size differs from the widget's, as with a device pixel ratio other than 1,
    // counts as no match.
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.size() != widget->size() || shot.isNull())
        return false;
    const QImage expected = pattern(widget->size());
    // Samples every 17th row and 23rd column from 1, so a 200 × 150 widget is checked at 9 rows
    // and 9 columns; a scaled or offset frame fails.
    for (int r = 1; r < shot.height(); r += 17)
        for (int c = 1; c < shot.width(); c += 23)
            if (shot.pixel(c, r) != expected.pixel(c, r))
                return false;
    return true;
}

} // namespace

void TestMediaViewWebrtc::picturesAndFullScreen()
{
    QVERIFY(p->start(0, true));
    MediaViewWebrtc *panel = p->panel;
    QVERIFY(p->show());
    VideoShowWebrtc *own = panel->panelPicture();
    // The picture must be larger than 100 × 100 so the sampling grid has enough points.
    const QSize size = own->size();
    QVERIFY(size.width() > 100 && size.height() > 100);
    // Frames before the class runs are dropped by the manager; frames the panel gets while no
    // video is shown are dropped by the panel.
    panel->onStream(pattern(size));
    QVERIFY(own->label()->pixmap(Qt::ReturnByValue).isNull());

    // Frames are set to the picture's exact size, so a pattern match proves they are drawn
    // unscaled.
    sdk->setFrames(size.width(), size.height(), 3);
    panel->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassRunning, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(showsPattern(own), 10000);
    // Lets the library finish sending before the full screen is opened.
    sdk->wait();

    // Full screen: the picture moves to the window, the panel shows the placeholder.
    panel->fullScreenButton()->click();
    // Opening full screen moves the current picture into the window, and the panel picture stops
    // showing the pattern.
    TitleView *window = panel->fullScreenWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
    VideoShowWebrtc *full = panel->currentPicture();
    QVERIFY(full != own);
    QVERIFY(panel->fullScreenHolder()->holds(full));
    QVERIFY(!showsPattern(own));
    // The window must be exposed before the full-screen picture has its real size for the next
    // frames.
    QVERIFY(QTest::qWaitForWindowExposed(window, 10000));
    QTRY_VERIFY(full->size().width() > 100);
    // New frames at the full-screen picture's size must now land there.
    sdk->frames(full->width(), full->height(), 3, false, 0);
    QTRY_VERIFY_WITH_TIMEOUT(showsPattern(full), 10000);
    sdk->wait();

    // Opened again: one full-screen picture, the new one, takes the frames.
    panel->fullScreenButton()->click();
    VideoShowWebrtc *second = panel->currentPicture();
    QVERIFY(second != full && second != own);
    // The replaced picture is freed through deleteLater, so deferred deletes are processed before
    // the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(panel->fullScreenHolder()->findChildren<VideoShowWebrtc *>().size(), 1);
    QTRY_VERIFY(second->isVisible() && second->width() > 100);
    sdk->frames(second->width(), second->height(), 3, false, 0);
    QTRY_VERIFY_WITH_TIMEOUT(showsPattern(second), 10000);
    sdk->wait();

    // Closing the window gives the frames back to the panel picture.
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(panel->currentPicture(), own);
    QVERIFY(!panel->fullScreenHolder()->holds(second));
    sdk->frames(own->width(), own->height(), 3, false, 0);
    QTRY_VERIFY_WITH_TIMEOUT(showsPattern(own), 10000);
    sdk->wait();

    // Stopping shows the placeholder in place of the last frame.
    panel->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassIdle, 10000);
    QVERIFY(!showsPattern(own));
    const QImage placeholder = own->label()->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(placeholder.size(), own->size());
}

void TestMediaViewWebrtc::picturesDoNotPileUp()
{
    QVERIFY(startRunning(*p));
    // Counts frames the manager hands on to the panel.
    QSignalSpy delivered(p->panel->streamManager(), &LStreamMediaManager::sendRemoteStream);
    // The GUI thread is held while the library sends 30 frames: only the latest one waits.
    sdk->frames(64, 48, 30, false, 0);
    sdk->wait();
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered.first().first().value<QImage>().size(), QSize(64, 48));
    // Frames that come one at a time all arrive.
    delivered.clear();
    // QTRY spins the event loop between single frames, so each one is delivered: the count goes 1,
    // 2, 3.
    for (int i = 0; i < 3; ++i) {
        sdk->frames(32, 24, 1, false, 0);
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), i + 1, 5000);
        sdk->wait();
    }
}

void TestMediaViewWebrtc::startLevels()
{
    // Both were muted at 30 %: the panel lifts the mute and sets 60 on both.
    QVERIFY(p->start(0, true));
    // Both devices started muted at 30 in init(), so 60 and no mute show that the panel set them.
    QTRY_COMPARE(levelOf(QStringLiteral("sink"), sound.sinkName()), 60);
    QTRY_COMPARE(levelOf(QStringLiteral("source"), sound.sourceName()), 60);
    QTRY_VERIFY(!muteOf(QStringLiteral("sink"), sound.sinkName()));
    QTRY_VERIFY(!muteOf(QStringLiteral("source"), sound.sourceName()));
    QCOMPARE(p->panel->findChild<QSlider *>(QStringLiteral("spkSlider"))->value(), 60);
    QCOMPARE(p->panel->findChild<QSlider *>(QStringLiteral("micSlider"))->value(), 60);
    // With both devices unmuted, the bar buttons show their on pictures.
    QCOMPARE(pictureOf(p->panel->microphoneButton()), QStringLiteral("microOn.png"));
    QCOMPARE(pictureOf(p->panel->speakerButton()), QStringLiteral("speakOn.png"));
}

void TestMediaViewWebrtc::toolSlider_data()
{
    // position is where the slider is moved to. The rows put the low-volume threshold between 19
    // and 20: 0 mutes with a warning, 19 warns, and 20 and 99 give the 1-second normal tip.
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("picture");
    for (bool microphone : {false, true}) {
        const QString stem = microphone ? QStringLiteral("micro") : QStringLiteral("speak");
        const char *device = microphone ? "microphone" : "speaker";
        QTest::newRow(qPrintable(QStringLiteral("%1 0").arg(device)))
            << microphone << 0 << true << QStringLiteral("当前已静音/%1").arg(warning) << stem + "Off.png";
        QTest::newRow(qPrintable(QStringLiteral("%1 19").arg(device)))
            << microphone << 19 << false << QStringLiteral("音量过小，可能影响通话质量/%1").arg(warning)
            << stem + "On3.png";
        QTest::newRow(qPrintable(QStringLiteral("%1 20").arg(device)))
            << microphone << 20 << false << QStringLiteral("音量正常/1") << stem + "On3.png";
        QTest::newRow(qPrintable(QStringLiteral("%1 99").arg(device)))
            << microphone << 99 << false << QStringLiteral("音量正常/1") << stem + "On3.png";
    }
}

void TestMediaViewWebrtc::toolSlider()
{
    QFETCH(bool, microphone);
    QFETCH(int, position);
    QFETCH(bool, muted);
    QFETCH(QString, tip);
    QFETCH(QString, picture);
    QVERIFY(startRunning(*p));
    MediaViewWebrtc *panel = p->panel;
    QPushButton *barButton = microphone ? panel->microphoneButton() : panel->speakerButton();
    const QString what = microphone ? QStringLiteral("source") : QStringLiteral("sink");
    const QString name = microphone ? sound.sourceName() : sound.sinkName();
    // The bar button opens the tool for its own device.
    barButton->click();
    QVERIFY(panel->volumeTool()->isVisibleTo(panel));
    p->tips->clear();
    // Muted first, so a move away from 0 must also lift the mute.
    pactl({QStringLiteral("set-%1-mute").arg(what), name, "1"});
    // The sound layer follows the server on its own thread: the slider moves once it has heard
    // of the mute, or the move would lift a mute the layer does not know of yet.
    WinSoundControl control;
    bool ok = false;
    QTRY_VERIFY_WITH_TIMEOUT((microphone ? control.getMicrophoneMute(ok) : control.getSpeakerMute(ok)) && ok, 10000);
    // setValue does not emit sliderMoved, which only a drag emits, so the signal is sent by hand
    // to run the panel's handler.
    panel->toolSlider()->setValue(position);
    emit panel->toolSlider()->sliderMoved(position);
    // The mute is read at once, while the level is retried until the server reports it.
    QCOMPARE(muteOf(what, name), muted);
    QTRY_COMPARE(levelOf(what, name), position);
    QCOMPARE(p->tipList(), QStringList{tip});
    QCOMPARE(microphone ? panel->isMicrophoneMuted() : panel->isSpeakerMuted(), muted);
    QCOMPARE(pictureOf(panel->toolButton()), picture);
    QCOMPARE(pictureOf(barButton), picture);
    // Moving the slider leaves the tool's mute button unchecked in every row.
    QVERIFY(!panel->toolButton()->isChecked());
}

void TestMediaViewWebrtc::toolButtonMutesAndUnmutes_data()
{
    QTest::addColumn<bool>("microphone");
    QTest::newRow("speaker") << false;
    QTest::newRow("microphone") << true;
}

void TestMediaViewWebrtc::toolButtonMutesAndUnmutes()
{
    QFETCH(bool, microphone);
    QVERIFY(startRunning(*p));
    MediaViewWebrtc *panel = p->panel;
    QPushButton *barButton = microphone ? panel->microphoneButton() : panel->speakerButton();
    const QString what = microphone ? QStringLiteral("source") : QStringLiteral("sink");
    const QString name = microphone ? sound.sourceName() : sound.sinkName();
    const QString stem = microphone ? QStringLiteral("micro") : QStringLiteral("speak");
    barButton->click();
    // The tool opens at the level the panel set at start.
    QCOMPARE(panel->toolSlider()->value(), 60);
    p->tips->clear();

    // A checked tool button mutes the device but keeps its level at 60.
    panel->toolButton()->click();
    QVERIFY(panel->toolButton()->isChecked());
    QTRY_VERIFY(muteOf(what, name));
    QTRY_COMPARE(levelOf(what, name), 60);
    QCOMPARE(pictureOf(panel->toolButton()), stem + "Off.png");
    QCOMPARE(pictureOf(barButton), stem + "Off.png");
    // The off tip stays up for the warning time.
    QCOMPARE(p->tipList(),
             QStringList{QStringLiteral("%1/%2").arg(microphone ? "当前麦克风关闭" : "当前扬声器关闭").arg(warning)});

    // Unchecking lifts the mute at the same level.
    panel->toolButton()->click();
    QTRY_VERIFY(!muteOf(what, name));
    QTRY_COMPARE(levelOf(what, name), 60);
    QCOMPARE(pictureOf(panel->toolButton()), stem + "On3.png");
    QCOMPARE(pictureOf(barButton), stem + "On3.png");
    // The empty tip of a second replaces the standing warning.
    QCOMPARE(p->tips->last().at(0).toString(), QString());
    QCOMPARE(p->tips->last().at(1).toUInt(), 1u);
}

void TestMediaViewWebrtc::barButtonsOpenAndCloseTheTool()
{
    QVERIFY(startRunning(*p));
    MediaViewWebrtc *panel = p->panel;
    QVERIFY(p->show());
    // The level is changed behind the panel's back; the sound layer must report it before the tool
    // reads it.
    pactl({"set-sink-volume", sound.sinkName(), "45%"});
    bool ok = false;
    QTRY_COMPARE(WinSoundControl().getSpeakerVolume(ok), 45u); // heard by the sound layer
    panel->speakerButton()->click();
    QVERIFY(panel->volumeTool()->isVisible());
    // Opening the tool reads the current level, 45, not the start level.
    QCOMPARE(panel->toolSlider()->value(), 45);
    QCOMPARE(pictureOf(panel->speakerButton()), QStringLiteral("speakOn3.png"));
    QCOMPARE(pictureOf(panel->toolButton()), QStringLiteral("speakOn3.png"));
    // The microphone's button takes the tool over and unchecks the speaker's.
    panel->microphoneButton()->click();
    QVERIFY(panel->volumeTool()->isVisible());
    QVERIFY(!panel->speakerButton()->isChecked());
    QCOMPARE(panel->toolSlider()->value(), 60);
    QCOMPARE(pictureOf(panel->speakerButton()), QStringLiteral("speakOn.png"));
    QCOMPARE(pictureOf(panel->microphoneButton()), QStringLiteral("microOn3.png"));
    QCOMPARE(pictureOf(panel->toolButton()), QStringLiteral("microOn3.png"));
    // Clicking the same bar button again closes the tool.
    panel->microphoneButton()->click();
    QVERIFY(!panel->volumeTool()->isVisible());
    QCOMPARE(pictureOf(panel->microphoneButton()), QStringLiteral("microOn.png"));
    // A speaker at 0 counts as off.
    pactl({"set-sink-volume", sound.sinkName(), "0%"});
    QTRY_COMPARE(WinSoundControl().getSpeakerVolume(ok), 0u);
    panel->speakerButton()->click();
    QCOMPARE(pictureOf(panel->toolButton()), QStringLiteral("speakOff.png"));
    // A class end hides the tool and the microphone's button.
    panel->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel->userState(), MediaViewWebrtc::TeacherClassIdle, 10000);
    QVERIFY(!panel->volumeTool()->isVisible());
    QVERIFY(!panel->microphoneButton()->isVisible());
}

void TestMediaViewWebrtc::hiddenBarSliders()
{
    QVERIFY(p->start(0, true));
    MediaViewWebrtc *panel = p->panel;
    for (bool microphone : {true, false}) {
        // Each bar button has a hidden slider of its own.
        QSlider *slider = panel->findChild<QSlider *>(microphone ? "micSlider" : "spkSlider");
        QPushButton *button = microphone ? panel->microphoneButton() : panel->speakerButton();
        const QString what = microphone ? QStringLiteral("source") : QStringLiteral("sink");
        const QString name = microphone ? sound.sourceName() : sound.sinkName();
        p->tips->clear();
        // A move to 0 mutes the device and checks the bar button; a move to 35 unchecks it and
        // lifts the mute. Together they give one muted tip and one normal tip.
        emit slider->sliderMoved(0);
        QVERIFY(button->isChecked());
        QTRY_VERIFY(muteOf(what, name));
        QTRY_COMPARE(levelOf(what, name), 0);
        emit slider->sliderMoved(35);
        QVERIFY(!button->isChecked());
        QTRY_VERIFY(!muteOf(what, name));
        QTRY_COMPARE(levelOf(what, name), 35);
        QCOMPARE(p->tipList(), (QStringList{QStringLiteral("当前已静音/%1").arg(warning), "音量正常/1"}));
    }
}

void TestMediaViewWebrtc::boardClickHidesTheToolOnlyWithAFocus()
{
    QVERIFY(startRunning(*p));
    MediaViewWebrtc *panel = p->panel;
    QVERIFY(p->show());
    panel->speakerButton()->click();
    QVERIFY(panel->volumeTool()->isVisible());
    // Clearing the active window leaves no focus widget, and with no focus widget the hide slot
    // keeps the tool up.
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(!QApplication::focusWidget());
    panel->slotHideWidget();
    QVERIFY(panel->volumeTool()->isVisible());

    // The field is a child of the harness host, so it is freed with it.
    auto *field = new QLineEdit(p->host.get());
    field->show();
    QApplication::setActiveWindow(p->host.get());
    field->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() == field);
    // With a focus widget present, the same slot hides the tool.
    panel->slotHideWidget();
    QVERIFY(!panel->volumeTool()->isVisible());
    // Hiding does not uncheck the bar button, but its picture goes back to speakOn.
    QVERIFY(panel->speakerButton()->isChecked()); // checked states are kept
    QCOMPARE(pictureOf(panel->speakerButton()), QStringLiteral("speakOn.png"));
}

void TestMediaViewWebrtc::noSoundServer()
{
    // Stopping the server makes every sound call fail after the sound layer's timeout.
    sound.stop();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(p->start(0, true));
    // Unreadable devices are left alone, within the sound layer's bound per call.
    QVERIFY2(timer.elapsed() < 4 * WinSoundControl::callTimeoutMs + 3000, qPrintable(QString::number(timer.elapsed())));
    // Unread levels leave the hidden slider at 0, and the tool shows the speaker as off.
    QCOMPARE(p->panel->findChild<QSlider *>(QStringLiteral("spkSlider"))->value(), 0);
    p->panel->speakerButton()->click();
    QCOMPARE(pictureOf(p->panel->toolButton()), QStringLiteral("speakOff.png"));
    // The panel is freed before the server restarts, and the restart keeps the server up for later
    // slots because initTestCase does not run again.
    p.reset();
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
}

// QTEST_MAIN builds a QApplication here because the widget headers are included, which these
// widget tests need.
QTEST_MAIN(TestMediaViewWebrtc)
#include "tst_mediaviewwebrtc.moc"
