/*
 * BaseDao's static calls pass the open period through to DBManager on g_dbName. OpenPeriod ties
 * one period to a scope.
 */
#include "dao/basedao.h"

#include "dao/dbmanager.h"
#include "utils/globalvalues.h"

BaseDao::~BaseDao() = default;

bool BaseDao::openDataBase()
{
    return DBManager::openDataBase(g_dbName);
}

bool BaseDao::closeDataBase()
{
    return DBManager::closeDataBase();
}

BaseDao::OpenPeriod::OpenPeriod() : m_open(BaseDao::openDataBase()) {}

BaseDao::OpenPeriod::~OpenPeriod()
{
    // Closing only after a successful open keeps a failed open from also closing a period this
    // scope never held.
    if (m_open)
        BaseDao::closeDataBase();
}
