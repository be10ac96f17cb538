#pragma once

#include <QString>

// Static predicates over the login-state globals.
class GlobalFunc
{
public:
    // The logged-in user is on the lecturer's side (user type 0, 2 or 4).
    static bool isCurrentUserLect();
    // The user is the joined class's lecturer: by g_lectId when known, else by the user type
    // "0" stored in g_userInfoHash (an unknown user is not).
    static bool isUserLect(const QString &userId);
    static bool isCurrentUserType5();
    static bool isCurrentClassType5();
    static void setPushing(bool pushing);
    // Host override at start, after the command line: a non-empty "domain/dns" setting replaces
    // the socket, HTTP and file hosts (never the ports); an empty one receives the socket host.
    static void applyDomainHost();
};
