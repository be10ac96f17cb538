#pragma once

#include "../classlink/managerfixture.h"
#include "classserverpeer.h"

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
        if (!peer.listen())
            return false;
        // The login stores its user; the test's own user stays.
        const QString userId = g_userId;
        const QString userName = g_userName;
        const int userType = g_userType;
        if (!ManagerFixture::login(manager, peer, ManagerFixture::loginReply(), QStringLiteral("pw")))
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
