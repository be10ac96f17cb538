/*
 * Decides which participants' streams the panel's tiles show, while other code does the pulling. A
 * timer runs a pass every interval. Each pass picks idle users from the front of the show queue,
 * marks them as auto-pulled, and either fills a free tile or swaps out the shown auto-pulled user
 * nearest the queue front. Any user whose pull starts is moved to the queue's back, so the front
 * holds those who have waited longest. All state lives in the shared table, and the engine reports
 * its choices only through its three signals.
 */
#include "media/autopullengine.h"

#include "container/pulluserinfohash.h"
#include "model/pulluserinfo.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"

#include <QTimer>

AutoPullEngine::AutoPullEngine(PullUserInfoHash &table, const unsigned int showMax, QObject *parent)
    : QObject(parent), showMax(showMax), table(table)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    initial();
}

AutoPullEngine::~AutoPullEngine()
{
    delete timer;
    delete showUserIdQueue;
}

void AutoPullEngine::initial()
{
    interval = defaultInterval;
    // The timer has no parent, which is why the destructor deletes it.
    timer = new QTimer(nullptr);
    connect(timer, &QTimer::timeout, this, &AutoPullEngine::autoStartPullIn);
    showUserIdQueue = new QList<QString>();
}

bool AutoPullEngine::isRunning() const
{
    return timer->isActive();
}

void AutoPullEngine::startAutoPullIn()
{
    LOG_ENTRY(Debug);
    // Stopping before starting restarts the countdown, so the first tick comes a full interval
    // after the immediate pass below.
    timer->stop();
    timer->start(interval);
    autoPullStream(0);
}

void AutoPullEngine::autoStartPullIn()
{
    autoPullStream(0);
}

void AutoPullEngine::autoPullStream(int index)
{
    // One pick after another until nobody is left, a placement fails or the pass is full.
    for (; index < maxPicksPerPass; ++index) {
        qDebug() << "index:" << index;
        PullUserInfo *pick = selectIdleUserId();
        if (!pick)
            return;
        pick->setPullFromType(1);
        if (!choosePullExit(pick))
            return;
    }
}

PullUserInfo *AutoPullEngine::selectIdleUserId() const
{
    // The first idle user in queue order wins, which is the one whose pull started least recently.
    for (const QString &uid : *showUserIdQueue) {
        PullUserInfo *info = nullptr;
        if (verifyIdleUserId(uid, &info))
            return info;
    }
    return nullptr;
}

bool AutoPullEngine::verifyIdleUserId(const QString &uid, PullUserInfo **info) const
{
    // The lecturer's stream is the listeners' main picture, never a tile.
    if (GlobalFunc::isUserLect(uid))
        return false;
    if (!table.selectObject(uid, info, true))
        return false;
    // A user qualifies only if idle and publishing, since an empty push stream id leaves nothing
    // to pull.
    return (*info)->isIdle() && !(*info)->getPushStreamId().isEmpty();
}

bool AutoPullEngine::choosePullExit(PullUserInfo *info)
{
    qDebug() << "uid:" << info->getUid();
    QList<PullUserInfo *> shown;
    const QList<QString> queue = *showUserIdQueue;
    for (const QString &uid : queue) {
        PullUserInfo *other = nullptr;
        if (!table.selectObject(uid, &other, true))
            continue;
        // Only auto-pulled users in show state 1 occupy a tile here; a user in state 2 is already
        // being replaced and is not counted.
        if (other->getPullFromType() == 1 && other->getPullShowState() == 1)
            shown << other;
    }
    // With showMax 4: three counted means a free tile (hideToShow), four means a swap, and five or
    // more is only logged and ends the pass.
    const unsigned int count = unsigned(shown.size());
    if (count < showMax) {
        hideToShow(info);
        return true;
    }
    // The first counted user is the shown one nearest the queue front.
    if (count == showMax)
        return showToHide(shown.first(), info);
    qWarning() << "showUserSize:" << count;
    return false;
}

void AutoPullEngine::hideToShow(PullUserInfo *info)
{
    qDebug() << "uid:" << info->getUid();
    info->setPullShowState(1);
    // An empty from-uid announces a tile gaining a stream without one leaving.
    emit pullStreamChangeOut(QString(), info->getUid(), true, false);
    startPullStream(info->getUid());
}

bool AutoPullEngine::showToHide(PullUserInfo *from, PullUserInfo *to)
{
    qDebug() << "fromUserId:" << from->getUid() << "toUserId:" << to->getUid();
    // When from is not itself waiting to take a tile, it keeps showing in state 2 and is linked to
    // its taker, and the taker is linked back while its pull starts.
    if (from->getSwapFromUserId().isEmpty()) {
        from->setSwapToUserId(to->getUid());
        from->setPullShowState(2);
        to->setSwapFromUserId(from->getUid());
        to->setPullShowState(1);
        startPullStream(to->getUid());
        return true;
    }
    // from is itself still waiting for its first frame to take over X's tile: the newcomer
    // takes over X's tile directly and from never appears.
    PullUserInfo *x = nullptr;
    // If X is not in the table, nothing is changed and the pass ends.
    if (!table.selectObject(from->getSwapFromUserId(), &x, true))
        return false;
    // from is reset and its pull stopped; X's swap-to link is then pointed at the newcomer.
    stopPullStream(from);
    x->setSwapToUserId(to->getUid());
    to->setPullShowState(1);
    to->setSwapFromUserId(x->getUid());
    startPullStream(to->getUid());
    return true;
}

void AutoPullEngine::startPullStream(const QString &uid)
{
    qDebug() << "uid:" << uid;
    // The uid moves to the queue's back before the start is announced.
    insertShowUserIdQueue(uid);
    emit startPullStreamOut(uid);
}

void AutoPullEngine::stopPullStream(PullUserInfo *info)
{
    qDebug() << "AutoPullEngine::stopPullStream uid:" << info->getUid();
    info->resetPull();
    emit stopPullStreamOut(info->getUid());
}

void AutoPullEngine::stopAutoPullIn()
{
    LOG_ENTRY(Debug);
    timer->stop();
    // Walks every key in the table, not just the queue, so no auto-pulled user is missed.
    const QList<QString> uids = table.keys();
    for (const QString &uid : uids) {
        PullUserInfo *info = nullptr;
        if (!table.selectObject(uid, &info, true))
            continue;
        if (info->getPullFromType() != 1 || info->isIdle())
            continue;
        // Only a user with no swap-from link holds a tile of its own, so only its tile is
        // announced as freed.
        if (info->getSwapFromUserId().isEmpty())
            emit pullStreamChangeOut(uid, QString(), true, false);
        stopPullStream(info);
    }
}

void AutoPullEngine::stopAutoPullStreamIn(const QString &uid)
{
    qDebug() << "uid:" << uid;
    PullUserInfo *info = nullptr;
    if (!table.selectObject(uid, &info, true))
        return;
    if (info->getPullFromType() != 1 || info->isIdle())
        return;
    if (!info->getSwapFromUserId().isEmpty()) {
        // The one it was replacing keeps its tile.
        PullUserInfo *x = nullptr;
        if (table.selectObject(info->getSwapFromUserId(), &x, true)) {
            // X drops its swap link and returns to plain show state 1.
            x->setSwapToUserId(QString());
            x->setPullShowState(1);
            info->setSwapFromUserId(QString());
        }
    } else {
        emit pullStreamChangeOut(uid, QString(), true, false);
    }
    stopPullStream(info);
}

void AutoPullEngine::insertShowQueueIn(const QString &uid)
{
    insertShowUserIdQueue(uid);
}

void AutoPullEngine::insertShowUserIdQueue(const QString &uid)
{
    // Removing before appending keeps each uid in the queue once and moves it to the back.
    showUserIdQueue->removeOne(uid);
    showUserIdQueue->append(uid);
}
