/*
 * Shows transfer rows in a sortable tree. TransferItemModel keeps the rows as a flat list keyed by
 * id, TransferProxyModel sorts them for the view, and TransferItemDelegate draws the kind icon and
 * the progress bar from UserRole values. Callers change rows only through TransferTreeView, which
 * forwards to the model. The model's dataChanged then reaches slotDataChanged, which, like
 * currentChanged, emits signalCurrentItemChange with the selected row's id and status. Rows that
 * turn to a failure status are also kept aside until clearErrorRows removes them.
 */
#include "transferfile/transfertreeview.h"

#include "transferfile/transferresources.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>

namespace {

// Matches the columns 0 to 6 that data serves and the full-row ranges that dataChanged reports.
constexpr int kColumnCount = 7;

void warnMissing(const QString &id)
{
    qWarning() << "ti not in list ti:" << id;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TransferItemModel

TransferItemModel::TransferItemModel(QObject *parent) : QAbstractItemModel(parent) {}

TransferItemModel::~TransferItemModel() = default;

// Every index is top-level and carries no pointer; only data checks the row against the list.
QModelIndex TransferItemModel::index(int row, int column, const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return createIndex(row, column);
}

// No index has a parent, and rowCount gives 0 for any valid parent, so the tree shows one flat
// level.
QModelIndex TransferItemModel::parent(const QModelIndex &child) const
{
    Q_UNUSED(child)
    return QModelIndex();
}

int TransferItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int TransferItemModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return kColumnCount;
}

QVariant TransferItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const TransferInfo &row = m_rows.at(index.row());
    const bool text = role == Qt::DisplayRole || role == Qt::ToolTipRole;
    switch (index.column()) {
    case 0:
        return text ? QVariant(row.id()) : QVariant();
    case 1:
        return role == Qt::UserRole ? QVariant(row.fileType()) : QVariant();
    case 2:
        // The server's file names are shown as text in the tip too, never as markup.
        if (role == Qt::ToolTipRole)
            return StringUtil::plainToolTip(row.fileName());
        return text ? QVariant(row.fileName()) : QVariant();
    case 3:
        // Text such as "5.50MB" is shown, while UserRole gives the byte count the proxy sorts by.
        if (text)
            return row.sizeText();
        return role == Qt::UserRole ? QVariant(row.size()) : QVariant();
    case 4:
        // Progress runs from 0 to 1000, the range the delegate's bar uses, and has no text of its
        // own.
        return role == Qt::UserRole ? QVariant(row.progress()) : QVariant();
    case 5:
        if (text)
            return row.statusText();
        return role == Qt::UserRole ? QVariant(int(row.status())) : QVariant();
    case 6:
        return text ? QVariant(row.time()) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TransferItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 2:
        return QStringLiteral("名称");
    case 3:
        return QStringLiteral("大小");
    case 4:
        return QStringLiteral("进度");
    case 5:
        return QStringLiteral("状态");
    case 6:
        return QStringLiteral("日期");
    default:
        return QVariant();
    }
}

int TransferItemModel::rowOf(const TransferInfo &info) const
{
    // Whole ids: a part of one id (a server id "5_1" inside "15_1") must not find another row.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id() == info.id())
            return i;
    }
    return -1;
}

bool TransferItemModel::addRow(const TransferInfo &info)
{
    if (rowOf(info) >= 0)
        return false;
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(info);
    endInsertRows();
    return true;
}

bool TransferItemModel::removeRow(const TransferInfo &info)
{
    const int row = rowOf(info);
    if (row < 0) {
        warnMissing(info.id());
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

// The caller passes a TransferInfo holding just the id. On success it is overwritten with the
// stored row through operator=, and that copy keeps the caller's file type when the stored name
// has no known suffix.
bool TransferItemModel::selectRow(TransferInfo &info) const
{
    const int row = rowOf(info);
    if (row < 0) {
        warnMissing(info.id());
        return false;
    }
    info = m_rows.at(row);
    return true;
}

bool TransferItemModel::updateRow(const TransferInfo &info)
{
    const int row = rowOf(info);
    if (row < 0) {
        warnMissing(info.id());
        return false;
    }
    // The assignment goes through copyFrom, so the stored file type changes only when the new name
    // has a known suffix.
    m_rows[row] = info;
    // Covers one row and all its columns; slotDataChanged reacts only to single-row ranges like
    // this one.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    return true;
}

// Renames a row found by its old id, for example a temporary upload id replaced by the server's.
// Afterwards only the new id finds the row, and the new name may change its file type.
bool TransferItemModel::updateId(const QString &oldId, const QString &newId,
                                 const QString &fileName)
{
    TransferInfo probe;
    probe.setId(oldId);
    const int row = rowOf(probe);
    if (row < 0) {
        warnMissing(oldId);
        return false;
    }
    m_rows[row].setId(newId);
    m_rows[row].setFileName(fileName);
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    return true;
}

bool TransferItemModel::containsRow(const TransferInfo &info) const
{
    return rowOf(info) >= 0;
}

QHash<QString, TransferInfo::TransferStatus> TransferItemModel::statusHash() const
{
    QHash<QString, TransferInfo::TransferStatus> hash;
    const QList<TransferInfo> rows = m_rows;
    for (const TransferInfo &row : rows)
        hash.insert(row.id(), row.status());
    return hash;
}

// ---------------------------------------------------------------------------------------------
// TransferProxyModel

TransferProxyModel::TransferProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

bool TransferProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Sizes compare by bytes, so "900KB" sorts before "1.00MB", which text order would put first.
    if (left.column() == 3 && right.column() == 3)
        return left.data(Qt::UserRole).toLongLong() < right.data(Qt::UserRole).toLongLong();
    // Columns with no display text, the icon and progress ones, always tie and so sort by name.
    // The date sorts as its text.
    QString leftText = left.data(Qt::DisplayRole).toString();
    QString rightText = right.data(Qt::DisplayRole).toString();
    if (leftText == rightText) {
        leftText = left.sibling(left.row(), 2).data(Qt::DisplayRole).toString();
        rightText = right.sibling(right.row(), 2).data(Qt::DisplayRole).toString();
    }
    return QString::localeAwareCompare(leftText, rightText) < 0;
}

// ---------------------------------------------------------------------------------------------
// TransferItemDelegate

TransferItemDelegate::TransferItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void TransferItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // Types 0, 1 and 2 each pick an icon; -1 or any other value draws none.
    if (index.column() == 1) {
        QString path;
        switch (index.data(Qt::UserRole).toInt()) {
        case 0:
            path = QStringLiteral(":/clsrc/image/transferfileview/document.png");
            break;
        case 1:
            path = QStringLiteral(":/clsrc/image/transferfileview/video.png");
            break;
        case 2:
            path = QStringLiteral(":/clsrc/image/transferfileview/record.png");
            break;
        default:
            break;
        }
        if (!path.isEmpty()) {
            const QPixmap pixmap = QPixmap(path).scaled(40, 40, Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation);
            painter->drawPixmap(option.rect, pixmap);
        }
    } else if (index.column() == 4) {
        const int status = index.sibling(index.row(), 5).data(Qt::UserRole).toInt();
        const int progress = index.data(Qt::UserRole).toInt();
        // A throwaway progress bar is built for each paint and rendered as a picture; it is never
        // shown as a widget.
        QProgressBar bar;
        bar.setStyleSheet(QStringLiteral(
            "QProgressBar{border:0px;margin:15px 0px;height:10px;background-color:#FFFFFF;}"
            "QProgressBar::chunk{background-color:#2A84E8;}"));
        bar.setAlignment(Qt::AlignCenter);
        bar.resize(option.rect.size());
        // With a range of 1000 the stored progress is in tenths of a percent, so 500 shows "50%".
        bar.setRange(0, 1000);
        bar.setValue(progress);
        // The numbers are TransferStatus values. 4 and 14 (finished) draw an empty bar without
        // text. 21 (deleting) keeps the bar without text. 30 (message only) keeps the value
        // without text. Unknown and other values keep the bar's default percent format.
        switch (status) {
        case 0: case 1: case 2: case 3: case 5: case 10: case 11: case 12: case 13: case 15:
        case 20:
            bar.setFormat(QStringLiteral("%p%"));
            break;
        case 4:
        case 14:
            bar.setUpdatesEnabled(false);
            bar.setFormat(QString());
            bar.setValue(0);
            break;
        case 21:
            bar.setFormat(QString());
            break;
        case 30:
            bar.setUpdatesEnabled(false);
            bar.setFormat(QString());
            break;
        default:
            break;
        }
        painter->save();
        // render draws at the painter's origin, so the painter is moved to the cell and restored
        // afterwards.
        painter->translate(option.rect.topLeft());
        bar.render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter->restore();
    }
    // The base paint runs for every column. Columns 1 and 4 return no display text, so it adds
    // none over the icon or the bar.
    QStyledItemDelegate::paint(painter, option, index);
}

// ---------------------------------------------------------------------------------------------
// TransferTreeView

TransferTreeView::TransferTreeView(QWidget *parent)
    : QTreeView(parent),
      m_model(new TransferItemModel()),
      m_delegate(new TransferItemDelegate()),
      m_proxy(new TransferProxyModel())
{
    // The delegate's icons come from this resource tree, so it is registered before anything
    // paints.
    transferResourcesInitial();
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    setItemDelegate(m_delegate);
    setColumnHidden(0, true);
    setStyleSheet(QStringLiteral("QTreeView::item {height:40px;}"));
    setSortingEnabled(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicator(6, Qt::DescendingOrder);
    // Listens to the source model, so the indexes reaching slotDataChanged are model rows, not
    // proxy rows.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            qOverload<const QModelIndex &, const QModelIndex &, const QVector<int> &>(
                &TransferTreeView::slotDataChanged));
}

TransferTreeView::~TransferTreeView()
{
    // The view lets go of its model first, so nothing repaints from freed rows; owners being
    // destroyed hear nothing of it.
    blockSignals(true);
    setModel(nullptr);
    // The three helpers were created without a parent, so this view deletes them, deferred to the
    // event loop.
    m_proxy->deleteLater();
    m_delegate->deleteLater();
    m_model->deleteLater();
}

bool TransferTreeView::addRow(const TransferInfo &info)
{
    return m_model->addRow(info);
}

bool TransferTreeView::removeRow(const TransferInfo &info)
{
    return m_model->removeRow(info);
}

bool TransferTreeView::selectRow(TransferInfo &info)
{
    return m_model->selectRow(info);
}

bool TransferTreeView::updateRow(const TransferInfo &info)
{
    // Failed rows are listed even when the id is missing from the model, and a row that fails
    // twice is listed twice. clearErrorRows then finds nothing for the extra entries and only logs
    // a warning.
    if (info.status() == TransferInfo::DownloadFailed || info.status() == TransferInfo::UploadFailed)
        errorRows.append(info);
    return m_model->updateRow(info);
}

bool TransferTreeView::updateId(const QString &oldId, const QString &newId,
                                const QString &fileName)
{
    return m_model->updateId(oldId, newId, fileName);
}

bool TransferTreeView::containsRow(const TransferInfo &info)
{
    return m_model->containsRow(info);
}

void TransferTreeView::clearErrorRows()
{
    for (const TransferInfo &info : qAsConst(errorRows))
        m_model->removeRow(info);
    errorRows.clear();
}

QHash<QString, TransferInfo::TransferStatus> TransferTreeView::statusHash()
{
    return m_model->statusHash();
}

void TransferTreeView::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    setColumnWidth(1, 40);
    setColumnWidth(3, 80);
    setColumnWidth(4, 60);
    setColumnWidth(5, 100);
    setColumnWidth(6, int(g_scaleFactor * 120));
    // Column 2 takes what the fixed columns leave: at width 800 and scale factor 1 it gets 800 - 1
    // - 279 - 125 - 15 = 380.
    setColumnWidth(2, int((width() - 1 - 279) - g_scaleFactor * 125 - 15));
}

void TransferTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous)
    if (current.isValid() && current.row() >= 0 && current.column() >= 0 && current.model()) {
        const QString id = current.sibling(current.row(), 0).data(Qt::DisplayRole).toString();
        const auto status = TransferInfo::TransferStatus(
            current.sibling(current.row(), 5).data(Qt::UserRole).toInt());
        LOG_ENTRY(Debug) << "id:" << id << "status:" << int(status);
        emit signalCurrentItemChange(id, status);
    } else {
        emit signalCurrentItemChange(QString(), TransferInfo::MessageOnly);
    }
}

void TransferTreeView::slotDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                       const QVector<int> &roles)
{
    Q_UNUSED(roles)
    slotDataChanged(topLeft, bottomRight);
}

void TransferTreeView::slotDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Only single-row changes count, as updateRow and updateId send; a wider range is ignored.
    if (topLeft.row() != bottomRight.row())
        return;
    // currentIndex is a proxy index, so it is mapped to the model row that topLeft names. A change
    // to any other row emits nothing.
    const QModelIndex current = m_proxy->mapToSource(currentIndex());
    if (!current.isValid() || current.row() != topLeft.row())
        return;
    const QString id = m_model->index(topLeft.row(), 0).data(Qt::DisplayRole).toString();
    const auto status =
        TransferInfo::TransferStatus(m_model->index(topLeft.row(), 5).data(Qt::UserRole).toInt());
    emit signalCurrentItemChange(id, status);
}
