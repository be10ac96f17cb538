#pragma once

#include <QStringList>

// The devices of the running sound server, asked over a short-lived connection of its own that
// is bounded in time, so a frozen server costs the caller two seconds at most. Its own
// connection also keeps the listing apart from the sound library's, whose start and end race
// with a server that goes away.
class SoundServerDevices final
{
public:
    enum Kind { Sources, Sinks };

    SoundServerDevices() = delete;

    // Sources by their names (as capture opens them) or sinks by their descriptions (as the
    // sound library names its outputs on a sound server), in the server's own order. Empty
    // when the server cannot be asked; answered is false when it took the connection but did
    // not answer within two seconds.
    static QStringList list(Kind kind, bool &answered);
};
