/*
 * Puts the shared connect-server manager's login, join and quit exchanges behind the process-wide
 * flow lock. Each start slot first takes the lock as ProcessNormalLogin, and returns false without
 * passing the request on when it cannot. Each result slot acts only while that lock is held as
 * this type: it releases the lock and reports outward. Results of exchanges this object did not
 * start are therefore ignored, and a start must come before its result for the result to be
 * reported.
 */
#include "profession/normalloginmanager.h"

#include "connectservermanager.h"
#include "utils/logentry.h"

NormalLoginManager::NormalLoginManager(QObject *parent) : QObject(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
}

NormalLoginManager::~NormalLoginManager()
{
    LOG_ENTRY(Debug);
}

bool NormalLoginManager::isOwner() const
{
    return processType() == ProcessNormalLogin;
}

void NormalLoginManager::resetLoginInfo()
{
    LOG_ENTRY(Debug);
    releaseProcessLock(ProcessNormalLogin, true);
}

// Returns true once the request is handed on; the answer comes later through one of the result
// slots, which then releases the lock.
bool NormalLoginManager::slotLoginStartIn(const QString &account, const QString &password)
{
    LOG_ENTRY(Debug) << "account:" << account;
    if (!tryProcessLock(ProcessNormalLogin)) {
        LOG_ENTRY(Warning);
        return false;
    }
    g_connectServerManager.slotLoginStartIn(account, password);
    return true;
}

bool NormalLoginManager::slotJoinClassesIn()
{
    LOG_ENTRY(Debug);
    if (!tryProcessLock(ProcessNormalLogin)) {
        LOG_ENTRY(Warning);
        return false;
    }
    g_connectServerManager.slotJoinClassesIn();
    return true;
}

bool NormalLoginManager::slotQuitStartIn()
{
    LOG_ENTRY(Debug);
    if (!tryProcessLock(ProcessNormalLogin)) {
        LOG_ENTRY(Warning);
        return false;
    }
    g_connectServerManager.slotQuitStartIn();
    return true;
}

void NormalLoginManager::slotLoginSuccessIn()
{
    if (!isOwner())
        return;
    resetLoginInfo();
    emit signalLoginSuccessOut();
}

void NormalLoginManager::slotLoginFailIn(const QString &text)
{
    if (!isOwner())
        return;
    resetLoginInfo();
    emit signalLoginFailOut(text);
}

// As with a failed join, a logout is started before the lock is released; a refused login
// (slotLoginFailIn) starts none.
void NormalLoginManager::slotLoginTimeoutIn(const QString &text)
{
    if (!isOwner())
        return;
    g_connectServerManager.slotLogoutStartIn();
    resetLoginInfo();
    emit signalLoginFailOut(text);
}

void NormalLoginManager::slotJoinSuccessIn()
{
    if (!isOwner())
        return;
    resetLoginInfo();
    emit signalJoinSuccessOut();
}

void NormalLoginManager::slotJoinFailIn(const QString &text)
{
    if (!isOwner())
        return;
    // The login window comes back next: end the session on the server first, so that the
    // next login is not refused as a second one.
    g_connectServerManager.slotLogoutStartIn();
    resetLoginInfo();
    emit signalJoinFailOut(text);
}

void NormalLoginManager::slotJoinTimeoutIn(const QString &text)
{
    if (!isOwner())
        return;
    g_connectServerManager.slotLogoutStartIn();
    resetLoginInfo();
    emit signalJoinFailOut(text);
}

// Only releases the lock: a successful quit has no outward signal.
void NormalLoginManager::slotQuitSuccessIn()
{
    if (!isOwner())
        return;
    resetLoginInfo();
}

void NormalLoginManager::slotQuitFailIn(const QString &text)
{
    if (!isOwner())
        return;
    g_connectServerManager.slotLogoutStartIn();
    resetLoginInfo();
    emit signalQuitFailOut(text);
}

// A quit timeout is handled exactly as a quit failure, logout included.
void NormalLoginManager::slotQuitTimeoutIn(const QString &text)
{
    slotQuitFailIn(text);
}
