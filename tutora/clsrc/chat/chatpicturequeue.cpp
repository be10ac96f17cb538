/*
 * Gates picture notices through three stages. add admits a notice to an arrival-ordered waiting
 * list unless a waiting count or a disk allowance is spent. takeNext moves the oldest notice whose
 * sender has room into the busy counts, and release frees that room once its picture is saved or
 * dropped. keep charges saved bytes against sender and class allowances over a sliding window,
 * which savedBytes reads after forgetOld drops expired records. Each successful takeNext needs one
 * release for the same sender, or busy never falls back.
 */
#include "chat/chatpicturequeue.h"

#include <QElapsedTimer>

ChatPictureQueue::ChatPictureQueue(Clock clock) : clock(std::move(clock))
{
    if (this->clock)
        return;
    QElapsedTimer started;
    started.start();
    // The timer is captured by value, so time counts from construction.
    this->clock = [started] { return started.elapsed(); };
}

ChatPictureQueue::Admit ChatPictureQueue::add(const Notice &notice)
{
    // A spent allowance refuses at once: nothing is fetched only to be dropped.
    if (savedBytes(notice.senderId) >= senderDiskBytes)
        return Admit::SenderDisk;
    if (savedBytes() >= classDiskBytes)
        return Admit::ClassDisk;
    if (waitingBySender.value(notice.senderId) >= maxWaitingPerSender)
        return Admit::SenderWaiting;
    if (waiting.size() >= maxWaiting)
        return Admit::ClassWaiting;
    waiting.append(notice);
    waitingBySender[notice.senderId] += 1;
    return Admit::Taken;
}

bool ChatPictureQueue::takeNext(Notice &out)
{
    if (busy >= maxBusy)
        return false;
    for (int i = 0; i < waiting.size(); ++i) {
        const QString sender = waiting.at(i).senderId;
        // A sender at its busy limit is skipped, not waited on, so its later notices do not hold
        // up other senders queued behind them.
        if (busyBySender.value(sender) >= maxBusyPerSender)
            continue;
        out = waiting.takeAt(i);
        if (--waitingBySender[sender] <= 0)
            waitingBySender.remove(sender);
        busyBySender[sender] += 1;
        ++busy;
        return true;
    }
    return false;
}

void ChatPictureQueue::release(const QString &senderId)
{
    auto it = busyBySender.find(senderId);
    if (it == busyBySender.end())
        return;
    if (--it.value() <= 0)
        busyBySender.erase(it);
    --busy;
}

ChatPictureQueue::Admit ChatPictureQueue::keep(const QString &senderId, qint64 bytes)
{
    if (savedBytes(senderId) + bytes > senderDiskBytes)
        return Admit::SenderDisk;
    if (savedBytes() + bytes > classDiskBytes)
        return Admit::ClassDisk;
    saved.append({clock(), senderId, bytes});
    return Admit::Taken;
}

qint64 ChatPictureQueue::savedBytes(const QString &senderId)
{
    forgetOld();
    qint64 total = 0;
    for (const Saved &s : qAsConst(saved)) {
        if (senderId.isEmpty() || s.senderId == senderId)
            total += s.bytes;
    }
    return total;
}

void ChatPictureQueue::forgetOld()
{
    // A picture saved a whole window ago is out of it.
    const qint64 now = clock();
    while (!saved.isEmpty() && now - saved.first().atMs >= diskWindowMs)
        saved.removeFirst();
}
