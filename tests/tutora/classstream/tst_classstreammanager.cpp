// The RTMP class stream manager of the lecturer against nginx-rtmp, students publishing with the
// ffmpeg tool and the class-server peer: the own push and what it announces, the one-seat stage
// driven by the students' answers, late joiners, messages meant for others, and closing the
// board while the push is still connecting.
#include "busythread.h"
#include "classstreamharness.h"
#include "logcapture.h"
#include "nginxrunner.h"

#include "media/mediaview.h"
#include "media/pullenginefactory.h"
#include "media/streammediamanager.h"
#include "platform/winsoundcontrol.h"

#include <QtTest>

using namespace ClassStream;

class TestClassStreamManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pushAnnouncesTheClass_data();
    void pushAnnouncesTheClass();
    void pushCommandsRefusedOutsideTheirState();
    void stageTable();
    void stageRefusals();
    void lateJoiner();
    void messagesForOthersChangeNothing_data();
    void messagesForOthersChangeNothing();
    void closedWhileThePushConnects();
    void busyThreadGetsNewestOwnPicture();

private:
    // Builds the manager as the class panel does, for the joined class.
    void makeManager();
    bool startPush();
    bool askOnStage(const QString &uid);

    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<ClassSession> session;
    std::unique_ptr<StreamMediaManager> manager;
    std::unique_ptr<QSignalSpy> pushResults;
    std::unique_ptr<QSignalSpy> pullResults;
    std::unique_ptr<QSignalSpy> subPictures;
};

void TestClassStreamManager::initTestCase()
{
    useTestDevices();
}

void TestClassStreamManager::init()
{
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    session = std::make_unique<ClassSession>();
    const int classType = QTest::currentDataTag() && QByteArray(QTest::currentDataTag()) == "type 7" ? 7 : 6;
    QVERIFY(session->start(nginx->rtmpPort(), classType));
}

void TestClassStreamManager::cleanup()
{
    manager.reset();
    // The engines end on their own threads after the manager; one still logging while the test
    // framework moves to the next row makes the framework's logger read a row that is not there.
    QTRY_COMPARE_WITH_TIMEOUT(mediaThreadCount(), 0, 60000);
    session.reset();
    nginx.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestClassStreamManager::makeManager()
{
    manager = std::make_unique<StreamMediaManager>(g_userId, GlobalEnum::GroupType(g_classType), nullptr);
    connect(&session->manager, &SocketClientManager::readStreamMediaMessage, manager.get(),
            &StreamMediaManager::readSocketMessageIn);
    manager->setVideoDeviceName(QStringLiteral("camera"));
    manager->setAudioDeviceName(QStringLiteral("microphone"));
    pushResults = std::make_unique<QSignalSpy>(manager.get(), &StreamMediaManager::pushStreamResultOut);
    pullResults = std::make_unique<QSignalSpy>(manager.get(), &StreamMediaManager::pullStreamResultOut);
    subPictures = std::make_unique<QSignalSpy>(manager.get(), &StreamMediaManager::showSubVideoImageOut);
}

bool TestClassStreamManager::startPush()
{
    makeManager();
    if (!manager->startPushStreamLect())
        return false;
    return QTest::qWaitFor([&] { return manager->isPushing(); }, 30000)
           && QTest::qWaitFor([&] { return session->forwardKinds() == QStringList{"0>class"}; }, 5000)
           && QTest::qWaitFor([&] { return session->classLines().size() == 1; }, 5000);
}

// A stage request after the click guard, until the peer has its kind 2.
bool TestClassStreamManager::askOnStage(const QString &uid)
{
    QTest::qWait(StreamMediaManager::clickGuardMs + 50);
    const int asked = session->forwardKinds().count(QStringLiteral("2>class"));
    QString tip;
    return manager->sendStudentRequest(uid, tip) == StreamMediaManager::StageAsked
           && tip == QStringLiteral("正在上讲台")
           && QTest::qWaitFor([&] { return session->forwardKinds().count(QStringLiteral("2>class")) > asked; }, 5000);
}

namespace {
QStringList pullReports(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << QStringLiteral("%1:%2:%3:%4").arg(args.at(0).toBool()).arg(args.at(1).toBool())
                   .arg(args.at(2).toString(), args.at(3).toString());
    return out;
}
} // namespace

void TestClassStreamManager::pushAnnouncesTheClass_data()
{
    QTest::addColumn<int>("classType");
    QTest::newRow("type 6") << 6;
    QTest::newRow("type 7") << 7;
}

void TestClassStreamManager::pushAnnouncesTheClass()
{
    QFETCH(int, classType);
    QVERIFY(startPush());
    const QString sid = manager->getPushStreamId();
    QVERIFY(sid.startsWith(QLatin1String("u1")));
    QCOMPARE(sid.size(), 2 + 14);
    QCOMPARE(g_pushStreamId, sid);
    QVERIFY(manager->isPushStreamBusy());

    // The class hears kind 0 with the own stream, the server the start line; nginx has the push,
    // at the size the manager keeps (320 x 240) with sound.
    const Forward start = session->forwards().first();
    QCOMPARE(start.toUser, QString());
    QCOMPARE(start.message.getFromUserId(), QStringLiteral("u1"));
    QCOMPARE(start.message.getStreamId(), sid);
    QCOMPARE(session->classLines(), QStringList{startLine(sid, classType)});
    QCOMPARE(pushResults->count(), 1);
    QCOMPARE(pushResults->first(), (QList<QVariant>{false, true, QString()}));
    QVERIFY(hasPublisher(nginx->rtmpUrl(sid)));

    // The end: kind 1 without a stream id, the end line, and the engine's end report.
    session->peer.clearReceived();
    QVERIFY(manager->stopPushStreamLect());
    QVERIFY(manager->isStopping());
    QTRY_COMPARE(session->forwardKinds(), QStringList{"1>class"});
    QCOMPARE(session->forwards().first().message.getStreamId(), QString());
    QTRY_COMPARE(session->classLines(), QStringList{endLine(sid)});
    QTRY_COMPARE_WITH_TIMEOUT(pushResults->count(), 2, 20000);
    QCOMPARE(pushResults->last(), (QList<QVariant>{true, false, QString()}));
    QVERIFY(!manager->isPushStreamBusy());
    QTest::qWait(300);
    QCOMPARE(session->forwardKinds(), QStringList{"1>class"});
}

void TestClassStreamManager::pushCommandsRefusedOutsideTheirState()
{
    makeManager();
    QSignalSpy starts(manager.get(), &StreamMediaManager::startPushStreamOut);
    QSignalSpy stops(manager.get(), &StreamMediaManager::stopPushStreamOut);
    // Nothing to stop yet; a second start while the first runs is refused; a stop before the
    // push reported success is refused and sends nothing.
    QVERIFY(!manager->stopPushStreamLect());
    QVERIFY(!manager->stopPushStreamListener());
    QVERIFY(manager->startPushStreamLect());
    QVERIFY(!manager->startPushStreamLect());
    QVERIFY(!manager->stopPushStreamLect());
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.first().at(0).value<PushStreamEngine::PushStreamType>(), PushStreamEngine::PushAudioVideoNeedAudio);
    QCOMPARE(starts.first().at(1).toString(), QStringLiteral("microphone"));
    QCOMPARE(starts.first().at(2).toString(), QStringLiteral("camera"));
    QCOMPARE(starts.first().at(3).toSize(), QSize(320, 240));
    QCOMPARE(stops.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isPushing(), 30000);
    QVERIFY(!manager->startPushStreamLect());
    QTRY_COMPARE(session->forwardKinds(), QStringList{"0>class"});

    // A failed start (nginx gone before a second class) sends kind 1 once; its end report none.
    QVERIFY(manager->stopPushStreamLect());
    QTRY_COMPARE_WITH_TIMEOUT(pushResults->count(), 2, 20000);
    nginx->stop();
    session->peer.clearReceived();
    pushResults->clear();
    QVERIFY(manager->startPushStreamLect());
    QTRY_COMPARE_WITH_TIMEOUT(pushResults->count(), 2, 30000);
    QCOMPARE(pushResults->at(0), (QList<QVariant>{false, false, QStringLiteral("连接服务器错误7")}));
    QCOMPARE(pushResults->at(1), (QList<QVariant>{true, false, QString()}));
    QTest::qWait(300);
    QCOMPARE(session->forwardKinds(), QStringList{"1>class"});
    QCOMPARE(session->forwards().first().message.getStreamId(), manager->getPushStreamId());
    QCOMPARE(session->classLines(), QStringList());
    QVERIFY(!manager->isPushStreamBusy());
}

void TestClassStreamManager::stageTable()
{
    Student s1(nginx->rtmpUrl(QStringLiteral("s1stream")), QStringLiteral("red"));
    QVERIFY(startPush());
    session->peer.clearReceived();
    QSignalSpy pullStarts(manager.get(), &StreamMediaManager::startPullStreamOut);
    PullEngineFactory *pool = manager->getPullEngineFactory();

    // Asked: the class learns which student (kind 2 with toUserId); the student's kind 5 starts
    // the pull from the login reply's RTMP server, and its frames become the sub picture.
    QVERIFY(askOnStage(QStringLiteral("s1")));
    QTRY_COMPARE(session->forwardKinds(), QStringList{"2>class"});
    QCOMPARE(session->forwards().first().message.getToUserId(), QStringLiteral("s1"));
    QCOMPARE(session->forwards().first().message.getFromUserId(), QStringLiteral("u1"));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QCOMPARE(pullStarts.count(), 1);
    QCOMPARE(pullStarts.first().at(0).toString(), QStringLiteral("s1"));
    QCOMPARE(pullStarts.first().at(2).toString(),
             QStringLiteral("rtmp://127.0.0.1:%1/live/s1stream live=1 timeout=7").arg(nginx->rtmpPort()));
    QCOMPARE(pullStarts.first().at(3).toBool(), true);
    QVERIFY(manager->isStudentPulled());
    QCOMPARE(manager->getCurrentPullStreamId(), QStringLiteral("s1stream"));
    QTRY_COMPARE_WITH_TIMEOUT(pullReports(*pullResults), QStringList{"0:1:s1:"}, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(subPictures->count() > 0, 30000);
    const QImage frame = subPictures->last().at(0).value<QImage>();
    QCOMPARE(frame.size(), QSize(176, 144));
    QVERIFY(qRed(frame.pixel(88, 72)) > 200 && qGreen(frame.pixel(88, 72)) < 60);

    // A second kind 5 from the student on stage is refused; kinds 4, 5 and 6 from a student not
    // asked change nothing.
    LogCapture log;
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("other")));
    QVERIFY(session->receive(StreamMediaMessage::ResponsePushStreamFail, QStringLiteral("s2"), QString(), 0));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s2"), QStringLiteral("s2stream")));
    QVERIFY(session->receive(StreamMediaMessage::StopPullSubStream, QStringLiteral("s2")));
    QVERIFY(log.warned(QStringLiteral("the fromUserId != currentPullUserId error!")));
    QCOMPARE(pullStarts.count(), 1);
    QCOMPARE(manager->getCurrentPullUserId(), QStringLiteral("s1"));
    QCOMPARE(manager->getCurrentPullStreamId(), QStringLiteral("s1stream"));
    QVERIFY(manager->isStudentPulled());
    QCOMPARE(pullResults->count(), 1);

    // The student's kind 6: its pull ends, and with it the seat.
    QVERIFY(session->receive(StreamMediaMessage::StopPullSubStream, QStringLiteral("s1")));
    QTRY_COMPARE_WITH_TIMEOUT(pullResults->count(), 2, 10000);
    QCOMPARE(pullResults->last().at(1).toBool(), false);
    QCOMPARE(pullResults->last().at(2).toString(), QStringLiteral("s1"));
    QVERIFY(!manager->isStudentAsked());
    QVERIFY(!pool->isPulling(QStringLiteral("s1")));

    // Kind 4: errorType 2 is only logged, 0 frees the seat with "上讲台失败", 1 with "设备繁忙".
    pullResults->clear();
    QVERIFY(askOnStage(QStringLiteral("s1")));
    QVERIFY(session->receive(StreamMediaMessage::ResponsePushStreamFail, QStringLiteral("s1"), QString(), 2));
    QVERIFY(log.warned(QStringLiteral("the errorType unknown error! errorType: 2")));
    QVERIFY(manager->isStudentAsked());
    QCOMPARE(pullResults->count(), 0);
    QVERIFY(session->receive(StreamMediaMessage::ResponsePushStreamFail, QStringLiteral("s1"), QString(), 0));
    QCOMPARE(pullReports(*pullResults), QStringList{"0:0:s1:上讲台失败"});
    QVERIFY(!manager->isStudentAsked());
    QVERIFY(askOnStage(QStringLiteral("s1")));
    QVERIFY(session->receive(StreamMediaMessage::ResponsePushStreamFail, QStringLiteral("s1"), QString(), 1));
    QCOMPARE(pullReports(*pullResults).last(), QStringLiteral("0:0:s1:设备繁忙"));

    // On stage again, then clicked again: kind 3 to the class, the pull stopped, the seat free.
    QVERIFY(askOnStage(QStringLiteral("s1")));
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    QTRY_VERIFY(pool->isPulling(QStringLiteral("s1")));
    session->peer.clearReceived();
    pullResults->clear();
    QTest::qWait(StreamMediaManager::clickGuardMs + 50);
    QString tip;
    QCOMPARE(manager->sendStudentRequest(QStringLiteral("s1"), tip), StreamMediaManager::StageLeft);
    QCOMPARE(tip, QString());
    QTRY_COMPARE(session->forwardKinds(), QStringList{"3>class"});
    QCOMPARE(session->forwards().first().message.getToUserId(), QStringLiteral("s1"));
    QVERIFY(!manager->isStudentAsked());
    QTRY_VERIFY(!pool->isPulling(QStringLiteral("s1")));
    QTest::qWait(300);
    QCOMPARE(pullResults->count(), 0);
}

void TestClassStreamManager::stageRefusals()
{
    makeManager();
    QString tip;
    // The guard runs from construction; then a request before the class; then two clicks on one
    // student 500 ms apart.
    QCOMPARE(manager->sendStudentRequest(QStringLiteral("s1"), tip), StreamMediaManager::ClickTooFrequent);
    QCOMPARE(tip, QStringLiteral("点击频繁,请稍后"));
    QTest::qWait(StreamMediaManager::clickGuardMs + 50);
    QCOMPARE(manager->sendStudentRequest(QStringLiteral("s1"), tip), StreamMediaManager::ClassNotStarted);
    QCOMPARE(tip, QStringLiteral("请先点击上课"));
    QVERIFY(manager->startPushStreamLect());
    QTRY_VERIFY_WITH_TIMEOUT(manager->isPushing(), 30000);
    QVERIFY(askOnStage(QStringLiteral("s1")));
    QTest::qWait(500);
    tip.clear();
    QCOMPARE(manager->sendStudentRequest(QStringLiteral("s1"), tip), StreamMediaManager::ClickTooFrequent);
    QCOMPARE(tip, QStringLiteral("点击频繁,请稍后"));
    QVERIFY(manager->isStudentAsked());
    QTest::qWait(StreamMediaManager::clickGuardMs);
    QCOMPARE(manager->sendStudentRequest(QStringLiteral("s2"), tip), StreamMediaManager::StageBusy);
    QCOMPARE(tip, QStringLiteral("不能多人同时上讲台"));
    QTRY_COMPARE(session->forwardKinds(), (QStringList{"0>class", "2>class"}));

    // A kind 5 whose stream id is not a plain token never becomes a pull address.
    LogCapture log;
    QSignalSpy pullStarts(manager.get(), &StreamMediaManager::startPullStreamOut);
    for (const char *bad : {"a/b", "x?y=1", "s1 live=0", "../s"}) {
        QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QString::fromLatin1(bad)));
        QVERIFY(!manager->isStudentPulled());
    }
    QCOMPARE(pullStarts.count(), 0);
    QVERIFY(log.warned(QStringLiteral("StartPullSubStream")));
    // Stopping a pull of someone else is only logged; stopping all frees the seat.
    manager->stopPullStream(QStringLiteral("s2"));
    QVERIFY(manager->isStudentAsked());
    manager->stopAllPullStream();
    QVERIFY(!manager->isStudentAsked());
    QCOMPARE(pullReports(*pullResults), QStringList{"0:0:s1:"});
    manager->stopAllPullStream();
    QCOMPARE(pullResults->count(), 1);
}

void TestClassStreamManager::lateJoiner()
{
    Student s1(nginx->rtmpUrl(QStringLiteral("s1stream")), QStringLiteral("blue"));
    makeManager();
    // Nothing while the own push is not running.
    manager->sendLateState(QStringLiteral("late1"));
    QTest::qWait(300);
    QCOMPARE(session->forwards().size(), 0);
    QVERIFY(manager->startPushStreamLect());
    QTRY_VERIFY_WITH_TIMEOUT(manager->isPushing(), 30000);
    const QString sid = manager->getPushStreamId();
    QTRY_COMPARE(session->forwardKinds(), QStringList{"0>class"});

    // Nobody on stage: only kind 0, to the late joiner alone.
    session->peer.clearReceived();
    manager->sendLateState(QStringLiteral("late1"));
    QTRY_COMPARE(session->forwardKinds(), QStringList{"0>late1"});
    QCOMPARE(session->forwards().first().message.getStreamId(), sid);
    // A student asked but not yet pulled: still only kind 0.
    QVERIFY(askOnStage(QStringLiteral("s1")));
    session->peer.clearReceived();
    manager->sendLateState(QStringLiteral("late2"));
    QTRY_COMPARE(session->forwardKinds(), QStringList{"0>late2"});

    // A student on stage: kinds 0, 2 and 5 in that order, so the late joiner pulls it as well.
    QVERIFY(session->receive(StreamMediaMessage::StartPullSubStream, QStringLiteral("s1"), QStringLiteral("s1stream")));
    session->peer.clearReceived();
    manager->sendLateState(QStringLiteral("late3"));
    QTRY_COMPARE(session->forwardKinds(), (QStringList{"0>late3", "2>late3", "5>late3"}));
    const QList<Forward> told = session->forwards();
    QCOMPARE(told.at(0).message.getFromUserId(), QStringLiteral("u1"));
    QCOMPARE(told.at(0).message.getStreamId(), sid);
    QCOMPARE(told.at(1).message.getFromUserId(), QStringLiteral("u1"));
    QCOMPARE(told.at(1).message.getToUserId(), QStringLiteral("s1"));
    QCOMPARE(told.at(2).message.getFromUserId(), QStringLiteral("s1"));
    QCOMPARE(told.at(2).message.getStreamId(), QStringLiteral("s1stream"));
}

void TestClassStreamManager::messagesForOthersChangeNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << "StartPullMainStream";
    QTest::newRow("1") << 1 << "StopPullMainStream";
    QTest::newRow("2") << 2 << "RequestPushStreamId";
    QTest::newRow("3") << 3 << "RequestStopPushStream";
    QTest::newRow("16") << 16 << "RequestPushStreamId";
    QTest::newRow("17") << 17 << "the fromUserId is invalid error!";
    QTest::newRow("18") << 18 << "RequestStopPushWebrtcStream";
    QTest::newRow("19") << 19 << "pullStreamCmdFlag: true";
    QTest::newRow("7") << 7 << "the smmType unknown error! smmType: 7";
    QTest::newRow("20") << 20 << "the smmType unknown error! smmType: 20";
}

void TestClassStreamManager::messagesForOthersChangeNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, label);
    QVERIFY(startPush());
    QVERIFY(askOnStage(QStringLiteral("s1")));
    session->peer.clearReceived();
    QSignalSpy pullStarts(manager.get(), &StreamMediaManager::startPullStreamOut);
    QSignalSpy pushStops(manager.get(), &StreamMediaManager::stopPushStreamOut);
    LogCapture log;
    QVERIFY(session->receive(kind, QStringLiteral("s1"), QStringLiteral("s1stream"), 0, QStringLiteral("u1")));
    QVERIFY2(log.warned(label), qPrintable(log.warnings().join('\n')));
    QVERIFY(manager->isPushing());
    QVERIFY(manager->isStudentAsked());
    QVERIFY(!manager->isStudentPulled());
    QCOMPARE(pullStarts.count(), 0);
    QCOMPARE(pushStops.count(), 0);
    QCOMPARE(pullResults->count(), 0);
    QTest::qWait(200);
    QCOMPARE(session->forwards().size(), 0);
}

void TestClassStreamManager::closedWhileThePushConnects()
{
    // Threads of earlier functions' engines end first. The process's one sound-server link (its
    // loop thread lives to the process's end, started by the first panel with sound controls)
    // is started before counting: it is not one of the push's threads.
    QTest::qWait(3000);
    QTRY_VERIFY_WITH_TIMEOUT(engineThreadsGone(), 60000);
    (void)WinSoundControl().isReady();
    const int threadsBefore = threadCount();
    // The board's class panel, which owns the manager. A check that fails before the close still
    // closes it: a panel left pushing would hold the next functions.
    auto board = std::make_unique<QWidget>();
    auto *panel = new MediaView(300, board.get());
    panel->getPushStreamInterface()->setVideoDeviceName(QStringLiteral("camera"));
    panel->getPushStreamInterface()->setAudioDeviceName(QStringLiteral("microphone"));
    // At least the engine's own thread and its audio and video workers' threads.
    QVERIFY(threadCount() >= threadsBefore + 3);
    const QString sid = panel->getPushStreamInterface()->getPushStreamId();

    // The server stops answering while the push connects; the board is closed meanwhile.
    nginx->pause();
    QVERIFY(QMetaObject::invokeMethod(panel, "startOpenIn"));
    QCOMPARE(panel->getPushStreamState(), int(GlobalEnum::PushStarting));
    QTest::qWait(1500);
    board.reset();
    nginx->resume();

    // Within a bound the push threads have ended, nginx has no publisher of the class stream,
    // and nothing was announced after the close.
    QTRY_VERIFY_WITH_TIMEOUT(idlePoolThreadsGone() && threadCount() <= threadsBefore, 60000);
    QVERIFY(!nginx->isPublishing(sid));
    QTest::qWait(500);
    QCOMPARE(session->forwards().size(), 0);
    QCOMPARE(session->classLines(), QStringList());
}

void TestClassStreamManager::busyThreadGetsNewestOwnPicture()
{
    // The own camera's preview while this thread answers no event for two seconds (15 pictures a
    // second meanwhile): when it is back it is handed the newest picture, not the backlog, and
    // the preview goes on.
    QVERIFY(startPush());
    QSignalSpy previews(manager.get(), &StreamMediaManager::showMainVideoImageOut);
    QTRY_VERIFY_WITH_TIMEOUT(previews.count() >= 3, 20000);
    const int delivered = signalsAfterBusyThread(previews, 2000);
    QVERIFY2(delivered <= 1, qPrintable(QString::number(delivered)));
    const int seen = previews.count();
    QTRY_VERIFY_WITH_TIMEOUT(previews.count() >= seen + 5, 20000);
    QCOMPARE(previews.last().at(0).value<QImage>().size(), QSize(320, 240));
    QVERIFY(manager->stopPushStreamLect());
    QTRY_COMPARE_WITH_TIMEOUT(pushResults->count(), 2, 20000);
}

QTEST_MAIN(TestClassStreamManager)
#include "tst_classstreammanager.moc"
