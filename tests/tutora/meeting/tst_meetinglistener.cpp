// Both meeting roles at once: the lecturer's panel in this process and a listener's panel in a
// second client process (meetinglistener), against one class-server peer that relays forwards
// and stream-id lines between its clients, and one nginx-rtmp.
#include "meetingharness.h"

#include "media/mediaview3.h"
#include "media/videoview3.h"

#include <QTemporaryDir>

using namespace ManagerFixture;
using namespace MeetingHarness;

class TestMeetingListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listenerFollowsTheHost();

private:
    // Waits for a line of the listener that contains every text given.
    bool waitListener(const QStringList &texts, int timeoutMs = 40000);

    QTemporaryDir workDir;
    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<Session> session;
    std::unique_ptr<MediaView3> panel;
    QProcess listener;
    QStringList listenerLines;
};

void TestMeetingListener::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    // The lecturer's camera is plain red, the listener's (in its own process) orange.
    CaptureSource::setSubstitutes(QStringLiteral("color=c=red:size=320x240:rate=10,realtime"),
                                  QStringLiteral("sine=frequency=700:sample_rate=44100,arealtime"));
}

void TestMeetingListener::cleanupTestCase()
{
    if (listener.state() != QProcess::NotRunning) {
        listener.closeWriteChannel();
        if (!listener.waitForFinished(15000))
            listener.kill();
        listener.waitForFinished(3000);
    }
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_socketClientManager = nullptr;
    session.reset();
}

bool TestMeetingListener::waitListener(const QStringList &texts, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int seen = 0;
    while (timer.elapsed() < timeoutMs) {
        while (listener.canReadLine())
            listenerLines << QString::fromUtf8(listener.readLine()).trimmed();
        for (; seen < listenerLines.size(); ++seen) {
            bool all = true;
            for (const QString &t : texts)
                all = all && listenerLines.at(seen).contains(t);
            if (all)
                return true;
        }
        if (listener.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

void TestMeetingListener::listenerFollowsTheHost()
{
    session = std::make_unique<Session>();
    session->peer.setRelaying(true);
    QVERIFY(joinMeeting(*session, nginx->rtmpPort(), true));
    panel = std::make_unique<MediaView3>(nullptr);
    QVERIFY(session->peer.waitForType(18, 1));

    // The listener logs in as "me", a type-3 user, and pushes once set up: its stream id
    // reaches the lecturer through the class server.
    QStringList reply = loginReplyWithMedia(nginx->rtmpPort());
    reply[1] = QStringLiteral("me");
    session->peer.setReply(0, QList<QStringList>{reply});
    listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener.start(QStringLiteral(MEETING_LISTENER_PATH), {QString::number(session->peer.port())});
    QVERIFY(listener.waitForStarted(10000));
    QVERIFY(waitListener({"ready me"}));
    QVERIFY(waitListener({"pss=2"}));
    QTRY_VERIFY_WITH_TIMEOUT(panel->pullManager()->verifyUserStreamId(QStringLiteral("me")), 20000);

    // The lecturer opens the meeting: at the listener the host's stream is the main picture.
    panel->startOpenIn();
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 2, 30000);
    QVERIFY(waitListener({"main=u1", "class=0"}));
    QVERIFY(waitListener({"main=u1", "mainFrame=1"}));
    QVERIFY(waitListener({"tip 参会成功"}));

    // The lecturer puts the listener on stage: its own camera is its sub picture, and the
    // lecturer pulls the listener's stream into its own sub picture.
    QTest::qWait(MediaView3::clickGuardMs);
    panel->startPullStreamIn(QStringLiteral("me"));
    QCOMPARE(panel->mainView()->subUserId(), QStringLiteral("me"));
    QVERIFY(waitListener({"sub=me", "subFrame=1", "pushShow=1"}));
    QTRY_VERIFY_WITH_TIMEOUT(panel->mainView()->subImage().pixelColor(20, 20).hue() > 20
                                 && panel->mainView()->subImage().pixelColor(20, 20).hue() < 50,
                             30000);

    // Taken off stage, then the meeting ends: placeholders and the tip at the listener.
    QTest::qWait(MediaView3::clickGuardMs);
    panel->startPullStreamIn(QStringLiteral("me"));
    QVERIFY(waitListener({"sub= ", "pushShow=0"}));
    panel->startOpenIn();
    QVERIFY(waitListener({"tip 会议结束"}));
    QVERIFY(waitListener({"class=1"}));
    QTRY_COMPARE_WITH_TIMEOUT(panel->getPushStreamState(), 0, 20000);

    listener.closeWriteChannel();
    QVERIFY(listener.waitForFinished(20000));
    QCOMPARE(listener.exitCode(), 0);
}

QTEST_MAIN(TestMeetingListener)
#include "tst_meetinglistener.moc"
