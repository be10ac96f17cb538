/*
 * Keeps UserInfo copies in display order behind a heap-allocated read-write lock, and reports each
 * insertion and removal to attached views through the begin/end calls. Views can read only the
 * user id, through Qt::UserRole. Duplicate ids are refused on every append path, so an id appears
 * in at most one row.
 */
#include "userinfo/userinfolistmodel.h"

#include "utils/globalvalues.h"

#include <QReadWriteLock>
#include <QtDebug>

#include <algorithm>

// The lock is non-recursive: a thread holding the write lock must not call rowCount or findRow, so
// the append and remove paths compute those before locking.
UserInfoListModel::UserInfoListModel(QObject *parent)
    : QAbstractListModel(parent),
      lock(new QReadWriteLock(QReadWriteLock::NonRecursive))
{
}

UserInfoListModel::~UserInfoListModel()
{
    delete lock;
}

int UserInfoListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    QReadLocker locker(lock);
    return rows.size();
}

QVariant UserInfoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::UserRole)
        return QVariant();
    QReadLocker locker(lock);
    // Stale indexes past the end return an empty variant instead of reading past the list.
    if (index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    return rows.at(index.row()).getUserId();
}

QVariant UserInfoListModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

int UserInfoListModel::findRow(const QString &userId) const
{
    QReadLocker locker(lock);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).getUserId() == userId)
            return i;
    }
    return -1;
}

bool UserInfoListModel::appendRow(const UserInfo &info)
{
    const bool listed = findRow(info.getUserId()) >= 0;
    if (listed) {
        qWarning() << "uf already in list" << info.getUserId();
        return false;
    }
    // The views read the model while they are notified: the lock is held only for the change.
    const int count = rowCount();
    // With three listed rows, the new row is announced as 3..3, which is where append puts it.
    beginInsertRows(QModelIndex(), count, count);
    {
        QWriteLocker locker(lock);
        rows.append(info);
    }
    endInsertRows();
    return true;
}

bool UserInfoListModel::appendRows(const QList<UserInfo> &infos)
{
    if (infos.isEmpty())
        return true;
    QList<UserInfo> fresh;
    for (const UserInfo &info : infos) {
        // A user twice in the same burst is listed once too.
        if (findRow(info.getUserId()) >= 0 || fresh.contains(info)) {
            qWarning() << "uf already in list" << info.getUserId();
            continue;
        }
        fresh.append(info);
    }
    // All users already listed: nothing is announced and the call still succeeds.
    if (fresh.isEmpty())
        return true;
    const int count = rowCount();
    // Three listed rows and two fresh users announce rows 3..4.
    beginInsertRows(QModelIndex(), count, count + fresh.size() - 1);
    {
        QWriteLocker locker(lock);
        rows.append(fresh);
    }
    endInsertRows();
    return true;
}

bool UserInfoListModel::removeRow(const UserInfo &info)
{
    const int row = findRow(info.getUserId());
    if (row < 0) {
        qWarning() << "user not in list userId:" << info.getUserId();
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row);
    {
        QWriteLocker locker(lock);
        rows.removeAt(row);
    }
    endRemoveRows();
    return true;
}

bool UserInfoListModel::clearRows()
{
    const int count = rowCount();
    if (count == 0)
        return true;
    // An empty model returns above, since a range of 0..-1 would be invalid.
    beginRemoveRows(QModelIndex(), 0, count - 1);
    {
        QWriteLocker locker(lock);
        rows.clear();
    }
    endRemoveRows();
    return true;
}

void UserInfoListModel::sortRows()
{
    QWriteLocker locker(lock);
    std::sort(rows.begin(), rows.end(), &UserInfoListModel::lessThan);
}

bool UserInfoListModel::lessThan(const UserInfo &a, const UserInfo &b)
{
    const bool aLect = a.getUserId() == g_lectId;
    const bool bLect = b.getUserId() == g_lectId;
    // Whichever of the two is the lecturer sorts first; with both or neither, the next rule
    // decides.
    if (aLect != bLect)
        return aLect;
    const bool aTeacher = a.getUserType() == QLatin1String("0");
    const bool bTeacher = b.getUserType() == QLatin1String("0");
    if (aTeacher != bTeacher)
        return aTeacher;
    // Equal names compare false both ways, so their relative order after std::sort is unspecified.
    return QString::localeAwareCompare(a.getUserName(), b.getUserName()) < 0;
}
