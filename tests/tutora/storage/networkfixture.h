#pragma once

// The "Network Engine" thread as the application object sets it up, for the HTTP tests.
#include "bearerwait.h"
#include "utils/networkengine.h"

#include <QThread>

namespace NetworkFixture {

inline QThread *startNetworkEngine()
{
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("Network Engine"));
    thread->start();
    g_networkEngine.moveThread(thread);
    if (!waitForBearerStart())
        qWarning("the bearer management did not answer its first update");
    return thread;
}

// The manager stays on the stopped thread until the process ends, as in the client.
inline void stopNetworkEngine(QThread *thread)
{
    thread->quit();
    thread->wait(5000);
}

} // namespace NetworkFixture
