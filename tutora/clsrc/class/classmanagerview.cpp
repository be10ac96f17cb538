#include "class/classmanagerview.h"

#include "class/selectclassview.h"
#include "utils/logentry.h"

#include <QCloseEvent>
#include <QHBoxLayout>

ClassManagerView::ClassManagerView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    setObjectName(QStringLiteral("ClassManagerView"));
    resize(1100, 600);
    setStyleSheet(QStringLiteral("font-family:微软雅黑;"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    selectView = new SelectClassView(this);
    layout->addWidget(selectView);
    connect(selectView, &SelectClassView::signalRequestJoinClassesOut, this,
            &ClassManagerView::signalRequestJoinClassesOut);
}

ClassManagerView::~ClassManagerView()
{
    LOG_ENTRY(Debug);
}

void ClassManagerView::clearClassList()
{
    LOG_ENTRY(Debug);
    setEnabled(false);
    selectView->clearClassList();
}

void ClassManagerView::reloadClassList()
{
    LOG_ENTRY(Debug);
    selectView->reloadCurrentTab();
    setEnabled(true);
}

void ClassManagerView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    emit signalCloseEventOut();
    QWidget::closeEvent(event);
}
