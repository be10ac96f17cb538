/*
 * The lecturer's WebRTC video panel: an LStreamMediaManager carries the streams and the
 * class-server messages, and reports class start and stop results back to the panel. The start
 * button runs the state cycle Idle, Starting, Running, Stopping, Idle; with automatic recording,
 * the recording's start and end are steps of that cycle. Frames from the manager go to
 * currentShow, either the panel's own picture or one inside a separate full-screen window. A
 * volume tool with one slider serves the microphone or the speaker, whichever toolTarget names.
 */
#include "media/mediaviewwebrtc.h"
#include "ui_mediaviewwebrtc.h"

#include "media/mediaviewresources.h"
#include "media/videoshowwebrtc.h"
#include "media/videoviewfull.h"
#include "record/screenrecorder.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/titleview.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>

namespace {

// Prefix for every button picture; picture names are appended to it.
const QString kPictureFolder = QStringLiteral(":/clsrc/image/mediaview/");

const char *const kSetSliderStyle =
    "QSlider{background:transparent;height:20px;}"
    "QSlider::groove:horizontal{height:4px;border-radius:1px;background:#FFFFFF;}"
    "QSlider::sub-page:horizontal{border-radius:1px;background:#249C00;}"
    "QSlider::add-page:horizontal{border-radius:1px;background:#FFFFFF;}"
    "QSlider::handle:horizontal{width:8px;height:8px;background:#E4F2E4;border:1px solid #56AC3C;"
    "margin:-3 0px;}";

// key is compared with the text passed to setStartOpenStyle; a null hoverPicture means no hover
// rule.
struct StartKey
{
    const char *key;
    const char *picture;
    const char *hoverPicture;
};

// The start button's picture for each key of the lesson states.
const StartKey kStartKeys[] = {
    {"上课", "startCourse.png", "startCourse2.png"},
    {"下课", "endCourse.png", "endCourse2.png"},
    {"正在退出", "ending.png", nullptr},
    {"正在启动", "starting.png", nullptr},
};

// Per state: the start key, whether the start button can be clicked, and whether incoming frames
// are shown.
struct StateRow
{
    MediaViewWebrtc::UserState state;
    const char *key;
    bool enabled;
    bool showVideo;
};

// Only Running shows frames; the two transient states disable the button, so clicks during them
// cannot reach teacherStartOpenClicked.
const StateRow kStateRows[] = {
    {MediaViewWebrtc::TeacherClassIdle, "上课", true, false},
    {MediaViewWebrtc::TeacherClassStarting, "正在启动", false, false},
    {MediaViewWebrtc::TeacherClassRunning, "下课", true, true},
    {MediaViewWebrtc::TeacherClassStopping, "正在退出", false, false},
};

} // namespace

MediaViewWebrtc::MediaViewWebrtc(const unsigned int h, QWidget *parent)
    : QWidget(parent), form(new Ui::MediaViewWebrtc)
{
    isLect = GlobalFunc::isCurrentUserLect();
    LOG_ENTRY(Info) << "parent:" << parent;
    qRegisterMetaType<MediaViewWebrtc::UserState>("MediaViewWebrtc::UserState");
    // The style sheet read next is a resource, so registration must come first.
    mediaViewResourcesInitial();
    form->setupUi(this);
    QFile styleFile(QStringLiteral(":/clsrc/qss/mediaviewwebrtc.qss"));
    if (styleFile.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleFile.readAll()));
    else
        qWarning() << "the style sheet could not be read:" << styleFile.fileName();
    // This runs before toolInitial, so toolWidget and currentShow may still be null here;
    // setUserState and setStartOpenStyle check both.
    setUserState(TeacherClassIdle);
    soundInitial();
    managerInitial();
    fullInitial(h);
    toolInitial();
}

// The full-screen window was created without a parent, so the panel deletes it itself.
MediaViewWebrtc::~MediaViewWebrtc()
{
    LOG_ENTRY(Debug);
    if (manager)
        manager->deleteLater();
    // The holder is the window's content and goes with it.
    if (fullWindow)
        fullWindow->deleteLater();
    delete form;
}

// --- Set-up

void MediaViewWebrtc::soundInitial()
{
    // The microphone button appears only while the class runs; setUserState shows it for Running
    // and hides it again for Idle.
    form->micBtn->hide();
    // The sound server is never waited for: devices not known yet are left off, and set up
    // once it has answered.
    soundDevicesInitial();
    if (!soundControl.isReady())
        soundControl.whenReady(this, [this] { soundDevicesInitial(); });
}

// For each device whose mute state can be read, a muted one gets set(-2) first, then both the
// device and the bar slider take startLevel; the bar picture changes only when the device had been
// muted.
void MediaViewWebrtc::soundDevicesInitial()
{
    bool ok = false;
    const bool micWasMuted = soundControl.getMicrophoneMute(ok);
    if (ok) {
        if (micWasMuted)
            soundControl.setMicrophone(-2);
        soundControl.setMicrophone(startLevel);
        // setValue emits no sliderMoved, so this does not pass back through barSliderMoved.
        form->micSlider->setValue(startLevel);
        form->micBtn->setChecked(false);
        if (micWasMuted)
            showBarPicture(form->micBtn, QStringLiteral("microOn"));
    }
    const bool spkWasMuted = soundControl.getSpeakerMute(ok);
    if (ok) {
        if (spkWasMuted)
            soundControl.setSpeaker(-2);
        soundControl.setSpeaker(startLevel);
        form->spkSlider->setValue(startLevel);
        form->spkBtn->setChecked(false);
        if (spkWasMuted)
            showBarPicture(form->spkBtn, QStringLiteral("speakOn"));
    }
}

void MediaViewWebrtc::managerInitial()
{
    // The manager is a child of the panel; all class-server stream messages go to it directly, not
    // through the panel.
    manager = new LStreamMediaManager(g_userId, GlobalEnum::GroupType(g_classType), this);
    connect(manager, &LStreamMediaManager::sendRemoteStream, this, &MediaViewWebrtc::onStream);
    // Without the socket manager, the manager gets no class-server messages and the start, end and
    // share signals never arrive.
    if (g_socketClientManager) {
        SocketClientManager *socket = g_socketClientManager;
        connect(socket, &SocketClientManager::readStreamMediaMessage, manager,
                &LStreamMediaManager::readSocketMessageIn);
        connect(socket, &SocketClientManager::signalStartClass, this, &MediaViewWebrtc::onSlotStudentStartClass);
        connect(socket, &SocketClientManager::signalEndClass, this, &MediaViewWebrtc::onSlotStudentEndClass);
        connect(socket, &SocketClientManager::signalAliyunShare, this, &MediaViewWebrtc::signalShareRtmp);
    }
    connect(manager, &LStreamMediaManager::signalMediaManagerInfo, this, &MediaViewWebrtc::slotMediaManagerInfo);
    connect(manager, &LStreamMediaManager::signalInteractRequestResult, this,
            &MediaViewWebrtc::slotInteractRequestResult);
    // Presence changes reach the manager only through these panel signals.
    connect(this, &MediaViewWebrtc::signalUserOnline, manager, &LStreamMediaManager::slotUserOnline);
    connect(this, &MediaViewWebrtc::signalUserOffline, manager, &LStreamMediaManager::slotUserOffline);
    connect(this, &MediaViewWebrtc::signalRelativeOnline, manager, &LStreamMediaManager::slotRelativeOnline);
    connect(this, &MediaViewWebrtc::signalRelativeOffline, manager, &LStreamMediaManager::slotRelativeOffline);
    connect(this, &MediaViewWebrtc::signalUserAVClose, manager, &LStreamMediaManager::slotUserAVClose);
}

// Closing the window hides the holder and sends frames back to the panel's picture; the holder's
// signalShowOut shows the window again.
void MediaViewWebrtc::fullInitial(unsigned int h)
{
    LOG_ENTRY(Debug) << "h:" << h;
    fullHolder = new VideoViewFull(int(h), nullptr);
    fullWindow = new TitleView(fullHolder, QStringLiteral("视频"), 0, nullptr);
    fullWindow->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    connect(fullWindow, &TitleView::signalClose, fullHolder, &VideoViewFull::setHide);
    connect(fullWindow, &TitleView::signalClose, this, &MediaViewWebrtc::onFullVideoHide);
    connect(fullHolder, &VideoViewFull::signalShowOut, fullWindow, qOverload<>(&TitleView::show));
}

void MediaViewWebrtc::toolInitial()
{
    panelShow = new VideoShowWebrtc(this);
    form->vlay_video->addWidget(panelShow, 0, 0, 2, 1);

    toolWidget = new QWidget(this);
    toolWidget->setStyleSheet(QStringLiteral("background-color:rgba(0,0,0,0.5);"));
    toolLayout = new QHBoxLayout(toolWidget);
    setBtn = new QPushButton(toolWidget);
    setBtn->setCheckable(true);
    showToolPicture(QStringLiteral("microOn"));
    // Left margin only; the bar is otherwise flush with the picture.
    toolLayout->setContentsMargins(24, 0, 0, 0);
    toolLayout->addWidget(setBtn);
    setSlider = new QSlider(Qt::Horizontal, toolWidget);
    // Values from the device are clamped to 0–99 when the slider takes them.
    setSlider->setRange(0, 99);
    setSlider->setFixedWidth(201);
    setSlider->setStyleSheet(QString::fromLatin1(kSetSliderStyle));
    toolLayout->addWidget(setSlider);
    // Row span -1 stretches over every row, and bottom alignment lays the bar over the lower edge
    // of the picture.
    form->vlay_video->addWidget(toolWidget, 0, 0, -1, 1, Qt::AlignBottom);
    toolWidget->hide();

    form->toolWidget->setStyleSheet(QStringLiteral("background-color:rgba(0,0,0);"));
    // Set before setStartOpenStyle so its default-picture step has a target.
    currentShow = panelShow;
    form->startOpen->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background-color:#397200;}QPushButton:hover{background-color:"
                       "#448900;}QPushButton:pressed{background-color:#2d5B00;}"));
    // setUserState(TeacherClassIdle) in the constructor returns early when the state is already
    // Idle and ran before currentShow existed, so the idle look is applied here directly.
    setStartOpenStyle(QStringLiteral("上课"), true, false);
    connect(form->startOpen, &QPushButton::clicked, this, &MediaViewWebrtc::slotStartOpenClicked);
    connect(setBtn, &QPushButton::clicked, this, &MediaViewWebrtc::on_setBtn_clicked);
    connect(setSlider, &QSlider::sliderMoved, this, &MediaViewWebrtc::on_setSlider_sliderMoved);
    form->micSlider->hide();
    form->spkSlider->hide();
    // Without text, the button shows only its border-image picture.
    form->startOpen->setText(QString());
}

void MediaViewWebrtc::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resize events can arrive before toolInitial has built setBtn; nothing is sized until then.
    if (!setBtn)
        return;
    // Everything scales with the panel height; for example, a height of 600 gives s = 50: a 64 px
    // bar, a 150×50 start button and 50×50 square buttons.
    const int s = height() / 12;
    form->toolWidget->setFixedHeight(s + 14);
    form->startOpen->setFixedSize(3 * s, s);
    for (QPushButton *button : {form->fullScreen, form->micBtn, form->spkBtn, setBtn})
        button->setFixedSize(s, s);
}

// --- Widgets for the board and for tests

QPushButton *MediaViewWebrtc::startButton() const
{
    return form->startOpen;
}

QPushButton *MediaViewWebrtc::microphoneButton() const
{
    return form->micBtn;
}

QPushButton *MediaViewWebrtc::speakerButton() const
{
    return form->spkBtn;
}

QPushButton *MediaViewWebrtc::fullScreenButton() const
{
    return form->fullScreen;
}

QWidget *MediaViewWebrtc::bar() const
{
    return form->toolWidget;
}

// --- MediaViewInterface

void MediaViewWebrtc::initialLater()
{
    // Only logs; set-up is complete once the constructor returns.
    LOG_ENTRY(Debug);
}

int MediaViewWebrtc::getPushStreamState()
{
    return pushStreamState;
}

void MediaViewWebrtc::stopAllPullStream()
{
}

void MediaViewWebrtc::stopPullStream(const QString &uid)
{
    Q_UNUSED(uid)
}

PushStreamInterface *MediaViewWebrtc::getPushStreamInterface()
{
    // Non-null once the constructor has run, since managerInitial always creates it.
    return manager;
}

void MediaViewWebrtc::sendLateState(const QString &uid)
{
    LOG_ENTRY(Debug) << "pid:" << uid;
    if (manager)
        manager->sendLateState(uid);
}

void MediaViewWebrtc::stopPushStreamLect()
{
    // Lecturer and listener stops both close the manager's client the same way.
    if (manager)
        manager->slotClientClose();
}

void MediaViewWebrtc::stopPushStreamListener()
{
    if (manager)
        manager->slotClientClose();
}

void MediaViewWebrtc::lectOnline(const QString &uid)
{
    Q_UNUSED(uid)
}

// --- Lesson state

void MediaViewWebrtc::setUserState(UserState newState)
{
    LOG_ENTRY(Debug) << "state:" << newState << "userState:" << state;
    // Repeating the current state does nothing, so signalUserStateChange fires once per real
    // change.
    if (newState == state)
        return;
    state = newState;
    emit signalUserStateChange(newState);
    if (newState == TeacherClassIdle) {
        if (toolWidget)
            toolWidget->hide();
        form->micBtn->hide();
    } else if (newState == TeacherClassRunning) {
        micMuted = false;
        // setValue emits no sliderMoved, so resetting the tool slider writes nothing to the
        // device.
        setSlider->setValue(startLevel);
        showBarPicture(form->micBtn, QStringLiteral("microOn"));
        showToolPicture(QStringLiteral("microOn3"));
        form->micBtn->show();
    }
    // A state without a row leaves the start button as it was.
    for (const StateRow &row : kStateRows) {
        if (row.state == newState) {
            setStartOpenStyle(QString::fromUtf8(row.key), row.enabled, row.showVideo);
            break;
        }
    }
}

void MediaViewWebrtc::setStartOpenStyle(const QString &key, bool enabled, bool showVideo)
{
    bool known = false;
    // Example: the key for Running yields endCourse.png with a hover rule for endCourse2.png; the
    // two transient keys get no hover rule.
    for (const StartKey &entry : kStartKeys) {
        if (key != QString::fromUtf8(entry.key))
            continue;
        known = true;
        QString style = QStringLiteral("QPushButton{border-image: url(%1%2);background-color:transparent;}")
                            .arg(kPictureFolder, QLatin1String(entry.picture));
        if (entry.hoverPicture)
            style += QStringLiteral("QPushButton:hover{border-image: url(%1%2);background-color:transparent;}")
                         .arg(kPictureFolder, QLatin1String(entry.hoverPicture));
        form->startOpen->setStyleSheet(style);
        break;
    }
    // An unknown key hides the button, and nothing in this method shows it again.
    if (!known)
        form->startOpen->hide();
    form->startOpen->setEnabled(enabled);
    if (!showVideo && currentShow)
        currentShow->showDefaultImage();
    // onStream drops frames while this is false, so the default picture set just above stays on
    // screen.
    videoShown = showVideo;
}

void MediaViewWebrtc::slotStartOpenClicked()
{
    teacherStartOpenClicked();
}

void MediaViewWebrtc::teacherStartOpenClicked()
{
    LOG_ENTRY(Debug) << "userState:" << state;
    // Idle starts the class, Running stops it; clicks in the transient states are ignored.
    switch (state) {
    case TeacherClassIdle:
        g_shareActive = false;
        setUserState(TeacherClassStarting);
        // With automatic recording, the class starts only in slotRecordSuccess once the recording
        // runs.
        if (g_autoRecord) {
            emit signalRecordRequest(true);
        } else if (manager) {
            // Without the automatic recording no recording start would start the class.
            manager->startClass();
        }
        break;
    case TeacherClassRunning:
        setUserState(TeacherClassStopping);
        if (manager)
            manager->stopClass();
        break;
    default:
        break;
    }
}

void MediaViewWebrtc::slotRecordSuccess()
{
    LOG_ENTRY(Debug) << "userState:" << state;
    // Only a recording that this panel asked for starts the class.
    if (state != TeacherClassStarting) {
        qWarning() << "a recording started outside a class start; the class is not started. userState:" << state;
        return;
    }
    if (manager)
        manager->startClass();
}

void MediaViewWebrtc::slotRecordFail(int errorType)
{
    LOG_ENTRY(Debug) << "userState:" << state << "errorType:" << errorType;
}

void MediaViewWebrtc::onSlotRecordEnd()
{
    LOG_ENTRY(Debug) << "userState:" << state;
    // The recording's end completes a stop: from Stopping it announces the end and returns to
    // Idle.
    if (state == TeacherClassRunning) {
        // The recording ended by itself (an error while recording): the class goes on.
        qWarning() << "the recording ended while the class runs; the class goes on without it";
        return;
    }
    // From Starting, as after a failed start whose recording was stopped, the panel returns to
    // Idle without announcing an end, since no class began.
    if (state == TeacherClassStopping)
        emit signalClassBeginOrEnd(false);
    setUserState(TeacherClassIdle);
}

void MediaViewWebrtc::slotMediaManagerInfo(const MediaManagerInfo &info)
{
    LOG_ENTRY(Debug) << "info:" << info.type;
    // Type 0 moves to Running and announces the start, type 1 is a failure, type 2 ends the class;
    // other types are ignored.
    switch (info.type) {
    case 0:
        setUserState(TeacherClassRunning);
        showTip(QStringLiteral("上课成功"), tipResultSeconds);
        emit signalClassBeginOrEnd(true);
        break;
    case 1:
        if (state == TeacherClassRunning) {
            // The push of a running class broke off: the manager has ended the class.
            showTip(QStringLiteral("直播中断，课程已结束"), tipResultSeconds);
            endClassHere();
            break;
        }
        showTip(QStringLiteral("上课失败"), tipResultSeconds);
        // With automatic recording, the recording is stopped first and onSlotRecordEnd brings the
        // panel back to Idle; without it, Idle follows at once.
        if (g_autoRecord)
            emit signalRecordRequest(false);
        else
            setUserState(TeacherClassIdle);
        break;
    case 2:
        showTip(QStringLiteral("下课成功"), tipResultSeconds);
        endClassHere();
        break;
    default:
        break;
    }
}

void MediaViewWebrtc::endClassHere()
{
    // The push may also end without a stop click: the class is over either way.
    if (state == TeacherClassRunning)
        setUserState(TeacherClassStopping);
    if (g_autoRecord) {
        emit signalRecordRequest(false);
    } else {
        if (state == TeacherClassStopping)
            emit signalClassBeginOrEnd(false);
        setUserState(TeacherClassIdle);
    }
}

// --- Stage

void MediaViewWebrtc::onStartPullStream(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    // The outcome arrives later through slotInteractRequestResult.
    if (manager)
        manager->requestInteract(uid);
}

void MediaViewWebrtc::slotInteractRequestResult(const QString &uid, LStreamMediaManager::InteractResult result)
{
    LOG_ENTRY(Debug) << "result:" << result;
    // Sending the request marks the student's camera on in the user list; a failed push, a busy
    // device or a take-off marks it off again. A success only adds a tip, since the mark was set
    // at the request, and refusals that send nothing leave the mark alone.
    switch (result) {
    case LStreamMediaManager::InteractRequestSent:
        emit sendUserListCamState(uid, true);
        showTip(QStringLiteral("学生正在上讲台"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractPushSucceeded:
        showTip(QStringLiteral("学生上讲台成功"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractPushFailed:
        emit sendUserListCamState(uid, false);
        showTip(QStringLiteral("学生上讲台失败"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractClassNotStarted:
        showTip(QStringLiteral("请先点击上课"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractTooFrequent:
        showTip(QStringLiteral("点击频繁，请稍后"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractSeatsFull:
        showTip(QStringLiteral("互动人数不能超过四个"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractDeviceBusy:
        emit sendUserListCamState(uid, false);
        showTip(QStringLiteral("学生设备繁忙"), tipResultSeconds);
        break;
    case LStreamMediaManager::InteractTakenOff:
        emit sendUserListCamState(uid, false);
        break;
    }
}

// --- Presence

void MediaViewWebrtc::userOnline(const QString &uid)
{
    // Presence slots only re-emit to the manager through the connections made in managerInitial.
    emit signalUserOnline(uid);
}

void MediaViewWebrtc::userOffline(const QString &uid)
{
    emit signalUserOffline(uid);
}

void MediaViewWebrtc::slotRelativeInfoOnline(const UserInfo &info)
{
    emit signalRelativeOnline(info.getUserId());
}

void MediaViewWebrtc::slotRelativeInfoOffline(const UserInfo &info)
{
    emit signalRelativeOffline(info.getUserId());
}

void MediaViewWebrtc::onSlotStudentStartClass()
{
    // The panel's user is the lecturer, who starts classes rather than joins them.
}

void MediaViewWebrtc::onSlotStudentEndClass()
{
}

// --- Pictures

void MediaViewWebrtc::onStream(const QImage &image)
{
    // Only Running sets videoShown, so in every other state the default picture stays.
    if (!videoShown || !currentShow)
        return;
    currentShow->showImage(image);
}

void MediaViewWebrtc::on_fullScreen_clicked()
{
    LOG_ENTRY(Debug);
    // Each click creates a fresh picture in the holder and blanks the panel's picture, and the new
    // picture takes all further frames.
    panelShow->showDefaultImage();
    // The panel's own picture lives in the layout and is never deleted; only an earlier
    // full-screen picture is.
    VideoShowWebrtc *previous = currentShow != panelShow ? currentShow : nullptr;
    auto *full = new VideoShowWebrtc(fullHolder);
    fullHolder->setShow(full);
    full->showDefaultImage();
    currentShow = full;
    // The holder hid the picture it held before; nothing shows it again.
    if (previous)
        previous->deleteLater();
}

void MediaViewWebrtc::onFullVideoHide()
{
    LOG_ENTRY(Debug);
    // Frames go back to the panel's picture, which shows its default picture until the next frame
    // arrives.
    currentShow = panelShow;
}

// --- Volume tool

void MediaViewWebrtc::showTip(const QString &text, uint seconds)
{
    // Every tip of the panel goes out through this one signal.
    emit sendMessageBoxTipOut(text, seconds);
}

bool MediaViewWebrtc::microphoneOff()
{
    bool ok = false;
    // A device counts as off when marked muted here or when its level reads 0.
    return micMuted || soundControl.getMicrophoneVolume(ok) == 0;
}

bool MediaViewWebrtc::speakerOff()
{
    bool ok = false;
    return spkMuted || soundControl.getSpeakerVolume(ok) == 0;
}

// One entry point for either device; a refused value is only logged, and the marks and pictures
// are not rolled back.
void MediaViewWebrtc::setDevice(bool microphone, int value)
{
    const bool applied = microphone ? soundControl.setMicrophone(value) : soundControl.setSpeaker(value);
    if (!applied)
        qWarning() << "the sound device did not take the value. microphone:" << microphone << "value:" << value;
}

void MediaViewWebrtc::setMuteMark(bool microphone, bool muted)
{
    (microphone ? micMuted : spkMuted) = muted;
}

void MediaViewWebrtc::showBarPicture(QPushButton *button, const QString &picture)
{
    // The picture name comes without ".png"; it is appended here.
    button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1%2.png);}").arg(kPictureFolder, picture));
}

void MediaViewWebrtc::showToolPicture(const QString &picture)
{
    setBtn->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1%2.png); background-color: transparent;}")
                              .arg(kPictureFolder, picture));
}

// The target's picture of one kind ("On3", "Off") on the tool button and on its bar button.
void MediaViewWebrtc::showToolTarget(const char *suffix)
{
    // toolTarget true means the microphone; for example, "Off" then gives microOff on both the
    // tool button and micBtn.
    const QString stem = toolTarget ? QStringLiteral("micro") : QStringLiteral("speak");
    const QString picture = stem + QLatin1String(suffix);
    showToolPicture(picture);
    showBarPicture(toolTarget ? form->micBtn : form->spkBtn, picture);
}

// Makes the microphone the tool's target and loads its device level into the slider; setValue
// emits no sliderMoved, so nothing is written back.
void MediaViewWebrtc::on_micBtn_clicked()
{
    toolTarget = true;
    bool ok = false;
    setSlider->setValue(int(soundControl.getMicrophoneVolume(ok)));
    const bool micOff = microphoneOff();
    showToolPicture(micOff ? QStringLiteral("microOff") : QStringLiteral("microOn3"));
    // At most one bar button stays checked: opening the tool for the microphone unchecks the
    // speaker button and redraws its picture plainly.
    if (form->micBtn->isChecked()) {
        form->spkBtn->setChecked(false);
        showBarPicture(form->spkBtn, speakerOff() ? QStringLiteral("speakOff") : QStringLiteral("speakOn"));
        showBarPicture(form->micBtn, micOff ? QStringLiteral("microOff") : QStringLiteral("microOn3"));
        toolWidget->show();
    } else {
        showBarPicture(form->micBtn, micOff ? QStringLiteral("microOff") : QStringLiteral("microOn"));
        toolWidget->hide();
    }
}

void MediaViewWebrtc::on_spkBtn_clicked()
{
    toolTarget = false;
    bool ok = false;
    setSlider->setValue(int(soundControl.getSpeakerVolume(ok)));
    // The tool picture uses speakerOff, so a level of 0 also shows as off here.
    showToolPicture(speakerOff() ? QStringLiteral("speakOff") : QStringLiteral("speakOn3"));
    // Here the bar pictures follow the mute marks alone.
    if (form->spkBtn->isChecked()) {
        form->micBtn->setChecked(false);
        showBarPicture(form->spkBtn, spkMuted ? QStringLiteral("speakOff") : QStringLiteral("speakOn3"));
        showBarPicture(form->micBtn, micMuted ? QStringLiteral("microOff") : QStringLiteral("microOn"));
        toolWidget->show();
    } else {
        showBarPicture(form->spkBtn, spkMuted ? QStringLiteral("speakOff") : QStringLiteral("speakOn"));
        toolWidget->hide();
    }
}

void MediaViewWebrtc::on_setBtn_clicked()
{
    const bool checked = setBtn->isChecked();
    LOG_ENTRY(Debug) << "checked:" << checked;
    // A checked tool button mutes the target: mark, Off pictures, set(-1) and a warning tip;
    // unchecking clears the mark, shows On3, sends set(-2) and an empty confirm tip.
    if (checked) {
        setMuteMark(toolTarget, true);
        showToolTarget("Off");
        setDevice(toolTarget, -1);
        showTip(toolTarget ? QStringLiteral("当前麦克风关闭") : QStringLiteral("当前扬声器关闭"), tipWarningSeconds);
    } else {
        setMuteMark(toolTarget, false);
        showToolTarget("On3");
        setDevice(toolTarget, -2);
        showTip(QString(), tipConfirmSeconds);
    }
}

void MediaViewWebrtc::sliderTip(int position)
{
    // Positions at or above quietLevel get the normal tip; lower positions get the low-volume
    // warning.
    if (position >= quietLevel)
        showTip(QStringLiteral("音量正常"), tipConfirmSeconds);
    else
        showTip(QStringLiteral("音量过小，可能影响通话质量"), tipWarningSeconds);
}

void MediaViewWebrtc::on_setSlider_sliderMoved(int position)
{
    LOG_ENTRY(Debug) << "position:" << position;
    // Each drag position is written as set(-2) followed by the level; position 0 then marks the
    // target muted, shows Off and sends set(-1).
    setDevice(toolTarget, -2);
    setDevice(toolTarget, position);
    if (position > 0) {
        setMuteMark(toolTarget, false);
        showToolTarget("On3");
        sliderTip(position);
    } else {
        setMuteMark(toolTarget, true);
        showToolTarget("Off");
        setDevice(toolTarget, -1);
        showTip(QStringLiteral("当前已静音"), tipWarningSeconds);
    }
}

void MediaViewWebrtc::on_micSlider_sliderMoved(int position)
{
    LOG_ENTRY(Debug) << "position:" << position;
    barSliderMoved(true, position);
}

void MediaViewWebrtc::on_spkSlider_sliderMoved(int position)
{
    LOG_ENTRY(Debug) << "position:" << position;
    barSliderMoved(false, position);
}

// The bar's own sliders (kept hidden): the level, and the bar button checked while muted.
void MediaViewWebrtc::barSliderMoved(bool microphone, int position)
{
    // Like the tool slider, but the bar button's checked state stands for the mute instead of a
    // mute mark.
    setDevice(microphone, -2);
    setDevice(microphone, position);
    QPushButton *button = microphone ? form->micBtn : form->spkBtn;
    if (position > 0) {
        button->setChecked(false);
        sliderTip(position);
    } else {
        button->setChecked(true);
        setDevice(microphone, -1);
        showTip(QStringLiteral("当前已静音"), tipWarningSeconds);
    }
}

void MediaViewWebrtc::slotHideWidget()
{
    // Without an application focus widget, the tool stays open.
    if (!QApplication::focusWidget())
        return;
    // Bar pictures return to their plain on or off look, dropping the highlighted On3 variant,
    // before the tool hides.
    showBarPicture(form->spkBtn, speakerOff() ? QStringLiteral("speakOff") : QStringLiteral("speakOn"));
    showBarPicture(form->micBtn, microphoneOff() ? QStringLiteral("microOff") : QStringLiteral("microOn"));
    toolWidget->hide();
}
