#pragma once

#include <QHash>
#include <QList>
#include <QString>

class PullUserInfo;

// The meeting participants' pull records by user id. Owns the records; records are never
// removed while the table lives. No lock: only the GUI thread uses it.
class PullUserInfoHash
{
public:
    PullUserInfoHash();
    virtual ~PullUserInfoHash();

    // Takes ownership; a second record for a stored id is refused (and deleted) with a warning.
    bool insertObject(PullUserInfo *info);
    bool selectObject(const QString &uid, PullUserInfo **info, bool warn) const;
    QList<QString> keys() const;

private:
    Q_DISABLE_COPY(PullUserInfoHash)

    QHash<QString, PullUserInfo *> *table;
};
