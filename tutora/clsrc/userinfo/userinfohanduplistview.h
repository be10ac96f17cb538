#pragma once

#include "userinfo/userinfo.h"

#include <QList>
#include <QString>
#include <QWidget>

class UserInfoListView;

// The list of students with raised hands that the lecturer opens from the menu: simple rows
// with their camera buttons, rebuilt whenever the board hands it the current list.
class UserInfoHandUpListView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoHandUpListView)

public:
    explicit UserInfoHandUpListView(QWidget *parent = nullptr);
    ~UserInfoHandUpListView() override;

    // Shows the user's new camera (stage) state in the user's row; nothing for an unknown user.
    void updateCameraState(const QString &uid, bool on);

    UserInfoListView *listView() const { return list; }

public slots:
    void showUserInfoHandUpView(QList<UserInfo> infos);

signals:
    void signalCameraButtonClicked(QString uid);

private:
    UserInfoListView *list;
};
