/*
 * Keeps the two chosen pictures of the meeting panel, main and sub, on top of the pull records it
 * shares with the rotation. A request enters by startPullStreamIn and goes to choosePullExit. That
 * method counts the records already shown in that picture, in show-queue order, and either shows
 * the new one or first drops the earliest holder. startPullStream handles three cases: an idle
 * record, one the rotation is bringing in, or one the rotation holds. Stops reset the record and
 * emit change signals; on the lecturer side an ended pull is announced to the class. The engine
 * owns the queue of uids, newest at its end.
 */
#include "media/manualpullengine.h"

#include "container/pulluserinfohash.h"
#include "media/streamcontrolsender.h"
#include "message/streammediamessage.h"
#include "model/pulluserinfo.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

namespace {

// Maps a picture to the pullFromType value stored in the records: main gives 2 and sub gives 3.
// stopPullStream maps the value back the same way.
int roleType(bool isMain)
{
    return isMain ? 2 : 3;
}

} // namespace

// isLect is read once here, so every later announcement follows the role the user had at
// construction.
ManualPullEngine::ManualPullEngine(PullUserInfoHash &table, const unsigned int showMax, QObject *parent)
    : QObject(parent), isLect(GlobalFunc::isCurrentUserLect()), showMax(showMax), table(table)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // initial allocates the show queue, which the destructor deletes, so showQueue() may be called
    // at any time after construction.
    initial();
}

ManualPullEngine::~ManualPullEngine()
{
    // Deletes the queue that initial allocated; references returned by showQueue() are invalid
    // after this.
    delete showUserIdQueue;
}

void ManualPullEngine::initial()
{
    showUserIdQueue = new QList<QString>();
}

void ManualPullEngine::insertShowQueueIn(const QString &uid)
{
    insertShowUserIdQueue(uid);
}

void ManualPullEngine::insertShowUserIdQueue(const QString &uid)
{
    // Removes the uid, then appends it, so each uid is listed once and the list runs from least to
    // most recently chosen. Example: [a, b, c] with a inserted gives [b, c, a].
    showUserIdQueue->removeOne(uid);
    showUserIdQueue->append(uid);
}

void ManualPullEngine::startPullStreamIn(const QString &uid, const bool isMain)
{
    qDebug() << "uid:" << uid << "isMain:" << isMain;
    PullUserInfo *info = nullptr;
    // An unknown uid ends the request with no signal and no queue change.
    if (!table.selectObject(uid, &info, true))
        return;
    choosePullExit(info, isMain);
}

void ManualPullEngine::choosePullExit(PullUserInfo *info, const bool isMain)
{
    qDebug() << "uid:" << info->getUid() << "isMain:" << isMain;
    QList<PullUserInfo *> holders;
    // The loop walks a copy of the queue, so a fixed snapshot is read while the table is looked
    // up.
    const QList<QString> queue = *showUserIdQueue;
    for (const QString &uid : queue) {
        PullUserInfo *other = nullptr;
        if (!table.selectObject(uid, &other, true))
            continue;
        // A holder is a record that is shown (state 1) and sits in the same picture as the
        // request.
        if (other->getPullShowState() == 1 && other->getPullFromType() == roleType(isMain))
            holders << other;
    }
    const unsigned int count = unsigned(holders.size());
    // With showMax 1: no holder means the record is simply shown; one holder means that holder is
    // stopped first. More holders than showMax are only logged and nothing starts.
    if (count < showMax)
        hideToShow(info, isMain);
    else if (count == showMax)
        showToHide(holders.first(), info, isMain);
    else
        qWarning() << "showUserSize:" << count;
}

void ManualPullEngine::hideToShow(PullUserInfo *info, const bool isMain)
{
    startPullStream(info, isMain);
}

void ManualPullEngine::showToHide(PullUserInfo *from, PullUserInfo *to, const bool isMain)
{
    // The old holder leaves without an announcement: the new choice's kind 5 replaces it.
    stopPullStream(from, false);
    // The new record is started only after the old holder has been stopped, so the picture never
    // counts more than showMax holders.
    startPullStream(to, isMain);
}

void ManualPullEngine::startPullStream(PullUserInfo *info, const bool isMain)
{
    const QString uid = info->getUid();
    qDebug() << "uid:" << uid << "isMain:" << isMain;
    // The queue is updated before any branch, so even a request that ends in the warning moves the
    // uid to the end.
    insertShowUserIdQueue(uid);
    // Fresh pull: the record is marked shown and tagged with its picture. The panel is told, with
    // an empty source and isAuto false, and the pull is asked to start. On the lecturer side the
    // record's push stream id goes to the class.
    if (info->isIdle()) {
        info->setPullShowState(1);
        info->setPullFromType(roleType(isMain));
        emit pullStreamChangeOut(QString(), uid, false, isMain);
        emit startPullStreamOut(uid);
        if (isLect)
            sendStartPullSubStream(info);
        return;
    }
    if (!info->getSwapFromUserId().isEmpty()) {
        // Being brought in by the rotation: undo its take-over, so the one it was replacing
        // keeps its tile, and let the running pull fill the chosen picture instead.
        PullUserInfo *x = nullptr;
        // If the record it was replacing is gone, nothing is undone and info keeps its swap link.
        if (!table.selectObject(info->getSwapFromUserId(), &x, true))
            return;
        x->setSwapToUserId(QString());
        x->setPullShowState(1);
        info->setSwapFromUserId(QString());
        switchSoundOn(info);
        enterChosenPicture(info, isMain);
        emit pullStreamChangeOut(QString(), uid, false, isMain);
        return;
    }
    // A record of type 1 is held by the rotation and is handed over to the chosen picture.
    if (info->getPullFromType() == 1) {
        takeOverFromRotation(info, isMain);
        return;
    }
    // Any other state, such as a record already in a chosen picture, is only logged.
    qWarning() << "pullFromType:" << info->getPullFromType() << "pullShowState:" << info->getPullShowState()
               << "pullStreamState:" << info->getPullStreamState();
}

void ManualPullEngine::takeOverFromRotation(PullUserInfo *info, const bool isMain)
{
    const QString uid = info->getUid();
    switchSoundOn(info);
    // With no swap under way, autoToManualOut lets the panel move the tile itself. In MediaView3
    // the tile leaves the rotation strip and enters the sub picture.
    if (info->getSwapToUserId().isEmpty()) {
        emit autoToManualOut(uid);
    } else {
        PullUserInfo *taker = nullptr;
        // The record was being swapped out for taker. The swap is cancelled and two rotation-side
        // changes are emitted: uid leaves the strip and taker takes its place there.
        if (table.selectObject(info->getSwapToUserId(), &taker, true)) {
            taker->setSwapFromUserId(QString());
            emit pullStreamChangeOut(uid, QString(), true, false);
            emit pullStreamChangeOut(QString(), taker->getUid(), true, false);
        }
        info->setPullShowState(1);
        info->setSwapToUserId(QString());
        emit pullStreamChangeOut(QString(), uid, false, isMain);
    }
    // For a main request this only logs, after the sound and change signals above were already
    // sent; pullFromType then stays 1.
    enterChosenPicture(info, isMain);
}

void ManualPullEngine::switchSoundOn(PullUserInfo *info)
{
    // The rotation pulled it silently; a chosen picture is heard. The record follows, so the
    // tile's sound button can switch it off again.
    info->setPlayAudio(true);
    emit playAudioChangeOut(info->getUid(), true);
}

void ManualPullEngine::enterChosenPicture(PullUserInfo *info, const bool isMain)
{
    // Only the sub picture takes a rotation participant over; a main request leaves it with
    // the rotation.
    if (isMain) {
        qWarning() << "isMain:" << isMain;
        return;
    }
    // Type 3 marks the record as the sub picture's holder, which stopPullStream and sendLateState
    // rely on.
    info->setPullFromType(3);
    if (isLect)
        sendStartPullSubStream(info);
}

void ManualPullEngine::stopPullStream(PullUserInfo *info, const bool isEnd)
{
    const QString uid = info->getUid();
    qDebug() << "uid:" << uid << "isEnd:" << isEnd;
    // Only records in a chosen picture (2 or 3) can be stopped here, and the picture to clear is
    // derived from the type.
    const int type = info->getPullFromType();
    if (type != 2 && type != 3) {
        qWarning() << "pullFromType:" << type;
        return;
    }
    const bool isMain = type == 2;
    if (info->isIdle()) {
        qWarning() << "pullStreamState:" << info->getPullStreamState() << "pullShowState:"
                   << info->getPullShowState();
        return;
    }
    // The record is reset before the signals, so receivers see it released.
    info->resetPull();
    emit pullStreamChangeOut(uid, QString(), false, isMain);
    emit stopPullStreamOut(uid);
    // isEnd is true only from stopPullStreamIn. showToHide and stopManualPullIn pass false, so
    // swaps and picture-wide stops send nothing to the class.
    if (isLect && isEnd) {
        checkPullNone();
        sendStopPullSubStream(uid);
    }
}

void ManualPullEngine::stopPullStreamIn(const QString &uid)
{
    qDebug() << "uid:" << uid;
    PullUserInfo *info = nullptr;
    if (!table.selectObject(uid, &info, true))
        return;
    if (!info->isIdle())
        stopPullStream(info, true);
}

void ManualPullEngine::stopManualPullIn(const bool isMain)
{
    qDebug() << "isMain:" << isMain;
    // Walks a copy of the table's keys and stops every running record of the requested picture,
    // with no class announcement.
    const QList<QString> uids = table.keys();
    for (const QString &uid : uids) {
        PullUserInfo *info = nullptr;
        if (!table.selectObject(uid, &info, true))
            continue;
        if (!info->isIdle() && info->getPullFromType() == roleType(isMain))
            stopPullStream(info, false);
    }
}

void ManualPullEngine::checkPullNone()
{
    const QList<QString> uids = table.keys();
    int count = 0;
    for (const QString &uid : uids) {
        PullUserInfo *info = nullptr;
        if (!table.selectObject(uid, &info, true))
            continue;
        // Counts records of type 2 or 3 whether idle or not, and pullStreamNoneOut fires only when
        // the count is zero.
        if (info->getPullFromType() == 2 || info->getPullFromType() == 3)
            ++count;
    }
    if (count == 0)
        emit pullStreamNoneOut();
}

void ManualPullEngine::sendLateState(const QString &uid) const
{
    qDebug() << "uid:" << uid;
    // Only the lecturer answers a late joiner; anyone else only logs.
    if (!isLect) {
        qWarning() << "uid:" << uid;
        return;
    }
    const QList<QString> uids = table.keys();
    for (const QString &key : uids) {
        PullUserInfo *info = nullptr;
        if (!table.selectObject(key, &info, true))
            continue;
        // Each running sub-picture record is sent to the late joiner alone, not to the class.
        if (!info->isIdle() && info->getPullFromType() == 3)
            sendStartPullSubStream(uid, info);
    }
}

namespace {

// Builds a sub-stream message from the current user. tripartite names the participant shown, and a
// stop passes an empty stream id.
StreamMediaMessage subStreamMessage(int kind, const QString &tripartite, const QString &streamId)
{
    StreamMediaMessage smm;
    smm.setSmmType(kind);
    smm.setFromUserId(g_userId);
    smm.setTripartiteUserId(tripartite);
    smm.setStreamId(streamId);
    return smm;
}

} // namespace

void ManualPullEngine::sendStartPullSubStream(const PullUserInfo *info) const
{
    // Class-wide start announcement carrying the record's uid and push stream id.
    StreamControlSender::sendToClass(subStreamMessage(StreamMediaMessage::StartPullSubStream, info->getUid(),
                                                      info->getPushStreamId()));
}

void ManualPullEngine::sendStartPullSubStream(const QString &uid, const PullUserInfo *info) const
{
    StreamMediaMessage smm = subStreamMessage(StreamMediaMessage::StartPullSubStream, info->getUid(),
                                              info->getPushStreamId());
    // The same start message, addressed to one user and delivered only to that user.
    smm.setToUserId(uid);
    StreamControlSender::sendToUser(uid, smm);
}

void ManualPullEngine::sendStopPullSubStream(const QString &uid) const
{
    // Class-wide end of the sub picture for uid.
    StreamControlSender::sendToClass(subStreamMessage(StreamMediaMessage::StopPullSubStream, uid, QString()));
}
