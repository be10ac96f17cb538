/*
 * Builds and drives the chat panel: the constructor makes the widgets, lays them out, connects
 * link, client and button signals, then hides controls by the user's role and class type. A
 * message reaches showMessage. For the open conversation it appends a time line when needsTimeLine
 * asks for one, then the bubble, then trims the list to rowLimit. For any other conversation, or
 * while the chat tab isn't shown, it counts an unread message in chatListMap and signals a tip.
 * lastShownTime, currentId and visibleTab are the state these choices share; switching
 * conversation resets lastShownTime and replays the client's stored messages.
 */
#include "chat/chatview.h"

#include "chat/chatclient.h"
#include "chat/chatitemwidget.h"
#include "chat/chatresources.h"
#include "chat/picturebrowserwidget.h"
#include "chat/sensitivewords.h"
#include "container/userinfohash.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/thinscrollbarstyle.h"
#include "window/titleview.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace {
// The conversation item's data role: the conversation id.
constexpr int kIdRole = Qt::UserRole;
// A message this many seconds or more after the last shown row gets a time line above it.
constexpr qint64 kTimeLineGapSeconds = 60;

// Style sheets for the panel and its controls; the button sheets swap images for the hover,
// pressed and, on the mute button, checked states.
const char kPanelStyle[] = "QWidget{border: none;background-color: rgb(255,255,255);}";
const char kListStyle[] =
    "QListWidget{background-color: rgb(255,255,255);border-bottom: 2px solid rgb(223,228,223);}"
    "QListWidget::item{background-color: transparent;}";
const char kSelectorStyle[] =
    "QComboBox{border: 1px solid grey;border-radius: 5px;background-color: rgb(255,255,255)}"
    "QComboBox::drop-down{image: url(:/image/chat/arrowdown.png)}";
const char kInputStyle[] = "QTextEdit{border-width:0;border-style:outset;border-radius: 5px;"
                           "background-color: rgb(255,255,255)}";
const char kEmojiStyle[] = "QPushButton{border-image:url(:/image/chat/emoji_1.png)}"
                           "QPushButton:hover{border-image:url(:/image/chat/emoji_2.png);}"
                           "QPushButton:pressed{border-image:url(:/image/chat/emoji_3.png);}";
const char kWordStyle[] = "QPushButton{border-image:url(:/image/chat/word_1.png);}"
                          "QPushButton:hover{border-image:url(:/image/chat/word_2.png);}"
                          "QPushButton:pressed{border-image:url(:/image/chat/word_3.png);}";
const char kSendStyle[] = "QPushButton{border-image:url(:/image/chat/send_1.png);}"
                          "QPushButton:hover{border-image:url(:/image/chat/send_2.png);}"
                          "QPushButton:pressed{border-image:url(:/image/chat/send_2.png);}";
const char kPictureStyle[] = "QPushButton{border-image:url(:/image/chat/img_1.png);}"
                             "QPushButton:hover{border-image:url(:/image/chat/img_2.png);}"
                             "QPushButton:pressed{border-image:url(:/image/chat/img_3.png);}";
const char kClearStyle[] =
    "QPushButton{color: rgb(128, 150, 255);margin-left:4;border-radius:4px;"
    "background-color: transparent;}"
    "QPushButton:hover{color:white;background-color:rgba(85, 175, 255, 50%);}"
    "QPushButton:pressed{background-color:rgba(85, 175, 255, 100%);}";
const char kNoTalkStyle[] = "QPushButton{border-image:url(:/image/chat/chat_1);}"
                            "QPushButton:hover{border-image:url(:/image/chat/chat_2);}"
                            "QPushButton:checked{border-image:url(:/image/chat/chatno_2);}";

// The reset value of lastShownTime: any message dated more than a minute after it gets a time
// line, so the first message shown after a reset normally opens with one.
QDateTime startTime()
{
    return QDateTime::fromSecsSinceEpoch(ChatView::startSeconds);
}

// Null when the row's widget is not a ChatItemWidget, so callers check it before use.
ChatItemWidget *rowOf(QListWidget *list, int index)
{
    return qobject_cast<ChatItemWidget *>(list->itemWidget(list->item(index)));
}
} // namespace

ChatView::ChatView(QWidget *parent)
    : QWidget(parent)
    , client(new ChatClient(nullptr))
    , lastShownTime(startTime())
    , wordListPath(SensitiveWords::resourcePath)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // Registered before widgetInitial, whose style sheets name images under :/image/chat.
    chatResourcesInitial();
    // widgetInitial must run before layoutInitial, which places the widgets it creates, and
    // connectInitial runs only once every widget exists.
    widgetInitial();
    pictureInitial();
    layoutInitial();
    emojiButton->hide();
    wordButton->hide();
    // The class conversation is added first, at index 0, which delChatListWidget falls back to;
    // its id goes into Qt::UserRole, the role kIdRole reads.
    targetSelector->addItem(QStringLiteral("所有人"), g_classId);
    // Set by hand because the first addItem made index 0 current before connectInitial, so
    // onChatSubmitTargetChanged never ran for it.
    currentId = targetSelector->itemData(0, kIdRole).toString();
    connectInitial();

    // The lecturer gets the mute button and no picture button; everyone else gets the reverse.
    if (GlobalFunc::isCurrentUserLect())
        pictureButton->setVisible(false);
    else
        noTalkButton->hide();
    if (!GlobalFunc::isCurrentClassType5())
        titleLabel->hide();
    targetSelector->hide();
    toLabel->hide();
    // A user of type 5 sees the chat but has no input box or send button.
    if (GlobalFunc::isCurrentUserType5()) {
        inputBox->hide();
        sendButton->hide();
    }
    trimFlag = false;
}

ChatView::~ChatView()
{
    // A picture being decoded is let finish; its result then has nowhere to go.
    pictureThread->quit();
    // wait blocks until the thread's event loop has returned, so nothing still runs on it while
    // the members below are torn down.
    pictureThread->wait();
    messageList->clear();
    // client was made with a null parent, so it is deleted here once control returns to the event
    // loop.
    client->deleteLater();
    preview->deleteLater(); // with the picture browser it frames
    LOG_ENTRY(Debug);
}

void ChatView::widgetInitial()
{
    // A plain widget paints its style sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QLatin1String(kPanelStyle));
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    titleLabel = new QLabel(QStringLiteral("讨论交流"), this);
    titleLabel->setObjectName(QStringLiteral("chatTitle"));
    titleLabel->setStyleSheet(QStringLiteral("border-bottom:1px solid grey;"));
    titleLabel->setFixedHeight(40);
    titleLabel->setAlignment(Qt::AlignCenter);

    messageList = new QListWidget(this);
    messageList->setObjectName(QStringLiteral("chatMessageList"));
    messageList->setStyleSheet(QLatin1String(kListStyle));
    messageList->verticalScrollBar()->setStyleSheet(QLatin1String(kThinScrollBarStyle));
    messageList->setSpacing(5);
    messageList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    targetSelector = new QComboBox(this);
    targetSelector->setObjectName(QStringLiteral("chatTargetSelector"));
    targetSelector->setStyleSheet(QLatin1String(kSelectorStyle));
    targetSelector->setFixedSize(110, 22);
    targetSelector->setIconSize(QSize(0, 40));

    noTalkButton = new QPushButton(this);
    noTalkButton->setObjectName(QStringLiteral("chatNoTalkButton"));
    noTalkButton->setCheckable(true);
    noTalkButton->setToolTip(QStringLiteral("全班禁言"));
    noTalkButton->setStyleSheet(QLatin1String(kNoTalkStyle));
    // A larger mute button above a 1.2 UI scale: 35 pixels a side, else 28.
    const int noTalkSide = g_scaleFactor > 1.2 ? 35 : 28;
    noTalkButton->setFixedSize(noTalkSide, noTalkSide);

    toLabel = new QLabel(QStringLiteral("对"), this);
    toLabel->hide();

    emojiButton = new QPushButton(this);
    emojiButton->setObjectName(QStringLiteral("chatEmojiButton"));
    emojiButton->setStyleSheet(QLatin1String(kEmojiStyle));
    emojiButton->setFixedSize(22, 22);
    wordButton = new QPushButton(this);
    wordButton->setObjectName(QStringLiteral("chatWordButton"));
    wordButton->setStyleSheet(QLatin1String(kWordStyle));
    wordButton->setFixedSize(22, 22);
    toolSpacer = new QSpacerItem(7, 7);
    pictureButton = new QPushButton(this);
    pictureButton->setObjectName(QStringLiteral("chatPictureButton"));
    pictureButton->setStyleSheet(QLatin1String(kPictureStyle));
    pictureButton->setFixedSize(25, 25);
    clearButton = new QPushButton(QStringLiteral("清屏"), this);
    clearButton->setObjectName(QStringLiteral("chatClearButton"));
    clearButton->setStyleSheet(QLatin1String(kClearStyle));
    clearButton->setFixedSize(44, 22);

    inputBox = new QTextEdit(this);
    inputBox->setObjectName(QStringLiteral("chatInputBox"));
    inputBox->setStyleSheet(QLatin1String(kInputStyle));
    inputBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inputBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inputBox->setContextMenuPolicy(Qt::NoContextMenu);
    // Pasted or dropped text arrives plain, whatever its source.
    inputBox->setAcceptRichText(false);
    // Events of the input box reach ChatView::eventFilter before the box handles them.
    inputBox->installEventFilter(this);
    inputBox->setFixedHeight(63);
    inputBox->setPlaceholderText(QStringLiteral("请在此输入..."));

    sendButton = new QPushButton(this);
    sendButton->setObjectName(QStringLiteral("chatSendButton"));
    sendButton->setStyleSheet(QLatin1String(kSendStyle));
    sendButton->setFixedSize(62, 28);
}

void ChatView::layoutInitial()
{
    toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(10, 0, 10, 0);
    toolRow->addWidget(toLabel);
    toolRow->addWidget(targetSelector);
    toolRow->addWidget(emojiButton);
    toolRow->addWidget(wordButton);
    toolRow->addWidget(pictureButton);
    toolRow->addWidget(noTalkButton);
    toolRow->addItem(toolSpacer);
    toolRow->addWidget(clearButton);

    inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(10, 0, 10, 10);
    inputRow->addWidget(inputBox);

    sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(10, 0, 10, 10);
    sendRow->addStretch();
    sendRow->addWidget(sendButton);

    // The message list's stretch of 10 gives it most of any spare height; the title's height is
    // fixed at 40.
    mainLayout->addWidget(titleLabel, 1);
    mainLayout->addWidget(messageList, 10);
    mainLayout->addLayout(toolRow, 0);
    mainLayout->addLayout(inputRow);
    mainLayout->addStretch();
    mainLayout->addLayout(sendRow);
}

void ChatView::connectInitial()
{
    // g_socketClientManager may be null; then link messages and picture notices are not connected
    // at all.
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::readChatMessage, client,
                &ChatClient::readChatMessage);
        connect(g_socketClientManager, &SocketClientManager::signalHttpPictureMsg, this,
                &ChatView::onAddHttpPicture);
    }
    connect(this, &ChatView::signalInserPicture, this, &ChatView::onInsertPicture);
    // Link messages enter through the queue slots, while the replay in onChatSubmitTargetChanged
    // calls the add slots directly.
    connect(client, &ChatClient::addSchoolClassMessage, this, &ChatView::queueSchoolClassMessage);
    connect(client, &ChatClient::addPersonalMessage, this, &ChatView::queuePersonalMessage);
    connect(client, &ChatClient::addNoTalkMessage, this, &ChatView::addNoTalkMessage);
    connect(sendButton, &QPushButton::clicked, this, &ChatView::getChatMessage);
    connect(pictureButton, &QPushButton::clicked, this, &ChatView::onImageSendButtonClicked);
    connect(clearButton, &QPushButton::clicked, this, &ChatView::onChatClearButtonClicked);
    connect(emojiButton, &QPushButton::clicked, this, &ChatView::onChatEmojiButtonClicked);
    connect(targetSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChatView::onChatSubmitTargetChanged);
    connect(noTalkButton, &QPushButton::toggled, this, &ChatView::onChatNoTalkRadioButtonToggled);
    connect(this, &ChatView::sendSchoolClassMessage, client, &ChatClient::sendSchoolClassChatMessage);
    connect(this, &ChatView::sendPersonalMessage, client, &ChatClient::sendPersonalChatMessage);
    connect(this, &ChatView::sendNoTalkSchoolClassMessage, client,
            &ChatClient::sendNoTalkSchoolClassMessage);
    connect(this, &ChatView::sendNoTalkPersonalMessage, client,
            &ChatClient::sendNoTalkPersonalMessage);
}

void ChatView::addSchoolClassMessage(const ChatMessage &message)
{
    // Flushed first so messages still queued from the link are not shown after this one.
    flushPending();
    showMessage(message, g_classId, true);
}

void ChatView::addPersonalMessage(const ChatMessage &message)
{
    flushPending();
    showMessage(message, conversationOf(message, false), false);
}

bool ChatView::needsTimeLine(const QDateTime &received) const
{
    // Unsigned on purpose: a time earlier than the last one shown also gets its line.
    const quint32 gap = quint32(received.toSecsSinceEpoch())
                        - quint32(lastShownTime.toSecsSinceEpoch());
    // With the last row at 1000 s, a message at 1030 s gives 30, so no line; one at 995 s wraps to
    // 4294967291, so it gets one.
    return gap >= kTimeLineGapSeconds;
}

QString ChatView::conversationOf(const ChatMessage &message, bool classRow) const
{
    if (classRow)
        return g_classId;
    // A personal message is filed under the other party: one this user sent goes under its
    // receiver, one received goes under its sender.
    return message.getFromId() == g_userId ? message.getToId() : message.getFromId();
}

ChatItemWidget *ChatView::newTimeLine(const QDateTime &received)
{
    // The label shows hours and minutes only, for example 09:05; width() sizes the row to the
    // panel.
    return new ChatItemWidget(received.toString(QStringLiteral("hh:mm")), ChatItemWidget::TimeLine,
                              width(), QString(), QString(), QString(), QPixmap(), nullptr);
}

ChatItemWidget *ChatView::newBubble(const ChatMessage &message, const UserInfo &sender,
                                    bool classRow)
{
    // Rows of this user's own messages take the SelfText layout, all others OtherText.
    const ChatItemWidget::DialogType kind = message.getFromId() == g_userId
                                                ? ChatItemWidget::SelfText
                                                : ChatItemWidget::OtherText;
    // Made without a parent; appendRow's setItemWidget reparents it into the list.
    auto *bubble = new ChatItemWidget(message.getContent(), kind, width(), sender.getUserName(),
                                      sender.getUserId(), sender.getUserType(),
                                      sender.getHeadPicture(), nullptr);
    if (classRow)
        connect(bubble, &ChatItemWidget::signalBoolLuck, this, &ChatView::slotBoolLuck);
    return bubble;
}

void ChatView::showMessage(const ChatMessage &message, const QString &conversationId,
                           bool classRow)
{
    UserInfo sender;
    // A sender outside the user table is neither shown nor counted.
    if (!g_userInfoHash.selectUserInfo(message.getFromId(), sender))
        return;

    // Rows are built only for the open conversation; trimming follows the appends, so the limit
    // counts the new rows.
    if (currentId == conversationId) {
        const QDateTime received = message.getRecvTime();
        if (needsTimeLine(received)) {
            appendRow(newTimeLine(received));
            lastShownTime = received;
        }
        appendRow(newBubble(message, sender, classRow));
        lastShownTime = received;
        trimRows();
    }

    // Tab 1 is the chat; a message counts as unread unless that tab is shown with its conversation
    // open. With tab 0 shown, a message to the open conversation is both appended and counted.
    if (visibleTab != 1 || currentId != conversationId) {
        chatListMap[conversationId] += 1;
        emit signalUserChatTip(conversationId, true);
    }
}

void ChatView::appendRow(ChatItemWidget *row)
{
    auto *item = new QListWidgetItem;
    // Width 0 leaves the width to the list; the height comes from the row widget as built.
    item->setSizeHint(QSize(0, row->height()));
    messageList->addItem(item);
    messageList->setItemWidget(item, row);
    messageList->setCurrentItem(item);
}

void ChatView::trimRows()
{
    // Passes repeat until the list is back to its limit: a message that brought its own time
    // line added two rows, and one pass may remove only one.
    while (messageList->count() > rowLimit) {
        // With rowLimit 49: 51 rows led by a time line lose two in one pass and stop at 49; 51
        // rows led by a bubble lose one per pass, over two passes.
        ChatItemWidget *oldest = rowOf(messageList, 0);
        if (oldest && oldest->dialogType() == ChatItemWidget::TimeLine) {
            // A time line leaves together with the row it stood over.
            removeOldestRow();
            removeOldestRow();
            // trimFlag marks that this pass already removed rows, so the single removal below is
            // skipped; it is cleared before the next pass.
            trimFlag = true;
        }
        if (!trimFlag)
            removeOldestRow();
        trimFlag = false;
    }
}

void ChatView::removeOldestRow()
{
    // An empty list returns at once, so the paired removal in trimRows does no harm when a time
    // line is the last row.
    if (messageList->count() == 0)
        return;
    ChatItemWidget *row = rowOf(messageList, 0);
    // A received picture row takes its own entry of the picture list with it, so the browser
    // pages only through pictures still in the chat.
    if (row && row->dialogType() == ChatItemWidget::OtherPicture)
        g_chatPictureList.removeOne(qMakePair(row->picturePath(), row->senderId()));
    takeRow(0);
}

void ChatView::takeRow(int index)
{
    // Detaching a row's widget leaves it to us: the list would keep it, hidden but alive.
    QListWidgetItem *item = messageList->item(index);
    // The widget is looked up first, since after removeItemWidget the item no longer names it.
    QWidget *row = messageList->itemWidget(item);
    messageList->removeItemWidget(item);
    // takeItem detaches the item and hands it back, so deleting it falls to this code.
    delete messageList->takeItem(index);
    delete row;
}

void ChatView::onUserWidgetChange(int index)
{
    // Index 1 is the chat tab; showing it clears the open conversation's unread count and tip.
    visibleTab = index;
    if (index != 1)
        return;
    chatListMap[currentId] = 0;
    emit signalUserChatTip(currentId, false);
}

int ChatView::selectorIndexOf(const QString &id) const
{
    for (int i = 0; i < targetSelector->count(); ++i) {
        if (targetSelector->itemData(i, kIdRole).toString() == id)
            return i;
    }
    return -1;
}

void ChatView::addChatListWidget(const UserInfo &user)
{
    // This user never appears as a chat target, and an id already listed is refused with a
    // warning.
    if (user.getUserId() == g_userId)
        return;
    if (selectorIndexOf(user.getUserId()) >= 0) {
        qWarning() << "ChatView::addChatListWidget existed id:" << user.getUserId();
        return;
    }
    // The id goes into Qt::UserRole, which selectorIndexOf reads through kIdRole; the unread count
    // starts at zero.
    targetSelector->addItem(QIcon(), user.getUserName(), user.getUserId());
    chatListMap[user.getUserId()] = 0;
}

void ChatView::delChatListWidget(const QString &id)
{
    // Removing the open conversation first switches to index 0, the class, which runs
    // onChatSubmitTargetChanged through the combo's signal.
    if (id == currentId)
        targetSelector->setCurrentIndex(0);
    // The count is zeroed before the lookup, so an id missing from the selector keeps an entry of
    // 0 in chatListMap; an id that is found is removed along with its item.
    chatListMap[id] = 0;
    const int index = selectorIndexOf(id);
    if (index < 0) {
        qWarning() << "ChatView::delChatListWidget chatListMap not exist id" << id;
        return;
    }
    targetSelector->removeItem(index);
    chatListMap.remove(id);
}

void ChatView::onChatListWidgetChange(const QString &id)
{
    qDebug() << "id:" << id;
    const int index = selectorIndexOf(id);
    if (index < 0) {
        qWarning() << "ChatView::onChatListWidgetChange id not exist!";
        return;
    }
    // QComboBox signals only a change of index, so choosing the open conversation reloads nothing;
    // the tab still switches to the chat.
    targetSelector->setCurrentIndex(index);
    emit signalUserWidgetChange(1);
}

void ChatView::onChatSubmitTargetChanged(int index)
{
    flushPending();
    // The combo reports -1 when it has no current item, for example once it is emptied.
    if (index < 0)
        return;
    currentId = targetSelector->itemData(index, kIdRole).toString();
    chatListMap[currentId] = 0;
    emit signalUserChatTip(currentId, false);
    // Reset so the first replayed message opens with a time line.
    lastShownTime = startTime();
    for (const ChatMessage &message : client->getChatMessage(currentId)) {
        // Stored messages are replayed through the add slots, which build rows only for the
        // conversation now open; types other than Class and Personal are skipped.
        if (message.getCmType() == ChatMessage::Class)
            addSchoolClassMessage(message);
        else if (message.getCmType() == ChatMessage::Personal)
            addPersonalMessage(message);
    }
}

void ChatView::onChatClearButtonClicked()
{
    flushPending();
    LOG_ENTRY(Debug);
    // Rows go by takeRow, not removeOldestRow, because both picture lists are emptied wholesale
    // below.
    while (messageList->count() > 0)
        takeRow(0);
    g_chatPictureList.clear();
    g_coursePictureList.clear();
    client->delChatMessage(currentId);
    lastShownTime = startTime();
    // The relative folder resolves against the process's working directory.
    clearTempFiles(QStringLiteral("./picture/"));
}

void ChatView::clearTempFiles(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        qDebug() << "empty" << folder;
        return;
    }
    // Without FollowSymlinks the walk never enters a linked folder; a link found is removed
    // itself, never what it points to.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // The filter takes hidden and system files too; without Dirs no folder is listed, so the
    // folders stay in place.
    while (it.hasNext()) {
        const QString path = it.next();
        // A file that can't be removed is logged and skipped, and the walk goes on.
        if (!QFile::remove(path))
            qWarning() << "the temp file remove error! path:" << path;
    }
}

void ChatView::resizeEvent(QResizeEvent *event)
{
    flushPending();
    const int newWidth = event->size().width();
    // A change of height alone leaves every row as it is; each row refits only on a new width.
    if (newWidth != event->oldSize().width()) {
        for (int i = 0; i < messageList->count(); ++i) {
            ChatItemWidget *row = rowOf(messageList, i);
            if (!row)
                continue;
            row->resizeItem(newWidth);
            // The item's hint takes the height the row has after resizeItem, and is set only when
            // it differs.
            const QSize hint(0, row->height());
            if (messageList->item(i)->sizeHint() != hint)
                messageList->item(i)->setSizeHint(hint);
        }
    }
    // The base class runs last, after the rows match the new width.
    QWidget::resizeEvent(event);
}
