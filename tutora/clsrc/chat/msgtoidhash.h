#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

class MsgToId;

// Target id to its record of sent messages. The table owns its records: a replaced record and,
// at the end, every record are deleted.
class MsgToIdHash
{
public:
    MsgToIdHash();
    virtual ~MsgToIdHash();

    bool containsMsgToId(const QString &id);
    // The record of the id, or null.
    MsgToId *selectMsgToId(const QString &id);
    void insertMsgToId(const QString &id, MsgToId *record);

private:
    Q_DISABLE_COPY(MsgToIdHash)

    QHash<QString, MsgToId *> *hash;
    QMutex *mutex;
};
