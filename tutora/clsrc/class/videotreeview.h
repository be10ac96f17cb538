#pragma once

#include "message/groupinfo.h"

#include <QTreeView>

class QScrollBar;
class VideoTreeModel;

// The lesson table of a series page: fixed column widths, one operation cell per row, and a
// signal each time the list is scrolled to its last pixel.
class VideoTreeView : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY(VideoTreeView)

public:
    explicit VideoTreeView(QWidget *parent = nullptr);
    ~VideoTreeView() override;

    bool addItem(const GroupInfo &lesson);
    void clearItems();
    VideoTreeModel *treeModel() const { return model; }

    // The widths of columns 0 to 6 at a view width.
    static QList<int> columnWidths(int width);

signals:
    void signalExportChildTable(QString info, int kind);
    void signalButtonClicked(GroupInfo lesson);
    void signalReachBottom();

public slots:
    void vSliderChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();

    VideoTreeModel *model = nullptr;
    QScrollBar *verticalBar = nullptr;
};
