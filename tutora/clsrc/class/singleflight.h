#pragma once

#include <functional>

// One web-API request of a kind in flight at a time. The replies of such a request carry
// nothing that names the request, so a newer request waits for the older one's reply, which is
// then dropped; only the reply of the latest request is taken.
class SingleFlight
{
public:
    using Send = std::function<void()>;

    // Sends now when nothing is in flight; otherwise the request replaces any waiting one and
    // goes out when the reply in flight has come (and been dropped).
    void request(Send send);
    // To be called for every reply of the kind: true when it answers the latest request.
    bool acceptReply();
    // The request in flight is no longer wanted: its reply will be dropped.
    void cancel();
    bool busy() const { return inFlight; }

private:
    bool inFlight = false;
    bool stale = false;
    Send waiting;
};
