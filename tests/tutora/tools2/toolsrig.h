#pragma once

// A lecturer's client logged in to the loopback class server with the real server link: the
// presence manager fed by it and a student list in a host window, wired as a board wires them,
// so the classroom tools can be built on it as the board builds them.
#include "../classroom/classroomfixture.h"
#include "../messages/presencelog.h"

#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "userinfo/userinfolistview.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "userinfo/userinfowidget.h"

#include <QBoxLayout>
#include <QObject>
#include <QtTest>

struct ToolsRig
{
    ClassroomLink link;
    // Stands in for the board: the tool windows go with it.
    QObject board;
    QWidget host;
    UserInfoView *users = nullptr;

    // Own user and lecturer; classroom traffic reaches a shown board only.
    static void signIn(const QString &userId, const QString &userName, const QString &lectId)
    {
        g_userId = userId;
        g_userName = userName;
        g_lectId = lectId;
        g_userType = 0;
        g_classType = 1;
        g_classId = QStringLiteral("C200");
        g_className = QStringLiteral("二班");
        g_scaleFactor = 1.0;
        g_boardShown = true;
        g_teacherInfoList.clear();
    }

    bool start()
    {
        if (!link.start())
            return false;
        QObject::connect(&link.manager, &SocketClientManager::signalUserInfoProtocol,
                         &g_userInfoManager, &UserInfoManager::slotProtocolAnalysis);
        users = new UserInfoView(&host);
        QObject::connect(&g_userInfoManager, &UserInfoManager::signalUserInfoList, users,
                         &UserInfoView::slotAddUserInfoList);
        QObject::connect(&g_userInfoManager, &UserInfoManager::signalUserInfoLate, users,
                         &UserInfoView::slotAddUserInfo);
        QObject::connect(&g_userInfoManager, &UserInfoManager::signalTeacherInfoList, users,
                         &UserInfoView::slotAddTeacherInfoList);
        auto *layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(users);
        host.resize(300, 600);
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }

    ~ToolsRig()
    {
        QObject::disconnect(&g_userInfoManager, nullptr, users, nullptr);
        QObject::disconnect(&link.manager, nullptr, &g_userInfoManager, nullptr);
    }

    // A presence line of the class server: the whole class as it stands.
    bool classIs(const QStringList &userObjects)
    {
        return link.peer.sendLine({"3", PresenceJson::array(userObjects)});
    }
    // A server-forward line of the given sub-type from the class server.
    bool forward(const QString &type, const QString &payload)
    {
        return link.peer.sendLine({"11", type, payload});
    }

    UserInfoWidget *row(const QString &uid) const { return users->form().listView->rowWidget(uid); }

    static UserInfo stored(const QString &uid)
    {
        UserInfo info;
        g_userInfoHash.selectUserInfo(uid, info);
        return info;
    }
};
