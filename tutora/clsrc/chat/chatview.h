#pragma once

#include "chat/chatpictureimage.h"
#include "chat/chatpicturequeue.h"
#include "message/chatmessage.h"
#include "userinfo/userinfo.h"

#include <QPointer>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QNetworkReply>
#include <QString>
#include <QVector>
#include <QWidget>

class ChatClient;
class ChatItemWidget;
class ChatPictureDecoder;
class QThread;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class PictureBrowserWidget;
class QMessageBox;
class QPushButton;
class QSpacerItem;
class QTextEdit;
class QVBoxLayout;
class TitleView;

// The chat panel of a lesson: the message list of chat rows above a tool row, the input box and
// the send button. It shows one conversation (the class, or one student), marks the others
// unread, keeps the list to its last rows, filters sensitive words before sending, and carries
// the lecturer's mute controls.
class ChatView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatView)

public:
    // The list keeps at most this many rows.
    static constexpr int rowLimit = 49;
    // Seconds since the epoch of the "nothing shown yet" time.
    static constexpr qint64 startSeconds = 315504000;

    explicit ChatView(QWidget *parent = nullptr);
    ~ChatView() override;

    // The unread messages counted for a conversation.
    int unreadCount(const QString &id) const { return chatListMap.value(id, 0); }
    QString currentConversation() const { return currentId; }
    ChatClient *chatClient() const { return client; }
    PictureBrowserWidget *pictureBrowser() const { return browser; }
    TitleView *previewWindow() const { return preview; }
    // Where the word list is read from on every send (the compiled-in list unless changed).
    void setWordListPath(const QString &path) { wordListPath = path; }

    // Empties the files of a working folder and of its subfolders, keeping the folders and
    // following no symbolic link out of it.
    static void clearTempFiles(const QString &folder);

signals:
    void sendSchoolClassMessage(const QString &text);
    void sendPersonalMessage(const QString &toId, const QString &text);
    void sendNoTalkSchoolClassMessage(const QString &toId, bool on);
    void sendNoTalkPersonalMessage(const QString &receiver, const QString &toId, bool on);
    void sendNoTalkAllClassMessage(bool on);
    void signalUserWidgetChange(int index);
    void signalUserChatTip(const QString &id, bool unread);
    void showMessageTip(const QString &text, uint seconds);
    void signalInserPicture(const QString &userId, const QString &path);
    void signalChangeIndex();
    // A downloaded picture to the decoder's thread.
    void decodePictureOut(const QString &senderId, const QByteArray &body);

public slots:
    void addSchoolClassMessage(const ChatMessage &message);
    void addPersonalMessage(const ChatMessage &message);
    void addNoTalkMessage(const ChatMessage &message);
    void resetChatTextEdit();
    void getChatMessage();
    void addChatListWidget(const UserInfo &user);
    void delChatListWidget(const QString &id);
    void onChatSubmitTargetChanged(int index);
    void onChatNoTalkRadioButtonToggled(bool on);
    void onChatListWidgetChange(const QString &id);
    void onImageSendButtonClicked();
    void onChatClearButtonClicked();
    void onChatEmojiButtonClicked();
    void onUserWidgetChange(int index);
    void sendLateState(const QString &userId);
    void onAddHttpPicture(const QString &notice);
    void onInsertPicture(const QString &userId, const QString &path);
    void slotHttpPictureRequest(QNetworkReply::NetworkError error, const QString &name,
                                const QByteArray &body);
    void slotBoolLuck(const QString &userId, bool on);
    void slotClassQuit(const QString &data);
    void slotClassClearScreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void widgetInitial();
    void layoutInitial();
    void connectInitial();
    void showMessage(const ChatMessage &message, const QString &conversationId, bool classRow);
    // Messages from the link wait here until the event loop turns: a burst then builds only the
    // rows that outlive the trimming.
    void queueSchoolClassMessage(const ChatMessage &message);
    void queuePersonalMessage(const ChatMessage &message);
    void queueMessage(const ChatMessage &message, bool classRow);
    void flushPending();
    QString conversationOf(const ChatMessage &message, bool classRow) const;
    bool needsTimeLine(const QDateTime &received) const;
    ChatItemWidget *newBubble(const ChatMessage &message, const UserInfo &sender, bool classRow);
    ChatItemWidget *newTimeLine(const QDateTime &received);
    void appendRow(ChatItemWidget *row);
    void trimRows();
    void removeOldestRow();
    void takeRow(int index);
    int selectorIndexOf(const QString &id) const;
    void setInputLocked(bool locked);
    void pictureInitial();
    void pictureDecodedIn(const ChatPictureDecoded &decoded);
    void startPictureFetches();
    void savePicture(const ChatPictureDecoded &decoded);
    // A busy picture of the sender was saved or dropped: the next waiting one may start.
    void pictureDone(const QString &senderId);
    void pictureRefused(ChatPictureQueue::Admit admit, const QString &senderId);
    // Whether a mute message's sender may mute: the lecturer's side or the assistant.
    static bool maySilence(const QString &senderId);

    ChatClient *client;
    QDateTime lastShownTime;
    QVBoxLayout *mainLayout = nullptr;
    QLabel *titleLabel = nullptr;
    QListWidget *messageList = nullptr;
    QComboBox *targetSelector = nullptr;
    QPushButton *noTalkButton = nullptr;
    QLabel *toLabel = nullptr;
    QHBoxLayout *toolRow = nullptr;
    QPushButton *emojiButton = nullptr;
    QPushButton *wordButton = nullptr;
    QSpacerItem *toolSpacer = nullptr;
    QPushButton *pictureButton = nullptr;
    QPushButton *clearButton = nullptr;
    QTextEdit *inputBox = nullptr;
    QHBoxLayout *inputRow = nullptr;
    QHBoxLayout *sendRow = nullptr;
    QPushButton *sendButton = nullptr;
    QMap<QString, int> chatListMap;
    PictureBrowserWidget *browser = nullptr;
    TitleView *preview = nullptr;
    // The download warning shown now; a second failure while it is up only logs.
    // Cleared by Qt when the box goes, also while the panel itself is being destroyed.
    QPointer<QMessageBox> downloadWarning;
    // Received pictures are checked and shrunk here, off the GUI thread.
    QThread *pictureThread = nullptr;
    ChatPictureDecoder *pictureDecoder = nullptr;
    // Thumbnails made by the decoder, by saved path, until their row takes them.
    QHash<QString, ChatPictureImage::Picture> thumbnails;
    // What picture notices may take of memory and disk while they are fetched and saved.
    ChatPictureQueue pictureQueue;
    // The sender of each picture being fetched, by its request.
    QHash<QObject *, QString> pictureFetches;
    QString currentId;
    int visibleTab = 0;
    bool trimFlag = false;
    QString wordListPath;
    struct PendingMessage
    {
        ChatMessage message;
        bool classRow;
    };
    QVector<PendingMessage> pending;
    bool flushQueued = false;
    // Set while one class-wide mute runs, so the button's own toggle does not run it again.
    bool classMuteRunning = false;
};
