#pragma once

#include <QString>

// Static predicates over the login-state globals.
class GlobalFunc
{
public:
    // The logged-in user is on the lecturer's side (user type 0, 2 or 4).
    static bool isCurrentUserLect();
    static bool isCurrentUserType5();
    static bool isCurrentClassType5();
    static void setPushing(bool pushing);
};
