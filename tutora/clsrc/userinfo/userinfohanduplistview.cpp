#include "userinfo/userinfohanduplistview.h"

#include "container/userinfohash.h"
#include "userinfo/userinfolistview.h"
#include "utils/logentry.h"

#include <QVBoxLayout>

UserInfoHandUpListView::UserInfoHandUpListView(QWidget *parent)
    : QWidget(parent),
      list(new UserInfoListView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    list->setFrameShape(QFrame::NoFrame);
    connect(list, &UserInfoListView::signalCameraButtonClicked, this,
            &UserInfoHandUpListView::signalCameraButtonClicked);
}

UserInfoHandUpListView::~UserInfoHandUpListView() = default;

void UserInfoHandUpListView::showUserInfoHandUpView(QList<UserInfo> infos)
{
    LOG_ENTRY(Debug) << "size:" << infos.size();
    list->clearUserInfo();
    list->appendHandUpList(infos);
}

void UserInfoHandUpListView::updateCameraState(const QString &uid, bool on)
{
    UserInfo info;
    if (!g_userInfoHash.selectUserInfo(uid, info))
        return;
    info.setCameraOn(on);
    g_userInfoHash.insertUserInfo(info);
    list->updateUserInfo(info);
}
