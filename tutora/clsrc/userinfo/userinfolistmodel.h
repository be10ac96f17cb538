#pragma once

#include "userinfo/userinfo.h"

#include <QAbstractListModel>
#include <QList>

class QReadWriteLock;

// The listed users, one row each, in display order. Every operation takes the lock itself
// (read for look-ups, write for changes); callers hold no lock.
class UserInfoListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoListModel)

public:
    explicit UserInfoListModel(QObject *parent = nullptr);
    ~UserInfoListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::UserRole: the row's user id.
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // False, with a warning, when the user is listed already.
    bool appendRow(const UserInfo &info);
    // Appends the users not listed yet in one insertion.
    bool appendRows(const QList<UserInfo> &infos);
    bool removeRow(const UserInfo &info);
    bool clearRows();
    // Sorts without telling the views; the list view rebuilds its rows itself.
    void sortRows();
    // The row of a user; -1 when not listed.
    int findRow(const QString &userId) const;

    // Lecturer first, then teachers (type "0"), then by name in the locale's order.
    static bool lessThan(const UserInfo &a, const UserInfo &b);

private:
    QList<UserInfo> rows;
    QReadWriteLock *lock;
};
