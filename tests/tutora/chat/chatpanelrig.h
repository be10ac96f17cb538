#pragma once

// A chat panel of a lecturer logged in to the loopback class server, shown in a host window,
// with a class of known students in the user table.
#include "../classroom/classroomfixture.h"

#include "chat/chatview.h"
#include "container/userinfohash.h"
#include "message/tsprotocolanalysis.h"
#include "userinfo/userinfo.h"

#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

struct ChatPanelRig
{
    ClassroomLink link;
    QWidget host;
    ChatView *panel = nullptr;

    static void addUser(const QString &id, const QString &name, const QString &type)
    {
        UserInfo user(id, name, type);
        user.setOnline(true);
        g_userInfoHash.insertUserInfo(user);
    }

    bool start(int width = 320, int height = 640)
    {
        g_userId = QStringLiteral("t1");
        g_userName = QStringLiteral("王老师");
        g_userType = 0;
        g_classId = QStringLiteral("C100");
        g_lectId = QStringLiteral("t1");
        g_classType = 1;
        g_scaleFactor = 1.0;
        g_boardShown = true; // classroom traffic reaches a shown board only
        addUser("t1", "王老师", "0");
        addUser("s1", "张三", "1");
        addUser("s2", "李四", "1");
        if (!link.start())
            return false;
        panel = new ChatView(&host);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        host.resize(width, height);
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }

    QListWidget *list() const { return panel->findChild<QListWidget *>("chatMessageList"); }
    QTextEdit *input() const { return panel->findChild<QTextEdit *>("chatInputBox"); }
    QPushButton *sendButton() const { return panel->findChild<QPushButton *>("chatSendButton"); }
    QPushButton *button(const char *name) const { return panel->findChild<QPushButton *>(name); }

    // A class chat line from a student, through the class server.
    bool studentSays(const QString &from, const QString &text, int kind = 1,
                     const QString &to = QStringLiteral("C100"))
    {
        ChatMessage m;
        m.setCmType(kind);
        m.setFromId(from);
        m.setToId(to);
        m.setSendTime(QDateTime::currentDateTime());
        m.setContent(text);
        QString packet;
        return TSProtocolAnalysis::sendChatMessage(m, packet)
               && link.peer.sendLine({"11", kind == 1 ? "0" : "1", packet});
    }

    // A picture notice of the class server: sender, anything, the picture's address.
    bool pictureNotice(const QString &notice) { return link.peer.sendLine({"11", "13", notice}); }

    // The texts of the rows, time lines as "[hh:mm]".
    QStringList rows() const;

    // Chat packets of the forwards received by the peer, decoded.
    QList<ChatMessage> sentMessages() const
    {
        QList<ChatMessage> out;
        for (const QStringList &fields : link.forwards()) {
            ChatMessage m;
            if (fields.size() > 3 && fields.at(3) == "0"
                && TSProtocolAnalysis::readChatMessage(fields.at(2), m))
                out << m;
        }
        return out;
    }
};

#include "chat/chatitemwidget.h"

inline QStringList ChatPanelRig::rows() const
{
    QStringList out;
    for (int i = 0; i < list()->count(); ++i) {
        auto *row = qobject_cast<ChatItemWidget *>(list()->itemWidget(list()->item(i)));
        if (!row) {
            out << "?";
            continue;
        }
        const QString text = row->findChild<QTextEdit *>("chatMessageBox")->toPlainText();
        out << (row->dialogType() == ChatItemWidget::TimeLine ? "[" + text + "]" : text);
    }
    return out;
}
