/*
 * Holds the engines of pending requests by id behind a read-write lock. insert ignores an id
 * already present, and delete schedules the engine's deferred deletion before erasing it.
 */
#include "utils/httphash.h"

#include "utils/httpengine.h"

#include <QtDebug>

HttpHash::HttpHash() = default;

HttpHash::~HttpHash()
{
    QWriteLocker locker(&lock);
    // Every engine left is released with a deferred delete.
    for (HttpEngine *engine : qAsConst(hash))
        engine->deleteLater();
    hash.clear();
}

void HttpHash::insertHttpNetwork(const QString &id, HttpEngine *engine)
{
    QWriteLocker locker(&lock);
    if (hash.contains(id)) {
        qWarning() << "id exist!" << id;
        return;
    }
    hash.insert(id, engine);
}

bool HttpHash::deleteHttpNetWork(const QString &id)
{
    QWriteLocker locker(&lock);
    auto it = hash.find(id);
    if (it == hash.end()) {
        qWarning() << "id not exist!" << id;
        return false;
    }
    // deleteLater lets the engine go on its own thread's event loop.
    it.value()->deleteLater();
    hash.erase(it);
    return true;
}

bool HttpHash::containsHttpNetWork(const QString &id)
{
    QReadLocker locker(&lock);
    return hash.contains(id);
}
