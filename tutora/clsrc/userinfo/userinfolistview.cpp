#include "userinfo/userinfolistview.h"

#include "container/userinfohash.h"
#include "userinfo/userinfolistmodel.h"
#include "userinfo/userinfowidget.h"
#include "utils/logentry.h"

#include <QPointer>
#include <QTimer>

UserInfoListView::UserInfoListView(QWidget *parent)
    : QListView(parent)
{
    initial();
}

UserInfoListView::~UserInfoListView()
{
    // The rows' widgets go with the view; the model outlives them until here.
    setModel(nullptr);
    delete timer;
    delete model;
}

void UserInfoListView::initial()
{
    timer = new QTimer;
    timer->setSingleShot(true);
    model = new UserInfoListModel;
    setModel(model);
    setStyleSheet(QStringLiteral("QListView::item{height:60px;}"));
    // The rows are buttons and a menu of their own; a row is never selected.
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(timer, &QTimer::timeout, this, &UserInfoListView::sortUserInfo);
}

bool UserInfoListView::appendUserInfo(const UserInfo &info)
{
    startSortTimer();
    return model->appendRow(info);
}

void UserInfoListView::appendUserInfoList(const QList<UserInfo> &infos)
{
    model->appendRows(infos);
    startSortTimer();
}

void UserInfoListView::appendHandUpList(const QList<UserInfo> &infos)
{
    model->appendRows(infos);
    rowMode = QStringLiteral("1");
}

bool UserInfoListView::removeUserInfo(const UserInfo &info)
{
    return model->removeRow(info);
}

bool UserInfoListView::clearUserInfo()
{
    return model->clearRows();
}

void UserInfoListView::startSortTimer()
{
    timer->start(kSortDelayMs);
}

UserInfoWidget *UserInfoListView::rowWidget(const QString &userId) const
{
    const int row = model->findRow(userId);
    if (row < 0)
        return nullptr;
    return qobject_cast<UserInfoWidget *>(indexWidget(model->index(row)));
}

bool UserInfoListView::updateUserInfo(const UserInfo &info)
{
    const int row = model->findRow(info.getUserId());
    if (row < 0) {
        qWarning() << "user not in list userId:" << info.getUserId();
        return false;
    }
    if (auto *widget = qobject_cast<UserInfoWidget *>(indexWidget(model->index(row))))
        widget->updateUserInfo(info);
    return true;
}

void UserInfoListView::onCameraButtonClicked(const UserInfo &info)
{
    const int row = model->findRow(info.getUserId());
    if (row < 0) {
        qWarning() << "user not in list userId:" << info.getUserId();
        return;
    }
    // Also a row not laid out yet: a student on the stage is never listed as well.
    model->removeRow(info);
}

void UserInfoListView::sortUserInfo()
{
    LOG_ENTRY(Debug) << "rows:" << model->rowCount();
    model->sortRows();
    // Every row is built afresh from the presence table the next time it is laid out.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        QPointer<QWidget> old = indexWidget(index);
        setIndexWidget(index, nullptr);
        if (old)
            old->deleteLater();
    }
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void UserInfoListView::ensureRowWidget(const QModelIndex &index)
{
    if (!index.isValid() || indexWidget(index))
        return;
    const QString userId = model->data(index, Qt::UserRole).toString();
    UserInfo info;
    if (!g_userInfoHash.selectUserInfo(userId, info))
        return; // an empty row
    auto *widget = new UserInfoWidget(info);
    if (rowMode == QLatin1String("1"))
        widget->setRowMode(QStringLiteral("1"));
    setIndexWidget(index, widget);
    connect(widget, &UserInfoWidget::signalCameraButtonClicked, this,
            &UserInfoListView::signalCameraButtonClicked);
    connect(widget, &UserInfoWidget::signalPraiseButtonClicked, this,
            &UserInfoListView::signalPraiseButtonClicked);
    connect(widget, &UserInfoWidget::signalBoolLuck, this, &UserInfoListView::signalBoolLuck);
}

QRect UserInfoListView::visualRect(const QModelIndex &index) const
{
    // Rows get their widgets only when the view first needs to place them.
    const_cast<UserInfoListView *>(this)->ensureRowWidget(index);
    return QListView::visualRect(index);
}
