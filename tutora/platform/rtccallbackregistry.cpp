#include "platform/rtccallbackregistry.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace {
QMutex g_registryLock;
QHash<quintptr, QObject *> g_targets;
quintptr g_lastHandle = 0;
}

void *RtcCallbackRegistry::add(QObject *target)
{
    QMutexLocker locker(&g_registryLock);
    const quintptr handle = ++g_lastHandle;
    g_targets.insert(handle, target);
    return reinterpret_cast<void *>(handle);
}

void RtcCallbackRegistry::remove(QObject *target)
{
    QMutexLocker locker(&g_registryLock);
    for (auto it = g_targets.begin(); it != g_targets.end();) {
        if (it.value() == target)
            it = g_targets.erase(it);
        else
            ++it;
    }
}

bool RtcCallbackRegistry::contains(void *handle)
{
    QMutexLocker locker(&g_registryLock);
    return g_targets.contains(reinterpret_cast<quintptr>(handle));
}

bool RtcCallbackRegistry::post(void *handle, const std::function<void(QObject *)> &call)
{
    // The target cannot pass its remove() while the lock is held, so it is alive when the call
    // is queued; a target destroyed later discards the queued call with its other events.
    QMutexLocker locker(&g_registryLock);
    QObject *target = g_targets.value(reinterpret_cast<quintptr>(handle));
    if (!target)
        return false;
    QMetaObject::invokeMethod(target, [target, call]() { call(target); }, Qt::QueuedConnection);
    return true;
}

void RtcCallbackRegistry::clear()
{
    QMutexLocker locker(&g_registryLock);
    g_targets.clear();
}
