// Messages from the class server reach the panel one queued call each. Every row widget made
// and trimmed again during a burst costs Qt a walk over all calls still queued (posting and
// removing its layout and paint events), so a burst of n lines cost n² steps. Lines from the
// link therefore wait until the event loop turns; the batch then runs the time lines, unread
// marks and trimming on plain records and builds widgets only for the rows that stay.
#include "chat/chatview.h"

#include "chat/chatitemwidget.h"
#include "container/userinfohash.h"
#include "utils/globalvalues.h"

#include <QListWidget>

void ChatView::queueSchoolClassMessage(const ChatMessage &message)
{
    queueMessage(message, true);
}

void ChatView::queuePersonalMessage(const ChatMessage &message)
{
    queueMessage(message, false);
}

void ChatView::queueMessage(const ChatMessage &message, bool classRow)
{
    // The teacher's own text shows at once, before it is sent.
    if (message.getFromId() == g_userId) {
        flushPending();
        showMessage(message, conversationOf(message, classRow), classRow);
        return;
    }
    pending.append({message, classRow});
    if (flushQueued)
        return;
    flushQueued = true;
    QMetaObject::invokeMethod(this, [this] { flushPending(); }, Qt::QueuedConnection);
}

void ChatView::flushPending()
{
    flushQueued = false;
    if (pending.isEmpty())
        return;
    const QVector<PendingMessage> batch = pending;
    pending.clear();

    struct PlannedRow
    {
        int message; // index into the batch; -1 for a time line
        QDateTime received;
        UserInfo sender;
    };
    // The kinds of the rows on the list followed by the planned ones; trimmed indexes lie
    // before "front", exactly as the one-by-one trimming would remove them.
    QVector<bool> timeLines;
    const int existing = messageList->count();
    for (int i = 0; i < existing; ++i) {
        auto *row = qobject_cast<ChatItemWidget *>(messageList->itemWidget(messageList->item(i)));
        timeLines.append(row && row->dialogType() == ChatItemWidget::TimeLine);
    }
    QVector<PlannedRow> planned;
    int front = 0;
    for (int m = 0; m < batch.size(); ++m) {
        const ChatMessage &message = batch.at(m).message;
        UserInfo sender;
        // A sender outside the user table is neither shown nor counted.
        if (!g_userInfoHash.selectUserInfo(message.getFromId(), sender))
            continue;
        const QString conversationId = conversationOf(message, batch.at(m).classRow);
        if (currentId == conversationId) {
            const QDateTime received = message.getRecvTime();
            if (needsTimeLine(received)) {
                planned.append({-1, received, UserInfo()});
                timeLines.append(true);
            }
            planned.append({m, received, sender});
            timeLines.append(false);
            lastShownTime = received;
            while (timeLines.size() - front > rowLimit)
                front = qMin(timeLines.size(), front + (timeLines.at(front) ? 2 : 1));
        }
        if (visibleTab != 1 || currentId != conversationId) {
            chatListMap[conversationId] += 1;
            emit signalUserChatTip(conversationId, true);
        }
    }

    for (int i = 0; i < qMin(front, existing); ++i)
        removeOldestRow();
    for (int p = qMax(0, front - existing); p < planned.size(); ++p) {
        const PlannedRow &row = planned.at(p);
        if (row.message < 0)
            appendRow(newTimeLine(row.received));
        else
            appendRow(newBubble(batch.at(row.message).message, row.sender,
                                batch.at(row.message).classRow));
    }
}
