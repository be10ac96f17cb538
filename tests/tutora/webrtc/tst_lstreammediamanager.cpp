/*
 * Tests the lecturer's stream manager through a Harness, against a test SDK library that records
 * each call and answers as each test sets it, and against a class-server peer that records what
 * the manager sends. initTestCase loads the library once. init clears it and builds a fresh
 * Harness for each test or data row, and cleanup drops that harness before tearing the bed down.
 * Each test starts the manager, either running with startRunning or idle with h->start, and then
 * acts through manager methods, library answers or peer messages. It then compares forwards, class
 * lines, reports, stage results and library calls against exact expected lists.
 */
#include "managerharness.h"

#include "logcapture.h"
#include "nginxrunner.h"

#include "media/pullenginefactory.h"

#include <QProcess>

using namespace ManagerHarness;

// The WebRTC class stream manager of the lecturer against the test SDK library, the
// class-server peer and, for the main-stream pull, nginx-rtmp.
class TestLStreamMediaManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startClassTellsLibraryAndClass_data();
    void startClassTellsLibraryAndClass();
    void states_data();
    void states();
    void stage();
    void stageGuardAndClassNotStarted();
    void lecturerIgnoresWhatAddressesOthers_data();
    void lecturerIgnoresWhatAddressesOthers();
    void mainStreamPulledFromNginx();
    void roomPicturesOnlyFromTheClassPush();
    void lateResultsAfterCloseAndAfterDestructionReachNothing();
    void monitorFailReasons_data();
    void monitorFailReasons();
    void lateJoinerAndPushSize();
    void classEndedByALostLinkIsToldAfterTheRejoin();

private:
    bool startRunning(Harness &h, int classType = 0);

    // Built once in initTestCase. It owns the test SDK that sdk points into and is torn down after
    // every test in cleanup.
    RtcTestBed bed;
    TestRtcSdk *sdk = nullptr;
    // Replaced in init and reset in cleanup, so no manager state carries from one test or data row
    // into the next.
    std::unique_ptr<Harness> h;
};

void TestLStreamMediaManager::initTestCase()
{
    // setUp returns an empty string on success and otherwise the reason, which becomes the failure
    // message.
    const QString failed = bed.setUp(QStringLiteral(TEST_RTC_SDK_PATH));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    sdk = bed.sdk.get();
}

void TestLStreamMediaManager::init()
{
    // Clears the calls, answers and frame settings left by the previous test before the new
    // harness starts the manager.
    sdk->reset();
    h = std::make_unique<Harness>();
}

void TestLStreamMediaManager::cleanup()
{
    // The harness and its manager go first. A destroyed manager can still call the library
    // (lateResults… expects one rtc_stopPushStream from it), so the bed must still be there.
    h.reset();
    bed.tearDown();
}

bool TestLStreamMediaManager::startRunning(Harness &harness, int classType)
{
    // If the harness fails to start, startClass is never called and the caller's QVERIFY fails.
    if (!harness.start(classType))
        return false;
    harness.manager->startClass();
    // Waits up to 5000 for exactly one report, of type 0. It also waits for the peer to have
    // received one message of type 8 and one of type 11, which the tests below read back as the
    // class line and the forward.
    return QTest::qWaitFor([&] { return harness.infos->count() == 1; }, 5000)
           && harness.reportTypes() == QList<int>{0} && harness.session.peer.waitForType(8, 1)
           && harness.session.peer.waitForType(11, 1);
}

void TestLStreamMediaManager::startClassTellsLibraryAndClass_data()
{
    QTest::addColumn<int>("classType");
    QTest::addColumn<QString>("classLine");
    // %1 stands for the own stream id.
    for (int type : {0, 1, 2, 4, 8})
        QTest::newRow(qPrintable(QStringLiteral("type %1").arg(type)))
            << type << QStringLiteral("8\tu1\t0\tC100\t%1\t") + QString::number(type) + QStringLiteral("\t1");
    // Type 3 is the one row whose last two fields differ. It ends in G7 and 0, where type 4, for
    // example, gives "8\tu1\t0\tC100\t%1\t4\t1".
    QTest::newRow("type 3 class stream") << 3 << QStringLiteral("8\tu1\t0\tC100\t%1\tG7\t0");
}

void TestLStreamMediaManager::startClassTellsLibraryAndClass()
{
    QFETCH(int, classType);
    QFETCH(QString, classLine);

    QVERIFY(startRunning(*h, classType));
    const QString sid = h->streamId();
    // The id is "u1" followed by 14 more characters, so 16 in all, and the global push id must
    // hold the same value.
    QVERIFY(sid.startsWith(QLatin1String("u1")));
    QCOMPARE(sid.size(), 2 + 14);
    QCOMPARE(g_pushStreamId, sid);

    // The library is told exactly the eight fields: the stored devices, the own stream id as the
    // room, the teacher flag, the user, the WebRTC server of the login reply and the name.
    const QStringList starts = sdk->argumentsOf(QStringLiteral("rtc_startPushStream"));
    QCOMPARE(starts.size(), 1);
    // The single start call is one tab-joined string. Splitting it must give these eight fields in
    // this order.
    QCOMPARE(starts.first().split(QLatin1Char('\t')),
             (QStringList{"cam-1", "mic-1", sid, "true", "u1", "127.0.0.2", "19351", "张老师"}));

    // Its "0" makes the class hear kind 0 and the server the start line.
    const QList<Forward> forwards = h->forwards();
    QCOMPARE(forwards.size(), 1);
    // An empty toUser means the forward went to the whole class, not to one student.
    QCOMPARE(forwards.first().toUser, QString());
    QCOMPARE(forwards.first().message.getSmmType(), 0);
    QCOMPARE(forwards.first().message.getFromUserId(), QStringLiteral("u1"));
    QCOMPARE(forwards.first().message.getStreamId(), sid);
    // The %1 in the data row is filled with the generated stream id before the compare.
    QCOMPARE(h->classLines(), QStringList{classLine.arg(sid)});
    QCOMPARE(h->manager->getPushStreamState(), int(LStreamMediaManager::PushRunning));
    QVERIFY(h->manager->isPushStreamBusy());
}

namespace {
// One value per row of states(). The switch there turns each into the calls and library answers
// that lead to the expected outcome.
enum Scenario {
    StopBeforeAnswer,
    CloseBeforeAnswer,
    SecondStart,
    AnswerOne,
    AnswerEmpty,
    StopClassWithStage,
    CloseWhileRunning,
    LibraryEndsPush,
    LibraryEndsPushWhileStarting,
    StartAnsweredTwice
};
}
// Without this declaration Scenario could not be a QTest column type, nor be fetched with QFETCH.
Q_DECLARE_METATYPE(Scenario)

void TestLStreamMediaManager::states_data()
{
    QTest::addColumn<Scenario>("scenario");
    // Forwards are written "kind>target" and class lines as "start"/"end", which states() expands.
    // Reports are info types, stage entries are "uid:result", rtcStops counts rtc_stopPushStream
    // calls, and finalState is the push state number.
    QTest::addColumn<QStringList>("forwards");
    QTest::addColumn<QStringList>("classLines");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QStringList>("stage");
    QTest::addColumn<int>("rtcStops");
    QTest::addColumn<int>("finalState");

    const QStringList none;
    // Example row: a stop while the start answer is still pending forwards nothing, sends no class
    // line, reports type 2, calls the library's stop once and ends in state 0.
    QTest::newRow("stop asked before the 0") << StopBeforeAnswer << none << none << QList<int>{2} << none << 1 << 0;
    QTest::newRow("client closed before the 0") << CloseBeforeAnswer << none << none << QList<int>{} << none << 1 << 0;
    QTest::newRow("second start") << SecondStart << QStringList{"0>class"} << QStringList{"start"}
                                  << QList<int>{0, 1} << none << 0 << 2;
    QTest::newRow("answer 1") << AnswerOne << none << none << QList<int>{1} << none << 0 << 0;
    QTest::newRow("answer empty") << AnswerEmpty << none << none << QList<int>{1} << none << 0 << 0;
    QTest::newRow("stop class with two on stage")
        << StopClassWithStage << QStringList{"0>class", "16>s1", "16>s2", "1>class"} << QStringList{"start", "end"}
        << QList<int>{0, 2} << QStringList{"s1:0", "s2:0", "s1:7", "s2:7"} << 1 << 0;
    QTest::newRow("client closed while running") << CloseWhileRunning << QStringList{"0>class", "1>class"}
                                                 << QStringList{"start", "end"} << QList<int>{0} << none << 1 << 0;
    // A running class push that the library ends by itself is a failure, and ends the class as a
    // stop does: the class hears kind 1, the server the end line, the stage is emptied.
    QTest::newRow("library ends the push with two on stage")
        << LibraryEndsPush << QStringList{"0>class", "16>s1", "16>s2", "1>class"} << QStringList{"start", "end"}
        << QList<int>{0, 1} << QStringList{"s1:0", "s2:0", "s1:7", "s2:7"} << 0 << 0;
    QTest::newRow("library ends the push while starting") << LibraryEndsPushWhileStarting << none << none
                                                          << QList<int>{1} << none << 0 << 0;
    QTest::newRow("start answered twice") << StartAnsweredTwice << QStringList{"0>class"} << QStringList{"start"}
                                          << QList<int>{0} << none << 0 << 2;
}

void TestLStreamMediaManager::states()
{
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, forwards);
    QFETCH(QStringList, classLines);
    QFETCH(QList<int>, reports);
    QFETCH(QStringList, stage);
    QFETCH(int, rtcStops);
    QFETCH(int, finalState);

    QVERIFY(h->start(0));
    LStreamMediaManager &m = *h->manager;
    switch (scenario) {
    case StopBeforeAnswer:
    case CloseBeforeAnswer:
        // The start answer "0" is held back by 300, so the stop or close below comes while the
        // push is still PushStarting.
        sdk->setAnswer(0, "0", 300);
        m.startClass();
        QCOMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushStarting));
        if (scenario == StopBeforeAnswer)
            m.stopClass();
        else
            m.slotClientClose();
        break;
    case SecondStart:
        m.startClass();
        QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
        m.startClass();
        // A second start on a running push adds a report whose code is 0. The row expects reports
        // {0, 1} and the push to stay in state 2.
        QCOMPARE(h->infos->last().at(0).value<MediaManagerInfo>().code, 0);
        break;
    case AnswerOne:
        // A start answer of "1" fails the start just as an empty answer does: one report of type
        // 1, nothing forwarded, no stop call.
        sdk->setAnswer(0, "1", 0);
        m.startClass();
        break;
    case AnswerEmpty:
        sdk->setAnswer(0, "", 0);
        m.startClass();
        break;
    case StopClassWithStage:
        m.startClass();
        QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
        // Each request must wait out the stage guard. One asked within it is refused with result
        // 4, as the stage test shows.
        waitOutStageGuard();
        m.requestInteract(QStringLiteral("s1"));
        waitOutStageGuard();
        m.requestInteract(QStringLiteral("s2"));
        m.stopClass();
        // The stop empties the stage at once. The row expects each student first accepted (0) and
        // then taken off (7).
        QCOMPARE(m.getInteractUserIdSet().size(), 0);
        break;
    case CloseWhileRunning:
        m.startClass();
        QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
        m.slotClientClose();
        break;
    case LibraryEndsPush:
        m.startClass();
        QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
        waitOutStageGuard();
        m.requestInteract(QStringLiteral("s1"));
        waitOutStageGuard();
        m.requestInteract(QStringLiteral("s2"));
        // The library itself answers on kind 1 while the push runs. The row expects no
        // rtc_stopPushStream call, yet the class hears kind 1 and the stage empties.
        sdk->answer(1, "0", 0);
        QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushIdle));
        QCOMPARE(m.getInteractUserIdSet().size(), 0);
        break;
    case LibraryEndsPushWhileStarting:
        // The start answer is replaced by nullptr before startClass. The kind-1 answer then ends
        // the push before it runs, and the row expects report 1 and state 0.
        sdk->setAnswer(0, nullptr, 0);
        m.startClass();
        sdk->answer(1, "0", 0);
        break;
    case StartAnsweredTwice:
        m.startClass();
        QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
        // A repeated "0" start answer on a running push must add no forward, class line or report.
        sdk->answer(0, "0", 0);
        break;
    }
    // Waits until the counts reach what the row expects. Then settle and 200 more give any late
    // extra message time to arrive before the exact compares.
    QTRY_COMPARE(m.getPushStreamState(), finalState);
    QTRY_COMPARE(h->forwardKinds().size(), forwards.size());
    QTRY_COMPARE(h->classLines().size(), classLines.size());
    settle(*sdk);
    QTest::qWait(200); // anything more the peer would receive

    QCOMPARE(m.getPushStreamState(), finalState);
    QCOMPARE(h->forwardKinds(), forwards);
    QStringList lines;
    const QString sid = h->streamId();
    for (const QString &name : classLines)
        lines << (name == QLatin1String("start") ? QStringLiteral("8\tu1\t0\tC100\t%1\t0\t1").arg(sid)
                                                 : QStringLiteral("8\tu1\t1\tC100\t%1\t").arg(sid));
    QCOMPARE(h->classLines(), lines);
    QCOMPARE(h->reportTypes(), reports);
    QCOMPARE(h->interactResults(), stage);
    // Every scenario calls the library's start exactly once, even SecondStart and
    // StartAnsweredTwice.
    QCOMPARE(sdk->count(QStringLiteral("rtc_startPushStream")), 1);
    QCOMPARE(sdk->count(QStringLiteral("rtc_stopPushStream")), rtcStops);
    // Each stop call must name the own stream id as the room.
    for (const QString &room : sdk->argumentsOf(QStringLiteral("rtc_stopPushStream")))
        QCOMPARE(room, sid);
    // The push counts as busy exactly when the final state is not 0.
    QCOMPARE(m.isPushStreamBusy(), finalState != 0);
}

void TestLStreamMediaManager::stage()
{
    QVERIFY(startRunning(*h));
    LStreamMediaManager &m = *h->manager;
    const QString sid = h->streamId();

    // Request waits out the stage guard first, and RequestAtOnce does not. Succeeded and Failed
    // are student messages of kinds 19 and 17, and the others call the manager slots directly.
    enum Action { Request, RequestAtOnce, Succeeded, Failed, Offline, AvClose, StopClass };
    struct Step
    {
        const char *name;
        Action action;
        QString uid;
        int errorType;
        // Holds only what this step adds. onStage is the whole set after the step, sorted.
        QStringList results;   // "uid:result"
        QStringList forwards;  // "kind>uid"
        QStringList events;    // rtc_event arguments
        QStringList onStage;
    };
    // Traced: three seats fill, so s4 gets 5 while full. s1's success gives 1, and a success or
    // failure from s9 (not on stage) gives nothing. s2's failure with errorType 1 gives 6 and
    // frees a seat that s4 then takes. Asking for s1 again takes s1 off with 7 and forward 18.
    const QList<Step> steps{
        {"first student", Request, "s1", 0, {"s1:0"}, {"16>s1"}, {}, {"s1"}},
        {"within the guard", RequestAtOnce, "s2", 0, {"s2:4"}, {}, {}, {"s1"}},
        {"second student", Request, "s2", 0, {"s2:0"}, {"16>s2"}, {}, {"s1", "s2"}},
        {"third student", Request, "s3", 0, {"s3:0"}, {"16>s3"}, {}, {"s1", "s2", "s3"}},
        {"fourth refused", Request, "s4", 0, {"s4:5"}, {}, {}, {"s1", "s2", "s3"}},
        {"s1 pushes", Succeeded, "s1", 0, {"s1:1"}, {}, {}, {"s1", "s2", "s3"}},
        {"success of one not on stage", Succeeded, "s9", 0, {}, {}, {}, {"s1", "s2", "s3"}},
        {"s2 busy", Failed, "s2", 1, {"s2:6"}, {}, {}, {"s1", "s3"}},
        {"failure of one not on stage", Failed, "s9", 0, {}, {}, {}, {"s1", "s3"}},
        {"freed seat taken", Request, "s4", 0, {"s4:0"}, {"16>s4"}, {}, {"s1", "s3", "s4"}},
        {"s1 taken off", Request, "s1", 0, {"s1:7"}, {"18>s1"}, {}, {"s3", "s4"}},
        {"s3 push failed", Failed, "s3", 0, {"s3:2"}, {}, {}, {"s4"}},
        {"s4 offline is kicked", Offline, "s4", 0, {}, {}, {sid + ",s4\t0"}, {}},
        {"offline not on stage", Offline, "s5", 0, {}, {}, {}, {}},
        {"s5 asked", Request, "s5", 0, {"s5:0"}, {"16>s5"}, {}, {"s5"}},
        {"s5 video closed", AvClose, "s5", 0, {}, {}, {}, {}},
        {"s6 asked", Request, "s6", 0, {"s6:0"}, {"16>s6"}, {}, {"s6"}},
        {"class ends", StopClass, "", 0, {"s6:7"}, {"1>class"}, {}, {}},
    };

    for (const Step &step : steps) {
        // Counts taken before the step, so each check below reads only what this step produced.
        const int resultsBefore = h->interacts->count();
        const int forwardsBefore = h->forwards().size();
        const int eventsBefore = sdk->count(QStringLiteral("rtc_event"));
        switch (step.action) {
        case Request:
            waitOutStageGuard();
            m.requestInteract(step.uid);
            break;
        case RequestAtOnce:
            m.requestInteract(step.uid);
            break;
        case Succeeded:
            // A kind-19 message from the student with stream "x"+uid, addressed to u1.
            QVERIFY(h->receive(19, step.uid, QStringLiteral("x") + step.uid, 0, QStringLiteral("u1")));
            break;
        case Failed:
            QVERIFY(h->receive(17, step.uid, QString(), step.errorType, QStringLiteral("u1")));
            break;
        case Offline:
            m.slotUserOffline(step.uid);
            break;
        case AvClose:
            m.slotUserAVClose(step.uid);
            break;
        case StopClass:
            m.stopClass();
            break;
        }
        // Waits for the step's forwards to reach the peer. The extra 50 lets results that come
        // without a forward be recorded.
        QVERIFY2(h->session.peer.waitForType(11, forwardsBefore + step.forwards.size()), step.name);
        QTest::qWait(50);
        QCOMPARE(h->interactResults().mid(resultsBefore), step.results);
        const QList<Forward> forwards = h->forwards().mid(forwardsBefore);
        QStringList kinds;
        for (const Forward &f : forwards) {
            kinds << QStringLiteral("%1>%2").arg(f.message.getSmmType())
                         .arg(f.toUser.isEmpty() ? QStringLiteral("class") : f.toUser);
            QCOMPARE(f.message.getFromUserId(), QStringLiteral("u1"));
            // Kinds 16 and 18 carry their target in the message's own to-user field as well.
            if (f.message.getSmmType() == 16 || f.message.getSmmType() == 18)
                QCOMPARE(f.message.getToUserId(), f.toUser);
            // A student pushes into the lecturer's room: the lecturer's stream id.
            QCOMPARE(f.message.getStreamId(), f.message.getSmmType() == 16 ? sid : QString());
        }
        QVERIFY2(kinds == step.forwards, qPrintable(QStringLiteral("%1: %2").arg(step.name, kinds.join(' '))));
        QCOMPARE(sdk->argumentsOf(QStringLiteral("rtc_event")).mid(eventsBefore), step.events);
        // The set has no fixed order, so it is sorted before the compare with the step's sorted
        // list.
        QStringList onStage = m.getInteractUserIdSet().values();
        onStage.sort();
        QVERIFY2(onStage == step.onStage, step.name);
    }
}

void TestLStreamMediaManager::stageGuardAndClassNotStarted()
{
    QVERIFY(h->start(0));
    LStreamMediaManager &m = *h->manager;
    // The guard starts with the manager; a refused request does not move it.
    m.requestInteract(QStringLiteral("s1"));
    waitOutStageGuard();
    m.requestInteract(QStringLiteral("s1"));
    m.requestInteract(QStringLiteral("s2"));
    QCOMPARE(h->interactResults(), (QStringList{"s1:4", "s1:3", "s2:4"}));
    QTest::qWait(200);
    QCOMPARE(h->forwards().size(), 0);
}

void TestLStreamMediaManager::lecturerIgnoresWhatAddressesOthers_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("ownStream");
    QTest::addColumn<QString>("label");
    // Every kind is tried with the push running and with it idle. The label is the text the
    // manager must log as a warning when it ignores the message.
    for (bool running : {true, false}) {
        const QString state = running ? QStringLiteral("running ") : QStringLiteral("idle ");
        QTest::newRow(qPrintable(state + "16 stage request")) << running << 16 << "s1" << false << "RequestPushWebRtcStream";
        QTest::newRow(qPrintable(state + "18 stage stop")) << running << 18 << "s1" << false << "RequestStopPushWebrtcStream";
        QTest::newRow(qPrintable(state + "20 monitor start")) << running << 20 << "p1" << false << "RequestStartMonitor";
        QTest::newRow(qPrintable(state + "21 monitor stop")) << running << 21 << "p1" << false << "RequestStopMonitor";
        QTest::newRow(qPrintable(state + "22 monitor success")) << running << 22 << "s1" << false << "ResponseMonitorSuccess";
        QTest::newRow(qPrintable(state + "0 own echo")) << running << 0 << "u1" << true << "StartPullMainStream";
        QTest::newRow(qPrintable(state + "1 from a student")) << running << 1 << "s1" << false << "StopPullMainStream";
        QTest::newRow(qPrintable(state + "1 own echo")) << running << 1 << "u1" << true << "StopPullMainStream";
    }
}

void TestLStreamMediaManager::lecturerIgnoresWhatAddressesOthers()
{
    QFETCH(bool, running);
    QFETCH(int, kind);
    QFETCH(QString, from);
    QFETCH(bool, ownStream);
    QFETCH(QString, label);

    if (running)
        QVERIFY(startRunning(*h));
    else
        QVERIFY(h->start(0));
    LStreamMediaManager &m = *h->manager;
    // Snapshot of every observable counter. After the message, each must be unchanged and no pull
    // may have started.
    const int state = m.getPushStreamState();
    const int forwards = h->forwards().size();
    const int lines = h->classLines().size();
    const int reports = h->infos->count();
    const QStringList calls = sdk->calls();

    LogCapture log;
    // The "own echo" rows send the lecturer's own stream id. The others send a student stream id.
    QVERIFY(h->receive(kind, from, ownStream ? h->streamId() : QStringLiteral("s1stream"), 0, QStringLiteral("u1")));
    settle(*sdk);
    QTest::qWait(200);
    QVERIFY(log.warned(label));
    QCOMPARE(m.getPushStreamState(), state);
    QCOMPARE(m.getPullStreamState(), int(LStreamMediaManager::PullIdle));
    QCOMPARE(m.getPullEngineFactory()->engineCount(), 0);
    QCOMPARE(h->forwards().size(), forwards);
    QCOMPARE(h->classLines().size(), lines);
    QCOMPARE(h->infos->count(), reports);
    QCOMPARE(sdk->calls(), calls);
}

namespace {

// A paced publisher of a plain colour picture and a tone.
class Publisher
{
public:
    explicit Publisher(const QString &url)
    {
        // -re paces input at real time: red 176x144 at 15 frames, a 440 Hz tone, H.264 with a
        // keyframe every 15 frames (one per second), mono AAC, and FLV out to the given URL.
        process.setProgram(QStringLiteral("ffmpeg"));
        process.setArguments({"-v", "error", "-re", "-f", "lavfi", "-i", "color=c=red:size=176x144:rate=15",
                              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                              "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "15",
                              "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "44100", "-ac", "1", "-f", "flv", url});
        process.start();
    }
    ~Publisher()
    {
        // Killed and waited on for up to 3000, so the publisher does not outlive the test or hold
        // nginx's stream.
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

} // namespace

void TestLStreamMediaManager::mainStreamPulledFromNginx()
{
    NginxRunner nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    Publisher publisher(nginx.rtmpUrl(QStringLiteral("t2stream")));
    QVERIFY(h->start(0));
    // The pull URL is built from this port, as the check on the third signal argument shows.
    g_mediaPort = nginx.rtmpPort();
    LStreamMediaManager &m = *h->manager;
    QSignalSpy pullStarts(&m, &LStreamMediaManager::startPullStreamOut);

    // Another client's main stream is pulled over RTMP and its pictures reach the panel.
    QVERIFY(h->receive(0, QStringLiteral("t2"), QStringLiteral("t2stream")));
    // One pull start. Argument 0 is the sender, 2 the RTMP URL with live=1 and timeout=7, and 3 is
    // true.
    QCOMPARE(pullStarts.count(), 1);
    QCOMPARE(pullStarts.first().at(0).toString(), QStringLiteral("t2"));
    QCOMPARE(pullStarts.first().at(2).toString(),
             QStringLiteral("rtmp://127.0.0.1:%1/live/t2stream live=1 timeout=7").arg(nginx.rtmpPort()));
    QCOMPARE(pullStarts.first().at(3).toBool(), true);
    // Long timeouts, since ffmpeg must be publishing before the pull can start and decode.
    QTRY_COMPARE_WITH_TIMEOUT(m.getPullStreamState(), int(LStreamMediaManager::PullRunning), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(h->images->count() > 0, 30000);
    const QImage picture = h->images->last().at(0).value<QImage>();
    QCOMPARE(picture.size(), QSize(176, 144));
    // (88, 72) is the centre of a 176x144 frame, which must come out clearly red after encoding.
    const QColor centre = picture.pixelColor(88, 72);
    QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60, qPrintable(centre.name()));

    // A second start while pulling is refused and its sender is not followed: the pull stays.
    QVERIFY(h->receive(0, QStringLiteral("t3"), QStringLiteral("t3stream")));
    // t3's start is refused while t2 is pulled: no second signal, and the pulled user stays t2.
    QCOMPARE(pullStarts.count(), 1);
    QCOMPARE(m.getPullUserId(), QStringLiteral("t2"));
    // An end from the refused sender changes nothing; from the sender pulled it ends the pull,
    // and the lecturer's own (idle) push is not touched.
    QVERIFY(h->receive(1, QStringLiteral("t3")));
    QCOMPARE(m.getPullStreamState(), int(LStreamMediaManager::PullRunning));
    QVERIFY(m.getPullEngineFactory()->isPulling(QStringLiteral("t2")));
    QVERIFY(h->receive(1, QStringLiteral("t2")));
    QTRY_COMPARE(m.getPullStreamState(), int(LStreamMediaManager::PullIdle));
    QCOMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushIdle));
    QCOMPARE(h->infos->count(), 0);
    QCOMPARE(sdk->count(QStringLiteral("rtc_stopPushStream")), 0);
    QTRY_VERIFY(!m.getPullEngineFactory()->isPulling(QStringLiteral("t2")));

    // A main stream that never appears is still ended by its sender: the pull does not try on.
    QVERIFY(h->receive(0, QStringLiteral("t4"), QStringLiteral("neverpublished")));
    // Nothing is published under this name, so the pull stays starting. Yet the sender's end must
    // still stop it at once.
    QCOMPARE(m.getPullStreamState(), int(LStreamMediaManager::PullStarting));
    QVERIFY(m.getPullEngineFactory()->isPulling(QStringLiteral("t4")));
    QVERIFY(h->receive(1, QStringLiteral("t4")));
    QCOMPARE(m.getPullStreamState(), int(LStreamMediaManager::PullIdle));
    QVERIFY(!m.getPullEngineFactory()->isPulling(QStringLiteral("t4")));
}

void TestLStreamMediaManager::roomPicturesOnlyFromTheClassPush()
{
    // Although the height argument is -48, the pictures arrive 64x48. The diagonal loop below
    // checks them against patternPixel.
    sdk->setFrames(64, -48, 4);
    QVERIFY(startRunning(*h));
    LStreamMediaManager &m = *h->manager;
    QTRY_COMPARE(h->images->count(), 4);
    const QImage image = h->images->first().at(0).value<QImage>();
    QCOMPARE(image.size(), QSize(64, 48));
    for (int r = 0; r < 48; ++r)
        QCOMPARE(image.pixel(r % 64, r), TestRtcSdk::patternPixel(r, r % 64));

    // Once the class is ending, the room's pictures are dropped.
    sdk->setAnswer(1, "0", 300);
    m.stopClass();
    sdk->frames(64, -48, 3, false, 0);
    settle(*sdk);
    QCOMPARE(h->images->count(), 4);
    QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushIdle));

    // A monitor push announces nothing, reports nothing, and its pictures are dropped.
    h->session.peer.clearReceived();
    h->infos->clear();
    // A monitor push on the same stream id. Its pictures, unlike the class push's, must not be
    // added to images.
    QVERIFY(m.startPushMode(h->streamId(), LStreamMediaManager::PushModeMonitor));
    QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
    settle(*sdk);
    QTest::qWait(200);
    QCOMPARE(h->images->count(), 4);
    QCOMPARE(h->forwards().size(), 0);
    QCOMPARE(h->classLines(), QStringList());
    QCOMPARE(h->infos->count(), 0);
    // The class button is refused while it runs; stopping it as a class does nothing.
    QVERIFY(!m.stopPushMode(LStreamMediaManager::PushModeClass));
    QVERIFY(m.stopPushMode(LStreamMediaManager::PushModeMonitor));
    QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushIdle));
    QCOMPARE(h->infos->count(), 0);
}

void TestLStreamMediaManager::lateResultsAfterCloseAndAfterDestructionReachNothing()
{
    // After the client closes: the stop answer, a repeated start answer and frames.
    QVERIFY(startRunning(*h));
    LStreamMediaManager &m = *h->manager;
    const int reports = h->infos->count();
    m.slotClientClose();
    // After the close, a repeated start answer and three frames, each held back by 50, must add no
    // report, image or stage result.
    sdk->answer(0, "0", 50);
    sdk->frames(32, -32, 3, false, 50);
    settle(*sdk);
    QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushIdle));
    QCOMPARE(h->infos->count(), reports);
    QCOMPARE(h->images->count(), 0);
    QCOMPARE(h->interacts->count(), 0);

    // After the manager is destroyed, while the library answers late and keeps sending frames.
    h = std::make_unique<Harness>();
    sdk->reset();
    sdk->setAnswer(0, "0", 150);
    sdk->setAnswer(1, "0", 150);
    sdk->setFrames(32, -32, 10);
    QVERIFY(h->start(0));
    h->manager->startClass();
    // The manager is destroyed while the start answer is still held back.
    h->manager.reset();
    // The engine is deleted later: with the answers still coming.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sdk->answer(0, "0", 100);
    sdk->answer(1, "0", 100);
    sdk->frames(32, 32, 5, false, 100);
    settle(*sdk);
    // The destroyed manager asked the library to leave the room.
    QCOMPARE(sdk->count(QStringLiteral("rtc_stopPushStream")), 1);
}

void TestLStreamMediaManager::monitorFailReasons_data()
{
    QTest::addColumn<int>("errorType");
    QTest::addColumn<int>("reason");
    // The errorType of a kind-23 message becomes the report's reason. Types 1 and 9 both come out
    // as 0, while 2 gives 5 and 5 gives 6.
    QTest::newRow("1 failed") << 1 << 0;
    QTest::newRow("2 on stage") << 2 << 5;
    QTest::newRow("3 busy") << 3 << 3;
    QTest::newRow("4 given up") << 4 << 4;
    QTest::newRow("5 no permission") << 5 << 6;
    QTest::newRow("9 unknown") << 9 << 0;
}

void TestLStreamMediaManager::monitorFailReasons()
{
    QFETCH(int, errorType);
    QFETCH(int, reason);
    QVERIFY(h->start(0));
    // A kind-23 message from s1 addressed to u1. With the push idle it still yields exactly one
    // report, of type 4.
    QVERIFY(h->receive(23, QStringLiteral("s1"), QString(), errorType, QStringLiteral("u1")));
    QCOMPARE(h->infos->count(), 1);
    const MediaManagerInfo info = h->infos->first().at(0).value<MediaManagerInfo>();
    QCOMPARE(info.type, 4);
    QCOMPARE(info.reason, reason);
}

void TestLStreamMediaManager::lateJoinerAndPushSize()
{
    QVERIFY(h->start(0));
    LStreamMediaManager &m = *h->manager;
    // Before the class runs, a late joiner gets nothing. Once it runs, the joiner gets a kind-0
    // forward to it alone, with the own stream id.
    m.sendLateState(QStringLiteral("s9"));
    QTest::qWait(200);
    QCOMPARE(h->forwards().size(), 0);
    m.startClass();
    QTRY_COMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushRunning));
    QVERIFY(h->session.peer.waitForType(11, 1));
    m.sendLateState(QStringLiteral("s9"));
    QVERIFY(h->session.peer.waitForType(11, 2));
    const Forward late = h->forwards().last();
    QCOMPARE(late.toUser, QStringLiteral("s9"));
    QCOMPARE(late.message.getSmmType(), 0);
    QCOMPARE(late.message.getStreamId(), h->streamId());

    // Default push size is 320x240. The unknown quality 3 leaves it unchanged and logs a warning,
    // while Quality640x480 sets 640x480.
    QCOMPARE(m.getPushVideoSize(), QSize(320, 240));
    LogCapture log;
    m.setPushVideoSize(GlobalEnum::VideoQualityType(3));
    QCOMPARE(m.getPushVideoSize(), QSize(320, 240));
    QVERIFY(log.warned(QStringLiteral("the vqt type unknown error! vqt:")));
    m.setPushVideoSize(GlobalEnum::Quality640x480);
    QCOMPARE(m.getPushVideoSize(), QSize(640, 480));
}

void TestLStreamMediaManager::classEndedByALostLinkIsToldAfterTheRejoin()
{
    QVERIFY(startRunning(*h));
    LStreamMediaManager &m = *h->manager;
    const QString sid = h->streamId();
    ClassServerPeer &peer = h->session.peer;
    waitOutStageGuard();
    m.requestInteract(QStringLiteral("s1"));
    QTRY_COMPARE(h->interactResults(), QStringList{"s1:0"});
    peer.clearReceived();

    // The link drops; the board then stops the panel's streams, as it does on every lost link.
    peer.dropConnection();
    QTRY_VERIFY(!h->session.manager.isConnected());
    m.slotClientClose();
    // The panel hears that the class broke off, and the push is really over.
    QTRY_COMPARE(h->reportTypes(), (QList<int>{0, 1}));
    QCOMPARE(m.getPushStreamState(), int(LStreamMediaManager::PushIdle));
    QCOMPARE(sdk->count(QStringLiteral("rtc_stopPushStream")), 1);
    // The student on stage is taken off with the class.
    QCOMPARE(h->interactResults(), (QStringList{"s1:0", "s1:7"}));
    QCOMPARE(m.getInteractUserIdSet().size(), 0);

    // Logged in and joined again: the class and the server now hear the end they missed.
    QVERIFY(login(h->session.manager, peer));
    // A "6","0" line from the peer after the new login. On the first one the manager sends the
    // missed kind-1 forward and the end line.
    QVERIFY(peer.sendLine({QStringLiteral("6"), QStringLiteral("0")}));
    QTRY_COMPARE(h->forwardKinds(), QStringList{"1>class"});
    QTRY_COMPARE(h->classLines(), QStringList{QStringLiteral("8\tu1\t1\tC100\t%1\t").arg(sid)});
    // Told once: a later join sends nothing more.
    QVERIFY(peer.sendLine({QStringLiteral("6"), QStringLiteral("0")}));
    QTest::qWait(300);
    QCOMPARE(h->classLines().size(), 1);
    QCOMPARE(h->reportTypes(), (QList<int>{0, 1}));
}

QTEST_MAIN(TestLStreamMediaManager)
#include "tst_lstreammediamanager.moc"
