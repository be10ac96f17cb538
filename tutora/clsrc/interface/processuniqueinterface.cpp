/*
 * Keeps one process-wide flow lock together with the ProcessType that holds it. tryProcessLock
 * never blocks, and only a release naming the holder's type unlocks it.
 */
#include "interface/processuniqueinterface.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex &flowMutex()
{
    // A function-local static is built on first use, so the order of static initialisers does not
    // matter.
    static QMutex mutex;
    return mutex;
}

ProcessUniqueInterface::ProcessType g_processOwner = ProcessUniqueInterface::ProcessNone;

} // namespace

ProcessUniqueInterface::~ProcessUniqueInterface() = default;

bool ProcessUniqueInterface::tryProcessLock(ProcessType type)
{
    // The mutex is not recursive: while it is held, every further try fails, including the
    // holder's own.
    if (!flowMutex().tryLock())
        return false;
    g_processOwner = type;
    return true;
}

void ProcessUniqueInterface::releaseProcessLock(ProcessType type, bool warn)
{
    if (g_processOwner == type && type != ProcessNone) {
        g_processOwner = ProcessNone;
        flowMutex().unlock();
        return;
    }
    if (warn)
        qWarning() << "ProcessUniqueInterface::releaseProcessLock processType:" << g_processOwner
                   << "pt:" << type;
}

ProcessUniqueInterface::ProcessType ProcessUniqueInterface::processType()
{
    return g_processOwner;
}
