/*
 * postFrame, callable from any thread, stores or replaces a target's pending image under the lock.
 * It appends the target to the delivery order only on its first post and counts replacements. One
 * queued deliverIn then takes the whole batch and emits it.
 */
#include "media/latestframerelay.h"

#include <QMetaObject>
#include <QMutexLocker>

LatestFrameRelay::LatestFrameRelay(QObject *parent) : QObject(parent)
{
}

void LatestFrameRelay::postFrame(const QString &target, const QImage &image)
{
    QMutexLocker locker(&lock);
    auto it = pending.find(target);
    if (it == pending.end()) {
        pending.insert(target, image);
        order.append(target);
    } else {
        *it = image;
        ++replaced;
    }
    if (scheduled)
        return;
    scheduled = true;
    // Only the first post since the last delivery queues a call, so a burst of posts costs one
    // event.
    QMetaObject::invokeMethod(this, &LatestFrameRelay::deliverIn, Qt::QueuedConnection);
}

int LatestFrameRelay::pendingCount() const
{
    QMutexLocker locker(&lock);
    return pending.size();
}

quint64 LatestFrameRelay::replacedCount() const
{
    QMutexLocker locker(&lock);
    return replaced;
}

void LatestFrameRelay::deliverIn()
{
    QHash<QString, QImage> batch;
    QStringList batchOrder;
    {
        QMutexLocker locker(&lock);
        // Swapping out under the lock lets emission run unlocked. A post made during emission
        // queues a fresh delivery.
        batch.swap(pending);
        batchOrder.swap(order);
        scheduled = false;
    }
    for (const QString &target : qAsConst(batchOrder))
        emit frameOut(target, batch.value(target));
}
