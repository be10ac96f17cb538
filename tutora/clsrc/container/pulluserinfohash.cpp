/*
 * Holds pull records in a heap-allocated hash of owned pointers; the destructor frees the records
 * and then the hash.
 */
#include "container/pulluserinfohash.h"

#include "model/pulluserinfo.h"

#include <QDebug>

PullUserInfoHash::PullUserInfoHash() : table(new QHash<QString, PullUserInfo *>()) {}

PullUserInfoHash::~PullUserInfoHash()
{
    qDeleteAll(*table);
    delete table;
}

bool PullUserInfoHash::insertObject(PullUserInfo *info)
{
    if (table->contains(info->getUid())) {
        qWarning() << "PullUserInfoHash::insertObject uid:" << info->getUid();
        // The old record stays; the caller handed this one over, so it must not leak.
        delete info;
        return false;
    }
    table->insert(info->getUid(), info);
    return true;
}

bool PullUserInfoHash::selectObject(const QString &uid, PullUserInfo **info, bool warn) const
{
    // A missing uid leaves *info untouched; warn lets a caller keep expected misses out of the
    // log.
    const auto it = table->constFind(uid);
    if (it == table->constEnd()) {
        if (warn)
            qWarning() << "PullUserInfoHash::selectObject uid:" << uid;
        return false;
    }
    *info = it.value();
    return true;
}

QList<QString> PullUserInfoHash::keys() const
{
    return table->keys();
}
