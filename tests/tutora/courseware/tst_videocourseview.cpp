// The video course view playing media made by ffmpeg on libVLC (memory output, no sound
// server), against the class-server peer: the user's controls become exact lines, lines from
// the peer open, pause and move the video, and a late joiner receives the state.
#include "videofixture.h"

#include "../../support/logcapture.h"
#include "course/videocoursemanager.h"
#include "course/videocourseview.h"
#include "platform/vlcplayer.h"
#include "platform/vlcvideowidget.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QtTest>

using namespace CourseFixture;
using namespace VideoFixture;

namespace {

const QString kVideo = QStringLiteral("701_3");
const QString kShort = QStringLiteral("702_3");
const QString kAudio = QStringLiteral("703_4");

// The routing the course area will own: received video records to the view's entries.
void route(SocketClientManager &manager, VideoCourseView &view)
{
    QObject::connect(&manager, &SocketClientManager::readVideoCourseMessage, &view,
                     [&view](const VideoCourseMessage &m, GlobalEnum::PPMFromType from) {
                         if (m.getVcmType() == VideoCourseMessage::FullState) {
                             if (!view.openVideoFile(m.getFileIdAll(), "received", from))
                                 return;
                         } else if (m.getFileIdAll() != view.manager()->currentFile()) {
                             emit view.signalSetVideoState(m.getFileIdAll(), m.getVideoTime(),
                                                           m.getIsPause());
                             return;
                         }
                         emit view.signalVideoPause(m.getIsPause(), from);
                         emit view.signalVideoRealTime(m.getVideoTime(), from);
                     });
}

// The media file as the course file's only file.
bool place(Lesson &lesson, const QString &fileIdAll, const QString &media)
{
    const QString folder = lesson.folderOf(fileIdAll);
    return QDir().mkpath(folder)
           && QFile::copy(media, folder + "/" + QFileInfo(media).fileName());
}

template <typename T> T *child(QWidget &view, const char *name)
{
    return view.findChild<T *>(QString::fromLatin1(name));
}

QString label(QWidget &view, const char *name)
{
    return child<QLabel>(view, name)->text();
}

// Seconds shown by the position label.
int shownSeconds(QWidget &view)
{
    const QStringList parts = label(view, "videoRealTimelineLabel").split(':');
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()
                             : -1;
}

QColor centreOf(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool reddish(const QColor &c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

// A late joiner asks; the one record it receives holds the short file paused in its second
// second.
bool lateJoinerGetsShortPausedAtOne(VideoCourseView &view, const ClassServerPeer &peer)
{
    emit view.signalSendVideoLate("u5");
    if (!QTest::qWaitFor([&peer] { return !sentVideo(peer, "1").isEmpty(); }, 5000))
        return false;
    const QStringList lines = sentVideo(peer, "1");
    if (lines.size() == 1
        && QRegularExpression("^5\\$0\\$702_3:1\\d\\d\\d:\\d+:1$").match(lines.first()).hasMatch())
        return true;
    qWarning() << "late joiner records:" << lines;
    return false;
}

} // namespace

class TestVideoCourseView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeText_data();
    void timeText();
    void playsFromTheStoredState();
    void controlsProduceExactLines();
    void seeksNeverStoreHugeTimes();
    void endLoopsAndCloseResets();
    void receivedRecordsActOnAListener();
    void stateWaitsForARestartAfterAnEarlyEnd();
    void audioPlaysWithoutPicture();

private:
    QTemporaryDir media;
    QString videoPath;
    QString shortPath;
    QString audioPath;
};

void TestVideoCourseView::initTestCase()
{
    useSilentVlc();
    QVERIFY(media.isValid());
    videoPath = media.path() + "/lesson.mp4";
    shortPath = media.path() + "/short.mp4";
    audioPath = media.path() + "/tone.wav";
    QVERIFY(makeVideo(videoPath, 20));
    QVERIFY(makeVideo(shortPath, 2, "blue"));
    QVERIFY(makeAudio(audioPath, 3));
}

void TestVideoCourseView::timeText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("one hour two minutes three seconds") << qint64(3723900) << "01:02:03";
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("a minute") << qint64(60000) << "00:01:00";
    QTest::newRow("a hundred hours") << qint64(360000000) << "100:00:00";
    QTest::newRow("negative") << qint64(-5000) << "00:00:00";
}

void TestVideoCourseView::timeText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(VideoCourseView::timeText(ms), text);
}

void TestVideoCourseView::playsFromTheStoredState()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(place(lesson, kVideo, videoPath));
    VideoCourseView view;
    QVERIFY(showView(view));
    QSignalSpy playing(view.manager(), &VideoCourseManager::signalMediaPlayerPlaying);

    // A missing file opens nothing and sends nothing.
    LogCapture log;
    QVERIFY(!view.openVideoFile("404_3", "missing", GlobalEnum::FromOwnUi));
    QVERIFY(log.warned("file not exists!"));

    // A state received before the file is opened is where it starts.
    emit view.signalSetVideoState(kVideo, 5000, false);
    QVERIFY(view.openVideoFile(kVideo, "第一课", GlobalEnum::FromOwnUi));
    QCOMPARE(label(view, "videoTitleLabel"), QString("第一课"));
    QTRY_COMPARE(sentVideo(lesson.session.peer), QStringList({"5$0$701_3:5000:0:0"}));
    QTRY_VERIFY_WITH_TIMEOUT(playing.count() >= 1, 15000);
    QTRY_VERIFY(view.manager()->isStarted());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) >= 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(label(view, "videoTotalTimelineLabel") == "00:00:20", 10000);
    QVERIFY(child<QSlider>(view, "videoTimeHorizontalSlider")->maximum() >= 19000);

    // The picture arrives in memory and the output widget paints it.
    QTRY_VERIFY_WITH_TIMEOUT(reddish(centreOf(view.manager()->outputWidget()->grab().toImage())),
                             10000);
    QVERIFY(view.manager()->outputWidget()->hasPicture());
    QVERIFY(!VlcVideoWidget::nativeOutput());
}

void TestVideoCourseView::controlsProduceExactLines()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(place(lesson, kVideo, videoPath));
    VideoCourseView view;
    QVERIFY(showView(view));
    QSignalSpy paused(view.manager(), &VideoCourseManager::signalMediaPlayerPaused);
    auto *pause = child<QPushButton>(view, "videoControlPauseButton");
    auto *back = child<QPushButton>(view, "videoControlBackButton");
    auto *forward = child<QPushButton>(view, "videoControlForwardButton");
    auto *slider = child<QSlider>(view, "videoTimeHorizontalSlider");

    QVERIFY(view.openVideoFile(kVideo, "lesson", GlobalEnum::FromOwnUi));
    // The course area pauses it before the player has started: the state is kept and the
    // user's pause press, refused as already in force, leaves the button usable.
    QVERIFY(view.pausePlayer(true));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(pause->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(paused.count() >= 1, 15000);
    QTRY_VERIFY(label(view, "videoTotalTimelineLabel") == "00:00:20");
    const int length = view.manager()->getVideoLength();
    QVERIFY(length >= 19900 && length <= 20200);
    const QString len = QString::number(length);
    QTRY_COMPARE(sentVideo(lesson.session.peer),
                 QStringList({"5$0$701_3:0:0:0", "5$1$701_3:0:0:1"}));
    lesson.session.peer.clearReceived();

    // Slider: while held the label follows the thumb and the player does not move it; on
    // release one seek, one line.
    const QRect groove = slider->rect();
    const int handleX = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(),
                                                        slider->value(), groove.width());
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(qMax(3, handleX), groove.center().y()));
    QVERIFY(slider->isSliderDown());
    const QPoint middle(groove.width() / 2, groove.center().y());
    QMouseEvent move(QEvent::MouseMove, middle, slider->mapToGlobal(middle), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTRY_VERIFY(slider->value() > 5000);
    QCOMPARE(label(view, "videoRealTimelineLabel"), VideoCourseView::timeText(slider->value()));
    const int released = slider->value();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, middle);
    QTRY_COMPARE(sentVideo(lesson.session.peer),
                 QStringList({"5$1$701_3:" + QString::number(released) + ":" + len + ":1"}));

    // Back 15 s from under 15 s lands on 0.
    lesson.session.peer.clearReceived();
    view.manager()->setVideoTime(10000, GlobalEnum::FromServer);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.manager()->getVideoTime() - 10000) < 1500, 10000);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE(sentVideo(lesson.session.peer), QStringList({"5$1$701_3:0:" + len + ":1"}));

    // Forward past the end lands on the length.
    lesson.session.peer.clearReceived();
    view.manager()->setVideoTime(length - 3000, GlobalEnum::FromServer);
    QTRY_VERIFY_WITH_TIMEOUT(view.manager()->getVideoTime() > length - 15000, 10000);
    QTest::mouseClick(forward, Qt::LeftButton);
    QTRY_COMPARE(sentVideo(lesson.session.peer),
                 QStringList({"5$1$701_3:" + len + ":" + len + ":1"}));

    // Pause: the button waits for the player, so a quick second press is not taken.
    view.manager()->setVideoTime(4000, GlobalEnum::FromServer);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(view.manager()->getVideoTime() - 4000) < 1500, 10000);
    lesson.session.peer.clearReceived();
    QSignalSpy playing(view.manager(), &VideoCourseManager::signalMediaPlayerPlaying);
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(!pause->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(playing.count() >= 1, 10000);
    QTRY_VERIFY(pause->isEnabled());
    QTest::qWait(200);
    QStringList lines = sentVideo(lesson.session.peer);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(QRegularExpression("^5\\$1\\$701_3:\\d+:" + len + ":0$").match(lines.first()).hasMatch(),
             qPrintable(lines.first()));
    QVERIFY(!view.manager()->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) >= 5, 10000);
}

void TestVideoCourseView::seeksNeverStoreHugeTimes()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(place(lesson, kShort, shortPath));
    QVERIFY(place(lesson, kVideo, videoPath));
    VideoCourseView view;
    QVERIFY(showView(view));
    VideoCourseManager *m = view.manager();

    // The 2 s file plays and its length becomes known.
    QVERIFY(view.openVideoFile(kShort, "short", GlobalEnum::FromOwnUi));
    QTRY_VERIFY_WITH_TIMEOUT(m->getVideoLength() > 1000, 15000);
    view.closeVideoFile();

    // The next file's length is not known yet: a seek is clamped neither to the 2 s of the
    // file before nor to 0; a negative one is stored as 0, never as a huge number.
    QTRY_COMPARE(sentVideo(lesson.session.peer).size(), 1);
    lesson.session.peer.clearReceived();
    QVERIFY(view.openVideoFile(kVideo, "lesson", GlobalEnum::FromOwnUi));
    QVERIFY(m->setVideoTime(12000, GlobalEnum::FromOwnUi));
    QVERIFY(m->setVideoTime(-5000, GlobalEnum::FromOwnUi));
    QTRY_COMPARE(sentVideo(lesson.session.peer),
                 QStringList({"5$0$701_3:0:0:0", "5$1$701_3:12000:0:0", "5$1$701_3:0:0:0"}));
    // Stored as 0: the player starts there.
    QTRY_VERIFY_WITH_TIMEOUT(m->isStarted(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m->getVideoLength() > 19000, 10000);
    QVERIFY(m->getVideoTime() < 5000);
    // A file that cannot be opened leaves the playing one as it is.
    QVERIFY(!view.openVideoFile("404_3", "missing", GlobalEnum::FromOwnUi));
    QCOMPARE(m->currentFile(), kVideo);
    QVERIFY(m->outputWidget());
    lesson.session.peer.clearReceived();
    QVERIFY(m->setVideoTime(90000, GlobalEnum::FromOwnUi));
    const QString len = QString::number(m->getVideoLength());
    QTRY_COMPARE(sentVideo(lesson.session.peer), QStringList({"5$1$701_3:" + len + ":" + len + ":0"}));

    // A negative state from outside is stored as 0 too.
    emit view.signalSetVideoState(kShort, -7000, true);
    view.closeVideoFile();
    lesson.session.peer.clearReceived();
    QVERIFY(view.openVideoFile(kShort, "short", GlobalEnum::FromOwnUi));
    QTRY_COMPARE(sentVideo(lesson.session.peer), QStringList({"5$0$702_3:0:0:1"}));
}

void TestVideoCourseView::endLoopsAndCloseResets()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(place(lesson, kShort, shortPath));
    VideoCourseView view;
    QVERIFY(showView(view));
    QSignalSpy playing(view.manager(), &VideoCourseManager::signalMediaPlayerPlaying);
    QSignalSpy ended(view.manager(), &VideoCourseManager::signalMediaPlayerEndReached);
    QVERIFY(view.openVideoFile(kShort, "short", GlobalEnum::FromOwnUi));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 20000);
    // The end starts it again from the beginning.
    QTRY_VERIFY_WITH_TIMEOUT(playing.count() >= 2, 15000);
    QVERIFY(view.manager()->outputWidget());
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 20000);

    view.closeVideoFile();
    QCOMPARE(view.manager()->outputWidget(), nullptr);
    QCOMPARE(label(view, "videoRealTimelineLabel"), QString("00:00:00"));
    QCOMPARE(label(view, "videoTotalTimelineLabel"), QString("00:00:00"));
    QCOMPARE(child<QSlider>(view, "videoTimeHorizontalSlider")->maximum(), 0);
    // Closing what is closed only logs.
    LogCapture log;
    view.closeVideoFile();
    QVERIFY(log.warned("play or stop error b:"));
}

void TestVideoCourseView::receivedRecordsActOnAListener()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    QVERIFY(place(lesson, kVideo, videoPath));
    QVERIFY(place(lesson, kShort, shortPath));
    VideoCourseView view;
    route(lesson.session.manager, view);
    QVERIFY(showView(view));
    view.setVideoEnable(false); // the lecturer drives the video
    auto *pause = child<QPushButton>(view, "videoControlPauseButton");
    VideoCourseManager *m = view.manager();

    // Open, paused at 8 s.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "5$0$701_3:8000:0:1"}));
    QTRY_VERIFY_WITH_TIMEOUT(m->isStarted(), 15000);
    QTRY_VERIFY(m->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) == 8, 10000);
    QCOMPARE(label(view, "videoTitleLabel"), QString("received"));
    QVERIFY(!pause->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(m->isPaused());

    // Resumed at 3 s.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "5$1$701_3:3000:20000:0"}));
    QTRY_VERIFY(!m->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) >= 3 && shownSeconds(view) < 7, 10000);
    QVERIFY(!pause->isEnabled()); // player events do not enable disabled controls

    // A change for another file is kept for when it opens.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "5$1$702_3:1000:2000:1"}));
    QTest::qWait(300);
    QCOMPARE(m->currentFile(), kVideo);

    // The listener's own actions reach nobody.
    QVERIFY(view.pausePlayer(true));
    QVERIFY(m->setVideoTime(2000, GlobalEnum::FromOwnUi));
    view.closeVideoFile();
    QVERIFY(view.openVideoFile(kShort, "short", GlobalEnum::FromOwnUi));
    QTRY_VERIFY_WITH_TIMEOUT(m->isStarted(), 15000);
    QTRY_VERIFY(m->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) == 1, 10000);
    QTest::qWait(200);
    QCOMPARE(sentVideo(lesson.session.peer), QStringList());

    // A late joiner gets the state of the open file from whoever is asked.
    QVERIFY(lateJoinerGetsShortPausedAtOne(view, lesson.session.peer));
}

void TestVideoCourseView::stateWaitsForARestartAfterAnEarlyEnd()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    QVERIFY(place(lesson, kShort, shortPath));
    VideoCourseView view;
    QVERIFY(showView(view));
    VideoCourseManager *m = view.manager();
    QSignalSpy ended(m, &VideoCourseManager::signalMediaPlayerEndReached);
    emit view.signalSetVideoState(kShort, 1000, true);
    QVERIFY(view.openVideoFile(kShort, "short", GlobalEnum::FromServer));
    // A busy GUI thread: the 2 s file plays to its end before its first event is handled. (On
    // a machine too slow to reach the end meanwhile, this runs as an ordinary open.)
    QTest::qSleep(5000);
    QTRY_VERIFY_WITH_TIMEOUT(m->isStarted(), 20000);
    // The state is applied to the restart, which stays paused at 1 s: it neither plays nor ends.
    QTRY_VERIFY(m->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) == 1, 10000);
    const int ends = ended.count();
    QTest::qWait(2500);
    QCOMPARE(ended.count(), ends);
    QVERIFY(m->isPaused());
    QCOMPARE(shownSeconds(view), 1);
    QVERIFY(lateJoinerGetsShortPausedAtOne(view, lesson.session.peer));
}

void TestVideoCourseView::audioPlaysWithoutPicture()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(place(lesson, kAudio, audioPath));
    VideoCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openVideoFile(kAudio, "tone", GlobalEnum::FromOwnUi));
    QTRY_VERIFY_WITH_TIMEOUT(view.manager()->isStarted(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(view) >= 1, 10000);
    QCOMPARE(label(view, "videoTotalTimelineLabel"), QString("00:00:03"));
    QVERIFY(!view.manager()->outputWidget()->hasPicture());
}

QTEST_MAIN(TestVideoCourseView)
#include "tst_videocourseview.moc"
