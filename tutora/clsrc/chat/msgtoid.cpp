#include "chat/msgtoid.h"

#include "utils/logentry.h"

MsgToId::MsgToId()
    : id(new QString)
    , lock(new QReadWriteLock(QReadWriteLock::NonRecursive))
{
    LOG_ENTRY(Info);
}

MsgToId::~MsgToId()
{
    LOG_ENTRY(Debug);
    {
        QWriteLocker locker(lock);
        qDeleteAll(messages);
        messages.clear();
    }
    delete lock;
    delete id;
}

void MsgToId::insertMessage(const ChatMessage &message)
{
    QWriteLocker locker(lock);
    // The first message of a send time stays; a later one of the same time is not kept.
    if (messages.contains(message.getSendTime()))
        return;
    messages.insert(message.getSendTime(), new ChatMessage(message));
}

QList<ChatMessage> MsgToId::messageList() const
{
    QReadLocker locker(lock);
    QList<ChatMessage> out;
    out.reserve(messages.size());
    for (const ChatMessage *message : messages)
        out << *message;
    return out;
}
