/*
 * Maps each target id to its record, under one mutex held for each call. A pointer from
 * selectMsgToId stays valid only until an insert replaces that id's record or the table is
 * destroyed.
 */
#include "chat/msgtoidhash.h"

#include "chat/msgtoid.h"
#include "utils/logentry.h"

MsgToIdHash::MsgToIdHash()
    : hash(new QHash<QString, MsgToId *>)
    , mutex(new QMutex)
{
    LOG_ENTRY(Info);
}

MsgToIdHash::~MsgToIdHash()
{
    LOG_ENTRY(Debug);
    {
        QMutexLocker locker(mutex);
        qDeleteAll(*hash);
        delete hash;
        hash = nullptr;
    }
    delete mutex;
}

bool MsgToIdHash::containsMsgToId(const QString &id)
{
    QMutexLocker locker(mutex);
    return hash->contains(id);
}

MsgToId *MsgToIdHash::selectMsgToId(const QString &id)
{
    QMutexLocker locker(mutex);
    return hash->value(id, nullptr);
}

void MsgToIdHash::insertMsgToId(const QString &id, MsgToId *record)
{
    QMutexLocker locker(mutex);
    MsgToId *before = hash->value(id, nullptr);
    hash->insert(id, record);
    // Inserting the same pointer again keeps it, since deleting it here would leave the table
    // holding a freed record.
    if (before != record)
        delete before;
}
