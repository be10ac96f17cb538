#pragma once

// Set-up shared by the benchmarks that drive the client against the loopback class server:
// the teacher's login, and a chat panel shown as the board shows it.
#include "socketclientmanager.h"
#include "chat/chatview.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QWidget>

// Logs the teacher in ("teacher"/"123456", the peer's demo account) and stops the heartbeat, so
// only the measured lines cross the link. False when the login did not end within 10 s.
inline bool benchLogin(SocketClientManager &manager, quint16 port)
{
    QEventLoop loop;
    QObject::connect(&manager, &SocketClientManager::signalConnectResult, &loop, &QEventLoop::quit);
    manager.setServerAddress(QStringLiteral("127.0.0.1"), port);
    manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("123456"));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!manager.isConnected())
        return false;
    emit manager.heartTimerStop();
    return true;
}

// A 320 x 640 chat panel on the class's conversation, shown in `host`.
inline ChatView *benchChatPanel(QWidget &host)
{
    auto *panel = new ChatView(&host);
    panel->resize(320, 640);
    host.resize(320, 640);
    host.show();
    panel->onUserWidgetChange(1);
    return panel;
}
