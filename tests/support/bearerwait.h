#pragma once

#include <QNetworkConfigurationManager>
#include <QSignalSpy>

// Qt's bearer management starts its polling on a thread of its own once the process's first
// network manager exists. The client turns that polling off (QT_BEARER_POLL_TIMEOUT -1), and the
// start then logs a warning from that thread. A test waits for the start right after making its
// first manager, so that the warning belongs to the function that made it: a message from
// another thread while the test library moves between functions can crash the library's logger.
// The start was queued before the update asked for here, so once the update has completed the
// start has run.
inline bool waitForBearerStart()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QNetworkConfigurationManager configurations;
    QSignalSpy completed(&configurations, &QNetworkConfigurationManager::updateCompleted);
    configurations.updateConfigurations();
    QT_WARNING_POP
    return completed.count() > 0 || completed.wait(30000);
}
