/*
 * Answers role questions from shared global state: the logged-in user type, the lecturer id, the
 * class type and the stored user records. It also guards the pushing flag with its lock and
 * applies the configured domain host to the socket, HTTP and file hosts.
 */
#include "utils/globalfunc.h"

#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"

#include <QMutexLocker>
#include <QtDebug>

bool GlobalFunc::isCurrentUserLect()
{
    // The values 0, 2 and 4 (Teacher, MeetingLecturer and Assistant) count as lecturer side; 1, 3
    // and 5 do not; any other value is logged and treated as not the lecturer.
    switch (g_userType) {
    case 0:
    case 2:
    case 4:
        return true;
    case 1:
    case 3:
    case 5:
        return false;
    default:
        qWarning() << "GlobalFunc::isCurrentUserLect the userType unknown error! userType:"
                   << g_userType;
        return false;
    }
}

bool GlobalFunc::isUserLect(const QString &userId)
{
    // A known lecturer id always decides. Only without one does a stored user's type "0" count,
    // and an unknown user is never the lecturer.
    if (!g_lectId.isEmpty())
        return userId == g_lectId;
    if (!g_userInfoHash.containsUserInfo(userId))
        return false;
    UserInfo userInfo;
    g_userInfoHash.selectUserInfo(userId, userInfo);
    return userInfo.getUserType() == QLatin1String("0");
}

bool GlobalFunc::isCurrentUserType5()
{
    return g_userType == 5;
}

bool GlobalFunc::isCurrentClassType5()
{
    return g_classType == 5;
}

void GlobalFunc::setPushing(bool pushing)
{
    // The flag is written under g_pushingLock, so any reader that takes the same lock sees a whole
    // update.
    QMutexLocker locker(&g_pushingLock);
    g_pushing = pushing;
}

void GlobalFunc::applyDomainHost()
{
    LOG_ENTRY(Debug);
    SettingConfig &settings = SettingConfig::getSetting();
    const QString dns = settings.getValue(QStringLiteral("domain/dns"));
    // A non-empty domain/dns overrides all three hosts. Otherwise the current socket host is
    // written back, so the key is filled in for the next start.
    if (!dns.isEmpty()) {
        qDebug() << "read domain/dns successful";
        g_socketHost = dns;
        g_httpHost = dns;
        g_fileHost = dns;
    } else {
        qDebug() << "domain/dns is empty";
        settings.setValue(QStringLiteral("domain/dns"), g_socketHost);
    }
}
