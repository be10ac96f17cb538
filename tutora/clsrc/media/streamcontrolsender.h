#pragma once

#include "message/streammediamessage.h"

#include <QString>

// Sends stream-control messages through the class server's forward lines: to the whole class
// or to one user, always with the forward type "0". A message the packet format cannot carry
// is refused and nothing is sent.
class StreamControlSender final
{
public:
    StreamControlSender() = delete;

    static bool sendToClass(const StreamMediaMessage &message);
    static bool sendToUser(const QString &userId, const StreamMediaMessage &message);
};
