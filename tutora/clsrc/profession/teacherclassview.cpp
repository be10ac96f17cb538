#include "profession/teacherclassview.h"

#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "viewui/exitconfirmation.h"
#include "window/titleview.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

TeacherClassView::TeacherClassView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    setObjectName(QStringLiteral("TeacherClassView"));
    resize(1000, 640);
    auto *layout = new QVBoxLayout(this);
    classLabel = new QLabel(this);
    classLabel->setObjectName(QStringLiteral("classLabel"));
    classLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(classLabel);
}

TeacherClassView::~TeacherClassView()
{
    LOG_ENTRY(Debug);
}

void TeacherClassView::initialLater()
{
    LOG_ENTRY(Debug);
    classLabel->setText(g_classTitle);
    // Inside its frame the close button asks first; the answer closes the frame or nothing.
    auto *frame = qobject_cast<TitleView *>(parentWidget());
    if (!frame) {
        qWarning() << "TeacherClassView::initialLater titleView is null!";
        return;
    }
    if (!exitConfirmation)
        exitConfirmation = new ExitConfirmation(frame, (g_classType == 5 || g_classType == 6) ? QStringLiteral("确定退出会议吗?") : QStringLiteral("确定退出课堂吗?"), this);
}

void TeacherClassView::clientOnline()
{
    LOG_ENTRY(Info);
    g_userInfoHash.clearUserStates();
}

void TeacherClassView::clientOffline()
{
    LOG_ENTRY(Info);
    g_userInfoHash.clearUserStates();
}

void TeacherClassView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    emit signalCloseOut();
    QWidget::closeEvent(event);
}
