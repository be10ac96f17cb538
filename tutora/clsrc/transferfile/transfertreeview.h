#pragma once

#include "transferfile/transferinfo.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVector>

// The rows of a transfer list, flat, in insertion order. Columns: 0 id, 1 kind icon, 2 name,
// 3 size, 4 progress, 5 status, 6 date.
class TransferItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TransferItemModel(QObject *parent = nullptr);
    ~TransferItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    bool addRow(const TransferInfo &info);
    bool removeRow(const TransferInfo &info);
    bool selectRow(TransferInfo &info) const;
    bool updateRow(const TransferInfo &info);
    bool updateId(const QString &oldId, const QString &newId, const QString &fileName);
    bool containsRow(const TransferInfo &info) const;
    QHash<QString, TransferInfo::TransferStatus> statusHash() const;
    // Row holding the item's id; -1 when none.
    int rowOf(const TransferInfo &info) const;

private:
    QList<TransferInfo> m_rows;
};

// Sorts sizes by bytes and everything else by its text, ties by name.
class TransferProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransferProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

// Paints the kind icon and the progress bar.
class TransferItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TransferItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The list of transfers of the course-file window and the recording upload page.
class TransferTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TransferTreeView(QWidget *parent = nullptr);
    ~TransferTreeView() override;

    bool addRow(const TransferInfo &info);
    bool removeRow(const TransferInfo &info);
    bool selectRow(TransferInfo &info);
    // Remembers rows that turn to an error status; clearErrorRows drops them.
    bool updateRow(const TransferInfo &info);
    bool updateId(const QString &oldId, const QString &newId, const QString &fileName);
    bool containsRow(const TransferInfo &info);
    void clearErrorRows();
    QHash<QString, TransferInfo::TransferStatus> statusHash();

    TransferItemModel *itemModel() const { return m_model; }

signals:
    void signalCurrentItemChange(const QString &id, TransferInfo::TransferStatus status);

public slots:
    void slotDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                         const QVector<int> &roles);
    void slotDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    TransferItemModel *m_model;
    TransferItemDelegate *m_delegate;
    TransferProxyModel *m_proxy;
    QList<TransferInfo> errorRows;
};
