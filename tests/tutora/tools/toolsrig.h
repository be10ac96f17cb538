#pragma once

// A lecturer's school-class board logged in to the loopback class server, with the answer card,
// its result window and the roll call built by the board's steps, and a class of students in
// the user table and the student list.
#include "../classroom/classroomfixture.h"

#include "answercard.h"
#include "calltheroll.h"
#include "clsrctemp/schoolclassview.h"
#include "container/userinfohash.h"
#include "mainmenu/menuview.h"
#include "resultanalysis.h"
#include "userinfo/coursestudents.h"
#include "userinfo/userinfo.h"
#include "userinfo/userinfoview.h"
#include "window/titleview.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

struct ToolsRig
{
    static constexpr const char *streamId = "t120261214100000";

    ClassroomLink link;
    SchoolClassView *board = nullptr;
    TitleView *frame = nullptr;

    ~ToolsRig() { delete frame; } // and the board with it

    static UserInfo student(const QString &id, const QString &name, bool online = true)
    {
        UserInfo user(id, name, QStringLiteral("1"));
        user.setOnline(online);
        return user;
    }

    bool start()
    {
        g_userId = QStringLiteral("t1");
        g_userName = QStringLiteral("王老师");
        g_userType = 0;
        g_classId = QStringLiteral("C100");
        g_lectId = QStringLiteral("t1");
        g_classType = 1;
        g_scaleFactor = 1.0;
        g_boardShown = true; // classroom traffic reaches a shown board only
        g_pushStreamId = QString::fromLatin1(streamId);
        g_courseStudents.clear();
        if (!link.start())
            return false;
        board = new SchoolClassView(nullptr);
        frame = new TitleView(board, QStringLiteral("Tutora.exe"), 0x300408, nullptr);
        board->initialLater();
        board->answerInitial();
        board->callRollInitial();
        // The board's media panel makes an id of its own; the tests know theirs.
        g_pushStreamId = QString::fromLatin1(streamId);
        return board->answerCardView() && board->callRollView();
    }

    // Students online in the user table and listed by the board's student list.
    void addStudents(const QList<UserInfo> &users)
    {
        for (const UserInfo &user : users)
            g_userInfoHash.insertUserInfo(user);
        board->users()->slotAddUserInfoList(users);
    }

    AnswerCard *card() const { return board->answerCardView(); }
    ResultAnalysis *result() const { return board->resultView(); }
    CallTheRoll *roll() const { return board->callRollView(); }

    // One student's answer as the class server delivers it (eight fields carry the user id).
    bool answer(const QString &name, const QString &letters, const QString &uid)
    {
        return link.peer.sendLine({"9", name, "1", letters, "0", "third", "0", uid});
    }

    // Marks the letters on the card.
    void mark(const QString &letters) const
    {
        for (QAbstractButton *b : card()->optionButtons()->buttons())
            b->setChecked(letters.contains(b->text()));
    }

    // Server-forward lines (fields after "11") of one forward type.
    QList<QStringList> forwardsOfType(const QString &type) const
    {
        QList<QStringList> out;
        for (const QStringList &f : link.forwards())
            if (f.value(3) == type)
                out << f;
        return out;
    }
};
