// The meeting pull manager with its rotation and manual engines, as logic tables: the test
// plays the pull pool (first frames, start results) and no stream is opened. The lecturer's
// announcements go through a real class-server link to the loopback peer.
#include "meetingharness.h"

#include "logcapture.h"

#include "media/autopullengine.h"
#include "media/manualpullengine.h"
#include "utils/globalvalues.h"

using namespace ManagerFixture;
using namespace MeetingHarness;

class TestMeetingPull : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rotationOfSixFollowsTheExample();
    void rotation_data();
    void rotation();
    void pendingTakerChosenForSwapOut();
    void withdrawalDuringPendingSwap();
    void stopWhileSwapsPending();
    void neverPicked();
    void streamIdsAndQueue();
    void lateSuccessDoesNotWedge();
    void soundChoice();
    void manualSubPictures();
    void manualTakesRotationParticipant();
    void manualTakesTileBeingHandedOver();
    void manualTakesPendingTaker();
    void lateJoiner();
    void listenerPictures();

private:
    void build(bool lecturer);
    void announce(const QStringList &uids);
    QStringList forwards() const { return forwardKinds(session->peer); }

    std::unique_ptr<Session> session;
    std::unique_ptr<PullStreamManager> manager;
    std::unique_ptr<Trace> trace;
};

void TestMeetingPull::init()
{
    resetGlobals();
    session = std::make_unique<Session>();
    QVERIFY(session->start());
    g_socketClientManager = &session->manager;
    g_classType = 5;
    g_classId = QStringLiteral("M1");
    g_lectId = QStringLiteral("u1");
}

void TestMeetingPull::cleanup()
{
    trace.reset();
    manager.reset();
    g_socketClientManager = nullptr;
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMeetingPull::build(bool lecturer)
{
    // The login made this user u1, the meeting's lecturer; a listener is another user.
    g_userType = lecturer ? 2 : 3;
    if (!lecturer)
        g_userId = QStringLiteral("me");
    manager = std::make_unique<PullStreamManager>(PullStreamManager::AutoAndManual, PullStreamManager::PlayAudioOne,
                                                  3, nullptr);
    trace = std::make_unique<Trace>(manager.get());
    session->peer.clearReceived();
}

void TestMeetingPull::announce(const QStringList &uids)
{
    for (const QString &uid : uids)
        manager->addPushStreamIdIn(uid, QStringLiteral("s-") + uid);
}

void TestMeetingPull::rotationOfSixFollowsTheExample()
{
    build(true);
    announce({"A", "B", "C", "D", "E", "F"});
    manager->startAutoPullStreamIn();
    QCOMPARE(trace->take(), QStringList({"tile:>A", "~A", "tile:>B", "~B", "tile:>C", "~C"}));
    QCOMPARE(manager->getAutoEngine()->showQueue(), QStringList({"D", "E", "F", "A", "B", "C"}));
    // Pull addresses come from the one builder on the login reply's RTMP pair.
    QCOMPARE(trace->urls.first(), QStringLiteral("rtmp://127.0.0.1:19350/live/s-A live=1 timeout=7"));
    for (const char *uid : {"A", "B", "C"})
        QVERIFY(trace->frame(uid));
    trace->take();

    // A tick: D, E, F are pulled; A, B, C stay on screen until their takers' first frames.
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList({"~D", "~E", "~F"}));
    QCOMPARE(trace->state("A"), QStringLiteral("1/1/2 to D"));
    QCOMPARE(trace->state("D"), QStringLiteral("1/1/1 from A"));
    QVERIFY(trace->frame("A"));
    QCOMPARE(manager->getAutoEngine()->showQueue(), QStringList({"A", "B", "C", "D", "E", "F"}));
    for (const char *uid : {"E", "D", "F"})
        QVERIFY(trace->frame(uid));
    QCOMPARE(trace->take(), QStringList({"tile:B>E", "-B", "tile:A>D", "-A", "tile:C>F", "-C"}));
    QVERIFY(!trace->frame("A"));
    QCOMPARE(trace->state("A"), QStringLiteral("0/0/0"));

    // The next tick brings A, B, C back in place of D, E, F.
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList({"~A", "~B", "~C"}));
    for (const char *uid : {"A", "B", "C"})
        QVERIFY(trace->frame(uid));
    QCOMPARE(trace->take(), QStringList({"tile:D>A", "-D", "tile:E>B", "-E", "tile:F>C", "-F"}));
}

void TestMeetingPull::rotation_data()
{
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("tick");

    QTest::newRow("two: both shown, third tile empty, ticks change nothing")
        << QStringList{"A", "B"} << QStringList{"tile:>A", "~A", "tile:>B", "~B"} << QStringList{};
    QTest::newRow("four: one swap per tick, the longest shown for the longest waiting")
        << QStringList{"A", "B", "C", "D"} << QStringList{"tile:>A", "~A", "tile:>B", "~B", "tile:>C", "~C"}
        << QStringList{"~D", "tile:A>D", "-A"};
    QTest::newRow("six: three swaps per tick")
        << QStringList{"A", "B", "C", "D", "E", "F"}
        << QStringList{"tile:>A", "~A", "tile:>B", "~B", "tile:>C", "~C"}
        << QStringList{"~D", "~E", "~F", "tile:A>D", "-A", "tile:B>E", "-B", "tile:C>F", "-C"};
}

// Each tick after the start; the takers' first frames arrive in the order they were pulled.
void TestMeetingPull::rotation()
{
    QFETCH(QStringList, users);
    QFETCH(QStringList, start);
    QFETCH(QStringList, tick);
    build(true);
    announce(users);
    manager->startAutoPullStreamIn();
    QCOMPARE(trace->take(), start);
    for (int round = 0; round < 3; ++round) {
        const QStringList shown = manager->getAutoEngine()->showQueue();
        for (const QString &uid : shown)
            trace->frame(uid);
        trace->take();
        manager->getAutoEngine()->autoStartPullIn();
        const QStringList pulled = trace->events;
        for (const QString &event : pulled)
            if (event.startsWith(QLatin1Char('~')))
                trace->frame(event.mid(1));
        QStringList got = trace->take();
        if (round == 0)
            QCOMPARE(got, tick);
        // However many rounds: never more than three tiles held, each participant once.
        int holders = 0;
        for (const QString &uid : users)
            holders += trace->record(uid)->getPullShowState() == 1;
        QCOMPARE(holders, qMin(3, users.size()));
    }
}

void TestMeetingPull::pendingTakerChosenForSwapOut()
{
    build(true);
    announce({"A", "B", "C", "D", "E", "F", "G"});
    manager->startAutoPullStreamIn();
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take().filter(QStringLiteral("~")).mid(3), QStringList({"~D", "~E", "~F"}));
    // No first frame yet: D still waits for A's tile when G comes in and takes it over, and
    // the idle D comes straight back for B's (whose pending taker E is dropped), and so on.
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList({"-D", "~G", "-E", "~D", "-F", "~E"}));
    QCOMPARE(trace->state("A"), QStringLiteral("1/1/2 to G"));
    QCOMPARE(trace->state("G"), QStringLiteral("1/1/1 from A"));
    QCOMPARE(trace->state("F"), QStringLiteral("0/0/0"));
    QVERIFY(trace->frame("A"));
    QVERIFY(trace->frame("G"));
    QCOMPARE(trace->take(), QStringList({"tile:A>G", "-A"}));
}

void TestMeetingPull::withdrawalDuringPendingSwap()
{
    build(true);
    announce({"A", "B", "C", "D"});
    manager->startAutoPullStreamIn();
    manager->getAutoEngine()->autoStartPullIn();
    trace->take();
    QCOMPARE(trace->state("A"), QStringLiteral("1/1/2 to D"));
    manager->delPushStreamIdIn(QStringLiteral("D"));
    // A keeps its tile as a normal holder; no tile changes.
    QCOMPARE(trace->take(), QStringList({"-D"}));
    QCOMPARE(trace->state("A"), QStringLiteral("1/1/1"));
    QCOMPARE(trace->state("D"), QStringLiteral("0/0/0"));
    // Withdrawing a tile holder empties its tile; the free tile waits for the next tick.
    manager->delPushStreamIdIn(QStringLiteral("B"));
    QCOMPARE(trace->take(), QStringList({"tile:B>", "-B"}));
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList());
    manager->addPushStreamIdIn(QStringLiteral("D"), QStringLiteral("s-D2"));
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList({"tile:>D", "~D"}));
    QVERIFY(trace->urls.last().contains(QLatin1String("/live/s-D2 ")));
}

void TestMeetingPull::stopWhileSwapsPending()
{
    build(true);
    announce({"A", "B", "C", "D", "E", "F"});
    manager->startAutoPullStreamIn();
    QVERIFY(manager->getAutoEngine()->isRunning());
    manager->getAutoEngine()->autoStartPullIn();
    trace->take();
    manager->stopAutoPullStreamIn();
    QVERIFY(!manager->getAutoEngine()->isRunning());
    QStringList events = trace->take();
    QStringList tiles = events.filter(QStringLiteral("tile:"));
    tiles.sort();
    // Each tile emptied once, every rotation pull stopped, including the pending takers.
    QCOMPARE(tiles, QStringList({"tile:A>", "tile:B>", "tile:C>"}));
    QStringList stops = events.filter(QRegularExpression(QStringLiteral("^-")));
    stops.sort();
    QCOMPARE(stops, QStringList({"-A", "-B", "-C", "-D", "-E", "-F"}));
    for (const char *uid : {"A", "B", "C", "D", "E", "F"})
        QCOMPARE(trace->state(uid), QStringLiteral("0/0/0"));
    // A late first frame of a stopped taker changes nothing.
    QVERIFY(!trace->frame("D"));
    QCOMPARE(trace->take(), QStringList());
}

void TestMeetingPull::neverPicked()
{
    build(true);
    // The lecturer's own id is ignored; a lecturer id seen by the table is never rotated.
    manager->addPushStreamIdIn(QStringLiteral("u1"), QStringLiteral("s-u1"));
    QVERIFY(!trace->record("u1"));
    g_lectId = QStringLiteral("H");
    manager->addPushStreamIdIn(QStringLiteral("H"), QStringLiteral("s-H"));
    manager->delPushStreamIdIn(QStringLiteral("N")); // a participant without stream id
    announce({"M", "A"});
    manager->startPullStreamInByUserId(QStringLiteral("M")); // manual sub picture
    QCOMPARE(trace->take(), QStringList({"sub:>M", "+M"}));
    manager->startAutoPullStreamIn();
    QCOMPARE(trace->take(), QStringList({"tile:>A", "~A"}));
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList());
    QCOMPARE(trace->state("H"), QStringLiteral("0/0/0"));
    QCOMPARE(trace->state("N"), QStringLiteral("0/0/0"));
}

void TestMeetingPull::streamIdsAndQueue()
{
    build(true);
    announce({"A", "B", "C"});
    // A second announcement only replaces the id: the participant stays queued once.
    manager->addPushStreamIdIn(QStringLiteral("A"), QStringLiteral("s-A2"));
    QCOMPARE(manager->getAutoEngine()->showQueue(), QStringList({"A", "B", "C"}));
    QCOMPARE(trace->record("A")->getPushStreamId(), QStringLiteral("s-A2"));
    // Re-queueing moves to the back.
    manager->getAutoEngine()->insertShowQueueIn(QStringLiteral("A"));
    QCOMPARE(manager->getAutoEngine()->showQueue(), QStringList({"B", "C", "A"}));
    QVERIFY(manager->verifyUserStreamId(QStringLiteral("A")));
    {
        LogCapture log;
        QVERIFY(!manager->verifyUserStreamId(QStringLiteral("nobody")));
        QVERIFY(log.warned(QStringLiteral("PullUserInfoHash::selectObject uid:")));
    }
    // A frame for someone not shown is not passed on.
    QVERIFY(!trace->frame("B"));
    // Start results: a rotation pull reports nothing to the panel; a manual one does.
    QSignalSpy results(manager.get(), &PullStreamManager::pullStreamResultOut);
    manager->startAutoPullStreamIn();
    manager->pullStreamResultIn(true, QStringLiteral("B"), QString());
    QCOMPARE(results.count(), 0);
    QCOMPARE(trace->state("B"), QStringLiteral("1/2/1"));
}

void TestMeetingPull::lateSuccessDoesNotWedge()
{
    build(true);
    announce({"A"});
    manager->startAutoPullStreamIn();
    manager->stopAutoPullStreamIn();
    QCOMPARE(trace->state("A"), QStringLiteral("0/0/0"));
    // The pool's success for the stopped pull arrives late.
    manager->pullStreamResultIn(true, QStringLiteral("A"), QString());
    QCOMPARE(trace->state("A"), QStringLiteral("0/0/0"));
    trace->take();
    manager->startAutoPullStreamIn();
    QCOMPARE(trace->take(), QStringList({"tile:>A", "~A"}));
}

void TestMeetingPull::soundChoice()
{
    build(true);
    announce({"A", "B", "C"});
    manager->startPlayAudioIn(QStringLiteral("A")); // idle: nothing
    QCOMPARE(trace->take(), QStringList());
    manager->startAutoPullStreamIn();
    trace->take();
    QSignalSpy changes(manager.get(), &PullStreamManager::playAudioChangeOut);
    manager->startPlayAudioIn(QStringLiteral("A"));
    manager->startPlayAudioIn(QStringLiteral("B")); // A is switched off first
    manager->stopPlayAudioIn(QStringLiteral("A"));  // not the last chosen: nothing
    manager->stopPlayAudioIn(QStringLiteral("B"));
    QCOMPARE(trace->take(), QStringList({"sound:A=1", "sound:A=0", "sound:B=1", "sound:B=0"}));
    QCOMPARE(changes.count(), 4);
}

void TestMeetingPull::manualSubPictures()
{
    build(true);
    announce({"P", "Q", "R"});
    // P idle: shown in the sub picture with sound, kind 5 to all.
    manager->startPullStreamInByUserId(QStringLiteral("P"));
    QCOMPARE(trace->take(), QStringList({"sub:>P", "+P"}));
    QVERIFY(manager->getPullUserState(QStringLiteral("P")));
    // Q while P holds the sub picture: P emptied and stopped without kind 6, then Q.
    manager->startPullStreamInByUserId(QStringLiteral("Q"));
    QCOMPARE(trace->take(), QStringList({"sub:P>", "-P", "sub:>Q", "+Q"}));
    // Q clicked again: emptied, stopped, the rotation restarts, then kind 6.
    manager->stopPullStreamIn(QStringLiteral("Q"));
    QCOMPARE(trace->take(), QStringList({"sub:Q>", "-Q", "tile:>P", "~P", "tile:>Q", "~Q", "tile:>R", "~R"}));
    QVERIFY(manager->getAutoEngine()->isRunning());
    QVERIFY(session->peer.waitForType(11, 3));
    QCOMPARE(forwards(), QStringList({"5>class:P", "5>class:Q", "6>class:Q"}));
    // A failed start of a manual pull reaches the panel as the sub picture's result.
    QSignalSpy results(manager.get(), &PullStreamManager::pullStreamResultOut);
    manager->startPullStreamInByUserId(QStringLiteral("Q"));
    QVERIFY(session->peer.waitForType(11, 4));
    manager->pullStreamResultIn(false, QStringLiteral("Q"), QStringLiteral("拉流失败"));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(0).toBool(), false);
    QCOMPARE(results.first().at(3).toString(), QStringLiteral("拉流失败"));
    // Withdrawing the sub picture's stream id stops it through the manual engine, announced.
    session->peer.clearReceived();
    trace->take();
    manager->delPushStreamIdIn(QStringLiteral("Q"));
    QCOMPARE(trace->take().mid(0, 2), QStringList({"sub:Q>", "-Q"}));
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"6>class:Q"}));
}

void TestMeetingPull::manualTakesRotationParticipant()
{
    build(true);
    announce({"A", "B", "C", "D"});
    manager->startAutoPullStreamIn();
    trace->take();
    manager->startPullStreamInByUserId(QStringLiteral("B"));
    QCOMPARE(trace->take(), QStringList({"sound:B=1", "manual:B"}));
    QCOMPARE(trace->state("B"), QStringLiteral("3/1/1"));
    // The record follows the sound, so the tile's sound button can switch it off again.
    QVERIFY(trace->record("B")->getPlayAudio());
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"5>class:B"}));
    // The rotation counts one shown participant less: its next pass fills a tile.
    manager->getAutoEngine()->autoStartPullIn();
    QCOMPARE(trace->take(), QStringList({"tile:>D", "~D"}));
}

void TestMeetingPull::manualTakesTileBeingHandedOver()
{
    build(true);
    announce({"P", "B", "C", "R"});
    manager->startAutoPullStreamIn();
    manager->getAutoEngine()->autoStartPullIn(); // R is pulled to take over P's tile
    trace->take();
    QCOMPARE(trace->state("P"), QStringLiteral("1/1/2 to R"));
    manager->startPullStreamInByUserId(QStringLiteral("P"));
    // R gets a tile at once, P moves to the sub picture.
    QCOMPARE(trace->take(), QStringList({"sound:P=1", "tile:P>", "tile:>R", "sub:>P"}));
    QCOMPARE(trace->state("P"), QStringLiteral("3/1/1"));
    QCOMPARE(trace->state("R"), QStringLiteral("1/1/1"));
    // R's first frame is shown in its tile; no hand-over is left to complete.
    QVERIFY(trace->frame("R"));
    QCOMPARE(trace->take(), QStringList());
}

void TestMeetingPull::manualTakesPendingTaker()
{
    build(true);
    announce({"A", "B", "C", "D"});
    manager->startAutoPullStreamIn();
    manager->getAutoEngine()->autoStartPullIn(); // D waits to take over A's tile
    trace->take();
    manager->startPullStreamInByUserId(QStringLiteral("D"));
    // A keeps its tile; D's running pull fills the sub picture.
    QCOMPARE(trace->take(), QStringList({"sound:D=1", "sub:>D"}));
    QCOMPARE(trace->state("A"), QStringLiteral("1/1/1"));
    QCOMPARE(trace->state("D"), QStringLiteral("3/1/1"));
    // Choosing the holder again restarts its pull.
    manager->startPullStreamInByUserId(QStringLiteral("D"));
    QCOMPARE(trace->take(), QStringList({"sub:D>", "-D", "sub:>D", "+D"}));
}

void TestMeetingPull::lateJoiner()
{
    build(true);
    announce({"P"});
    manager->sendLateState(QStringLiteral("late"));
    manager->startPullStreamInByUserId(QStringLiteral("P"));
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"5>class:P"}));
    session->peer.clearReceived();
    manager->sendLateState(QStringLiteral("late"));
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"5>late:P"}));
}

void TestMeetingPull::listenerPictures()
{
    // A listener: the host's stream is the main picture; the host never gets a tile; the
    // lecturer's kind 5 for another participant pulls it as the sub picture, announced by no one.
    build(false);
    announce({"A"});
    manager->startPullStreamInByPushId(QStringLiteral("u1"), QStringLiteral("s-host"), true);
    manager->startAutoPullStreamIn();
    QCOMPARE(trace->take(), QStringList({"main:>u1", "+u1", "tile:>A", "~A"}));
    // A second start for the host while its pull runs starts nothing.
    manager->startPullStreamInByPushId(QStringLiteral("u1"), QStringLiteral("s-host"), true);
    QCOMPARE(trace->take(), QStringList());
    manager->startPullStreamInByUserId(QStringLiteral("A"));
    {
        // The main picture's holder asked for as the sub picture is refused.
        LogCapture log;
        manager->startPullStreamInByUserId(QStringLiteral("u1"));
        QVERIFY(log.warned(QStringLiteral("pullFromType:")));
    }
    manager->stopAllSubPullStreamIn();
    manager->stopAllPullStreamIn();
    QCOMPARE(trace->take(), QStringList({"sound:A=1", "manual:A", "sub:A>", "-A", "main:u1>", "-u1"}));
    QTest::qWait(100);
    QCOMPARE(session->peer.receivedOfType(11).size(), 0);
}

QTEST_MAIN(TestMeetingPull)
#include "tst_meetingpull.moc"
