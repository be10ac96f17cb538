#pragma once

#include "classserverpeer.h"
#include "threadsettle.h"

#include "socketclientmanager.h"
#include "utils/globalvalues.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

namespace ManagerFixture {

// The successful login reply of the tests' user.
inline QStringList loginReply()
{
    return {"0", "u1", "张老师", "0", "127.0.0.1", "19350", "x", "1", "127.0.0.2", "19351",
            "acc1", "y", "z", "sign-1", "true", "13900000000"};
}

inline void resetGlobals()
{
    g_userId.clear();
    g_userName.clear();
    g_accountId.clear();
    g_loginSignId.clear();
    g_userPhone.clear();
    g_loginPassword.clear();
    g_userType = 0;
    g_mediaHost.clear();
    g_mediaPort = 0;
    g_rtcHost.clear();
    g_rtcPort = 0;
    g_needBind = false;
    g_classId.clear();
    g_classTitle.clear();
    g_lessonTitle.clear();
    g_groupId.clear();
    g_classType = -1;
    g_recordId.clear();
    g_pushStreamId.clear();
    g_shareRtmpUrl.clear();
}

// Logs in through the peer; the peer answers the login line with reply.
inline bool login(SocketClientManager &manager, ClassServerPeer &peer,
                  const QStringList &reply = loginReply(),
                  const QString &password = QStringLiteral("secret-pw"))
{
    peer.setReply(0, QList<QStringList>{reply});
    QSignalSpy result(&manager, &SocketClientManager::signalConnectResult);
    manager.setServerAddress(QStringLiteral("127.0.0.1"), peer.port());
    manager.connectServerAndLogin(QStringLiteral("teacher"), password);
    // The manager gives a login no time limit of its own (its caller's time-out does): the bound
    // is only for a hung run. On a loaded machine the link's new thread may first run seconds
    // later.
    const bool answered = QTest::qWaitFor([&result] { return !result.isEmpty(); }, 30000);
    // The link's thread logs the heartbeat's start: here, not after the caller's function.
    return answered && result.first().at(0).toUInt() == 0
        && settleThread(manager.socketThread());
}

// A manager logged in to its own peer.
struct Session
{
    ClassServerPeer peer;
    SocketClientManager manager{GlobalEnum::Teacher};

    bool start()
    {
        return peer.listen() && login(manager, peer);
    }
};

// One spy per signal the manager declares, to check that nothing but the expected fired.
class AllSignals
{
public:
    explicit AllSignals(SocketClientManager *manager)
    {
        const QMetaObject *mo = manager->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                m_spies[m.name()] = std::make_unique<QSignalSpy>(manager, m);
        }
    }
    QSignalSpy *spy(const QByteArray &name) const
    {
        const auto it = m_spies.find(name);
        return it == m_spies.end() ? nullptr : it->second.get();
    }
    // Names of the signals that fired, except those allowed.
    QStringList firedExcept(const QList<QByteArray> &allowed) const
    {
        QStringList out;
        for (const auto &entry : m_spies)
            if (entry.second->count() > 0 && !allowed.contains(entry.first))
                out << QString::fromLatin1(entry.first);
        return out;
    }

private:
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace ManagerFixture
