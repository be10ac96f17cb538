#pragma once

#include "message/groupinfo.h"

#include <QAbstractItemModel>
#include <QList>
#include <QReadWriteLock>

// The flat list of lessons behind the lesson tree: eight columns (number, a gap, title,
// duration, a gap, start time, the operation cell and the hidden video id).
class VideoTreeModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY(VideoTreeModel)

public:
    enum Column { NumberColumn = 0, TitleColumn = 2, DurationColumn = 3, BeginColumn = 5, OperationColumn = 6,
                  VideoIdColumn = 7, ColumnCount = 8 };

    explicit VideoTreeModel(QObject *parent = nullptr);
    ~VideoTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool appendItem(const GroupInfo &lesson);
    void clearItems();
    GroupInfo lesson(int row) const { return lessons.value(row); }
    QReadWriteLock &lock() { return rowLock; }

private:
    QList<GroupInfo> lessons;
    QReadWriteLock rowLock;
};
