#pragma once

// Small set-ups shared by the course-area tests: course files in the process-wide table and
// users in the presence table.
#include "container/coursefilehash.h"
#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"

namespace AreaFixture {

// A course file of the logged-in user; its course type follows from the name's suffix.
inline void registerFile(const QString &fileIdAll, const QString &name, bool local)
{
    UserFile file;
    file.composeId(fileIdAll, g_userId);
    file.setFileName(name);
    file.setCourseType(name);
    file.setLocal(local);
    g_courseFileHash.insertCourseFile(file);
}

inline void setOnline(const QString &userId, const QString &type)
{
    UserInfo user(userId, userId, type);
    user.setOnline(true);
    g_userInfoHash.insertUserInfo(user);
}

} // namespace AreaFixture
