#include "course/videocoursemanager.h"

#include "container/filegraphsethash.h"
#include "course/coursesend.h"
#include "course/picturefiles.h"
#include "platform/vlcplayer.h"
#include "platform/vlcvideowidget.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDir>
#include <QStackedLayout>
#include <limits>

namespace {
// Positions travel as 32-bit milliseconds.
constexpr qint64 kLongest = std::numeric_limits<int>::max();
} // namespace

VideoCourseManager::VideoCourseManager(QStackedLayout *layout, QObject *parent)
    : QObject(parent), stack(layout), fileIdAll(new QString), fileRegistry(new FileGraphSetHash)
{
    LOG_ENTRY(Debug);
    libvlcInitial();
    if (!player->isValid())
        qCritical().noquote() << "VideoCourseManager::VideoCourseManager libvlcInitial failed!";
}

VideoCourseManager::~VideoCourseManager()
{
    LOG_ENTRY(Debug);
    libvlcRelease();
    delete fileIdAll;
    delete fileRegistry;
}

void VideoCourseManager::libvlcInitial()
{
    qDebug().noquote() << "VideoCourseManager::libvlcInitial";
    player = new VlcPlayer;
    libvlcAttachEvents();
}

void VideoCourseManager::libvlcAttachEvents()
{
    // The player's events come from libVLC's threads; they reach the view only queued.
    connect(player, &VlcPlayer::signalTimeChanged, this,
            &VideoCourseManager::signalMediaPlayerTimeChanged, Qt::QueuedConnection);
    connect(player, &VlcPlayer::signalPlaying, this,
            &VideoCourseManager::signalMediaPlayerPlaying, Qt::QueuedConnection);
    connect(player, &VlcPlayer::signalPaused, this, &VideoCourseManager::signalMediaPlayerPaused,
            Qt::QueuedConnection);
    connect(player, &VlcPlayer::signalEndReached, this,
            &VideoCourseManager::signalMediaPlayerEndReached, Qt::QueuedConnection);
    connect(player, &VlcPlayer::signalLengthChanged, this,
            &VideoCourseManager::signalMediaPlayerLengthChanged, Qt::QueuedConnection);
}

void VideoCourseManager::libvlcRelease()
{
    if (!player)
        return;
    qDebug().noquote() << "VideoCourseManager::libvlcRelease ";
    if (videoWidget)
        setVideoPlay(false);
    // Detaches the events and stops the player before libVLC is released.
    delete player;
    player = nullptr;
}

QString VideoCourseManager::findMediaFile(const QString &fia)
{
    const QFileInfoList entries = QDir(PictureFiles::folderOf(fia))
                                      .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                     QDir::Name);
    return entries.isEmpty() ? QString() : entries.first().absoluteFilePath();
}

VideoCourseMessage VideoCourseManager::record(VideoCourseMessage::VideoCourseType type,
                                              qint64 lengthMs) const
{
    VideoCourseMessage message;
    message.setVcmType(type);
    message.setFileIdAll(*fileIdAll);
    message.setVideoTime(int(qBound<qint64>(0, time, kLongest)));
    message.setVideoLength(int(qBound<qint64>(0, lengthMs, kLongest)));
    message.setIsPause(isPause);
    return message;
}

void VideoCourseManager::storeTime(qint64 ms)
{
    time = qBound<qint64>(0, ms, kLongest);
    fileRegistry->insertTimeId(*fileIdAll, unsigned(time));
}

bool VideoCourseManager::openVideoFile(const QString &fia, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fia << "origin:" << origin;
    const QString path = findMediaFile(fia);
    if (path.isEmpty()) {
        qWarning().noquote() << "file not exists!";
        return false;
    }
    if (!player->isValid()) {
        qWarning().noquote() << "no libVLC player! fileIdAll:" << fia;
        return false;
    }
    // Another file still playing stops first, so that the new one starts.
    if (videoWidget)
        setVideoPlay(false);
    *fileIdAll = fia;
    fileRegistry->getPageGraphSetList(1, fia);
    time = fileRegistry->selectTimeId(fia);
    isPause = fileRegistry->selectIsPause(fia);
    // Not known until the player reports it: seeks are not clamped to another file's length.
    length = 0;

    if (origin == GlobalEnum::FromOwnUi && g_isLect)
        CourseSend::toClass(record(VideoCourseMessage::FullState, 0));

    started = false;
    player->setMediaPath(path);
    setVideoPlay(true);
    return true;
}

void VideoCourseManager::applyStoredState()
{
    if (started || fileIdAll->isEmpty())
        return;
    // The event was handled only after the media had played to its end (a short file, a busy
    // GUI thread): the player would take neither the time nor the pause. The restart at the end
    // reports that it plays again and takes the state then.
    if (player->hasEnded())
        return;
    time = fileRegistry->selectTimeId(*fileIdAll);
    isPause = fileRegistry->selectIsPause(*fileIdAll);
    // A media opened at its start is where a position of 0 asks it to be. A seek there throws
    // away the sound already decoded and starts it again: when this report comes late (a busy
    // GUI thread), the beginning is heard twice, or after a silence.
    if (time != 0)
        player->setTime(time);
    emit signalMediaPlayerTimeChanged();
    player->setPause(isPause);
    started = true;
}

bool VideoCourseManager::setVideoPlay(bool play)
{
    if (play && !videoWidget) {
        videoWidget = new VlcVideoWidget;
        stack->addWidget(videoWidget);
        stack->setCurrentWidget(videoWidget);
        videoWidget->attach(player);
        player->play();
        isPause = false;
    } else if (!play && videoWidget) {
        // The player lets go of the window (or the memory picture) before it goes.
        player->stop();
        stack->removeWidget(videoWidget);
        delete videoWidget;
        videoWidget = nullptr;
    } else {
        qWarning().noquote() << "play or stop error b:" << play << "videoWidget:" << videoWidget;
    }
    return true;
}

bool VideoCourseManager::setVideoPause(bool pause, GlobalEnum::PPMFromType origin)
{
    qDebug().noquote() << "isPause:" << isPause << "b:" << pause;
    if (pause == isPause || fileIdAll->isEmpty())
        return false;
    isPause = pause;
    fileRegistry->insertIsPause(*fileIdAll, pause);
    if (origin == GlobalEnum::FromOwnUi && g_isLect)
        CourseSend::toClass(record(VideoCourseMessage::Change, length));
    if (started)
        player->setPause(pause);
    return true;
}

bool VideoCourseManager::setVideoTime(int ms, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Debug) << "ms:" << ms << "origin:" << origin;
    if (fileIdAll->isEmpty())
        return false;
    qint64 to = ms;
    if (to < 0)
        to = 0;
    else if (length > 0 && to > length)
        to = length;
    // The clamped position is what the file keeps: a negative request never becomes a huge
    // stored number.
    storeTime(to);
    if (origin == GlobalEnum::FromOwnUi && g_isLect)
        CourseSend::toClass(record(VideoCourseMessage::Change, length));
    if (started) {
        player->setTime(time);
        emit signalMediaPlayerTimeChanged();
    }
    return true;
}

bool VideoCourseManager::closeVideoFile()
{
    LOG_ENTRY(Info);
    return setVideoPlay(false);
}

bool VideoCourseManager::clearVideoState()
{
    LOG_ENTRY(Info);
    fileRegistry->clearAll();
    return true;
}

int VideoCourseManager::getVideoTime()
{
    const qint64 now = player->time();
    // Without media (or before it plays) the player has no time: the last one stays.
    if (now >= 0 && !fileIdAll->isEmpty())
        storeTime(now);
    return int(time);
}

int VideoCourseManager::getVideoLength()
{
    const qint64 now = player->length();
    if (now >= 0)
        length = qMin(now, kLongest);
    return int(length);
}

void VideoCourseManager::slotSendVideoLate(QString uid)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    if (fileIdAll->isEmpty())
        return;
    CourseSend::toPerson(uid, record(VideoCourseMessage::FullState, length));
}

void VideoCourseManager::slotSetVideoState(QString fia, int videoTime, bool pause)
{
    LOG_ENTRY(Debug) << "fileIdAll:" << fia << "videoTime:" << videoTime << "isPause:" << pause;
    fileRegistry->insertTimeId(fia, unsigned(qMax(0, videoTime)));
    fileRegistry->insertIsPause(fia, pause);
}
