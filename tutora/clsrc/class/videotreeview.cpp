/*
 * Shows a VideoTreeModel as a table. The view creates this model itself and deletes it. addItem
 * appends a lesson to the model and then places a CustomButtonsWidget in that row's operation
 * cell, forwarding its play-back and export signals. resizeEvent applies fixed widths from
 * columnWidths, and reaching the scroll bar's maximum emits signalReachBottom.
 */
#include "class/videotreeview.h"

#include "class/custombuttonswidget.h"
#include "class/videotreemodel.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

VideoTreeView::VideoTreeView(QWidget *parent) : QTreeView(parent)
{
    initial();
}

VideoTreeView::~VideoTreeView()
{
    // The view is detached from the model before the model is deleted, because the model was made
    // without a parent.
    setModel(nullptr);
    delete model;
}

void VideoTreeView::initial()
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    header()->setDefaultAlignment(Qt::Alignment(0x84));
    header()->setStyleSheet(QStringLiteral("QHeaderView::section{height:59px;background-color:#EFEFF9;"
                                           "font-size:15px;border:none;color:#666666;}"));
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setSectionsClickable(true);
    model = new VideoTreeModel(nullptr);
    setModel(model);
    // The video id stays in the model for data access but is not shown.
    setColumnHidden(VideoTreeModel::VideoIdColumn, true);
    verticalBar = verticalScrollBar();
    connect(verticalBar, &QScrollBar::valueChanged, this, &VideoTreeView::vSliderChanged);
}

void VideoTreeView::vSliderChanged(int value)
{
    if (value == verticalBar->maximum())
        emit signalReachBottom();
}

bool VideoTreeView::addItem(const GroupInfo &lesson)
{
    const bool added = model->appendItem(lesson);
    // The cell is made without a parent; setIndexWidget hands it to the view.
    auto *cell = new CustomButtonsWidget(lesson, nullptr);
    connect(cell, &CustomButtonsWidget::signalPlayBack, this, &VideoTreeView::signalButtonClicked);
    connect(cell, &CustomButtonsWidget::signalExportChildTable, this, &VideoTreeView::signalExportChildTable);
    // The new lesson is the last row, so its index is the row count minus one.
    int rows = 0;
    {
        QReadLocker locker(&model->lock());
        rows = model->rowCount();
    }
    setIndexWidget(model->index(rows - 1, VideoTreeModel::OperationColumn), cell);
    return added;
}

void VideoTreeView::clearItems()
{
    model->clearItems();
}

// At a width of 1200 the widths are 150, 40, 270, 150, 80, 200 and 300. At 900 or less, the title
// column takes w minus 720, which is 180 at 900. The hidden column 7 gets no width.
QList<int> VideoTreeView::columnWidths(int w)
{
    if (w > 900)
        return {150, 40, w - 280 - 13 * w / 24, w / 8, 80, w / 6, w / 4};
    return {100, 40, w - 720, 100, 80, 140, 240};
}

void VideoTreeView::resizeEvent(QResizeEvent *event)
{
    const QList<int> widths = columnWidths(event->size().width());
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths.at(column));
    QTreeView::resizeEvent(event);
}
