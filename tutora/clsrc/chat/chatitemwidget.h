#pragma once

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
// sender's head picture and name line. Texts and names are shown as plain text. The teacher
// mutes or unmutes a student from the head picture's context menu.
class ChatItemWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatItemWidget)

public:
    enum DialogType { TimeLine = 0, SelfText = 1, OtherText = 2, SelfPicture = 3, OtherPicture = 4 };
    Q_ENUM(DialogType)

    ChatItemWidget(const QString &text, const ChatItemWidget::DialogType type, int width,
                   const QString &title, const QString &userId, const QString &userType,
                   const QPixmap &head, QWidget *parent = nullptr);
    ~ChatItemWidget() override;

    void resizeItem(int width);
    void setLockSpeak(bool muted);

    DialogType dialogType() const { return type; }
    QString senderId() const { return userId; }
    QString picturePath() const { return pictureFile; }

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
    void readPicture();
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
};
