/*
 * Keeps raised hands in a list searched linearly by user id; raise and lower both use indexOf, so
 * a repeated raise or an unknown lower changes nothing and returns false.
 */
#include "profession/handuplist.h"

int HandUpList::indexOf(const QString &uid) const
{
    for (int i = 0; i < users.size(); ++i)
        if (users.at(i).getUserId() == uid)
            return i;
    return -1;
}

bool HandUpList::contains(const QString &uid) const
{
    return indexOf(uid) >= 0;
}

bool HandUpList::raise(const UserInfo &info)
{
    if (contains(info.getUserId()))
        return false;
    users.append(info);
    return true;
}

bool HandUpList::lower(const QString &uid)
{
    const int i = indexOf(uid);
    if (i < 0)
        return false;
    users.removeAt(i);
    return true;
}
