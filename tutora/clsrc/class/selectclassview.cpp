#include "class/selectclassview.h"

#include "socketclientmanager.h"
#include "utils/globalenum.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

SelectClassView::SelectClassView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(30);
    auto *title = new QLabel(QStringLiteral("直播课程"), this);
    title->setObjectName(QStringLiteral("classTitleLabel"));
    title->setStyleSheet(QStringLiteral("QLabel{font-size:26px;}"));
    layout->addWidget(title);
    classList = new QListWidget(this);
    classList->setObjectName(QStringLiteral("classList"));
    classList->setStyleSheet(QStringLiteral("QListWidget{font:16px;}"
                                            "QListWidget::item{padding:12px;}"));
    layout->addWidget(classList, 1);

    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalRecvCourseInfo, this,
                &SelectClassView::slotRecvClassInfo);
    connect(classList, &QListWidget::itemActivated, this, &SelectClassView::onItemActivated);
}

SelectClassView::~SelectClassView()
{
    LOG_ENTRY(Debug);
}

void SelectClassView::clearClassList()
{
    classList->clear();
    entries.clear();
}

void SelectClassView::reloadCurrentTab()
{
    LOG_ENTRY(Debug);
    clearClassList();
    classList->setEnabled(false);
    if (g_socketClientManager)
        g_socketClientManager->sendClassRequest(QStringLiteral("all"), 1);
}

int SelectClassView::classCount() const
{
    return entries.size();
}

void SelectClassView::slotRecvClassInfo(const QList<GroupInfo> &list, const QString &key)
{
    LOG_ENTRY(Debug) << "count:" << list.size() << "key:" << key;
    for (const GroupInfo &info : list) {
        entries.append(info);
        classList->addItem(QStringLiteral("%1  %2    %3 %4    %5")
                               .arg(info.parentTitle(), info.title(), info.gradeName(),
                                    info.className(), info.teacherName()));
    }
    classList->setEnabled(true);
    if (classList->currentRow() < 0 && classList->count() > 0)
        classList->setCurrentRow(0);
    // The list had lost the focus while it was disabled.
    classList->setFocus();
}

void SelectClassView::onItemActivated(QListWidgetItem *item)
{
    const int row = classList->row(item);
    if (row >= 0 && row < entries.size())
        slotJoinClassesIn(entries.at(row));
}

void SelectClassView::slotJoinClassesIn(const GroupInfo &info)
{
    LOG_ENTRY(Debug) << "id:" << info.id() << "tClass:" << info.tClass();
    classList->setEnabled(false);
    g_classType = info.lessonType();
    g_classTitle = info.title();
    g_lessonTitle = info.title();
    g_classId = info.tClass();
    g_parentId = info.parentId();
    if (g_classType != GlobalEnum::Group0) {
        g_className = info.title();
        g_groupId = info.id();
    } else {
        g_className = QStringLiteral("%1 %2 %3").arg(info.gradeName(), info.className(), info.title());
        g_groupId = info.tClass();
    }
    g_lectId = info.teacherId();
    g_lectName = info.teacherName();
    if (g_classType == GlobalEnum::Meeting5)
        g_userType = g_lectId == g_userId ? GlobalEnum::MeetingLecturer : GlobalEnum::MeetingMember;
    g_startCount = 0;
    emit signalRequestJoinClassesOut();
}

void SelectClassView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    classList->setFocus();
}
