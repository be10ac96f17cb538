/*
 * Plays a recorded lesson. A ReviewMediaPlayer renders into a ReviewVideoWidget, and the bars
 * underneath show position and length while buttons and sliders drive play, pause, seek and
 * volume. slotGetVideoLists turns a video list reply into one MediaButton per playable entry and
 * opens the first, and each button opens its own address. Player signals move the controls and the
 * controls call the player back, so starting and stopping pass through onStartPlay and onStopPlay,
 * which check and uncheck the play button. endFlag, set at the end of the media, makes the next
 * play press open the file again, and closing stops playback and empties the list.
 */
#include "class/videoplayview.h"

#include "class/mediabutton.h"
#include "class/mediaslider.h"
#include "class/reviewresources.h"
#include "class/reviewvideowidget.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"
#include "utils/weburl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QTime>
#include <QToolBox>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Shared by the time bar and the tool bar, so both have the same background.
const QString kBarStyle = QStringLiteral("QWidget{background-color:#242D36;}");
const QString kTimeStyle = QStringLiteral("QLabel{background-color:#242D36;color:#7494aa;}");
} // namespace

VideoPlayView::VideoPlayView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    reviewResourcesInitial();
    setupForm();
    // Created without a parent, so the destructor stops and deletes it itself.
    mediaPlayer = new ReviewMediaPlayer(nullptr);
    // Added to videoLayout right after this, which gives it videoArea as its parent.
    videoWidget = new ReviewVideoWidget(nullptr);
    videoWidget->setObjectName(QStringLiteral("renderer"));
    videoLayout->addWidget(videoWidget);
    videoWidget->setPlayer(mediaPlayer);
    endFlag = false;
    // Must follow the creation of mediaPlayer, since most of the connections are made to it.
    connectControls();
}

VideoPlayView::~VideoPlayView()
{
    LOG_ENTRY(Debug);
    // Stopped before it is deleted.
    mediaPlayer->stop();
    delete mediaPlayer;
}

int VideoPlayView::volumePercent(int sliderValue)
{
    // Maps the 0 to 100 slider onto the player's scale by doubling: 50 gives 100 and 30 gives 60.
    // The result is clamped to maxVolume.
    return qBound(0, sliderValue * 2, ReviewMediaPlayer::maxVolume);
}

bool VideoPlayView::volumeDiffers(int outputPercent, int sliderValue)
{
    // Halves the player's volume back to the slider scale and reports a gap of two or more. Output
    // 100 against slider 51 gives a gap of 1, so nothing changes; against 52 it gives 2, so
    // setVolume sends a new level.
    return std::abs(outputPercent / 2 - sliderValue) >= 2;
}

QString VideoPlayView::timeText(qint64 ms)
{
    // Counts from midnight, so 3723000 ms reads 01:02:03.
    return QTime(0, 0, 0).addMSecs(int(ms)).toString(QStringLiteral("HH:mm:ss"));
}

void VideoPlayView::setupForm()
{
    setObjectName(QStringLiteral("VideoPlayView"));
    resize(600, 480);
    setWindowTitle(QStringLiteral("Form"));
    auto *centorLayout = new QVBoxLayout(this);
    centorLayout->setObjectName(QStringLiteral("centorLayout"));
    centorLayout->setSpacing(0);
    centorLayout->setContentsMargins(0, 0, 0, 0);

    auto *mainLayout = new QHBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    videoArea = new QWidget(this);
    videoArea->setObjectName(QStringLiteral("videoArea"));
    videoArea->setStyleSheet(QStringLiteral("QWidget{background-color:#1d262e;}"));
    videoLayout = new QVBoxLayout(videoArea);
    videoLayout->setObjectName(QStringLiteral("videoLayout"));
    videoLayout->setSpacing(0);
    videoLayout->setContentsMargins(2, 0, 2, 0);
    auto *listSide = new QHBoxLayout();
    listSide->setObjectName(QStringLiteral("horizontalLayout"));
    listSide->setSpacing(0);
    toolBox = new QToolBox(this);
    toolBox->setObjectName(QStringLiteral("toolBox"));
    toolBox->setStyleSheet(
        QStringLiteral("QToolBox{background-color:black;}QToolBox:tab{color:blue;border-left:1px solid white;}"));
    // Created without a parent; addItem below hands it to the tool box.
    playList = new QWidget();
    playList->setObjectName(QStringLiteral("playList"));
    playList->setStyleSheet(QStringLiteral("QWidget{background-color:black;margin-left:1px;border:no;}"));
    toolBox->addItem(playList, QStringLiteral("课程列表"));
    listLayout = new QVBoxLayout(playList);
    listLayout->setSpacing(2);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->setAlignment(Qt::AlignTop);
    // The list side stays hidden until displayBtn is toggled on.
    toolBox->hide();
    listSide->addWidget(toolBox);
    // The video area takes 8 parts of the width and the list side 2.
    mainLayout->addWidget(videoArea, 8);
    mainLayout->addLayout(listSide, 2);

    timeWidget = new QWidget(this);
    timeWidget->setObjectName(QStringLiteral("timeWidget"));
    timeWidget->setFixedHeight(28);
    timeWidget->setStyleSheet(kBarStyle);
    auto *outerTime = new QHBoxLayout(timeWidget);
    outerTime->setObjectName(QStringLiteral("Layout"));
    auto *timeLayout = new QHBoxLayout();
    timeLayout->setObjectName(QStringLiteral("timeLayout"));
    timeLayout->setContentsMargins(0, 0, 0, 0);
    currentLabel = new QLabel(QStringLiteral("00:00:00"), timeWidget);
    currentLabel->setObjectName(QStringLiteral("currentTimeLabel"));
    currentLabel->setStyleSheet(kTimeStyle);
    slider = new MediaSlider(timeWidget);
    slider->setObjectName(QStringLiteral("progressSlider"));
    slider->setFixedHeight(5);
    totalLabel = new QLabel(QStringLiteral("00:00:00"), timeWidget);
    totalLabel->setObjectName(QStringLiteral("totalTimeLabel"));
    totalLabel->setStyleSheet(kTimeStyle);
    timeLayout->addWidget(currentLabel);
    timeLayout->addWidget(slider);
    timeLayout->addWidget(totalLabel);
    outerTime->addLayout(timeLayout);

    toolWidget = new QWidget(this);
    toolWidget->setObjectName(QStringLiteral("toolWidget"));
    toolWidget->setStyleSheet(kBarStyle);
    toolLayout = new QHBoxLayout(toolWidget);
    toolLayout->setObjectName(QStringLiteral("toolLayout"));
    toolLayout->setContentsMargins(2, 0, 2, 0);
    toolLayout->setAlignment(Qt::AlignTop);
    // Kept as a member so that slotRestoreOrMaxsize can change how much room it takes.
    firstSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    toolLayout->addItem(firstSpacer);
    horizontalWidget = new QWidget(toolWidget);
    horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    auto *playLayout = new QHBoxLayout(horizontalWidget);
    playLayout->setObjectName(QStringLiteral("playLayout"));
    playLayout->setSpacing(56);
    forwardBtn = new QPushButton(horizontalWidget);
    forwardBtn->setObjectName(QStringLiteral("forwardBtn"));
    forwardBtn->setFixedSize(32, 32);
    forwardBtn->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/image/media/leftadd);}"));
    playOrStopBtn = new QPushButton(horizontalWidget);
    playOrStopBtn->setObjectName(QStringLiteral("playOrStopBtn"));
    playOrStopBtn->setFixedSize(32, 32);
    // Checked means playing. Its toggled signal drives playOrPause, and onStartPlay and onStopPlay
    // set it to follow the player.
    playOrStopBtn->setCheckable(true);
    playOrStopBtn->setChecked(false);
    playOrStopBtn->setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/image/media/paused);}"
                                                "QPushButton:checked{border-image:url(:/image/media/playing);}"));
    backwardBtn = new QPushButton(horizontalWidget);
    backwardBtn->setObjectName(QStringLiteral("backwardBtn"));
    backwardBtn->setFixedSize(32, 32);
    backwardBtn->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/image/media/rightadd);}"));
    playLayout->addWidget(forwardBtn);
    playLayout->addWidget(playOrStopBtn);
    playLayout->addWidget(backwardBtn);
    toolLayout->addWidget(horizontalWidget);
    toolLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    speakBtn = new QPushButton(toolWidget);
    speakBtn->setObjectName(QStringLiteral("speakBtn"));
    speakBtn->setFixedSize(16, 16);
    speakBtn->setStyleSheet(QStringLiteral("border-image: url(:/image/media/audioVolume.png);"));
    volume = new QSlider(Qt::Horizontal, toolWidget);
    volume->setObjectName(QStringLiteral("VolumeSlider"));
    volume->setFixedWidth(100);
    volume->setRange(0, 100);
    // The middle: nominal volume, as the player starts.
    volume->setValue(50);
    volume->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{background:transparent;height:6px;}"
        "QSlider::sub-page:horizontal{background:#0081ff;height:4px;border-radius:2px;}"
        "QSlider::add-page:horizontal{background:#bee1ff;height:4px;border-radius:2px;}"));
    displayBtn = new QPushButton(QStringLiteral("列表"), toolWidget);
    displayBtn->setObjectName(QStringLiteral("displayBtn"));
    displayBtn->setFixedSize(50, 32);
    displayBtn->setCheckable(true);
    displayBtn->setEnabled(false);
    displayBtn->setStyleSheet(QStringLiteral("QPushButton{background-color:transparent;color:transparent;}"));
    displayBtn->setToolTip(QStringLiteral("播放/暂停"));
    toolLayout->addWidget(speakBtn);
    toolLayout->addWidget(volume);
    toolLayout->addWidget(displayBtn);

    // Height shares: 10 for the video, 1 for the time bar, and only what it needs for the tool
    // bar.
    centorLayout->addLayout(mainLayout, 10);
    centorLayout->addWidget(timeWidget, 1);
    centorLayout->addWidget(toolWidget, 0);
}

void VideoPlayView::connectControls()
{
    connect(playOrStopBtn, &QPushButton::toggled, this, &VideoPlayView::playOrPause);
    // Dragging seeks on every move, and pressing seeks to the value the slider holds at that
    // moment.
    connect(slider, &QSlider::sliderMoved, this, qOverload<int>(&VideoPlayView::seek));
    connect(slider, &QSlider::sliderPressed, this, qOverload<>(&VideoPlayView::seek));
    // Both a press and any value change, whether from the user or from code, send the level to the
    // player.
    connect(volume, &QSlider::sliderPressed, this, &VideoPlayView::setVolume);
    connect(volume, &QSlider::valueChanged, this, &VideoPlayView::setVolume);
    connect(backwardBtn, &QPushButton::clicked, mediaPlayer, &ReviewMediaPlayer::seekForward);
    connect(forwardBtn, &QPushButton::clicked, mediaPlayer, &ReviewMediaPlayer::seekBackward);
    connect(mediaPlayer, &ReviewMediaPlayer::seekFinished, this, &VideoPlayView::onSeekFinished);
    connect(mediaPlayer, &ReviewMediaPlayer::mediaStatusChanged, this, &VideoPlayView::onMediaStatusChanged);
    connect(mediaPlayer, &ReviewMediaPlayer::error, this, &VideoPlayView::handleError);
    connect(mediaPlayer, &ReviewMediaPlayer::started, this, &VideoPlayView::onStartPlay);
    connect(mediaPlayer, &ReviewMediaPlayer::stopped, this, &VideoPlayView::onStopPlay);
    connect(mediaPlayer, &ReviewMediaPlayer::paused, this, &VideoPlayView::onPaused);
    connect(mediaPlayer, &ReviewMediaPlayer::positionChanged, this, &VideoPlayView::onPositionChange);
    // libVLC learns the length and whether it can seek after playing has started.
    connect(mediaPlayer, &ReviewMediaPlayer::durationChanged, this, [this](qint64 ms) {
        slider->setRange(int(mediaPlayer->mediaStartPosition()), int(ms));
        totalLabel->setText(timeText(ms));
    });
    // The slider can be used only while the player reports the media as seekable.
    connect(mediaPlayer, &ReviewMediaPlayer::seekableChanged, slider, &QWidget::setEnabled);
    connect(displayBtn, &QPushButton::toggled, this, &VideoPlayView::onSetListVisiable);
}

void VideoPlayView::slotGetVideoLists(const QString &json)
{
    RecordList list;
    // A reply that does not parse adds nothing and opens nothing.
    if (!StringUtil::httpJsonToList(json, list))
        return;
    // The addresses may carry access tokens: only the count and titles reach the log.
    LOG_ENTRY(Info) << "entries:" << list.size();
    bool first = true;
    for (const auto &element : qAsConst(list)) {
        const QVariant playId = element.value(QStringLiteral("playId"));
        const QVariant title = element.value(QStringLiteral("title"));
        const QVariant videoUrl = element.value(QStringLiteral("videoUrl"));
        // An entry lacking any of the three fields is skipped without a log line.
        if (!playId.isValid() || playId.isNull() || !title.isValid() || title.isNull() || !videoUrl.isValid()
            || videoUrl.isNull())
            continue;
        // Only web addresses are played; anything else counts as an entry without an address.
        if (!WebUrl::webAddress(videoUrl.toString()).isValid()) {
            qWarning() << "video entry without a web address skipped:" << playId.toString();
            continue;
        }
        qInfo() << "playId:" << playId.toString() << "title:" << title.toString();
        // Each playable entry is announced through signalAddList and gets a button that opens its
        // address.
        emit signalAddList(playId.toString(), title.toString(), videoUrl.toString());
        auto *button = new MediaButton(videoUrl.toString(), playList);
        button->setText(title.toString());
        connect(button, &MediaButton::btnClicked, this, &VideoPlayView::onOpenFile);
        listLayout->addWidget(button);
        // Only the first playable entry is opened here; the rest wait for their buttons.
        if (first) {
            first = false;
            onOpenFile(videoUrl.toString());
        }
    }
}

void VideoPlayView::slotRestoreOrMaxsize(const bool &maximized)
{
    LOG_ENTRY(Debug) << "width:" << width() << "maximized:" << maximized;
    // Maximized, the first spacer keeps its preferred 20 px instead of expanding. The layout is
    // invalidated because it does not pick up a spacer's new size by itself.
    firstSpacer->changeSize(20, 20, maximized ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                            QSizePolicy::Minimum);
    toolLayout->setAlignment(horizontalWidget, Qt::AlignCenter);
    toolLayout->invalidate();
}

void VideoPlayView::onOpenFile(QString url)
{
    // Any media that is playing is stopped before the new address is played.
    if (mediaPlayer->isPlaying())
        mediaPlayer->stop();
    current = url;
    // Opening starts from the beginning: the end of an earlier playing is over, so the
    // start that follows does not open the file a second time.
    endFlag = false;
    mediaPlayer->play(url);
}

void VideoPlayView::playOrPause(bool checked)
{
    qDebug() << "checked:" << checked;
    // After the end of the media, play opens the same address again from the start. Otherwise the
    // button pauses or resumes.
    if (checked && endFlag)
        onOpenFile(current);
    else if (checked)
        mediaPlayer->pause(false);
    else
        mediaPlayer->pause(true);
}

void VideoPlayView::onStartPlay()
{
    // Checking the button emits toggled when it was unchecked, so starting also passes through
    // playOrPause(true).
    playOrStopBtn->setChecked(true);
    // Range and length are read now, and durationChanged corrects them once the player learns them
    // later.
    slider->setRange(int(mediaPlayer->mediaStartPosition()), int(mediaPlayer->mediaStopPosition()));
    slider->setValue(0);
    slider->setEnabled(mediaPlayer->isSeekable());
    totalLabel->setText(timeText(mediaPlayer->mediaStopPosition()));
    // Applies the slider's level to the new media when the player's volume is off by two or more
    // steps.
    setVolume();
}

void VideoPlayView::onStopPlay()
{
    slider->setValue(0);
    slider->setDisabled(true);
    slider->setRange(0, 0);
    currentLabel->setText(QStringLiteral("00:00:00"));
    totalLabel->setText(QStringLiteral("00:00:00"));
    // Unchecking a checked button goes through playOrPause(false), which asks the player to pause.
    playOrStopBtn->setChecked(false);
}

void VideoPlayView::onPositionChange(qint64 ms)
{
    // The slider is not moved while the user holds it, so playback does not pull a drag back.
    if (mediaPlayer->isSeekable() && !slider->isSliderDown())
        slider->setValue(int(ms));
    currentLabel->setText(timeText(ms));
}

void VideoPlayView::onPaused(bool paused)
{
    if (paused) {
        qDebug() << "start pausing...";
        playOrStopBtn->setIcon(QIcon(QStringLiteral(":/image/media/play")));
    } else {
        qDebug() << "stop pausing...";
        playOrStopBtn->setIcon(QIcon(QStringLiteral(":/image/media/pause")));
    }
}

void VideoPlayView::onMediaStatusChanged()
{
    // Only the player's own signal is handled; a call from anywhere else is logged and ignored.
    if (sender() != mediaPlayer) {
        qWarning() << "invalid sender() " << sender();
        return;
    }
    QString text;
    switch (mediaPlayer->mediaStatus()) {
    case ReviewMediaPlayer::NoMedia:
        text = QStringLiteral("No media");
        break;
    case ReviewMediaPlayer::LoadingMedia:
        text = QStringLiteral("Loading...");
        break;
    case ReviewMediaPlayer::LoadedMedia:
        text = QStringLiteral("Loaded");
        break;
    case ReviewMediaPlayer::StalledMedia:
        text = QStringLiteral("Stalled");
        break;
    case ReviewMediaPlayer::BufferingMedia:
        text = QStringLiteral("Buffering...");
        // Buffering means playback is under way again, so a play press no longer reopens the file.
        endFlag = false;
        break;
    case ReviewMediaPlayer::BufferedMedia:
        text = QStringLiteral("Buffered");
        break;
    case ReviewMediaPlayer::EndOfMedia:
        text = QStringLiteral("play end...");
        // Marks the end, so the next play press reopens the file from the start.
        endFlag = true;
        break;
    case ReviewMediaPlayer::InvalidMedia:
        text = QStringLiteral("Invalid meida");
        break;
    default:
        // Any status not listed resets the controls as if playback had stopped.
        onStopPlay();
        break;
    }
    qInfo() << "status changed: " << text;
}

void VideoPlayView::seek(int value)
{
    mediaPlayer->seek(value);
}

void VideoPlayView::seek()
{
    // Seeks to wherever the slider's value stands when it is pressed.
    seek(slider->value());
}

void VideoPlayView::onSeekFinished(qint64 ms)
{
    qDebug("seek finished at %lld/%lld", static_cast<long long>(ms), static_cast<long long>(mediaPlayer->position()));
}

void VideoPlayView::setVolume()
{
    const int value = volume->value();
    const int percent = volumePercent(value);
    const int output = mediaPlayer->volume();
    // A negative player volume skips the update. The tooltip is set either way, for example to 1
    // for slider 50.
    if (output >= 0 && volumeDiffers(output, value))
        mediaPlayer->setVolume(percent);
    volume->setToolTip(QString::number(percent / 100.0));
}

void VideoPlayView::handleError(const QString &text)
{
    qWarning() << "player error:" << text;
    // Stopped first, so the modal box below waits over a stopped player.
    mediaPlayer->stop();
    QMessageBox box(QMessageBox::Warning, tr("错误提示"), tr("打开媒体失败！"), QMessageBox::Ok, this);
    box.exec();
}

void VideoPlayView::onSetListVisiable(bool visible)
{
    toolBox->setVisible(visible);
}

void VideoPlayView::clearList()
{
    // Calls takeAt(0) until the layout is empty. Each button is hidden at once and deleted later
    // from the event loop; only the layout item itself is deleted here.
    while (QLayoutItem *item = listLayout->takeAt(0)) {
        if (QWidget *button = item->widget()) {
            button->hide();
            button->deleteLater();
        }
        delete item;
    }
}

void VideoPlayView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    // Playback stops and the list empties before signalClose, so a listener sees the window
    // already cleared, and the next slotGetVideoLists starts from an empty list.
    mediaPlayer->stop();
    videoWidget->clear();
    clearList();
    emit signalClose();
    QWidget::closeEvent(event);
}
