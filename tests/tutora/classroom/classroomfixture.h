#pragma once

#include "classserverpeer.h"
#include "threadsettle.h"

#include "socketclientmanager.h"
#include "utils/globalvalues.h"

#include <QSignalSpy>
#include <QtTest>

// A lecturer logged in to a loopback class server, installed as the client's class-server link,
// so the classroom views send their lines to a real peer.
struct ClassroomLink
{
    ClassServerPeer peer;
    SocketClientManager manager{GlobalEnum::Teacher};

    bool start()
    {
        peer.setReply(0, QList<QStringList>{{"0", "u1", "张老师", "0", "127.0.0.1", "19350", "x",
                                             "1", "127.0.0.2", "19351", "acc1", "y", "z",
                                             "sign-1", "true", "13900000000"}});
        if (!peer.listen())
            return false;
        // The login stores its user; the test's own user stays.
        const QString userId = g_userId;
        const QString userName = g_userName;
        const int userType = g_userType;
        QSignalSpy result(&manager, &SocketClientManager::signalConnectResult);
        manager.setServerAddress(QStringLiteral("127.0.0.1"), peer.port());
        manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("pw"));
        // The link's thread logs the heartbeat's start: here, not after the caller's function.
        if (!result.wait(5000) || result.first().at(0).toUInt() != 0
            || !settleThread(manager.socketThread()))
            return false;
        g_userId = userId;
        g_userName = userName;
        g_userType = userType;
        g_socketClientManager = &manager;
        peer.clearReceived();
        return true;
    }
    ~ClassroomLink()
    {
        if (g_socketClientManager == &manager)
            g_socketClientManager = nullptr;
    }

    // The fields after "11" of every server-forward line received so far.
    QList<QStringList> forwards() const
    {
        QList<QStringList> out;
        for (const ClassServerPeer::Received &r : peer.receivedOfType(11))
            out << r.fields.mid(1);
        return out;
    }
    // Waits until n forwards have arrived.
    bool waitForForwards(int n, int timeoutMs = 3000)
    {
        return peer.waitForType(11, n, timeoutMs);
    }
    // Nothing more arrives within a short while.
    bool quietAfter(int n, int ms = 300)
    {
        QTest::qWait(ms);
        return peer.receivedOfType(11).size() == n;
    }
};
