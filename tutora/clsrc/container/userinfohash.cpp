/*
 * Keeps heap copies of participants behind one read-write lock: changes take the write lock, and
 * lookups share the read lock and copy out.
 */
#include "container/userinfohash.h"

#include "userinfo/userinfo.h"

#include <QDebug>
#include <QReadLocker>
#include <QWriteLocker>

UserInfoHash g_userInfoHash;

UserInfoHash::UserInfoHash() = default;

UserInfoHash::~UserInfoHash()
{
    QWriteLocker locker(&lock);
    qDeleteAll(table);
    table.clear();
}

bool UserInfoHash::insertUserInfo(const UserInfo &userInfo)
{
    QWriteLocker locker(&lock);
    // operator[] adds a null slot for a new id, which is then filled with a fresh copy; an
    // existing entry is assigned in place and keeps its pointer.
    UserInfo *&stored = table[userInfo.getUserId()];
    if (stored)
        *stored = userInfo;
    else
        stored = new UserInfo(userInfo);
    return true;
}

bool UserInfoHash::selectUserInfo(const QString &userId, UserInfo &userInfo)
{
    QReadLocker locker(&lock);
    const UserInfo *stored = table.value(userId, nullptr);
    if (!stored) {
        qWarning().noquote() << "uid not exist, uid:" << userId;
        return false;
    }
    userInfo = *stored;
    return true;
}

bool UserInfoHash::containsUserInfo(const QString &userId)
{
    QReadLocker locker(&lock);
    return table.contains(userId);
}

bool UserInfoHash::selectUserState(const QString &userId)
{
    QReadLocker locker(&lock);
    const UserInfo *stored = table.value(userId, nullptr);
    return stored && stored->getOnline();
}

QList<QString> UserInfoHash::selectUserIdList()
{
    QReadLocker locker(&lock);
    return table.keys();
}

int UserInfoHash::userCount()
{
    QReadLocker locker(&lock);
    return table.size();
}

void UserInfoHash::clearUserStates()
{
    QWriteLocker locker(&lock);
    // The write lock is needed because the entries themselves change through their pointers, even
    // though the hash does not.
    for (UserInfo *entry : qAsConst(table)) {
        entry->setOnline(false);
        entry->setRelativeOnline(false);
        entry->setCameraOn(false);
        entry->setCameraEnabled(0);
    }
}
