#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// What picture notices may take while their pictures are fetched, checked and saved, so that a
// flood, from one student or from many, fills neither the memory nor the disk. A picture is busy
// from the start of its fetch until it is saved or dropped: its body is in memory for all that
// time. Notices past the busy bounds wait here in arrival order (a few words each); past the
// waiting bounds, or once a sender's or the class's disk allowance is spent, they are refused.
class ChatPictureQueue
{
public:
    // Pictures busy at once for the whole class: with bodies of at most 32 MiB, at most 256 MiB
    // of bodies beside the one the decoder works on. Forty students who each send a photo at
    // once are all served, eight at a time.
    static constexpr int maxBusy = 8;
    // Pictures of one sender busy at once: a burst holds at most 64 MiB of bodies.
    static constexpr int maxBusyPerSender = 2;
    // Notices of one sender waiting for their turn: a few pages of homework sent in a row.
    static constexpr int maxWaitingPerSender = 4;
    // Notices waiting for the whole class: five each for a class of forty.
    static constexpr int maxWaiting = 200;
    // Bytes saved within the window below: one sender's burst, and the whole class's (forty
    // photos of 25 MB).
    static constexpr qint64 senderDiskBytes = qint64(256) * 1024 * 1024;
    static constexpr qint64 classDiskBytes = qint64(1024) * 1024 * 1024;
    static constexpr qint64 diskWindowMs = 10 * 60 * 1000;

    // Milliseconds on a clock that never goes back; the window is measured on it.
    using Clock = std::function<qint64()>;

    struct Notice
    {
        QString senderId;
        QString address; // as the notice gave it
        QUrl url;
    };

    enum class Admit { Taken, SenderWaiting, ClassWaiting, SenderDisk, ClassDisk };

    // Without a clock, the monotonic clock from the queue's construction.
    explicit ChatPictureQueue(Clock clock = Clock());

    // Queues a notice, or says which bound refuses it.
    Admit add(const Notice &notice);
    // Takes the oldest notice whose sender and class have room to fetch now, counting it busy;
    // false when none may start.
    bool takeNext(Notice &out);
    // A busy picture of the sender was saved or dropped.
    void release(const QString &senderId);
    // Whether a picture of that many bytes may still be saved; when it may, it is counted.
    Admit keep(const QString &senderId, qint64 bytes);
    // Bytes saved for the sender (empty: the class) within the window.
    qint64 savedBytes(const QString &senderId = QString());

private:
    struct Saved
    {
        qint64 atMs;
        QString senderId;
        qint64 bytes;
    };
    void forgetOld();

    Clock clock;
    QList<Notice> waiting;
    QHash<QString, int> waitingBySender;
    QHash<QString, int> busyBySender;
    int busy = 0;
    QList<Saved> saved;
};
