#pragma once

#include "chat/chatpictureimage.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSpacerItem;
class QTextEdit;

// One row of the chat list: a centred time line, or a text bubble or picture thumbnail with the
// sender's head picture and name line. Texts and names are shown as plain text; a text past
// maxShownLength is cut with an ellipsis, so no line from the link can make a row costly to lay
// out. A row measures its text once and refits only when its width changes. The teacher mutes
// or unmutes a student from the head picture's context menu.
class ChatItemWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatItemWidget)

public:
    enum DialogType { TimeLine = 0, SelfText = 1, OtherText = 2, SelfPicture = 3, OtherPicture = 4 };
    Q_ENUM(DialogType)

    // Characters of a message a bubble shows: far above any real chat message.
    static constexpr int maxShownLength = 5000;

    ChatItemWidget(const QString &text, const ChatItemWidget::DialogType type, int width,
                   const QString &title, const QString &userId, const QString &userType,
                   const QPixmap &head, QWidget *parent = nullptr);
    // A picture row whose thumbnail was made beforehand (off the GUI thread).
    ChatItemWidget(const QString &path, const ChatPictureImage::Picture &thumbnail,
                   const ChatItemWidget::DialogType type, int width, const QString &title,
                   const QString &userId, const QString &userType, QWidget *parent = nullptr);
    ~ChatItemWidget() override;

    void resizeItem(int width);
    void setLockSpeak(bool muted);

    DialogType dialogType() const { return type; }
    QString senderId() const { return userId; }
    QString picturePath() const { return pictureFile; }
    // The text a message bubble shows: the message, cut with an ellipsis past maxShownLength.
    static QString shownText(const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalPreviewPicture(const QString &path);
    void signalBoolLuck(const QString &userId, bool muted);

public slots:
    void soltLockSpeak();
    void soltUnlockSpeak();

private:
    int textWidth() const;
    int wrappedTextHeight(int boxWidth) const;
    void showHead(const QString &resource);
    void build(const QString &text, int width, const QString &title, const QString &userType,
               const ChatPictureImage::Picture *thumbnailMade);
    void showPicture(const ChatPictureImage::Picture &picture);
    void layoutInitial(const QString &text);

    QHBoxLayout *rowLayout = nullptr;
    QTextEdit *messageBox = nullptr;
    QSpacerItem *spacer = nullptr;
    QSpacerItem *secondSpacer = nullptr;
    QWidget *textColumn = nullptr;
    QTextEdit *nameLine = nullptr;
    QLabel *headLabel = nullptr;
    QLabel *thumbnail = nullptr;
    QWidget *pictureColumn = nullptr;
    DialogType type;
    QString pictureFile;
    double aspectRatio = 0.01;
    bool pictureRead = false;
    QMenu *muteMenu = nullptr;
    QAction *lockAction = nullptr;
    QAction *unlockAction = nullptr;
    bool muted = false;
    QPixmap headPixmap;
    QString messageText;
    QString userId;
    int timeLineHeight = 0;
    // The width last fitted to, the text's measured line widths and the wrapped height for the
    // last box width: a refit at an unchanged width measures nothing again.
    int fittedWidth = -1;
    QList<int> lineWidths;
    mutable int wrappedBoxWidth = -1;
    mutable int wrappedHeight = 0;
};
