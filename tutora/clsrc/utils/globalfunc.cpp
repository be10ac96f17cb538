#include "utils/globalfunc.h"

#include "utils/globalvalues.h"

#include <QMutexLocker>
#include <QtDebug>

bool GlobalFunc::isCurrentUserLect()
{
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
    QMutexLocker locker(&g_pushingLock);
    g_pushing = pushing;
}
