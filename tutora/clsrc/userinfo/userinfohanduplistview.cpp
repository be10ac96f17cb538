/*
 * Wraps one UserInfoListView in a margin-free layout, forwards its camera-button clicks unchanged,
 * and refills it each time the hand-up list is handed over.
 */
#include "userinfo/userinfohanduplistview.h"

#include "container/userinfohash.h"
#include "userinfo/userinfolistview.h"
#include "utils/logentry.h"
#include "utils/thinscrollbarstyle.h"

#include <QScrollBar>
#include <QVBoxLayout>

UserInfoHandUpListView::UserInfoHandUpListView(QWidget *parent)
    : QWidget(parent),
      list(new UserInfoListView(this))
{
    setObjectName(QStringLiteral("UserInfoHandUpListView"));
    resize(300, 500);
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    list->setObjectName(QStringLiteral("listView"));
    list->setFrameShape(QFrame::NoFrame);
    list->setLineWidth(1);
    list->setAcceptDrops(false);
    list->setDragEnabled(false);
    list->setDragDropOverwriteMode(false);
    list->setWrapping(false);
    list->setUniformItemSizes(false);
    list->verticalScrollBar()->setStyleSheet(QLatin1String(kThinScrollBarStyle));
    // Signal-to-signal connection: the board sees clicks from this list as coming from the panel
    // itself.
    connect(list, &UserInfoListView::signalCameraButtonClicked, this,
            &UserInfoHandUpListView::signalCameraButtonClicked);
}

UserInfoHandUpListView::~UserInfoHandUpListView() = default;

void UserInfoHandUpListView::showUserInfoHandUpView(QList<UserInfo> infos)
{
    LOG_ENTRY(Debug) << "size:" << infos.size();
    // Cleared first because appendRows skips ids already listed; without this, users whose hands
    // went down would stay.
    list->clearUserInfo();
    // appendHandUpList also switches rows laid out afterwards to the simple row mode.
    list->appendHandUpList(infos);
}

void UserInfoHandUpListView::updateCameraState(const QString &uid, bool on)
{
    // The student list stored the new state already; the row shows it from a copy.
    UserInfo info;
    if (!g_userInfoHash.selectUserInfo(uid, info))
        return;
    info.setCameraOn(on);
    // updateUserInfo logs a warning and changes nothing when the user has no row here.
    list->updateUserInfo(info);
}
