#pragma once

#include "userinfo/userinfo.h"

#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QSpacerItem;

// One row of the student list or the stage: head picture, name, and the hand-up, camera and
// praise buttons, with a right-click menu on the head to mute or unmute the user.
class UserInfoWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoWidget)

public:
    struct Form
    {
        QHBoxLayout *userInfoWidgetLayout = nullptr;
        QLabel *userImgLabel = nullptr;
        QLabel *userNameLabel = nullptr;
        QSpacerItem *horizontalSpacer = nullptr;
        QPushButton *handUpButton = nullptr;
        QPushButton *cameraButton = nullptr;
        QPushButton *praiseButton = nullptr;
        void setupUi(QWidget *widget);
    };

    UserInfoWidget(const UserInfo &info, QWidget *parent = nullptr);
    ~UserInfoWidget() override;

    void setUserInfo(const UserInfo &info);
    void updateUserInfo(const UserInfo &info);
    // "1": a simple row, without mute menu and praise button.
    void setRowMode(const QString &mode);

    QString userId() const { return uid; }
    bool isMuted() const { return muted; }
    bool isSimpleRow() const { return simpleRow; }
    const Form &form() const { return ui; }
    QMenu *muteMenu() const { return menu; }
    QAction *lockAction() const { return lockSpeak; }
    QAction *unlockAction() const { return unlockSpeak; }

signals:
    void signalCameraButtonClicked(QString uid);
    void signalPraiseButtonClicked(QString uid);
    void signalBoolLuck(QString uid, bool muted);

public slots:
    void slotCameraButtonClicked();
    void slotPraiseButtonClicked();
    void soltLockSpeak();
    void soltUnlockSpeak();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initial();
    void setHeadPicture(const QString &name, int side);

    Form ui;
    QString uid;
    bool simpleRow = false;
    QMenu *menu = nullptr;
    QAction *lockSpeak = nullptr;
    QAction *unlockSpeak = nullptr;
    bool muted = false;
    bool cameraActive = false;
};
