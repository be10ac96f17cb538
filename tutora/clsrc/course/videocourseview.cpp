/*
 * Shows a video or audio course on a page built from the ui form and passes the user's controls to
 * a VideoCourseManager that the view creates and deletes. The manager puts its video widget into a
 * QStackedLayout on ui->videoWidget and reports player events back as signals, which redraw the
 * time labels, the slider and the pause picture. While the slider is held, time reports leave the
 * position alone; the release seeks. The routed interface entries only emit signals that the
 * constructor connects to the manager.
 */
#include "course/videocourseview.h"
#include "ui_videocourseview.h"

#include "course/videocoursemanager.h"
#include "course/videocourseresources.h"
#include "utils/logentry.h"

#include <QStackedLayout>
#include <limits>

VideoCourseView::VideoCourseView(QWidget *parent) : QWidget(parent), ui(new Ui::VideoCourseView)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    videoCourseResourcesInitial();
    ui->setupUi(this);
    setWindowTitle(tr("VideoCourseView"));
    ui->videoRealTimelineLabel->setText(tr("00:00:00"));
    ui->videoTotalTimelineLabel->setText(tr("00:00:00"));
    // The manager receives this stack and adds its video widget to it when playing starts,
    // removing it again when playing stops.
    stack = new QStackedLayout(ui->videoWidget);
    courseManager = new VideoCourseManager(stack);
    ui->videoControlBackButton->setFixedSize(44, 30);
    ui->videoControlPauseButton->setFixedSize(32, 32);
    ui->videoControlForwardButton->setFixedSize(44, 30);
    ui->videoControlMaximizeButton->setFixedSize(30, 30);
    // StackAll keeps every widget of the stack visible at once instead of only the current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    ui->videoControlMaximizeButton->hide();
    ui->videoControlBackButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/centerview/videoback.png)}"));
    ui->videoControlForwardButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/centerview/videoforward.png)}"));
    showPauseState(false);
    ui->videoControlMaximizeButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/clsrc/image/centerview/fullppt-1.png);}"
        "QPushButton:checked{border-image: url(:/clsrc/image/centerview/fullppt-2.png);}"));

    VideoCourseManager *m = courseManager;
    connect(this, &VideoCourseView::signalSendVideoLate, m, &VideoCourseManager::slotSendVideoLate);
    connect(m, &VideoCourseManager::signalMediaPlayerTimeChanged, this,
            &VideoCourseView::onMediaPlayerTimeChanged);
    connect(m, &VideoCourseManager::signalMediaPlayerPlaying, this,
            &VideoCourseView::onMediaPlayerPlaying);
    connect(m, &VideoCourseManager::signalMediaPlayerPaused, this,
            &VideoCourseView::onMediaPlayerPaused);
    connect(m, &VideoCourseManager::signalMediaPlayerEndReached, this,
            &VideoCourseView::onMediaPlayerEndReached);
    connect(m, &VideoCourseManager::signalMediaPlayerLengthChanged, this,
            &VideoCourseView::onMediaPlayerLengthChanged);
    connect(ui->videoTimeHorizontalSlider, &QSlider::sliderPressed, this,
            &VideoCourseView::onVideoTimeHorizontalSliderPressed);
    connect(ui->videoTimeHorizontalSlider, &QSlider::sliderMoved, this,
            &VideoCourseView::onVideoTimeHorizontalSliderMoved);
    connect(ui->videoTimeHorizontalSlider, &QSlider::sliderReleased, this,
            &VideoCourseView::onVideoTimeHorizontalSliderReleased);
    connect(ui->videoControlBackButton, &QPushButton::clicked, this,
            &VideoCourseView::onVideoControlBackButtonClicked);
    connect(ui->videoControlPauseButton, &QPushButton::clicked, this,
            &VideoCourseView::onVideoControlPauseButtonClicked);
    connect(ui->videoControlForwardButton, &QPushButton::clicked, this,
            &VideoCourseView::onVideoControlForwardButtonClicked);
    connect(ui->videoControlMaximizeButton, &QPushButton::toggled, this,
            &VideoCourseView::signalMaximizeButtonToggled);
    // The origin travels with the call, so a change from the own interface also goes to the class
    // when g_isLect is set.
    connect(this, &VideoCourseView::signalVideoPause, m, &VideoCourseManager::setVideoPause);
    connect(this, &VideoCourseView::signalVideoRealTime, m, &VideoCourseManager::setVideoTime);
    connect(this, &VideoCourseView::signalSetVideoState, m, &VideoCourseManager::slotSetVideoState);
    ui->videoWidget->setAttribute(Qt::WA_DontCreateNativeAncestors, false);
}

// The manager is deleted first: its destructor stops playback and removes the video widget from
// the stack, which must still exist at that point.
VideoCourseView::~VideoCourseView()
{
    LOG_ENTRY(Debug);
    delete courseManager;
    delete stack;
    delete ui;
}

// Example: 3723500 ms is 3723500 / 3600000 = 1 h, 123500 / 60000 = 2 min and 3500 / 1000 = 3 s,
// giving "01:02:03"; hours do not wrap, so 360000000 ms gives "100:00:00".
QString VideoCourseView::timeText(qint64 ms)
{
    if (ms < 0)
        ms = 0;
    return QString::asprintf("%02lld:%02lld:%02lld", ms / 3600000, (ms % 3600000) / 60000,
                             (ms % 60000) / 1000);
}

// The button shows what a press will do: the play picture while paused, the pause picture while
// playing.
void VideoCourseView::showPauseState(bool nowPaused)
{
    ui->videoControlPauseButton->setStyleSheet(
        nowPaused ? QStringLiteral(
                        "QPushButton{border-image:url(:/clsrc/image/centerview/videoplay.png)}")
                  : QStringLiteral(
                        "QPushButton{border-image:url(:/clsrc/image/centerview/videopause.png)}"));
}

// If the manager refuses (no file in the course file's folder, or no valid player), the title and
// the end state stay as they were.
bool VideoCourseView::openVideoFile(const QString &fileIdAll, const QString &fileName,
                                    GlobalEnum::PPMFromType origin)
{
    if (!courseManager->openVideoFile(fileIdAll, origin))
        return false;
    showingEnd = false;
    ui->videoTitleLabel->setText(fileName);
    return true;
}

bool VideoCourseView::closeVideoFile()
{
    courseManager->closeVideoFile();
    showingEnd = false;
    ui->videoRealTimelineLabel->setText(tr("00:00:00"));
    ui->videoTotalTimelineLabel->setText(tr("00:00:00"));
    // With the minimum at 0, a maximum of 0 also puts the slider's value at 0.
    ui->videoTimeHorizontalSlider->setMaximum(0);
    return true;
}

bool VideoCourseView::clearVideoState()
{
    return courseManager->clearVideoState();
}

// This is refused when the state is already the one asked for or when no file is open.
bool VideoCourseView::pausePlayer(bool pause)
{
    return courseManager->setVideoPause(pause, GlobalEnum::FromOwnUi);
}

void VideoCourseView::videoPause(bool isPause, GlobalEnum::PPMFromType origin)
{
    emit signalVideoPause(isPause, origin);
}

void VideoCourseView::videoRealTime(int videoTime, GlobalEnum::PPMFromType origin)
{
    emit signalVideoRealTime(videoTime, origin);
}

void VideoCourseView::setVideoState(const QString &fileIdAll, int videoTime, bool isPause)
{
    emit signalSetVideoState(fileIdAll, videoTime, isPause);
}

void VideoCourseView::sendVideoLate(const QString &uid)
{
    emit signalSendVideoLate(uid);
}

// The flag is kept so that the player's reports re-enable the pause button only while the controls
// are enabled.
void VideoCourseView::setVideoEnable(bool flag)
{
    controlsEnabled = flag;
    ui->videoControlBackButton->setEnabled(flag);
    ui->videoControlPauseButton->setEnabled(flag);
    ui->videoControlForwardButton->setEnabled(flag);
    ui->videoTimeHorizontalSlider->setEnabled(flag);
}

// If the player reports a negative length, the manager keeps its last length; a length n gives the
// range 0..n, and the slider pulls its value into that range.
void VideoCourseView::showLength()
{
    const int n = courseManager->getVideoLength();
    ui->videoTotalTimelineLabel->setText(timeText(n));
    ui->videoTimeHorizontalSlider->setRange(0, n);
}

void VideoCourseView::showPosition(int ms)
{
    ui->videoRealTimelineLabel->setText(timeText(ms));
    ui->videoTimeHorizontalSlider->setValue(ms);
}

void VideoCourseView::leaveEnd()
{
    if (!showingEnd)
        return;
    showingEnd = false;
    showPosition(0);
}

void VideoCourseView::onMediaPlayerTimeChanged()
{
    // While the user holds the thumb, the position is not updated, so it does not jump under the
    // mouse; the release seeks.
    if (dragging)
        return;
    leaveEnd();
    // libVLC refines the length of some files (a first guess from the bit rate) as it reads
    // them: the range follows it, set before the position so that this is not cut to the old one.
    // A report queued before a close leaves the closed file's range at 0.
    if (courseManager->outputWidget())
        showLength();
    // getVideoTime also stores the player's time for this file, so the file can reopen at that
    // position.
    showPosition(courseManager->getVideoTime());
}

void VideoCourseView::onMediaPlayerLengthChanged()
{
    // The restart's first length is libVLC's first guess again, often longer: with the end
    // still shown, the thumb would move back before the position is reset.
    if (!dragging)
        leaveEnd();
    showLength();
}

void VideoCourseView::onMediaPlayerPlaying()
{
    paused = false;
    showPauseState(false);
    // This runs on every Playing and Paused report but acts only once per opened file, after which
    // the manager's started flag is set.
    courseManager->applyStoredState();
    if (controlsEnabled)
        ui->videoControlPauseButton->setEnabled(true);
}

void VideoCourseView::onMediaPlayerPaused()
{
    paused = true;
    showPauseState(true);
    courseManager->applyStoredState();
    if (controlsEnabled)
        ui->videoControlPauseButton->setEnabled(true);
}

void VideoCourseView::onMediaPlayerEndReached()
{
    // The player reports its time a few times a second, the last time up to that much before
    // the end: the time line shows the end it has reached until the restart moves it back.
    if (courseManager->outputWidget() && !dragging) {
        // The range is refreshed first so that the end shown is the length reported now.
        showLength();
        showPosition(ui->videoTimeHorizontalSlider->maximum());
        showingEnd = true;
    }
    // A course video plays in a loop until it is closed.
    courseManager->setVideoPlay(false);
    // Stopping deleted the video widget; this builds a new one, attaches the player, starts it and
    // sets the manager's isPause to false.
    courseManager->setVideoPlay(true);
}

void VideoCourseView::onVideoTimeHorizontalSliderPressed()
{
    dragging = true;
}

void VideoCourseView::onVideoTimeHorizontalSliderMoved(int value)
{
    if (dragging)
        ui->videoRealTimelineLabel->setText(timeText(value));
}

void VideoCourseView::onVideoTimeHorizontalSliderReleased()
{
    dragging = false;
    // The manager clamps the value to 0..length, stores it for the file and sends it to the class
    // when the lecturer released the thumb.
    courseManager->setVideoTime(ui->videoTimeHorizontalSlider->value(), GlobalEnum::FromOwnUi);
}

void VideoCourseView::onVideoControlBackButtonClicked()
{
    const int t = courseManager->getVideoTime();
    courseManager->setVideoTime(t - stepMs, GlobalEnum::FromOwnUi); // clamped to 0 there
}

void VideoCourseView::onVideoControlForwardButtonClicked()
{
    // A qint64 sum cannot overflow; the cap keeps it within int, and the manager then clamps it to
    // the known length: at 50000 of 60000 ms, 65000 becomes 60000.
    const qint64 t = courseManager->getVideoTime();
    courseManager->setVideoTime(int(qMin<qint64>(t + stepMs, std::numeric_limits<int>::max())),
                                GlobalEnum::FromOwnUi);
}

void VideoCourseView::onVideoControlPauseButtonClicked()
{
    // Until the player reports the new state a second press is not taken.
    if (controlsEnabled)
        ui->videoControlPauseButton->setEnabled(false);
    // paused holds the state last reported by the player, so a press asks for the opposite of what
    // is shown.
    if (!courseManager->setVideoPause(!paused, GlobalEnum::FromOwnUi) && controlsEnabled) {
        // Refused (already in that state): no player event will come to enable it again.
        ui->videoControlPauseButton->setEnabled(true);
    }
}
