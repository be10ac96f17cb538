// The recording bar in a board window of the test's own (titled as the board) under Xvfb with
// a window manager: recordings started and stopped as the board and panels do, the pause
// button and the tip's close button pressed by the real pointer, the file read back with
// ffprobe and the upload row read back from the SQLite file with the sqlite3 tool.
#include "recordfixture.h"

#include "../media/wedgedsource.h"
#include "../storage/storagefixture.h"
#include "logcapture.h"
#include "pointerinput.h"
#include "pulseserver.h"
#include "windowmanager.h"

#include "class/classtipmessage.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "record/recordscreenmanager.h"
#include "record/recordui.h"
#include "utils/globalvalues.h"
#include "window/titleview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTime>
#include <QVBoxLayout>
#include <QtTest>

using namespace RecordFixture;

class TstRecordUI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordPauseAndStopWithTheBar();
    void stopWhilePausedGivesStateTrueThenFalse();
    void startFailureShowsTextAndTip();
    void silentMicrophoneEndsTheRecordingOnTheBar();
    void failureCodesOnTheBar_data();
    void failureCodesOnTheBar();
    void logoutWaitsForTheEnd();
    void logoutWhileStartingDoesNotWaitForever();
    void uploadActionAsksForTheUploadPage();

private:
    QPushButton *pauseButton() const { return bar->findChild<QPushButton *>(QStringLiteral("pauseBtn")); }
    QLabel *timeLabel() const { return bar->findChild<QLabel *>(QStringLiteral("recordTime")); }
    // Clicked once the toolkit has the button under the pointer: the board window has just been
    // shown, and its place from the window manager may reach the toolkit after the start.
    bool click(QWidget *w) const { return PointerInput::clickWhenUnderPointer(w); }
    bool startRecording();
    bool stopRecording();

    WindowManager windowManager;
    QString appData;
    std::unique_ptr<BoardWindow> board;
    RecordUI *bar = nullptr;
};

void TstRecordUI::initTestCase()
{
    appData = StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    g_userId = QStringLiteral("u7");
    g_classTitle = QStringLiteral("三年级数学");
    g_classType = 6;
    g_pushStreamId = QStringLiteral("u720200407063617");
}

void TstRecordUI::init()
{
    // A recording is named by the second it starts in: each function starts in a second of its
    // own, so that it never meets the file or upload row an earlier function left under its name.
    QTest::qWait(1010 - QTime::currentTime().msec());
    g_recordError = false;
    useSineMicrophone(true);
    // The board: its title bar strip carries the bar at the right.
    board = std::make_unique<BoardWindow>(QColor(30, 110, 200), QSize(800, 480));
    auto *column = new QVBoxLayout(board.get());
    auto *titleBar = new QHBoxLayout;
    titleBar->addStretch();
    bar = new RecordUI;
    titleBar->addWidget(bar);
    column->addLayout(titleBar);
    column->addStretch();
    QVERIFY(showAndWait(*board));
    QVERIFY(QDir(QStringLiteral("media")).exists());
    QVERIFY(QDir(QStringLiteral("mediaUploadFinish")).exists());
}

void TstRecordUI::cleanup()
{
    board.reset();
    bar = nullptr;
    useSineMicrophone(false);
}

bool TstRecordUI::startRecording()
{
    QSignalSpy success(bar, &RecordUI::signalRecordSuccess);
    emit bar->signalRecordStartOrEndIn(true);
    return success.wait(15000);
}

bool TstRecordUI::stopRecording()
{
    QSignalSpy finished(bar, &RecordUI::signRecordFinishedOut);
    emit bar->signalRecordStartOrEndIn(false);
    return finished.wait(10000);
}

void TstRecordUI::recordPauseAndStopWithTheBar()
{
    QSignalSpy state(bar, &RecordUI::signalRecordState);
    QVERIFY(!pauseButton()->isEnabled());
    QVERIFY(!timeLabel()->isVisible());
    // The recording's length is judged against times taken where the product acts: from the
    // start's request to the stop's, less the pause from press to press as the bar took them.
    // Times taken after waits the test makes would hold whatever a loaded machine delayed.
    QElapsedTimer wall;
    wall.start();
    qint64 pausedAt = -1;
    qint64 resumedAt = -1;
    connect(pauseButton(), &QPushButton::clicked, this,
            [&](bool checked) { (checked ? pausedAt : resumedAt) = wall.elapsed(); });
    QVERIFY(startRecording());
    QCOMPARE(state.size(), 1);
    QVERIFY(state.first().at(0).toBool());
    QVERIFY(timeLabel()->isVisible());
    QVERIFY(pauseButton()->isEnabled());
    QVERIFY(pauseButton()->isCheckable());
    QCOMPARE(pauseButton()->toolTip(), QStringLiteral("暂停"));

    const QString id = bar->lastRecordId();
    QVERIFY2(QRegularExpression(QStringLiteral("^6_u720200407063617_u7_\\d{14}\\.ts$")).match(id).hasMatch(),
             qPrintable(id));
    // The upload row is written at the start, before the file has content.
    QCOMPARE(StorageFixture::sqlite(g_dbName, QStringLiteral("SELECT id, fileId, fileName, fileUrl, fileMd5, "
                                                             "classTitle, userId, fileProgress, fileRange "
                                                             "FROM TransferFile")),
             QStringLiteral("%1@u7|%1|%1|./media/%1||三年级数学|u7|0|0").arg(id));

    // The time as the recorder reports it, every half second: a starved recorder may pass a second
    // between two reports.
    QTRY_VERIFY_WITH_TIMEOUT(timeLabel()->text() >= QStringLiteral("00:00:01"), 30000);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(timeLabel()->text()).hasMatch(),
             qPrintable(timeLabel()->text()));

    // Pause by the pointer: the time stands still while paused. It is read once the recorder's
    // loop has taken the pause and the timer has ticked since: on a loaded machine the pass
    // that saw the pause can still be encoding what was taken before it.
    LogCapture log;
    QVERIFY(click(pauseButton()));
    QTRY_VERIFY_WITH_TIMEOUT(pauseButton()->isChecked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(g_recordPaused, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(log.anyContains(QStringLiteral("the recording is paused at")), 20000);
    QSignalSpy ticks(bar->recordManager(), &RecordScreenManager::signalRecordTimer);
    QVERIFY(ticks.wait(10000));
    const QString shownWhilePaused = timeLabel()->text();
    QTest::qWait(1200);
    QCOMPARE(timeLabel()->text(), shownWhilePaused);
    QVERIFY(click(pauseButton()));
    QTRY_VERIFY_WITH_TIMEOUT(!pauseButton()->isChecked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!g_recordPaused, 5000);
    QVERIFY(pausedAt >= 0 && resumedAt > pausedAt);
    const qint64 pausedMs = resumedAt - pausedAt;
    QTRY_VERIFY_WITH_TIMEOUT(timeLabel()->text() > shownWhilePaused, 30000);
    QTest::qWait(1000);

    const qint64 wallMs = wall.elapsed();
    QVERIFY(stopRecording());
    QCOMPARE(state.last().at(0).toBool(), false);
    QVERIFY(!pauseButton()->isEnabled());
    QCOMPARE(timeLabel()->text(), QStringLiteral("00:00:00"));

    const QString file = QDir(QStringLiteral("media")).absoluteFilePath(id);
    QCOMPARE(MediaProbe::streams(file).size(), 2);
    const double seconds = duration(file);
    QVERIFY2(seconds > 1.5 && seconds * 1000 < wallMs - pausedMs + 1000,
             qPrintable(QStringLiteral("%1 s, wall %2 ms, paused %3 ms").arg(seconds).arg(wallMs).arg(pausedMs)));
    // The bar sits in the recorded window: the picture is mostly the board's colour.
    QVERIFY2(near(frameColour(file, 0.5), QColor(30, 110, 200), 30), qPrintable(frameColour(file, 0.5).name()));
    // The row stays for the upload.
    QCOMPARE(StorageFixture::sqlite(g_dbName, QStringLiteral("SELECT count(*) FROM TransferFile WHERE id = '%1@u7'").arg(id)),
             QStringLiteral("1"));
}

void TstRecordUI::stopWhilePausedGivesStateTrueThenFalse()
{
    QVERIFY(startRecording());
    QSignalSpy state(bar, &RecordUI::signalRecordState);
    QVERIFY(click(pauseButton()));
    QTRY_VERIFY_WITH_TIMEOUT(pauseButton()->isChecked(), 5000);
    QVERIFY(stopRecording());
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0).at(0).toBool(), true);
    QCOMPARE(state.at(1).at(0).toBool(), false);
    QVERIFY(!pauseButton()->isChecked());
    // The recorder's loop lets the pause go as it ends, which may come after the bar's end
    // when the stop's grace ran out first.
    QTRY_VERIFY_WITH_TIMEOUT(!g_recordPaused, 15000);
}

void TstRecordUI::startFailureShowsTextAndTip()
{
    // A sound server with a speaker only: its monitor is no microphone.
    useSineMicrophone(false);
    const QByteArray serverBefore = qgetenv("PULSE_SERVER");
    PulseServer speakersOnly;
    QVERIFY(speakersOnly.start());
    QSignalSpy error(bar, &RecordUI::signalRecordError);
    QSignalSpy finished(bar, &RecordUI::signRecordFinishedOut);
    QSignalSpy state(bar, &RecordUI::signalRecordState);
    emit bar->signalRecordStartOrEndIn(true);
    QVERIFY(error.wait(15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(state.last().at(0).toBool(), false);
    QCOMPARE(timeLabel()->text(), QStringLiteral("音频设备打开失败"));
    QVERIFY(!pauseButton()->isEnabled());
    QVERIFY(!bar->checkRecordingOnExit());

    // The tip stands in its own small window until the user closes it.
    TitleView *frame = bar->tipFrame();
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(frame, 10000));
    // The window manager places and focuses the frame; its position settles after that.
    QTRY_VERIFY_WITH_TIMEOUT(frame->isActiveWindow(), 5000);
    QRect placed;
    QTRY_VERIFY_WITH_TIMEOUT((placed == frame->geometry() && !placed.isNull()) || ((placed = frame->geometry()), false), 5000);
    QTest::qWait(300);
    QCOMPARE(bar->tip()->tipLabel()->text(), QStringLiteral("音频开启失败，请退出课堂进行设备检测。"));
    QCOMPARE(frame->title(), QStringLiteral("晨帆学苑"));
    QVERIFY(bar->tip()->surePushButton()->isVisible());
    // Where the window manager really placed the frame (Qt may still hold the first position):
    // asked of the X server, the button's place taken relative to it.
    const QByteArray shell = MediaProbe::run(QStringLiteral("xdotool"),
                                             {"search", "--name", QStringLiteral("^晨帆学苑$"), "getwindowgeometry", "--shell"});
    QPoint origin;
    for (const QByteArray &line : shell.split('\n')) {
        if (line.startsWith("X="))
            origin.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            origin.setY(line.mid(2).toInt());
    }
    QPushButton *close = bar->tip()->surePushButton();
    const QPoint inFrame = close->mapTo(frame, close->rect().center());
    QVERIFY(PointerInput::xdotool({"mousemove", "--sync", "3", "3"}));
    QVERIFY(PointerInput::clickAt(origin + inFrame));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 5000);
    QVERIFY(!frame->isVisible());

    // Nothing was recorded: no file and no upload row, once the failed recorder has ended (the
    // empty file its start made goes with its end, which may come after the tip on a loaded
    // machine; the count of recorders let go does not include the current one).
    QTRY_COMPARE_WITH_TIMEOUT(bar->recordManager()->leavingRecorders(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(QStringLiteral("media")).entryList({QStringLiteral("*.ts")}).filter(bar->lastRecordId()),
                              QStringList(), 10000);
    QCOMPARE(StorageFixture::sqlite(g_dbName, QStringLiteral("SELECT count(*) FROM TransferFile WHERE fileName = '%1'")
                                                  .arg(bar->lastRecordId())),
             QStringLiteral("0"));
    // A later start works again once a microphone is there.
    speakersOnly.stop();
    qputenv("PULSE_SERVER", serverBefore);
    useSineMicrophone(true);
    QVERIFY(startRecording());
    QVERIFY(stopRecording());
}

void TstRecordUI::silentMicrophoneEndsTheRecordingOnTheBar()
{
    // A microphone whose reads block for good while the recording runs.
    WedgedSource microphone(WedgedSource::Microphone);
    QVERIFY(microphone.isValid());
    CaptureSource::setSubstitutes(QString(), microphone.graph());
    QVERIFY(startRecording());
    QTRY_VERIFY_WITH_TIMEOUT(pauseButton()->isEnabled(), 5000);
    QSignalSpy error(bar, &RecordUI::signalRecordError);
    QSignalSpy state(bar, &RecordUI::signalRecordState);
    QTest::qWait(1000);
    microphone.wedge();
    // The recording ends by itself with the microphone's failure on the bar.
    QVERIFY(error.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!state.isEmpty() && !state.last().at(0).toBool(), 5000);
    QCOMPARE(timeLabel()->text(), QStringLiteral("音频设备打开失败"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->tipFrame()->isVisible(), 5000);
    QCOMPARE(bar->tip()->tipLabel()->text(), QStringLiteral("音频开启失败，请退出课堂进行设备检测。"));
    QVERIFY(!pauseButton()->isEnabled());
    QVERIFY(!bar->checkRecordingOnExit());
}

void TstRecordUI::failureCodesOnTheBar_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tip");
    QTest::newRow("3") << 3 << QStringLiteral("音频设备打开失败") << QStringLiteral("音频开启失败，请退出课堂进行设备检测。");
    QTest::newRow("10") << 10 << QStringLiteral("视频设备打开失败") << QStringLiteral("视频开启失败，请退出课堂进行设备检测。");
    QTest::newRow("13 keeps the last text") << 13 << QStringLiteral("00:00:05") << QString();
    QTest::newRow("29") << 29 << QStringLiteral("输出文件打开失败") << QString();
}

void TstRecordUI::failureCodesOnTheBar()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QFETCH(QString, tip);
    // As the manager reports a failed start: the error flag is set, then the code arrives.
    bar->ShowRecordTime(5);
    g_recordError = true;
    QSignalSpy error(bar, &RecordUI::signalRecordError);
    bar->OnRecordError(code);
    QCOMPARE(error.size(), 1);
    QCOMPARE(timeLabel()->text(), label);
    QVERIFY(!pauseButton()->isEnabled());
    QCOMPARE(pauseButton()->styleSheet(), QStringLiteral("background-color:rgb(70,70,70);border:none;"));
    // The grey is painted, not only set.
    QCOMPARE(QColor(pauseButton()->grab().toImage().pixel(16, 16)), QColor(70, 70, 70));
    if (tip.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(!bar->tipFrame()->isVisible());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(bar->tipFrame()->isVisible(), 5000);
        QCOMPARE(bar->tip()->tipLabel()->text(), tip);
        bar->tipFrame()->hide();
    }
    g_recordError = false;
}

void TstRecordUI::logoutWaitsForTheEnd()
{
    QVERIFY(startRecording());
    QTest::qWait(800);
    QSignalSpy end(bar, &RecordUI::signalRecordEnd);
    QVERIFY(bar->checkRecordingOnExit());
    bar->OnStartStopRecord(false);
    QVERIFY(end.size() == 1 || end.wait(10000));
    QVERIFY(!bar->checkRecordingOnExit());
    QTRY_COMPARE_WITH_TIMEOUT(bar->recordManager()->leavingRecorders(), 0, 10000);
}

void TstRecordUI::logoutWhileStartingDoesNotWaitForever()
{
    QSignalSpy end(bar, &RecordUI::signalRecordEnd);
    QSignalSpy success(bar, &RecordUI::signalRecordSuccess);
    emit bar->signalRecordStartOrEndIn(true);
    QCOMPARE(bar->recordManager()->getStatus(), int(RecordScreenManager::Starting));
    QVERIFY(bar->checkRecordingOnExit());
    bar->OnStartStopRecord(false);
    QVERIFY(end.size() == 1 || end.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(bar->recordManager()->leavingRecorders(), 0, 10000);
    QVERIFY(success.isEmpty());
    QCOMPARE(bar->recordManager()->getStatus(), int(RecordScreenManager::Idle));
    // Neither file nor row is left of a recording that never began.
    QVERIFY(!QFileInfo::exists(QDir(QStringLiteral("media")).absoluteFilePath(bar->lastRecordId())));
    QCOMPARE(StorageFixture::sqlite(g_dbName, QStringLiteral("SELECT count(*) FROM TransferFile WHERE fileName = '%1'")
                                                  .arg(bar->lastRecordId())),
             QStringLiteral("0"));
}

void TstRecordUI::uploadActionAsksForTheUploadPage()
{
    QSignalSpy show(bar, &RecordUI::signalShowUpload);
    bar->showUploadAction()->trigger();
    QCOMPARE(show.size(), 1);
    QCOMPARE(bar->showUploadAction()->text(), QStringLiteral("录屏上传"));
}

QTEST_MAIN(TstRecordUI)
#include "tst_recordui.moc"
