#pragma once

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>

class UserInfo;

// The process-wide table of participants, keyed by user id. Every operation takes the lock
// itself and hands out copies only. The lock is not recursive: no operation calls another.
class UserInfoHash
{
public:
    UserInfoHash();
    virtual ~UserInfoHash();

    // Stores a copy for a new id, otherwise overwrites every field of the stored entry.
    bool insertUserInfo(const UserInfo &userInfo);
    // Copies the entry into userInfo; an unknown id leaves userInfo as it was.
    bool selectUserInfo(const QString &userId, UserInfo &userInfo);
    bool containsUserInfo(const QString &userId);
    // The entry's online flag; false for an unknown id.
    bool selectUserState(const QString &userId);
    QList<QString> selectUserIdList();
    int userCount();
    // Clears online, relative, camera-on and camera-enabled of every entry.
    void clearUserStates();

private:
    Q_DISABLE_COPY(UserInfoHash)

    QHash<QString, UserInfo *> table;
    QReadWriteLock lock;
};

// Entries are never removed while the program runs: a user who leaves stays, offline.
extern UserInfoHash g_userInfoHash;
