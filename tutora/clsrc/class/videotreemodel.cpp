/*
 * Serves a flat list of GroupInfo lessons to Qt views as a one-level table of eight columns, whose
 * headers and alignments come from columnSpecs. appendItem and clearItems change the list under
 * the write lock and wrap each change in begin/end insert or remove calls, so attached views
 * update. index, parent and rowCount describe rows with no children. data turns a lesson into
 * per-column text, and tool tips are built from that same text.
 */
#include "class/videotreemodel.h"

#include "utils/stringutil.h"

namespace {

// Per-column header text, kept as UTF-8, and the alignment value returned for that column.
struct ColumnSpec
{
    const char *header;
    int alignment; // 0: none
};

// Indexed by column number and sized by ColumnCount, so the enum and this table must stay the same
// length. The gap columns have a tab as their header. The video id column has a null header, which
// makes headerData return no text for it.
const ColumnSpec columnSpecs[VideoTreeModel::ColumnCount] = {
    {"   序号", 0x84}, {"\t", 0}, {"课节名称", 0x81}, {"时长(分钟)", 0x82},
    {"\t", 0},        {"授课时间", 0x81}, {"操作", 0}, {nullptr, 0},
};

} // namespace

VideoTreeModel::VideoTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

VideoTreeModel::~VideoTreeModel() = default;

// Builds an index for any row and column without checking them, so data() does the range check.
QModelIndex VideoTreeModel::index(int row, int column, const QModelIndex &) const
{
    return createIndex(row, column);
}

QModelIndex VideoTreeModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

// A valid parent has no rows, which keeps views from treating a lesson as expandable.
int VideoTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : lessons.size();
}

int VideoTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant VideoTreeModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || index.row() >= lessons.size() || index.column() >= ColumnCount)
        return QVariant();
    const GroupInfo &lesson = lessons.at(index.row());
    // A zero alignment returns an invalid variant, so the view keeps its own default alignment.
    if (role == Qt::TextAlignmentRole)
        return columnSpecs[index.column()].alignment ? QVariant(columnSpecs[index.column()].alignment) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    // Only the number, title, duration, start time and video id columns have text; the gap and
    // operation columns get none. The number is one-based, so row 0 shows 1.
    const QVariant text = [&]() -> QVariant {
        switch (index.column()) {
        case NumberColumn:
            return index.row() + 1;
        case TitleColumn:
            return lesson.title();
        case DurationColumn:
            return QStringLiteral("%1").arg(lesson.actualTime());
        case BeginColumn:
            return lesson.beginTime();
        case VideoIdColumn:
            return lesson.videoId();
        default:
            return QVariant();
        }
    }();
    // The web API's titles are shown as text in the tip too, never as markup.
    if (role == Qt::ToolTipRole && text.isValid())
        return StringUtil::plainToolTip(text.toString());
    return text;
}

QVariant VideoTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    const ColumnSpec &spec = columnSpecs[section];
    if (role == Qt::DisplayRole)
        return spec.header ? QVariant(QString::fromUtf8(spec.header)) : QVariant();
    // Alignment is given only for the four text columns; the rest fall back to the header's
    // default alignment.
    if (role == Qt::TextAlignmentRole && (section == NumberColumn || section == TitleColumn
                                          || section == DurationColumn || section == BeginColumn))
        return spec.alignment;
    return QVariant();
}

// The new row's index is the old size: with 3 lessons, row 3 is inserted. Always returns true.
bool VideoTreeModel::appendItem(const GroupInfo &lesson)
{
    QWriteLocker locker(&rowLock);
    beginInsertRows(QModelIndex(), lessons.size(), lessons.size());
    lessons.append(lesson);
    endInsertRows();
    return true;
}

void VideoTreeModel::clearItems()
{
    QWriteLocker locker(&rowLock);
    // beginRemoveRows needs a first row no larger than the last, which an empty list (0 to -1)
    // cannot give.
    if (lessons.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, lessons.size() - 1);
    lessons.clear();
    endRemoveRows();
}
