// The meeting video panel and its push manager on the offscreen platform, against the
// class-server peer and nginx-rtmp: the lecturer's meeting states, a stop during the start, a
// failed start, an engine that ends by itself, the listener's push and its announcements, the
// stream-control messages, participant clicks, and open and close at every push stage.
#include "meetingharness.h"

#include "busythread.h"
#include "logcapture.h"
#include "threadsgone.h"

#include "media/autopullengine.h"
#include "media/mediaview3.h"
#include "media/pushstreammanager.h"
#include "media/videoview3.h"
#include "media/videoview4.h"
#include "media/defaultview.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace ManagerFixture;
using namespace MeetingHarness;

namespace {

// What the panel reports to its board.
struct PanelSpy
{
    explicit PanelSpy(MediaView3 *panel)
        : faces(panel, &MediaView3::classesBeginOrEndOut), tips(panel, &MediaView3::messageBoxTipOut),
          cameras(panel, &MediaView3::onCameraBtnChangedOut), enables(panel, &MediaView3::setCameraBtnStateOut)
    {
    }
    // "idle/enabled/text" of every face change.
    QStringList faceList() const
    {
        QStringList out;
        for (const QList<QVariant> &f : faces)
            out << QStringLiteral("%1/%2/%3").arg(f.at(0).toBool()).arg(f.at(1).toBool()).arg(f.at(2).toString());
        return out;
    }
    QStringList tipList() const
    {
        QStringList out;
        for (const QList<QVariant> &t : tips)
            out << QStringLiteral("%1@%2").arg(t.at(0).toString()).arg(t.at(1).toUInt());
        return out;
    }
    QStringList cameraList(const QSignalSpy &spy) const
    {
        QStringList out;
        for (const QList<QVariant> &c : spy)
            out << QStringLiteral("%1=%2").arg(c.at(0).toString()).arg(c.at(1).toBool());
        return out;
    }
    QSignalSpy faces;
    QSignalSpy tips;
    QSignalSpy cameras;
    QSignalSpy enables;
};

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed again when server goes
}

StreamMediaMessage smm(int kind, const QString &from, const QString &to = QString(),
                       const QString &tripartite = QString(), const QString &streamId = QString())
{
    StreamMediaMessage m;
    m.setSmmType(kind);
    m.setFromUserId(from);
    m.setToUserId(to);
    m.setTripartiteUserId(tripartite);
    m.setStreamId(streamId);
    return m;
}

} // namespace

class TestMeetingView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void boardInterfaceAndSetUp();
    void lecturerMeetingStates();
    void stopDuringStartIsHonoured();
    void lecturerFailedStart();
    void engineEndingByItselfAnnouncedOnce();
    void listenerPushAnnouncesItsStreamId();
    void listenerFailedPushRemembered();
    void listenerMessages();
    void pushManagerCommands();
    void busyThreadGetsNewestOwnPicture();
    void lecturerMessagesAndClicks();
    void openAndCloseLeavesNoThread_data();
    void openAndCloseLeavesNoThread();

private:
    // Logs in (as the lecturer u1, or as the listener "me" of host u1's meeting) with the media
    // server of the login reply at the given port, and builds the panel.
    void open(bool lecturer, quint16 mediaPort = 0);
    // Closes the panel and waits for its pulls' threads: an open of a stream nobody publishes
    // runs into its time-out and logs that, which must land inside the function that pulled.
    bool closeAndEndPulls();
    QStringList forwards() const { return forwardKinds(session->peer); }
    QStringList classLines() const
    {
        QStringList out;
        for (const ClassServerPeer::Received &line : session->peer.receivedOfType(8))
            out << QString::fromUtf8(line.raw);
        return out;
    }
    bool receive(const StreamMediaMessage &m)
    {
        QString packet;
        if (!TSProtocolAnalysis::sendStreamMediaMessage(m, packet))
            return false;
        QSignalSpy arrived(&session->manager, &SocketClientManager::readStreamMediaMessage);
        return session->peer.sendLine({"11", "0", packet}) && arrived.wait(5000);
    }

    QTemporaryDir workDir;
    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<Session> session;
    std::unique_ptr<MediaView3> panel;
    std::unique_ptr<PanelSpy> spy;
    // Started just before the panel is built, so it never reads less than the panel's own guard.
    QElapsedTimer sinceBuilt;
};

void TestMeetingView::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    useTestDevices();
}

void TestMeetingView::open(bool lecturer, quint16 mediaPort)
{
    session = std::make_unique<Session>();
    QVERIFY(joinMeeting(*session, mediaPort ? mediaPort : nginx->rtmpPort(), lecturer));
    sinceBuilt.start();
    panel = std::make_unique<MediaView3>(nullptr);
    spy = std::make_unique<PanelSpy>(panel.get());
    // Set-up asks the class server for every stream id.
    QVERIFY(session->peer.waitForType(18, 1));
    QCOMPARE(session->peer.receivedOfType(18).first().raw,
             (QStringLiteral("18\t") + (lecturer ? "u1" : "me") + QStringLiteral("\t\t3")).toUtf8());
    session->peer.clearReceived();
}

void TestMeetingView::cleanup()
{
    spy.reset();
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_socketClientManager = nullptr;
    g_boardShown = false;
    session.reset();
}

bool TestMeetingView::closeAndEndPulls()
{
    cleanup();
    return waitForThreadsGone("Pull ", 30000, true);
}

void TestMeetingView::boardInterfaceAndSetUp()
{
    open(true);
    // What the boards connect, with these exact signatures.
    QObject board;
    MediaView3 *p = panel.get();
    QVERIFY(connect(p, &MediaView3::messageBoxTipOut, &board, [](QString, uint) {}));
    QVERIFY(connect(p, &MediaView3::classesBeginOrEndOut, &board, [](bool, bool, QString) {}));
    QVERIFY(connect(p, &MediaView3::onCameraBtnChangedOut, &board, [](QString, bool) {}));
    QVERIFY(connect(p, &MediaView3::setCameraBtnStateOut, &board, [](QString, bool) {}));
    void (MediaView3::*online)(const QString &) = &MediaView3::userOnline;
    void (MediaView3::*offline)(const QString &) = &MediaView3::userOffline;
    void (MediaView3::*start)() = &MediaView3::startOpenIn;
    void (MediaView3::*pull)(const QString &) = &MediaView3::startPullStreamIn;
    QVERIFY(online && offline && start && pull);
    MediaViewInterface *asInterface = p;
    QCOMPARE(asInterface->getPushStreamInterface()->getPushStreamId(), g_pushStreamId);
    QVERIFY(g_pushStreamId.startsWith(QLatin1String("u1")));
    QCOMPARE(g_pushStreamId.size(), 2 + 14);

    // The class server's list of stream ids fills the pull records and enables the camera
    // buttons.
    QVERIFY(session->peer.sendLine({"18", "[{\"p1\":\"s-p1\",\"p2\":\"s-p2\"}]", "3"}));
    QTRY_COMPARE(spy->enables.count(), 2);
    QVERIFY(panel->pullManager()->verifyUserStreamId(QStringLiteral("p2")));
    // A user coming online waits for a stream id; the own id changes nothing.
    p->userOnline(QStringLiteral("p3"));
    p->userOnline(QStringLiteral("u1"));
    QStringList enables = spy->cameraList(spy->enables);
    QCOMPARE(enables.takeLast(), QStringLiteral("p3=0"));
    enables.sort();
    QCOMPARE(enables, QStringList({"p1=1", "p2=1"}));

    // Sizes from the available screen height.
    const int h = QGuiApplication::primaryScreen()->availableGeometry().height();
    const int a = (h * 5 / 6) / 4;
    QCOMPARE(panel->tileStrip()->size(), QSize(5 * a, a));
    QCOMPARE(panel->placeholder()->size(), QSize(5 * a, 3 * a));
    QCOMPARE(panel->getClassState(), 1);
}

void TestMeetingView::lecturerMeetingStates()
{
    open(true);
    session->peer.clearReceived();
    panel->startOpenIn();
    QCOMPARE(spy->faceList(), QStringList({"0/0/正在启动"}));
    QCOMPARE(panel->getPushStreamState(), 1);
    QCOMPARE(panel->getClassState(), 0);
    QCOMPARE(panel->mainView()->mainUserId(), QStringLiteral("u1"));
    {
        LogCapture log;
        panel->startOpenIn(); // refused while starting
        QVERIFY(log.warned(QStringLiteral("pushStreamState: 1 isLect: true")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
    QCOMPARE(spy->faceList(), QStringList({"0/0/正在启动", "0/1/结束会议"}));
    const QString sid = panel->getPushStreamInterface()->getPushStreamId();
    QVERIFY(session->peer.waitForType(8, 1));
    QCOMPARE(classLines(), QStringList({QStringLiteral("8\tu1\t0\tM1\t%1\t5\t1").arg(sid)}));
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"0>class"}));
    // The own camera reaches the main picture.
    QTRY_VERIFY_WITH_TIMEOUT(panel->mainView()->mainImage().pixelColor(2, 2) != QColor(Qt::black)
                                 && !panel->mainView()->mainImage().isNull(), 20000);
    // The pushed stream is there for the participants, from the login reply's media server.
    QCOMPARE(probeVideoSize(nginx->rtmpUrl(sid)), QSize(320, 240));

    panel->startOpenIn();
    QCOMPARE(spy->faceList().mid(2), QStringList({"1/0/结束会议"}));
    QCOMPARE(panel->getClassState(), 1);
    QVERIFY(panel->placeholder()->isVisibleTo(panel.get()));
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 20000);
    QCOMPARE(spy->faceList().mid(2), QStringList({"1/0/结束会议", "1/1/开始会议"}));
    QVERIFY(session->peer.waitForType(8, 2));
    QCOMPARE(classLines().at(1), QStringLiteral("8\tu1\t1\tM1\t%1\t").arg(sid));
    QVERIFY(session->peer.waitForType(11, 2));
    QCOMPARE(forwards(), QStringList({"0>class", "1>class"}));
    // A second meeting in the same panel uses the same stream id.
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
    QCOMPARE(panel->getPushStreamInterface()->getPushStreamId(), sid);
}

void TestMeetingView::stopDuringStartIsHonoured()
{
    open(true);
    session->peer.clearReceived();
    panel->startOpenIn();
    panel->stopPushStreamLect(); // the board closes while the push starts
    QCOMPARE(panel->getPushStreamState(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 20000);
    QTest::qWait(1500);
    QCOMPARE(panel->getPushStreamState(), 0);
    QCOMPARE(spy->faceList(), QStringList({"0/0/正在启动", "1/0/结束会议", "1/1/开始会议"}));
    // The class was never opened, so it is not ended; the stop is announced once.
    QCOMPARE(classLines(), QStringList());
    QVERIFY(session->peer.waitForType(11, 1));
    QTest::qWait(300);
    QCOMPARE(forwards(), QStringList({"1>class"}));
    QCOMPARE(spy->tipList(), QStringList());
    QVERIFY(!panel->getPushStreamInterface()->isPushStreamBusy());
}

void TestMeetingView::lecturerFailedStart()
{
    open(true, closedPort());
    session->peer.clearReceived();
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(spy->tips.count(), 1, 30000);
    QVERIFY2(spy->tipList().first().startsWith(QStringLiteral("连接服务器错误")), qPrintable(spy->tipList().first()));
    QVERIFY(spy->tipList().first().endsWith(QLatin1String("@5")));
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 20000);
    QCOMPARE(spy->faceList(), QStringList({"0/0/正在启动", "1/0/结束会议", "1/1/开始会议"}));
    QCOMPARE(panel->getClassState(), 1);
    QVERIFY(session->peer.waitForType(11, 1));
    QTest::qWait(300);
    QCOMPARE(forwards(), QStringList({"1>class"}));
    QCOMPARE(classLines(), QStringList());
}

void TestMeetingView::engineEndingByItselfAnnouncedOnce()
{
    open(true);
    session->peer.clearReceived();
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
    nginx->killHard();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 30000);
    QVERIFY(session->peer.waitForType(11, 2));
    QTest::qWait(500);
    QCOMPARE(forwards(), QStringList({"0>class", "1>class"}));
    QCOMPARE(spy->faceList().last(), QStringLiteral("1/1/开始会议"));
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
}

void TestMeetingView::listenerPushAnnouncesItsStreamId()
{
    open(false);
    session->peer.clearReceived();
    {
        LogCapture log;
        panel->startOpenIn(); // not the listener's
        QVERIFY(log.warned(QStringLiteral("isLect: false")));
    }
    panel->initialLater();
    QCOMPARE(panel->getPushStreamState(), 1);
    const QString sid = panel->getPushStreamInterface()->getPushStreamId();
    QVERIFY(sid.startsWith(QLatin1String("me")));
    QVERIFY(session->peer.waitForType(18, 1, 30000));
    QCOMPARE(session->peer.receivedOfType(18).first().raw, QStringLiteral("18\tme\t%1\t1").arg(sid).toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 10000);
    QCOMPARE(probeVideoSize(nginx->rtmpUrl(sid)), QSize(160, 120));
    // While pushing in a meeting a request for the id gets no reply: the id is on the server.
    QVERIFY(receive(smm(StreamMediaMessage::RequestPushStreamId, "u1", "me")));
    QTest::qWait(500);
    QCOMPARE(forwards(), QStringList());
    QVERIFY(!spy->faces.count());
    panel->stopPushStreamListener();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 20000);
    // An ordered stop is no failure: nothing is announced.
    QTest::qWait(500);
    QCOMPARE(forwards(), QStringList());
}

void TestMeetingView::listenerFailedPushRemembered()
{
    open(false, closedPort());
    session->peer.clearReceived();
    panel->initialLater();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 30000);
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"4>u1"}));
    QVERIFY(panel->pushManager()->hasPushFailed());
    QCOMPARE(spy->tips.count(), 1);
    // The lecturer asks again: answered with kind 4, no new start.
    QVERIFY(receive(smm(StreamMediaMessage::RequestPushStreamId, "u1", "me")));
    QVERIFY(session->peer.waitForType(11, 2));
    QCOMPARE(forwards(), QStringList({"4>u1", "4>u1"}));
    QTest::qWait(500);
    QVERIFY(!panel->getPushStreamInterface()->isPushStreamBusy());
    QCOMPARE(spy->tips.count(), 1);
    QCOMPARE(session->peer.receivedOfType(18).size(), 0); // no stream id announced
}

void TestMeetingView::listenerMessages()
{
    open(false);
    LogCapture log;
    // The host's start: the main picture is the host's stream, the tiles start.
    QVERIFY(receive(smm(StreamMediaMessage::StartPullMainStream, "u1", QString(), QString(), "s-host")));
    QCOMPARE(panel->getClassState(), 0);
    QCOMPARE(panel->mainView()->mainUserId(), QStringLiteral("u1"));
    QVERIFY(panel->pullManager()->getAutoEngine()->isRunning());
    // Put on stage itself: its own camera is the sub picture; a second time only warns.
    QVERIFY(receive(smm(StreamMediaMessage::StartPullSubStream, "u1", QString(), "me", "s-me")));
    QVERIFY(panel->isPushShow());
    QCOMPARE(panel->mainView()->subUserId(), QStringLiteral("me"));
    QVERIFY(receive(smm(StreamMediaMessage::StartPullSubStream, "u1", QString(), "me", "s-me")));
    QVERIFY(log.warned(QStringLiteral("StartPullSubStream isPushShow: true")));
    QCOMPARE(panel->mainView()->subUserId(), QStringLiteral("me"));
    // Another participant on stage: the own picture goes first, then B is pulled.
    panel->readAddStreamIdIn(QStringLiteral("B"), QStringLiteral("s-B"));
    QVERIFY(receive(smm(StreamMediaMessage::StartPullSubStream, "u1", QString(), "B", "s-B")));
    QVERIFY(!panel->isPushShow());
    QCOMPARE(panel->mainView()->subUserId(), QStringLiteral("B"));
    QVERIFY(receive(smm(StreamMediaMessage::StopPullSubStream, "u1", QString(), "B")));
    QCOMPARE(panel->mainView()->subUserId(), QString());
    // Messages that do not apply only warn; the own request is ignored without a log.
    log.clear();
    QVERIFY(receive(smm(StreamMediaMessage::RequestStopPushStream, "u1")));
    QVERIFY(log.warned(QStringLiteral("the smmType unknown error! smmType: 3")));
    QVERIFY(receive(smm(StreamMediaMessage::ResponsePushStreamFail, "me")));
    QVERIFY(log.warned(QStringLiteral("ResponsePushStreamFail ")));
    log.clear();
    QVERIFY(receive(smm(StreamMediaMessage::RequestPushStreamId, "me", "me")));
    QVERIFY(!log.warned(QStringLiteral("RequestPushStreamId")));
    // A participant's stream id by kind 7 enables its camera button.
    QVERIFY(receive(smm(StreamMediaMessage::ResponsePushStreamId, "C", "me", QString(), "s-C")));
    QCOMPARE(spy->enables.last().at(0).toString(), QStringLiteral("C"));
    // The host ends: placeholders and the tip; late frames of the host are dropped.
    QVERIFY(receive(smm(StreamMediaMessage::StopPullMainStream, "u1")));
    QCOMPARE(spy->tipList().last(), QStringLiteral("会议结束@5"));
    QCOMPARE(panel->getClassState(), 1);
    QVERIFY(panel->placeholder()->isVisibleTo(panel.get()));
    log.clear();
    panel->showVideoImageIn(QStringLiteral("u1"), QImage(8, 8, QImage::Format_RGB32));
    QVERIFY(log.warned(QStringLiteral("uid:")));
    QVERIFY(!panel->pullManager()->getAutoEngine()->isRunning());
    QVERIFY(closeAndEndPulls());
}

void TestMeetingView::pushManagerCommands()
{
    open(true, closedPort());
    PushStreamManager *push = panel->pushManager();
    QCOMPARE(push->getPushVideoSize(), QSize(320, 240));
    push->setPushVideoSize(GlobalEnum::Quality160x120);
    QCOMPARE(push->getPushVideoSize(), QSize(160, 120));
    {
        LogCapture log;
        push->setPushVideoSize(GlobalEnum::VideoQualityType(3));
        QVERIFY(log.warned(QStringLiteral("the vqt type unknown error! vqt: 3")));
        QCOMPARE(push->getPushVideoSize(), QSize(160, 120));
        // A request for the id never reaches the lecturer's push.
        push->receiveRequestPushStreamId(smm(StreamMediaMessage::RequestPushStreamId, "x", "u1"));
        QVERIFY(log.warned(QStringLiteral("RequestPushStreamId ")));
    }
    // Preview frames pass only while asked for, tagged with the own id.
    QSignalSpy previews(push, &PushStreamManager::showVideoImageOut);
    push->showVideoImageIn(QImage(8, 8, QImage::Format_RGB32));
    push->setShowPushVideo(true);
    push->showVideoImageIn(QImage(8, 8, QImage::Format_RGB32));
    push->setShowPushVideo(false);
    push->showVideoImageIn(QImage(8, 8, QImage::Format_RGB32));
    QCOMPARE(previews.count(), 1);
    QCOMPARE(previews.first().at(0).toString(), QStringLiteral("u1"));
    // One start at a time; a stop during the start is taken, and nothing starts while it
    // stops.
    QSignalSpy commands(push, &PushStreamManager::startPushStreamOut);
    QVERIFY(push->startPushStream());
    QVERIFY(!push->startPushStream());
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.first().at(3).toSize(), QSize(160, 120));
    QVERIFY(push->isPushStreamBusy());
    QVERIFY(push->stopPushStream());
    QVERIFY(!push->stopPushStream());
    QVERIFY(!push->startPushStream());
    QTRY_VERIFY_WITH_TIMEOUT(!push->isPushStreamBusy(), 20000);
    // The late joiner hears of no push that does not run.
    session->peer.clearReceived();
    push->sendLateState(QStringLiteral("late"));
    QTest::qWait(300);
    QCOMPARE(forwards(), QStringList());
}

void TestMeetingView::busyThreadGetsNewestOwnPicture()
{
    // The lecturer's own preview while this thread answers no event for two seconds (15
    // pictures a second meanwhile): when it is back it is handed the newest picture, not the
    // backlog, and the preview goes on.
    open(true);
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
    QSignalSpy previews(panel->pushManager(), &PushStreamManager::showVideoImageOut);
    QTRY_VERIFY_WITH_TIMEOUT(previews.count() >= 3, 20000);
    const int delivered = signalsAfterBusyThread(previews, 2000);
    QVERIFY2(delivered <= 1, qPrintable(QString::number(delivered)));
    const int seen = previews.count();
    QTRY_VERIFY_WITH_TIMEOUT(previews.count() >= seen + 5, 20000);
    QCOMPARE(previews.last().at(0).toString(), QStringLiteral("u1"));
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 20000);
}

void TestMeetingView::lecturerMessagesAndClicks()
{
    open(true);
    session->peer.clearReceived();
    // A click within the guard of the panel being built is refused as too frequent; a loaded
    // machine may take longer than the guard to log in and build it, and then the click is
    // refused because the meeting has not started.
    const bool withinGuard = sinceBuilt.elapsed() < MediaView3::clickGuardMs;
    panel->startPullStreamIn(QStringLiteral("P"));
    if (withinGuard)
        QCOMPARE(spy->tipList(), QStringList({"点击频繁,请稍后@5"}));
    else
        QVERIFY2(spy->tipList() == QStringList({"点击频繁,请稍后@5"}) || spy->tipList() == QStringList({"请先开始会议@5"}),
                 qPrintable(spy->tipList().join('|')));
    QTest::qWait(MediaView3::clickGuardMs + 50);
    panel->startPullStreamIn(QStringLiteral("P"));
    QCOMPARE(spy->tipList().last(), QStringLiteral("请先开始会议@5"));
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
    QTest::qWait(MediaView3::clickGuardMs + 50);
    {
        LogCapture log;
        panel->startPullStreamIn(QStringLiteral("P")); // no stream id yet
        QVERIFY(log.warned(QStringLiteral("the user streamId not exist! uid:")));
    }
    // The refused click above restarted the guard; a participant with a stream id is taken
    // into the sub picture and announced, a click 999 ms later is refused, and a later one
    // stops it again and announces that.
    QVERIFY(session->peer.sendLine({"18", "P", "s-P", "1"}));
    QTRY_VERIFY(panel->pullManager()->verifyUserStreamId(QStringLiteral("P")));
    QTest::qWait(MediaView3::clickGuardMs + 50);
    spy->cameras.clear();
    // The later clicks are timed from the taken one's start: taking the participant may itself
    // last a while on a slow machine.
    QElapsedTimer sinceTaken;
    sinceTaken.start();
    panel->startPullStreamIn(QStringLiteral("P"));
    QCOMPARE(panel->mainView()->subUserId(), QStringLiteral("P"));
    QCOMPARE(spy->cameraList(spy->cameras), QStringList({"P=1", "P=1"}));
    QTest::qWait(int(qMax<qint64>(0, MediaView3::clickGuardMs / 2 - sinceTaken.elapsed())));
    QVERIFY(sinceTaken.elapsed() < MediaView3::clickGuardMs);
    panel->startPullStreamIn(QStringLiteral("P"));
    QCOMPARE(spy->tipList().last(), QStringLiteral("点击频繁,请稍后@5"));
    QTest::qWait(int(qMax<qint64>(0, MediaView3::clickGuardMs + 100 - sinceTaken.elapsed())));
    panel->startPullStreamIn(QStringLiteral("P"));
    QCOMPARE(panel->mainView()->subUserId(), QString());
    QVERIFY(session->peer.waitForType(11, 3));
    QCOMPARE(forwards(), QStringList({"0>class", "5>class:P", "6>class:P"}));
    // A late joiner is told of the host's stream.
    session->peer.clearReceived();
    panel->sendLateState(QStringLiteral("late"));
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwards(), QStringList({"0>late"}));
    QVERIFY(closeAndEndPulls());
}

void TestMeetingView::openAndCloseLeavesNoThread_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("push idle") << 0;
    QTest::newRow("push starting") << 1;
    QTest::newRow("push running") << 2;
}

// The board opened and closed five times: no thread is left behind, none is deleted running.
void TestMeetingView::openAndCloseLeavesNoThread()
{
    QFETCH(int, stage);
    open(true);
    cleanup();
    QTRY_VERIFY(true);
    const int before = threadCount();
    for (int round = 0; round < 5; ++round) {
        open(true);
        if (stage >= 1)
            panel->startOpenIn();
        if (stage == 2)
            QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
        cleanup();
    }
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before, 30000);
}

QTEST_MAIN(TestMeetingView)
#include "tst_meetingview.moc"
