#pragma once

// The board tests' wait for a presence list: sent by the class server, taken in by the client.

#include "classserverpeer.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

namespace PresenceWait {

// Sends the presence list line and waits until the client's log shows its handler ran: the
// handler runs to its end before the client reads the next click or line. count gives the
// number of the client's log lines holding a text.
inline bool send(ClassServerPeer &peer, const QStringList &line, const std::function<int(const QString &)> &count,
                 int timeoutMs = 10000)
{
    const QString handler = QStringLiteral("UserInfoManager::slotProtocolAnalysis");
    const int taken = count(handler);
    return peer.sendLine(line) && QTest::qWaitFor([&] { return count(handler) > taken; }, timeoutMs);
}

} // namespace PresenceWait
