#include "platform/displaycheck.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace ZQ {

bool displayUsable()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    // Only the X11 platform (Qt's default here) needs a server; any other was chosen on purpose.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    // A missing or unreachable server both end in a connection with its error set.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool usable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return usable;
}

} // namespace ZQ
