#pragma once

#include "userinfo/userinfo.h"

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class UserInfoListView;
class UserInfoWidget;

// The students panel of a main board: the class name and online count, the stage (lecturer,
// further teachers and the students put on stage) and the sorted list of the other students.
// It keeps the presence records' camera, hand-up, mute and praise states up to date and turns
// row clicks into stream requests, praise messages and mute requests.
class UserInfoView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoView)

public:
    struct Form
    {
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *qLabel = nullptr;
        QHBoxLayout *groupLayout = nullptr;
        QLabel *groupNameLabel = nullptr;
        QLabel *groupCountLabel = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *qwidget = nullptr;
        QVBoxLayout *userInfoLayout = nullptr;
        UserInfoListView *listView = nullptr;
        void setupUi(QWidget *widget);
    };

    explicit UserInfoView(QWidget *parent = nullptr);
    ~UserInfoView() override;

    const Form &form() const { return ui; }
    unsigned int studentCount() const { return studentSum; }
    unsigned int userCount() const { return userSum; }
    // The stage rows in order; row 0 is normally the lecturer's.
    QList<UserInfoWidget *> stageRows() const;

signals:
    void signalSendAVRequest(QString uid);
    void signalSendAVClose(QString uid);
    void signalCameraButtonChanged(QString uid, bool on);
    void signalBoolLuck(QString uid, bool muted);
    void signalOnlineSum(uint sum);
    void showMessageTip(QString text, uint seconds);
    void signalRelativeUserOffline();
    void signalUserLogout(UserInfo info);

public slots:
    void slotAddUserInfoList(QList<UserInfo> infos);
    void slotAddUserInfo(UserInfo info);
    void slotAddTeacherInfoList(QList<UserInfo> infos);
    void slotRemoveUserInfo(UserInfo info);
    void slotRelativeInfoUpdate(UserInfo info);
    void slotCameraButtonClicked(QString uid);
    void slotCameraButtonChanged(QString uid, bool on);
    void slotCameraButtonEnable(QString uid, bool enabled);
    void slotResetCameraButton();
    void slotHandUpButtonChanged(QString uid, bool up);
    void slotResetHandUpButton();
    void slotPraiseButtonClicked(QString uid);
    void slotPraiseButtonChanged(QString uid, int count);
    void slotResetPraiseButton();
    void slotBoolLuck(QString uid, bool muted);
    void sendNoTalkPersonalMessage(QString uid, QString name, bool muted);
    void sendNoTalkAllClassMessage(bool muted);
    void slotPersonalQuit(QString data);
    void slotResetUserInfoView();
    void getOnlineSum();

private:
    void initial();
    void updateCountLabel();
    // One more user present (and student, for a student); the label is left to the caller.
    void countEntered(const UserInfo &info);
    UserInfoWidget *addStageRow(const UserInfo &info);
    // The stage row of a user other than the lecturer; -1 when the user has none.
    int findStageRow(const QString &uid) const;
    void removeStageRow(int row);
    void removeFromTeacherList(const QString &uid);
    bool isOnStage(const QString &uid) const;
    // Sets one flag of a stored user and refreshes the list row; false for an unknown user.
    template<typename Change>
    bool changeStored(const QString &uid, Change change);
    template<typename Change>
    void changeEveryStored(Change change);

    Form ui;
    unsigned int studentSum = 0;
    unsigned int userSum = 0;
};
