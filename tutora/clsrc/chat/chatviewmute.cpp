// Who may speak: the lecturer's class-wide and single mutes, the late joiner's reminder, the
// own input lock, and the assistant's notices.
#include "chat/chatview.h"

#include "chat/chatitemwidget.h"
#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "userinfo/userinfomanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

// Applies or lifts the class-wide mute. Every non-lecturer user in the user table gets the new
// muted flag, the mute list is emptied when lifting and refilled when muting, and both class-wide
// mute signals are emitted.
void ChatView::onChatNoTalkRadioButtonToggled(bool on)
{
    // Setting the button below toggles it again: one notice runs the steps once.
    if (classMuteRunning)
        return;
    // The guard is set before setChecked, which can re-enter this slot through the button's
    // toggle. It is cleared only after both signals have gone out.
    classMuteRunning = true;
    qDebug() << "bool:" << on;
    if (!on)
        g_noTalkUserList.clear();
    noTalkButton->setChecked(on);
    noTalkButton->setToolTip(on ? QStringLiteral("解除禁言") : QStringLiteral("全班禁言"));
    // Lecturer ids get neither the flag nor a place on the mute list. A matching entry in the
    // teacher list is overwritten too, so both tables hold the same muted state.
    for (const QString &userId : g_userInfoHash.selectUserIdList()) {
        if (GlobalFunc::isUserLect(userId))
            continue;
        UserInfo user;
        if (g_userInfoHash.selectUserInfo(userId, user)) {
            user.setMuted(on);
            g_userInfoHash.insertUserInfo(user);
            const int teacher = g_teacherInfoList.indexOf(user);
            if (teacher >= 0)
                g_teacherInfoList[teacher] = user;
        }
        // Ids are appended even when the user table has no record for them.
        if (on)
            g_noTalkUserList.append(userId);
    }
    emit sendNoTalkSchoolClassMessage(QStringLiteral("all"), on);
    emit sendNoTalkAllClassMessage(on);
    classMuteRunning = false;
}

// Mutes or unmutes one user. Batched pending rows are built first, so that every row of that
// sender on the list gets the new lock state.
void ChatView::slotBoolLuck(const QString &userId, bool on)
{
    LOG_ENTRY(Debug) << "userId:" << userId << "on:" << on;
    flushPending();
    if (on)
        g_noTalkUserList.append(userId);
    else
        g_noTalkUserList.removeOne(userId);
    for (int i = 0; i < messageList->count(); ++i) {
        auto *row = qobject_cast<ChatItemWidget *>(messageList->itemWidget(messageList->item(i)));
        if (row && row->senderId() == userId)
            row->setLockSpeak(on);
    }
    // The user id goes out as both arguments of the personal mute signal.
    emit sendNoTalkPersonalMessage(userId, userId, on);
}

// For a late joiner: when the class mute is on, or the user is on the mute list, the user is
// marked muted and a personal mute is sent. Lecturers and unknown ids are left alone.
void ChatView::sendLateState(const QString &userId)
{
    qDebug() << "id:" << userId;
    if (GlobalFunc::isUserLect(userId))
        return;
    UserInfo user;
    if (!g_userInfoHash.selectUserInfo(userId, user))
        return;
    if (!noTalkButton->isChecked() && !g_noTalkUserList.contains(userId))
        return;
    user.setMuted(true);
    g_userInfoHash.insertUserInfo(user);
    emit sendNoTalkPersonalMessage(userId, userId, true);
}

void ChatView::addNoTalkMessage(const ChatMessage &message)
{
    qDebug() << "sid:" << message.getFromId() << "rid:" << message.getToId() << "msg"
             << message.getContent();
    // Only notices addressed to this client act, and only from a sender that passes maySilence.
    if (message.getToId() != g_userId)
        return;
    if (!maySilence(message.getFromId())) {
        qWarning() << "a mute message from someone who may not mute, ignored! sid:"
                   << message.getFromId();
        return;
    }
    // A command type other than these two leaves the input as it is.
    if (message.getCmType() == ChatMessage::MuteOn)
        setInputLocked(true);
    else if (message.getCmType() == ChatMessage::MuteOff)
        setInputLocked(false);
}

// A lecturer id may always mute. Otherwise the user table decides by type, and a sender missing
// from it may not.
bool ChatView::maySilence(const QString &senderId)
{
    if (GlobalFunc::isUserLect(senderId))
        return true;
    UserInfo sender;
    if (!g_userInfoHash.selectUserInfo(senderId, sender))
        return false;
    // "0" the lecturer, "5" the teacher-side assistant.
    return sender.getUserType() == QLatin1String("0") || sender.getUserType() == QLatin1String("5");
}

void ChatView::resetChatTextEdit()
{
    setInputLocked(false);
}

// Locking disables both the box and the send button and replaces any draft with a centred notice.
// Unlocking clears the box, notice and all, and restores top-left alignment.
void ChatView::setInputLocked(bool locked)
{
    inputBox->setEnabled(!locked);
    sendButton->setEnabled(!locked);
    if (locked) {
        inputBox->setPlainText(QStringLiteral("您已被禁言！"));
        inputBox->setAlignment(Qt::AlignCenter);
    } else {
        inputBox->clear();
        inputBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

void ChatView::slotClassQuit(const QString &data)
{
    // The notice is fields split by '$'. At least four are required, though only the first is
    // read: "1" mutes the class and anything else lifts the mute.
    const QStringList parts = data.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() < 4) {
        qWarning() << "data is error!" << data;
        return;
    }
    const bool on = parts.first() == QLatin1String("1");
    emit showMessageTip(on ? QStringLiteral("助教已全员禁言!") : QStringLiteral("助教已解除全班禁言!"),
                        5);
    // This direct call runs through the same re-entry guard as a button toggle.
    onChatNoTalkRadioButtonToggled(on);
}

void ChatView::slotClassClearScreen()
{
    LOG_ENTRY(Debug);
    // The list is cleared only when g_userType is 1, but the tip is shown in every case.
    if (g_userType == 1)
        onChatClearButtonClicked();
    emit showMessageTip(QStringLiteral("助教已清除学生谈论区内容!"), 5);
}
