#pragma once

#include "userinfo/userinfo.h"

#include <QList>
#include <QListView>
#include <QString>

class QTimer;
class UserInfoListModel;
class UserInfoWidget;

// The sorted list of users. Rows are sorted one second after the last arrival, so a burst of
// arrivals costs one sort, and each row's widget is built from the user's record in
// g_userInfoHash the first time the view asks where the row lies.
class UserInfoListView final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoListView)

public:
    static constexpr int kSortDelayMs = 1000;

    explicit UserInfoListView(QWidget *parent = nullptr);
    ~UserInfoListView() override;

    bool appendUserInfo(const UserInfo &info);
    void appendUserInfoList(const QList<UserInfo> &infos);
    // Rows of the hand-up list: simple rows, not sorted.
    void appendHandUpList(const QList<UserInfo> &infos);
    bool removeUserInfo(const UserInfo &info);
    bool clearUserInfo();
    void startSortTimer();
    bool updateUserInfo(const UserInfo &info);
    // Takes a student put on stage out of the list.
    void onCameraButtonClicked(const UserInfo &info);

    QRect visualRect(const QModelIndex &index) const override;

    UserInfoListModel *listModel() const { return model; }
    QTimer *sortTimer() const { return timer; }
    // The widget of a user's row; null when the row or its widget does not exist.
    UserInfoWidget *rowWidget(const QString &userId) const;

public slots:
    void sortUserInfo();

signals:
    void signalCameraButtonClicked(QString uid);
    void signalPraiseButtonClicked(QString uid);
    void signalBoolLuck(QString uid, bool muted);

private:
    void initial();
    // Builds the row's widget when it has none yet.
    void ensureRowWidget(const QModelIndex &index);

    UserInfoListModel *model = nullptr;
    QTimer *timer = nullptr;
    QString rowMode = QStringLiteral("0");
};
