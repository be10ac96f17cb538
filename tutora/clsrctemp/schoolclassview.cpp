#include "clsrctemp/schoolclassview.h"

#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "userinfo/userinfomanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "viewui/exitconfirmation.h"
#include "window/titleview.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

SchoolClassView::SchoolClassView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    setObjectName(QStringLiteral("SchoolClassView"));
    resize(1000, 640);
    auto *layout = new QVBoxLayout(this);
    classLabel = new QLabel(this);
    classLabel->setObjectName(QStringLiteral("classLabel"));
    classLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(classLabel);
}

SchoolClassView::~SchoolClassView()
{
    LOG_ENTRY(Debug);
}

void SchoolClassView::initialLater()
{
    LOG_ENTRY(Debug);
    classLabel->setText(g_classTitle);
    // Inside its frame the close button asks first; the answer closes the frame or nothing.
    auto *frame = qobject_cast<TitleView *>(parentWidget());
    if (!frame) {
        qWarning() << "SchoolClassView::initialLater titleView is null!";
        return;
    }
    if (!exitConfirmation)
        exitConfirmation = new ExitConfirmation(frame, QStringLiteral("确定退出课堂吗?"), this);
}

void SchoolClassView::clientOnline()
{
    LOG_ENTRY(Info);
    g_userInfoHash.clearUserStates();
}

void SchoolClassView::clientOffline()
{
    LOG_ENTRY(Info);
    g_userInfoHash.clearUserStates();
    g_teacherInfoList.clear();
}

void SchoolClassView::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    emit signalCloseOut();
    QWidget::closeEvent(event);
}
