// The class manager in its frame window under Xvfb with a window manager and real pointer
// input. The review player on the review page: a recorded lesson served by nginx plays, seeks
// to a click on the seek bar, pauses and resumes, ends and plays again; a recording as the
// recorder writes it (MPEG-TS) shows its length, moves its seek bar and seeks to a click; closing the player
// brings the class manager back; a missing video, addresses that are not web addresses and a
// video list that comes too late. The review refresh guard and the lesson cells on screen; the
// 25-lesson series paged by the mouse wheel. The homework tab with its page, and with the web
// server stopped. Every frame the client shows is where the client believes it is (clicks are
// placed from that belief).
#include "reviewfixture.h"
#include "../storage/storagefixture.h"

#include "nginxrunner.h"
#include "pointerinput.h"
#include "pulseserver.h"
#include "windowmanager.h"

#include "class/classinfowidget.h"
#include "class/classlistwidget.h"
#include "class/classmanagerview.h"
#include "class/custombuttonswidget.h"
#include "class/mediaslider.h"
#include "class/reviewvideowidget.h"
#include "class/videobackview.h"
#include "class/videolistview.h"
#include "class/videoopenbutton.h"
#include "class/videoplayview.h"
#include "class/videotreemodel.h"
#include "class/videotreeview.h"
#include "dao/dbmanager.h"
#include "homework/homeworkwidget.h"
#include "utils/globalvalues.h"
#include "dao/transferfiledao.h"
#include "viewui/tipwidget.h"
#include "window/titleview.h"

#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTime>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

using namespace ReviewFixture;

namespace {

// A real click: the pointer moves there, rests, and the left button goes down and up. (No
// waiting for the motion: none comes when the pointer is already there.)
bool click(const QPoint &global)
{
    return PointerInput::xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "sleep",
                                  "0.2", "click", "1"});
}

QImage screenshot(const QString &saveAs = QString())
{
    QProcess import;
    import.start(QStringLiteral("import"), {"-window", "root", "png:-"});
    if (!import.waitForFinished(15000))
        return QImage();
    const QImage shot = QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    if (!saveAs.isEmpty())
        shot.save(saveAs);
    return shot;
}

// Waits until the window manager has placed and activated a new window: before that its
// widgets are not where Qt says and a click can go astray.
void settle(QWidget *window)
{
    QRect placed;
    for (int i = 0; i < 20 && placed != window->geometry(); ++i) {
        placed = window->geometry();
        QTest::qWait(300);
    }
    if (!QTest::qWaitForWindowActive(window, 3000))
        qInfo() << "window not activated by the window manager";
}

// Where the X server has put a top-level window: xwininfo's absolute upper-left corner, or
// (-1, -1) when it cannot tell.
QPoint serverOrigin(const QWidget *top)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {"-id", QString::number(top->winId())});
    if (!info.waitForFinished(10000))
        return QPoint(-1, -1);
    QPoint origin(-1, -1);
    for (const QByteArray &line : info.readAllStandardOutput().split('\n')) {
        if (line.contains("Absolute upper-left X:"))
            origin.setX(line.split(':').last().trimmed().toInt());
        if (line.contains("Absolute upper-left Y:"))
            origin.setY(line.split(':').last().trimmed().toInt());
    }
    return origin;
}

// Where a point of a widget is on the screen, by the client's own idea of where its window is:
// the clicks of these tests are placed from it, so they land only when that idea is right.
QPoint onScreen(const QWidget *w, const QPoint &local)
{
    return w->mapToGlobal(local);
}

QPoint centreOf(const QWidget *w)
{
    return onScreen(w, w->rect().center());
}

// A frame just shown by the client and placed by the window manager: the client's idea of its
// position is where the X server shows it.
void expectPlacedWhereShown(const QWidget *frame)
{
    QVERIFY(frame->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(frame->mapToGlobal(QPoint(0, 0)), serverOrigin(frame), 3000);
}

// Distinct colours in a screen area: a moving test picture has many, a black area one.
int coloursIn(const QImage &shot, const QRect &area)
{
    QSet<QRgb> colours;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 3)
        for (int x = inside.left(); x <= inside.right(); x += 3)
            colours.insert(shot.pixel(x, y));
    return colours.size();
}

// Runs a media tool to its end (a minute at most); its standard output into output.
bool runTool(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << program << args << tool.readAllStandardError();
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 24 && qAbs(qGreen(a) - qGreen(b)) <= 24 && qAbs(qBlue(a) - qBlue(b)) <= 24;
}

// Whether the screen shows this text in the time label: the label's area on the screen against
// the same text drawn by a label of the same look and size (the screen's glyph edges differ by
// a few levels; another digit differs by far more).
bool showsTime(const QImage &shot, const QLabel *label, const QString &text)
{
    QLabel expected(text);
    expected.setStyleSheet(label->styleSheet());
    expected.setFont(label->font());
    expected.setAlignment(label->alignment());
    expected.resize(label->size());
    QImage drawn(label->size(), QImage::Format_RGB32);
    expected.render(&drawn);
    const QImage shown = shot.copy(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()));
    if (shown.size() != drawn.size())
        return false;
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (!near(shown.pixel(x, y), drawn.pixel(x, y)))
                ++differing;
    return differing * 100 <= drawn.width() * drawn.height();
}

// The played share of the seek bar on the screen, in per cent: along its middle row, the
// pixels of the played colour (#0081ff) against those of the rest (#bee1ff); -1 with neither.
int playedShare(const QImage &shot, const QSlider *bar)
{
    const QRect area(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const int y = area.center().y();
    int played = 0;
    int rest = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb c = shot.pixel(x, y) & 0xffffff;
        played += c == 0x0081ff;
        rest += c == 0xbee1ff;
    }
    return played + rest == 0 ? -1 : played * 100 / (played + rest);
}

qint64 shownMs(const QLabel *label)
{
    const QTime shown = QTime::fromString(label->text(), QStringLiteral("HH:mm:ss"));
    return shown.isValid() ? QTime(0, 0).msecsTo(shown) : -1;
}

} // namespace

class TestVideoPlayView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void volumeTable();
    void playSeekPauseEndReplayAndClose();
    void recordingShowsLengthMovesAndSeeks();
    void missingVideoAndForeignAddresses();
    void lateVideoListPlaysNothing();
    void refreshGuardAndLessonCells();
    void seriesPagesByMouseWheel();
    void homeworkTabShowsPage();
    void homeworkTabServerStopped(); // last: it stops the web server

private:
    void openLesson(int row);
    void closePlayer();
    QByteArray videoList(const QList<QJsonObject> &entries) const;
    int listButtons() const { return player()->playListLayout()->count(); }
    VideoPlayView *player() const { return manager->videobackView()->player(); }
    TitleView *playerWindow() const { return manager->videobackView()->playerWindow(); }

    WindowManager windowManager;
    NginxRunner nginx;
    PulseServer pulse;
    QString shots;
    qint64 recordingMs = 0; // the recording's own length, as ffprobe reads it
    std::unique_ptr<ReviewServer> server;
    Client client;
    TitleView *frame = nullptr;
    ClassManagerView *manager = nullptr;
};

void TestVideoPlayView::initTestCase()
{
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    // A private sound server: the player has an audio output whose volume can be read.
    QVERIFY2(pulse.start(), qPrintable(pulse.log()));
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());

    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    {
        QSettings config(QStringLiteral("config.ini"), QSettings::IniFormat);
        config.setValue("DeviceSet/initial", "1");
    }
    shots = QDir::currentPath() + "/shots";
    QDir().mkpath(shots);
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    // Twelve seconds of a moving test picture with a tone.
    const QString video = nginx.wwwRoot() + "/lesson.mp4";
    QVERIFY(runTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=44100", "-t", "12", "-c:v", "libx264", "-preset",
                               "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", video}));
    QVERIFY(QFileInfo(video).size() > 10000);
    // A lesson's recording as the recorder writes it: MPEG-TS of H.264 (baseline, 10 pictures a
    // second, a key picture every tenth, no B pictures, about 60 kb/s) and AAC (mono, 32 kHz,
    // 32 kb/s), 1280x720.
    const QString recording = nginx.wwwRoot() + "/1_stream_u1_20190301080000.ts";
    QVERIFY(runTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=1280x720:rate=10", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=32000", "-t", "24", "-c:v", "libx264", "-preset",
                               "veryfast", "-tune", "zerolatency", "-profile:v", "baseline", "-g", "10", "-bf", "0",
                               "-b:v", "60k", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1", "-ar", "32000",
                               "-b:a", "32k", "-f", "mpegts", recording}));
    QByteArray duration;
    QVERIFY(runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                "default=noprint_wrappers=1:nokey=1", recording},
                    &duration));
    recordingMs = qRound64(duration.trimmed().toDouble() * 1000);
    QVERIFY2(recordingMs > 23000 && recordingMs < 25000, duration.constData());
}

void TestVideoPlayView::cleanupTestCase()
{
    nginx.stop();
    pulse.stop();
}

QByteArray TestVideoPlayView::videoList(const QList<QJsonObject> &entries) const
{
    QJsonArray body;
    for (const QJsonObject &e : entries)
        body.append(e);
    return envelope(body);
}

void TestVideoPlayView::init()
{
    // The table needs no window.
    if (QTest::currentTestFunction() == QLatin1String("volumeTable"))
        return;
    server = std::make_unique<ReviewServer>();
    if (!client.manager)
        client.start(server->peer);
    else
        client.manager->setDnsUrl(server->peer.hostPort());
    // The class manager in its frame, as the application object shows it.
    manager = new ClassManagerView(nullptr);
    frame = new TitleView(manager, QStringLiteral("我的课程"), 0x400, nullptr);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    settle(frame);
    expectPlacedWhereShown(frame);
    // The review tab, clicked with the pointer, loads the first course tab.
    QVERIFY(click(centreOf(manager->playTabButton())));
    QTRY_COMPARE(manager->pages()->currentIndex(), 2);
    ClassListWidget *courses = manager->videobackView()->courseList(0);
    QTRY_COMPARE_WITH_TIMEOUT(courses->count(), 21, 10000);
    auto *card = qobject_cast<ClassInfoWidget *>(courses->itemWidget(courses->item(1)));
    QVERIFY(card);
    QTest::qWait(200);
    QVERIFY(click(centreOf(card->findChild<QPushButton *>())));
    QTRY_COMPARE(manager->videobackView()->stackedWidget()->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(manager->videobackView()->seriesPage()->treeView()->treeModel()->rowCount(), 7, 10000);
}

void TestVideoPlayView::cleanup()
{
    // A failed function may leave the player up: close it so the next one starts clean.
    if (manager && playerWindow()->isVisible())
        playerWindow()->close();
    delete frame; // and the class manager in it
    frame = nullptr;
    manager = nullptr;
    QTest::qWait(100);
    server.reset();
}

void TestVideoPlayView::openLesson(int row)
{
    VideoTreeView *tree = manager->videobackView()->seriesPage()->treeView();
    auto *cell = qobject_cast<CustomButtonsWidget *>(tree->indexWidget(tree->treeModel()->index(row, 6)));
    QVERIFY(cell);
    tree->scrollTo(tree->treeModel()->index(row, 6));
    QTest::qWait(200);
    QVERIFY(click(centreOf(cell->playBackButton())));
    QTRY_VERIFY_WITH_TIMEOUT(playerWindow()->isVisible(), 5000);
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(playerWindow()));
    settle(playerWindow());
    // The player frame is centred by the window manager while the class manager hides.
    expectPlacedWhereShown(playerWindow());
}

void TestVideoPlayView::closePlayer()
{
    // The × at the right end of the player frame's title bar.
    const QPushButton *exit = playerWindow()->form().exitButton;
    QVERIFY(exit && exit->isVisible());
    QVERIFY(click(centreOf(exit)));
    QTRY_VERIFY_WITH_TIMEOUT(!playerWindow()->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    expectPlacedWhereShown(frame);
}

void TestVideoPlayView::volumeTable()
{
    const struct
    {
        int slider;
        int percent;
    } table[] = {{0, 0}, {25, 50}, {50, 100}, {51, 102}, {100, 200}, {150, 200}};
    for (const auto &row : table)
        QCOMPARE(VideoPlayView::volumePercent(row.slider), row.percent);
    QVERIFY(!VideoPlayView::volumeDiffers(100, 50));
    QVERIFY(!VideoPlayView::volumeDiffers(100, 51)); // one step: left alone
    QVERIFY(VideoPlayView::volumeDiffers(100, 52));  // two steps: set
    QVERIFY(VideoPlayView::volumeDiffers(100, 48));
    QCOMPARE(VideoPlayView::timeText(3723004), QString("01:02:03"));
}

void TestVideoPlayView::playSeekPauseEndReplayAndClose()
{
    server->peer.setReply("/lesson/review/getVideoUrl",
                          HttpPeer::Reply::json(videoList(
                              {QJsonObject{{"playId", "p1"}, {"title", "第一段"}, {"videoUrl", nginx.httpUrl("/lesson.mp4")}},
                               QJsonObject{{"playId", "p2"}, {"title", "本地"}, {"videoUrl", "file:///etc/hostname"}},
                               QJsonObject{{"playId", "p3"}, {"title", "无地址"}},
                               QJsonObject{{"playId", "p4"}, {"title", "第二段"}, {"videoUrl", nginx.httpUrl("/lesson.mp4")}}})));
    ReviewMediaPlayer *engine = player()->player();
    QSignalSpy started(engine, &ReviewMediaPlayer::started);
    QSignalSpy pausedSpy(engine, &ReviewMediaPlayer::paused);
    QSignalSpy added(player(), &VideoPlayView::signalAddList);
    openLesson(0);
    const HttpPeer::Request request = server->peer.requests("/lesson/review/getVideoUrl").value(0);
    QCOMPARE(request.form.value("videoId"), QString("v1"));
    QCOMPARE(request.form.value("userId"), QString("u1"));
    QCOMPARE(request.form.value("loginSignId"), QString("sign1"));

    // Playing: pictures on the screen, the length known, the controls set.
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 15000);
    QCOMPARE(added.size(), 2); // the file:// entry and the entry without an address are skipped
    QCOMPARE(listButtons(), 2);
    QCOMPARE(player()->currentFile(), nginx.httpUrl("/lesson.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(player()->renderer()->framesShown() > 10, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(engine->mediaStopPosition() - 12000) < 300, 5000);
    QVERIFY(player()->playButton()->isChecked());
    QTRY_VERIFY(player()->progressSlider()->isEnabled());
    QCOMPARE(player()->totalTimeLabel()->text(), QString("00:00:12"));
    QTest::qWait(500);
    const QImage playing = screenshot(shots + "/review-playing.png");
    const QRect video(onScreen(player()->renderer(), QPoint(0, 0)), player()->renderer()->size());
    QVERIFY2(coloursIn(playing, video) > 20, "no moving picture on the screen");
    QVERIFY(engine->hasAudioOutput());
    QCOMPARE(engine->volume(), 100); // the slider's middle
    player()->volumeSlider()->setValue(51);
    QCOMPARE(engine->volume(), 100);
    player()->volumeSlider()->setValue(100);
    QTRY_COMPARE(engine->volume(), 200);
    player()->volumeSlider()->setValue(50);
    QTRY_COMPARE(engine->volume(), 100);

    // A click on the seek bar at the middle lands there.
    MediaSlider *bar = player()->progressSlider();
    const int target = bar->valueAt(QPoint(bar->width() / 2, bar->height() / 2));
    QVERIFY(target > 5000 && target < 7000);
    QElapsedTimer sinceClick;
    sinceClick.start();
    const qint64 before = engine->position();
    QVERIFY(click(onScreen(bar, QPoint(bar->width() / 2, bar->height() / 2))));
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= target - 500, 5000);
    // A jump, not playback reaching the middle by itself.
    QVERIFY2(engine->position() - before > sinceClick.elapsed() + 1000,
             qPrintable(QString("%1 -> %2 in %3 ms").arg(before).arg(engine->position()).arg(sinceClick.elapsed())));
    QVERIFY2(engine->position() <= target + 1500, qPrintable(QString::number(engine->position())));

    // Pause holds the position; play resumes from it.
    QVERIFY(click(centreOf(player()->playButton())));
    QTRY_VERIFY_WITH_TIMEOUT(!pausedSpy.isEmpty() && pausedSpy.last().at(0).toBool(), 5000);
    QVERIFY(!player()->playButton()->isChecked());
    const qint64 held = engine->position();
    QTest::qWait(800);
    QVERIFY(qAbs(engine->position() - held) < 300);
    QVERIFY(click(centreOf(player()->playButton())));
    QTRY_VERIFY_WITH_TIMEOUT(!pausedSpy.last().at(0).toBool(), 5000);
    QVERIFY(engine->position() >= held - 300);

    // The end: the controls reset; play opens the video once more from its beginning.
    QTRY_VERIFY_WITH_TIMEOUT(player()->isEnded(), 10000);
    QTRY_VERIFY(!player()->playButton()->isChecked());
    QCOMPARE(player()->currentTimeLabel()->text(), QString("00:00:00"));
    QCOMPARE(started.size(), 1);
    QVERIFY(click(centreOf(player()->playButton())));
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 10000);
    QTest::qWait(1500);
    QCOMPARE(started.size(), 2);
    QVERIFY(engine->isPlaying());
    QVERIFY(engine->position() < 4000);
    QVERIFY(!player()->isEnded());
    screenshot(shots + "/review-replay.png");
    // A list reply that is not a success changes nothing: the video plays on, the list stays.
    player()->slotGetVideoLists(QString::fromUtf8(
        R"({"requestStatus":"fail","requestBody":[{"playId":"x","title":"x","videoUrl":"http://127.0.0.1:9/x.mp4"}]})"));
    QTest::qWait(500);
    QCOMPARE(listButtons(), 2);
    QCOMPARE(player()->currentFile(), nginx.httpUrl("/lesson.mp4"));
    QVERIFY(engine->isPlaying());
    QCOMPARE(started.size(), 2);

    // The frame's × stops the player, empties the list and brings the class manager back.
    closePlayer();
    QVERIFY(!engine->isPlaying());
    QTRY_COMPARE(listButtons(), 0);
    QVERIFY(manager->isVisible());
    screenshot(shots + "/review-closed.png");
}

// The recording as the web server serves it (MPEG-TS, byte ranges): the total shows its length
// once known, the seek bar's played part grows on the screen as it plays, a click at the bar's
// middle moves the playing, the shown time and the bar there, and a drag of the handle seeks too.
void TestVideoPlayView::recordingShowsLengthMovesAndSeeks()
{
    const QString url = nginx.httpUrl("/1_stream_u1_20190301080000.ts");
    server->peer.setReply("/lesson/review/getVideoUrl",
                          HttpPeer::Reply::json(videoList({QJsonObject{{"playId", "p1"}, {"title", "录制"}, {"videoUrl", url}}})));
    ReviewMediaPlayer *engine = player()->player();
    QSignalSpy started(engine, &ReviewMediaPlayer::started);
    openLesson(0);
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(player()->renderer()->framesShown() > 5, 10000);

    // The length, within a second of the recording's own, in the label and on the screen.
    const QLabel *total = player()->totalTimeLabel();
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(shownMs(total) - recordingMs) <= 1000,
                              qPrintable(total->text() + " for " + VideoPlayView::timeText(recordingMs)), 10000);
    MediaSlider *bar = player()->progressSlider();
    QTRY_VERIFY(bar->isEnabled());
    QTest::qWait(300);
    const QImage early = screenshot(shots + "/recording-playing.png");
    QVERIFY2(showsTime(early, total, total->text()), "the length is not on the screen");

    // The bar follows the playing: its value, and its played part on the screen.
    const int earlyShare = playedShare(early, bar);
    const int earlyValue = bar->value();
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= earlyValue + 3000, 10000);
    QTest::qWait(300);
    const int laterShare = playedShare(screenshot(), bar);
    QVERIFY2(earlyShare >= 0 && laterShare >= earlyShare + 5,
             qPrintable(QString("played %1 % then %2 %").arg(earlyShare).arg(laterShare)));

    // A click at the bar's middle: the playing goes on from about half the length.
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    const int target = bar->valueAt(middle);
    QVERIFY2(qAbs(target - recordingMs / 2) < recordingMs / 10, qPrintable(QString::number(target)));
    QElapsedTimer sinceClick;
    sinceClick.start();
    const qint64 before = engine->position();
    QVERIFY(click(onScreen(bar, middle)));
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= target - 500, 5000);
    QVERIFY2(engine->position() - before > sinceClick.elapsed() + 1000,
             qPrintable(QString("%1 -> %2 in %3 ms").arg(before).arg(engine->position()).arg(sinceClick.elapsed())));
    // Still there a moment later: the player went on from the middle and did not fall back.
    QTest::qWait(1500);
    const qint64 at = engine->position();
    QVERIFY2(at >= target - 500 && at <= target + sinceClick.elapsed() + 1000,
             qPrintable(QString("%1 for %2 after %3 ms").arg(at).arg(target).arg(sinceClick.elapsed())));

    // The screen shows a time near the middle and the bar played about half. The label may turn
    // to the next second while the screen is taken: either text counts.
    const QLabel *current = player()->currentTimeLabel();
    QString shownText;
    QImage afterSeek;
    for (int look = 0; look < 5 && shownText.isEmpty(); ++look) {
        const QString first = current->text();
        afterSeek = screenshot(shots + "/recording-seek.png");
        for (const QString &text : {first, current->text()})
            if (showsTime(afterSeek, current, text))
                shownText = text;
    }
    QVERIFY2(!shownText.isEmpty(), qPrintable("the position is not on the screen: " + current->text()));
    const qint64 shownAt = QTime(0, 0).msecsTo(QTime::fromString(shownText, QStringLiteral("HH:mm:ss")));
    QVERIFY2(shownAt >= target - 1000 && shownAt <= target + sinceClick.elapsed() + 1000,
             qPrintable(shownText + " for " + VideoPlayView::timeText(target)));
    const int share = playedShare(afterSeek, bar);
    QVERIFY2(share >= 45 && share <= 70, qPrintable(QString::number(share)));

    // Paused, the handle dragged to a quarter of the bar: played on, the playing goes on from there.
    QVERIFY(click(centreOf(player()->playButton())));
    QTRY_VERIFY_WITH_TIMEOUT(engine->isPaused(), 5000);
    QTest::qWait(300);
    int handleX = 0; // where the handle's centre is: the point whose value is the bar's
    for (int x = 0; x < bar->width(); ++x)
        if (qAbs(bar->valueAt(QPoint(x, 0)) - bar->value()) < qAbs(bar->valueAt(QPoint(handleX, 0)) - bar->value()))
            handleX = x;
    const QPoint from = onScreen(bar, QPoint(handleX, bar->height() / 2));
    const QPoint to = onScreen(bar, QPoint(bar->width() / 4, bar->height() / 2));
    const int quarter = bar->valueAt(QPoint(bar->width() / 4, 0));
    const auto spot = [](const QPoint &p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
    QVERIFY(PointerInput::xdotool(spot(from) + QStringList{"sleep", "0.2", "mousedown", "1", "sleep", "0.1"}
                                  + spot((from + to) / 2) + QStringList{"sleep", "0.1"} + spot(to)
                                  + QStringList{"sleep", "0.2", "mouseup", "1"}));
    QTRY_VERIFY2(qAbs(bar->value() - quarter) < 1000, qPrintable(QString("%1 for %2").arg(bar->value()).arg(quarter)));
    QVERIFY(click(centreOf(player()->playButton())));
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isPaused(), 5000);
    QTest::qWait(1000);
    QVERIFY2(engine->position() >= quarter - 500 && engine->position() < target - 2000,
             qPrintable(QString("%1 for %2").arg(engine->position()).arg(quarter)));
    closePlayer();
}

void TestVideoPlayView::missingVideoAndForeignAddresses()
{
    server->peer.setReply("/lesson/review/getVideoUrl",
                          HttpPeer::Reply::json(videoList(
                              {QJsonObject{{"playId", "p1"}, {"title", "不存在"}, {"videoUrl", nginx.httpUrl("/missing.mp4")}}})));
    QStringList boxes;
    ModalAnswerer<QMessageBox> answerer([&](QMessageBox *box) {
        boxes << box->windowTitle() + "|" + box->text();
        screenshot(shots + "/review-missing.png");
        // Once the box's button is under the pointer: the box has only just been shown.
        QVERIFY(PointerInput::clickWhenUnderPointer(box->buttons().first()));
    });
    openLesson(1);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 15000);
    QCOMPARE(boxes.first(), QString("错误提示|打开媒体失败！"));
    QTRY_VERIFY(!ReviewFixture::activeBox());
    QVERIFY(!player()->player()->isPlaying());
    QCOMPARE(listButtons(), 1); // the list stays
    closePlayer();

    // A list of addresses that are not web addresses opens nothing.
    server->peer.setReply("/lesson/review/getVideoUrl",
                          HttpPeer::Reply::json(videoList(
                              {QJsonObject{{"playId", "p1"}, {"title", "屏幕"}, {"videoUrl", "screen://"}},
                               QJsonObject{{"playId", "p2"}, {"title", "摄像头"}, {"videoUrl", "v4l2:///dev/video0"}}})));
    QSignalSpy started(player()->player(), &ReviewMediaPlayer::started);
    // The player takes the list in as it arrives (its receiver was connected before this spy),
    // and opens the first entry it plays at once.
    QSignalSpy listReplies(g_httpClientManager, &HttpClientManager::signalGetVideoList);
    const int asked = server->peer.requestCount("/lesson/review/getVideoUrl");
    openLesson(2);
    QVERIFY(server->peer.waitForRequests(asked + 1, 5000, "/lesson/review/getVideoUrl"));
    QTRY_COMPARE_WITH_TIMEOUT(listReplies.size(), 1, 10000);
    QCOMPARE(listButtons(), 0);
    QCOMPARE(started.size(), 0);
    QVERIFY(player()->currentFile().isEmpty() || player()->currentFile().startsWith("http"));
    closePlayer();
}

void TestVideoPlayView::lateVideoListPlaysNothing()
{
    server->peer.setReply("/lesson/review/getVideoUrl",
                          HttpPeer::Reply::json(videoList(
                              {QJsonObject{{"playId", "p1"}, {"title", "第一段"}, {"videoUrl", nginx.httpUrl("/lesson.mp4")}}}))
                              .withDelay(2000));
    QSignalSpy started(player()->player(), &ReviewMediaPlayer::started);
    QSignalSpy added(player(), &VideoPlayView::signalAddList);
    // Heard after the review page's receiver, which was connected before this spy.
    QSignalSpy listReplies(g_httpClientManager, &HttpClientManager::signalGetVideoList);
    openLesson(0);
    QVERIFY(server->peer.waitForRequests(1, 5000, "/lesson/review/getVideoUrl"));
    closePlayer();
    QCOMPARE(listReplies.size(), 0); // the list comes after the player has closed
    QTRY_COMPARE_WITH_TIMEOUT(listReplies.size(), 1, 10000);
    // A list taken in would have added its entry and opened it at once.
    QCOMPARE(added.size(), 0);
    QVERIFY(player()->currentFile().isEmpty());
    QCOMPARE(started.size(), 0);
    QCOMPARE(listButtons(), 0);
    QVERIFY(!playerWindow()->isVisible());
}

// The refresh button turns a second click within its guard away and lets one through after it;
// the lesson cells' buttons show on the page's own background.
void TestVideoPlayView::refreshGuardAndLessonCells()
{
    VideobackView *review = manager->videobackView();
    QVERIFY(click(centreOf(review->seriesPage()->returnButton())));
    QTRY_COMPARE(review->stackedWidget()->currentIndex(), 0);
    ClassListWidget *courses = review->courseList(0);

    // Through (the list loads again), a second click within 3 seconds turned away, one after
    // the guard's interval through again. A second click that a busy machine delivers later
    // than that goes through as well: the pair is clicked again once the guard has passed.
    int before = 0;
    bool turnedAway = false;
    QElapsedTimer sinceRefresh;
    for (int attempt = 0; attempt < 4 && !turnedAway; ++attempt) {
        before = server->peer.requestCount("/mobile/courseReview");
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QVERIFY(click(centreOf(review->refreshButton())));
        QVERIFY(server->peer.waitForRequests(before + 1, 5000, "/mobile/courseReview"));
        sinceRefresh.start();
        QTRY_COMPARE_WITH_TIMEOUT(courses->count(), 21, 10000);
        QVERIFY(click(centreOf(review->refreshButton())));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return review->tipWidget()->isVisible()
                    || server->peer.requestCount("/mobile/courseReview") > before + 1;
            },
            10000));
        turnedAway = review->tipWidget()->isVisible();
        if (!turnedAway) {
            QVERIFY2(sinceFirst.elapsed() >= 3000, "a second refresh within the guard went through");
            QTRY_COMPARE_WITH_TIMEOUT(courses->count(), 21, 10000);
            QTest::qWait(4500);
        }
    }
    QVERIFY(turnedAway);
    QCOMPARE(server->peer.requestCount("/mobile/courseReview"), before + 1);
    QTest::qWait(int(qMax<qint64>(0, 4500 - sinceRefresh.elapsed())));
    QVERIFY(click(centreOf(review->refreshButton())));
    QVERIFY(server->peer.waitForRequests(before + 2, 5000, "/mobile/courseReview"));
    QTRY_COMPARE_WITH_TIMEOUT(courses->count(), 21, 10000);

    // The lesson table of the 25-lesson series: the cells' buttons are drawn on the table's
    // light background, not on black.
    auto *card = qobject_cast<ClassInfoWidget *>(courses->itemWidget(courses->item(0)));
    QVERIFY(card);
    QVERIFY(click(centreOf(card->findChild<QPushButton *>())));
    QTRY_COMPARE(review->stackedWidget()->currentIndex(), 1);
    VideoTreeView *tree = review->seriesPage()->treeView();
    QTRY_VERIFY_WITH_TIMEOUT(tree->treeModel()->rowCount() > 0, 10000);
    QTest::qWait(500);
    const QImage shot = screenshot(shots + "/review-lessons.png");
    auto *cell = qobject_cast<CustomButtonsWidget *>(tree->indexWidget(tree->treeModel()->index(0, 6)));
    QVERIFY(cell);
    for (QWidget *button : {static_cast<QWidget *>(cell->playBackButton()),
                            static_cast<QWidget *>(cell->findChild<QPushButton *>("exportButton"))}) {
        QVERIFY(button);
        const QColor c = shot.pixelColor(onScreen(button, QPoint(2, 2)));
        QVERIFY2(c.lightness() > 200, qPrintable(button->objectName() + " " + c.name()));
    }
}

// The 25-lesson series scrolled with the mouse wheel: every block of lessons comes once and in
// order, each server page is asked for once (also while the wheel turns during a slow reply),
// and the paging row ends as "没有更多了".
void TestVideoPlayView::seriesPagesByMouseWheel()
{
    VideobackView *review = manager->videobackView();
    VideoListView *series = review->seriesPage();
    VideoTreeView *tree = series->treeView();
    QVERIFY(click(centreOf(series->returnButton())));
    QTRY_COMPARE(review->stackedWidget()->currentIndex(), 0);
    ClassListWidget *courses = review->courseList(0);
    auto *card = qobject_cast<ClassInfoWidget *>(courses->itemWidget(courses->item(0)));
    QVERIFY(card);
    server->setDelay("lesson:25:2", 1500);
    const int asked = server->peer.requestCount("/mobile/lessonList");
    QStringList shown; // the titles in the order their rows came
    connect(tree->treeModel(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
        for (int r = first; r <= last; ++r)
            shown << tree->treeModel()->index(r, VideoTreeModel::TitleColumn).data().toString();
    });
    QVERIFY(click(centreOf(card->findChild<QPushButton *>())));
    QTRY_COMPARE(review->stackedWidget()->currentIndex(), 1);
    const bool tall = series->height() >= VideoListView::tallPageHeight;
    QTRY_COMPARE_WITH_TIMEOUT(tree->treeModel()->rowCount(), tall ? 20 : 10, 10000);
    QCOMPARE(series->pagingText(), QString("加载更多"));
    QTest::qWait(300);
    screenshot(shots + "/review-series-first.png");

    // The wheel turns down over the lesson table, a few notches at a time, until the row says
    // there is no more; the row's texts are noted as they change.
    QStringList texts{series->pagingText()};
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (texts.last() != series->pagingText())
            texts << series->pagingText();
    });
    watch.start(10);
    const QPoint over = centreOf(tree->viewport());
    QVERIFY(PointerInput::xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())}));
    for (int turn = 0; turn < 80 && !(series->pagingText() == "没有更多了" && tree->treeModel()->rowCount() == 25);
         ++turn) {
        QVERIFY(PointerInput::xdotool({"click", "--repeat", "2", "--delay", "60", "5"}));
        QTest::qWait(120);
    }
    QCOMPARE(tree->treeModel()->rowCount(), 25);
    QCOMPARE(series->pagingText(), QString("没有更多了"));
    // More turns at the end change nothing and ask for nothing.
    QVERIFY(PointerInput::xdotool({"click", "--repeat", "4", "--delay", "60", "5"}));
    QTest::qWait(500);
    watch.stop();
    QCOMPARE(tree->treeModel()->rowCount(), 25);
    QCOMPARE(series->pagingText(), QString("没有更多了"));
    screenshot(shots + "/review-series-end.png");

    QStringList expected;
    for (int n = 1; n <= 25; ++n)
        expected << lessonTitle("25", n);
    QCOMPARE(shown, expected);
    const QList<HttpPeer::Request> requests = server->peer.requests("/mobile/lessonList").mid(asked);
    QStringList pages;
    QStringList counts;
    for (const HttpPeer::Request &r : requests) {
        QCOMPARE(r.form.value("id"), QString("25"));
        pages << r.form.value("pageIndex");
        counts << r.form.value("countIndex");
    }
    QCOMPARE(pages, QStringList({"1", "2"}));
    QCOMPARE(counts, QStringList({"0", "20"}));
    // The row: more, loading while page 2 is on its way, more (five lessons still held on a
    // short page), and the end.
    const QStringList rowTexts = tall ? QStringList{"加载更多", "正在加载...", "没有更多了"}
                                      : QStringList{"加载更多", "正在加载...", "加载更多", "没有更多了"};
    QCOMPARE(texts, rowTexts);
}

// The homework tab of the class manager's own window, clicked with the pointer, shows the page
// served by the web server.
void TestVideoPlayView::homeworkTabShowsPage()
{
    QDir www(nginx.wwwRoot());
    QVERIFY(www.mkpath("homework"));
    QFile page(www.filePath("homework/pc_t_course_list.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><head><meta charset='utf-8'></head><body style='font:28px sans-serif'><h1>作业列表</h1>"
               "<p>第一课 练习</p></body></html>");
    page.close();
    g_socketHost = QStringLiteral("127.0.0.1:%1").arg(nginx.httpPort());
    auto *homework = manager->findChild<HomeworkWidget *>();
    QVERIFY(homework);
    QVERIFY(click(centreOf(manager->homeworkTabButton())));
    QTRY_COMPARE(manager->pages()->currentIndex(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(homework->webView()->page()->mainFrame()->toPlainText().contains("作业列表"), 10000);
    QVERIFY(homework->webView()->isVisible() && homework->errorLabel()->isHidden());
    QTest::qWait(500);
    const QImage shown = screenshot(shots + "/homework-tab.png");
    const QRect area(onScreen(homework, QPoint(0, 0)), homework->size());
    QVERIFY2(coloursIn(shown, area) > 2, "no page on the screen");
}

// With the web server stopped the tab shows the error picture in place of the page.
void TestVideoPlayView::homeworkTabServerStopped()
{
    g_socketHost = QStringLiteral("127.0.0.1:%1").arg(nginx.httpPort());
    nginx.stop();
    auto *homework = manager->findChild<HomeworkWidget *>();
    QVERIFY(homework);
    QTest::ignoreMessage(QtWarningMsg, "加载失败 error!");
    QVERIFY(click(centreOf(manager->homeworkTabButton())));
    QTRY_COMPARE(manager->pages()->currentIndex(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(homework->errorLabel()->isVisible(), 40000);
    QVERIFY(!homework->webView()->isVisible());
    QTest::qWait(500);
    const QImage shown = screenshot(shots + "/homework-tab-error.png");
    const QRect area(onScreen(homework->errorLabel(), QPoint(0, 0)), homework->errorLabel()->size());
    QVERIFY2(coloursIn(shown, area) > 2, "no error picture on the screen");
}

QTEST_MAIN(TestVideoPlayView)
#include "tst_videoplayview.moc"
