// The meeting as the lecturer meets it: the panel in a host window of the test's own (a meeting
// button and one camera button per participant, as the board's menu and participant list hold
// them), real pointer input (xdotool) under a window manager (openbox), six participants
// published to nginx-rtmp by the ffmpeg tool and announced by the class-server peer, and
// screenshots of the whole screen.
#include "meetingharness.h"

#include "../videoviews/pictures.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "media/autopullengine.h"
#include "media/defaultview.h"
#include "media/pushstreaminterface.h"
#include "media/mediaview3.h"
#include "media/videoview3.h"
#include "media/videoview4.h"
#include "media/videoviewone.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace ManagerFixture;
using namespace MeetingHarness;
using Pictures::near;

namespace {

struct Person
{
    const char *uid;
    QColor colour;
    const char *name;
};

const Person kPeople[] = {
    {"A", QColor(255, 0, 0), "red"},      {"B", QColor(0, 0, 255), "blue"},
    {"C", QColor(0, 255, 0), "lime"},     {"D", QColor(255, 255, 0), "yellow"},
    {"E", QColor(255, 0, 255), "magenta"}, {"F", QColor(0, 255, 255), "cyan"},
};

QColor colourOf(const QString &uid)
{
    for (const Person &p : kPeople)
        if (uid == QLatin1String(p.uid))
            return p.colour;
    return QColor();
}

// The board around the panel: the meeting button follows the panel's face, each participant's
// camera button is enabled by a stream id and shows whether the participant is on screen.
struct Host
{
    QWidget window;
    QPushButton *meeting = nullptr;
    QPushButton *close = nullptr;
    QHash<QString, QPushButton *> cameras;
    MediaView3 *panel = nullptr;

    Host()
    {
        window.setWindowTitle(QStringLiteral("meeting board"));
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        panel = new MediaView3(nullptr);
        row->addWidget(panel);
        auto *side = new QVBoxLayout;
        row->addLayout(side);
        meeting = new QPushButton(QStringLiteral("开始会议"));
        side->addWidget(meeting);
        for (const Person &p : kPeople) {
            auto *button = new QPushButton(QString::fromLatin1(p.uid));
            button->setCheckable(false);
            button->setEnabled(false);
            side->addWidget(button);
            cameras.insert(QString::fromLatin1(p.uid), button);
            QObject::connect(button, &QPushButton::clicked, panel,
                             [this, uid = QString::fromLatin1(p.uid)] { panel->startPullStreamIn(uid); });
        }
        close = new QPushButton(QStringLiteral("关闭"));
        side->addWidget(close);
        side->addStretch();
        QObject::connect(meeting, &QPushButton::clicked, panel, &MediaView3::startOpenIn);
        QObject::connect(panel, &MediaView3::classesBeginOrEndOut, meeting, [this](bool, bool enabled, QString text) {
            meeting->setText(text);
            meeting->setEnabled(enabled);
        });
        QObject::connect(panel, &MediaView3::setCameraBtnStateOut, meeting, [this](QString uid, bool enabled) {
            if (QPushButton *b = cameras.value(uid))
                b->setEnabled(enabled);
        });
        QObject::connect(panel, &MediaView3::onCameraBtnChangedOut, meeting, [this](QString uid, bool on) {
            if (QPushButton *b = cameras.value(uid))
                b->setText(on ? uid + QStringLiteral(" ●") : uid);
        });
        // Closing the board ends a running meeting first, as the board does.
        QObject::connect(close, &QPushButton::clicked, &window, [this] {
            panel->stopPushStreamLect();
            window.close();
        });
    }
};

QPoint centreOf(const QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

// A left click there by the pointer; on a loaded machine the X server may take long to report
// the move, so the bound is generous.
bool clickAt(const QPoint &at)
{
    return PointerInput::clickAt(at, 60000);
}

} // namespace

class TestMeetingScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lecturerHoldsAMeeting();

private:
    // The participant each tile shows on the screen, by its colour ("-" for none).
    QString tilesOnScreen(const QImage &shot) const;
    QString captureTilesUntil(const QString &expected, const QString &shotName, int timeoutMs) const;
    QString tileHolders() const;

    WindowManager windowManager;
    QTemporaryDir workDir;
    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<Session> session;
    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<Participant>> people;
};

void TestMeetingScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    useTestDevices();
    for (const Person &p : kPeople)
        people.push_back(std::make_unique<Participant>(nginx->rtmpUrl(QStringLiteral("s-") + QLatin1String(p.uid)),
                                                       QString::fromLatin1(p.name)));
}

void TestMeetingScreen::cleanupTestCase()
{
    host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_socketClientManager = nullptr;
    session.reset();
    people.clear();
    nginx.reset();
}

QString TestMeetingScreen::tileHolders() const
{
    QStringList out;
    for (int slot = 0; slot < 3; ++slot) {
        const VideoViewOne *tile = host->panel->tileStrip()->tile(slot);
        out << (tile->isShowing() ? tile->currentShowId() : QStringLiteral("-"));
    }
    return out.join(QLatin1Char(' '));
}

QString TestMeetingScreen::tilesOnScreen(const QImage &shot) const
{
    QStringList out;
    for (int slot = 0; slot < 3; ++slot) {
        const QRgb pixel = shot.pixel(centreOf(host->panel->tileStrip()->tile(slot)));
        QString who = QStringLiteral("-");
        for (const Person &p : kPeople)
            if (near(pixel, p.colour, 40))
                who = QString::fromLatin1(p.uid);
        out << who;
    }
    return out.join(QLatin1Char(' '));
}

// The tiles as one capture of the screen shows them, captured again until they are `expected`
// or `timeoutMs` has gone by (at least one capture is judged); the last capture's tiles are
// returned. Each capture is judged once: the rotation moves on every 15 s and a capture takes
// seconds on a loaded machine, so a second capture taken to confirm a match (as a QTRY macro's
// re-evaluation does) can show the next pass's hand-over.
QString TestMeetingScreen::captureTilesUntil(const QString &expected, const QString &shotName, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QString seen;
    do
        seen = tilesOnScreen(ScreenCapture::rootWindow(shotName));
    while (seen != expected && !deadline.hasExpired());
    return seen;
}

void TestMeetingScreen::lecturerHoldsAMeeting()
{
    session = std::make_unique<Session>();
    QVERIFY(joinMeeting(*session, nginx->rtmpPort(), true));
    host = std::make_unique<Host>();
    host->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host->window));
    MediaView3 *panel = host->panel;
    QVERIFY(session->peer.waitForType(18, 1));
    session->peer.clearReceived();

    // "开始会议" by the pointer: the push starts, the class is opened, everyone is told.
    QVERIFY(clickAt(centreOf(host->meeting)));
    QTRY_COMPARE_WITH_TIMEOUT(host->meeting->text(), QStringLiteral("结束会议"), 30000);
    QVERIFY(host->meeting->isEnabled());
    const QString sid = panel->getPushStreamInterface()->getPushStreamId();
    QVERIFY(session->peer.waitForType(8, 1));
    QCOMPARE(QString::fromUtf8(session->peer.receivedOfType(8).first().raw),
             QStringLiteral("8\tu1\t0\tM1\t%1\t5\t1").arg(sid));
    QVERIFY(session->peer.waitForType(11, 1));
    QCOMPARE(forwardKinds(session->peer), QStringList({"0>class"}));

    // Six participants announce their streams in order.
    for (const Person &p : kPeople)
        QVERIFY(session->peer.sendLine({"18", QString::fromLatin1(p.uid), QStringLiteral("s-") + p.uid, "1"}));
    QTRY_VERIFY(host->cameras.value(QStringLiteral("F"))->isEnabled());

    // One pass driven at once (the rotation's 15 s period counts from it): A, B and C take the
    // three tiles and their pictures arrive.
    panel->pullManager()->startAutoPullStreamIn();
    QCOMPARE(tileHolders(), QStringLiteral("A B C"));
    QCOMPARE(captureTilesUntil(QStringLiteral("A B C"), QStringLiteral("meeting_tiles_abc.png"), 40000),
             QStringLiteral("A B C"));

    // The real 15-second tick: D, E and F are pulled and take over in place once their first
    // frames arrive; A, B and C stay on screen until then.
    QTRY_COMPARE_WITH_TIMEOUT(tileHolders(), QStringLiteral("D E F"), 40000);
    QCOMPARE(captureTilesUntil(QStringLiteral("D E F"), QStringLiteral("meeting_tiles_def.png"), 30000),
             QStringLiteral("D E F"));

    // The lecturer clicks A's camera button: A becomes the sub picture with sound, announced.
    QVERIFY(clickAt(centreOf(host->cameras.value(QStringLiteral("A")))));
    QTRY_COMPARE_WITH_TIMEOUT(panel->mainView()->subUserId(), QStringLiteral("A"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(host->cameras.value(QStringLiteral("A"))->text(), QStringLiteral("A ●"), 20000);
    QVERIFY(session->peer.waitForType(11, 2));
    QCOMPARE(forwardKinds(session->peer).last(), QStringLiteral("5>class:A"));
    VideoView3 *mainView = panel->mainView();
    const QPoint subPoint = mainView->mapToGlobal(QPoint(mainView->width() * 5 / 6, mainView->height() * 5 / 6));
    QTRY_VERIFY_WITH_TIMEOUT(near(ScreenCapture::rootWindow(QStringLiteral("meeting_sub_a.png")).pixel(subPoint),
                                  colourOf(QStringLiteral("A")), 40),
                             30000);
    // The own camera stays the main picture.
    QCOMPARE(mainView->mainUserId(), QStringLiteral("u1"));

    // Clicking A again ends the sub picture, announces it and restarts the rotation.
    QTest::qWait(MediaView3::clickGuardMs + 100);
    QVERIFY(clickAt(centreOf(host->cameras.value(QStringLiteral("A")))));
    QTRY_COMPARE_WITH_TIMEOUT(panel->mainView()->subUserId(), QString(), 20000);
    QVERIFY(session->peer.waitForType(11, 3));
    QCOMPARE(forwardKinds(session->peer).last(), QStringLiteral("6>class:A"));
    QVERIFY(panel->pullManager()->getAutoEngine()->isRunning());

    // "结束会议": the end is announced and the class ended; the placeholders come back.
    QVERIFY(clickAt(centreOf(host->meeting)));
    QTRY_COMPARE_WITH_TIMEOUT(host->meeting->text(), QStringLiteral("开始会议"), 20000);
    QVERIFY(session->peer.waitForType(8, 2));
    QCOMPARE(QString::fromUtf8(session->peer.receivedOfType(8).at(1).raw), QStringLiteral("8\tu1\t1\tM1\t%1\t").arg(sid));
    QVERIFY(session->peer.waitForType(11, 4));
    QCOMPARE(forwardKinds(session->peer).last(), QStringLiteral("1>class"));
    QTRY_VERIFY_WITH_TIMEOUT(panel->placeholder()->isVisible(), 20000);
    QCOMPARE(tileHolders(), QStringLiteral("- - -"));
    ScreenCapture::rootWindow(QStringLiteral("meeting_ended.png"));

    // The board is left with the pointer.
    QVERIFY(clickAt(centreOf(host->close)));
    QTRY_VERIFY_WITH_TIMEOUT(!host->window.isVisible(), 20000);
}

QTEST_MAIN(TestMeetingScreen)
#include "tst_meetingscreen.moc"
