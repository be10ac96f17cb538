#pragma once

#include "userinfo/userinfo.h"

#include <QList>
#include <QString>

// The users whose hand is up, in the order they raised it, each at most once (by user id).
class HandUpList final
{
public:
    // Appends a user not yet listed; false when the user is listed already.
    bool raise(const UserInfo &info);
    // Removes the user's entry; false when the user was not listed.
    bool lower(const QString &uid);
    bool contains(const QString &uid) const;
    int count() const { return users.size(); }
    bool isEmpty() const { return users.isEmpty(); }
    const QList<UserInfo> &list() const { return users; }

private:
    int indexOf(const QString &uid) const;

    QList<UserInfo> users;
};
