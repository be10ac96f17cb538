/*
 * Builds the class page in code. It has a title row with a refresh button and a hidden create
 * button, a tab widget holding one ClassListWidget per kTabs entry for teachers and students, and
 * a frameless creation dialog. Changing tab, refreshing or closing the dialog clears every list
 * and asks a list for its first page. A list's page requests go to the socket manager. Each reply
 * is appended to every tab and re-enables the tabs, which stay disabled while a request is out.
 * Joining copies the class into the global login-state values, switching the user type for meeting
 * classes, then signals the host.
 */
#include "class/selectclassview.h"

#include "class/classcreateview.h"
#include "class/classinfowidget.h"
#include "class/classlistwidget.h"
#include "class/classselectresources.h"
#include "socketclientmanager.h"
#include "utils/globalenum.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "viewui/tipwidget.h"
#include "window/titleview.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr unsigned int kCreateTitleFlags = 0x46;

// Each tab's title and the type string handed to its list. refreshList matches lastRequestType,
// set by slotRequestGroupInfo, against these types to find the tab to reload.
struct TabEntry
{
    const char *title;
    const char *type;
};

const TabEntry kTabs[] = {{"全部", "all"}, {"校内", "4"}, {"校外", "8"}};

const QString kRefreshTip = QStringLiteral(" 请勿频繁刷新!");

// The refresh tip's box: 112 x 35 at the scale factor, grown where its text would not fit on
// one line (the text's font follows the screen's resolution, not the scale step).
QSize refreshTipSize(QWidget *tip)
{
    // Example: at scale 1.5 the minimum is 168 x 52, since the int cast truncates 52.5.
    const QSize least(int(112 * g_scaleFactor), int(35 * g_scaleFactor));
    auto *label = tip->findChild<QLabel *>(QStringLiteral("textLabel"));
    // Without the label or a layout there is nothing to measure, so the minimum is used alone.
    if (!label || !tip->layout())
        return least;
    // Polishing first applies the style sheet's font; before that the metrics would describe the
    // default font.
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    const QMargins margins = tip->layout()->contentsMargins();
    const QSize text(metrics.horizontalAdvance(kRefreshTip), metrics.height());
    // Each side takes the larger of the minimum and text plus margins, so a long text widens the
    // box but a short one never shrinks it.
    return least.expandedTo(text.grownBy(margins));
}

} // namespace

bool RefreshGuard::tryAccept(qint64 monotonicMs)
{
    // The first call always passes. The division truncates: with the 4-second minimum, 3999 ms
    // later gives 3 and is refused, while 4000 ms gives 4 and is accepted. A refused call leaves
    // lastMs alone, so repeated clicks do not extend the wait.
    if (accepted && (monotonicMs - lastMs) / 1000 < minimumSeconds)
        return false;
    accepted = true;
    lastMs = monotonicMs;
    return true;
}

SelectClassView::SelectClassView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    // Runs before the style sheets below that use resource URLs.
    classSelectResourcesInitial();
    setObjectName(QStringLiteral("SelectClassView"));
    resize(800, 600);

    selectClassLayout = new QVBoxLayout(this);
    selectClassLayout->setObjectName(QStringLiteral("selectClassLayout"));
    selectClassLayout->setSpacing(30);

    auto *classTitleLayout = new QHBoxLayout();
    classTitleLayout->setObjectName(QStringLiteral("classTitleLayout"));
    classTitleLayout->setSpacing(0);
    classTitleLayout->setContentsMargins(0, 0, 0, 0);
    classTitleLabel = new QLabel(QStringLiteral("直播课程"), this);
    classTitleLabel->setObjectName(QStringLiteral("classTitleLabel"));
    classTitleLabel->setStyleSheet(QStringLiteral("QLabel{\n    font-size:26px;}"));
    classTitleLabel->setFixedSize(120, 35);
    pushButton = new QPushButton(this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setFixedSize(27, 27);
    pushButton->setFocusPolicy(Qt::NoFocus);
    pushButton->setToolTip(QStringLiteral("刷新"));
    pushButton->setCursor(Qt::PointingHandCursor);
    pushButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/image/videoBack/refrash.png);}"
        "QPushButton:hover{border-image:url(:/image/videoBack/refrashhover.png);}"));
    classCreateBtn = new QPushButton(QStringLiteral("新建课程"), this);
    classCreateBtn->setObjectName(QStringLiteral("classCreateBtn"));
    classCreateBtn->setFixedSize(100, 35);
    classCreateBtn->setStyleSheet(QStringLiteral(
        "QPushButton{color:white;font-size:12px;"
        "border-image:url(:/clsrc/image/classmanagerview/xj_01.png);}"
        "QPushButton:hover{border-image:url(:/clsrc/image/classmanagerview/xj_02.png);}"));
    // Nothing in this class shows the button, so the creation dialog opens only if other code
    // shows it.
    classCreateBtn->hide();
    classTitleLayout->addWidget(classTitleLabel);
    classTitleLayout->addWidget(pushButton);
    classTitleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    classTitleLayout->addWidget(classCreateBtn);

    auto *classContentLayout = new QHBoxLayout();
    classContentLayout->setObjectName(QStringLiteral("classContentLayout"));
    classContentTabWidget = new QTabWidget(this);
    classContentTabWidget->setObjectName(QStringLiteral("classContentTabWidget"));
    classContentTabWidget->setTabShape(QTabWidget::Triangular);
    classContentTabWidget->setUsesScrollButtons(false);
    classContentTabWidget->setDocumentMode(true);
    classContentTabWidget->setStyleSheet(QStringLiteral(
        "QTabBar{border-bottom:2px solid #dfe4e9;}"
        "QTabBar::tab{margin-left:10px;margin-right:10px;border-bottom:0px;font:16px 微软雅黑;"
        "color:#333333;width:80px;height:50px;}"
        "QTabBar::tab:selected{border-bottom:3px solid #0081ff;}"
        "QTabBar::tab:disabled{color:#333333;}"));
    classContentLayout->addWidget(classContentTabWidget);

    selectClassLayout->addLayout(classTitleLayout);
    // Stretch 1 gives the tabs all the height the title row leaves.
    selectClassLayout->addLayout(classContentLayout, 1);

    // The dialog and its frame have no parent, so they are separate top-level windows and are not
    // deleted with this page.
    classCreateView = new ClassCreateView(nullptr);
    classCreateTitle = new TitleView(classCreateView, QStringLiteral("新建课程"), kCreateTitleFlags,
                                     nullptr);
    classCreateTitle->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);

    tipWidget = new TipWidget(this);
    tipWidget->setObjectName(QStringLiteral("refreshTipWidget"));
    tipWidget->hideCloseButton();
    tipWidget->setStyleSheet(QStringLiteral("QWidget{background-color:#ff8214;}"));
    tipWidget->setFixedSize(refreshTipSize(tipWidget));
    // Centred for the initial 800 x 600 size; resizeEvent does not move it later.
    tipWidget->move((width() - tipWidget->width()) / 2, (height() - tipWidget->height()) / 2);

    initial();
}

SelectClassView::~SelectClassView()
{
    LOG_ENTRY(Debug);
    // The dialog's frame owns the dialog and has no parent here.
    classCreateTitle->deleteLater();
}

void SelectClassView::initial()
{
    // Other user types get no tabs, so classList returns null for every index and the loops over
    // the tabs do nothing.
    if (g_userType == GlobalEnum::Teacher || g_userType == GlobalEnum::Student) {
        for (const TabEntry &tab : kTabs) {
            auto *list = new ClassListWidget(QString::fromUtf8(tab.type),
                                             ClassInfoWidget::LiveMode, classContentTabWidget);
            classContentTabWidget->addTab(list, QString::fromUtf8(tab.title));
            connect(list, &ClassListWidget::signalEnterButtonClicked, this,
                    &SelectClassView::slotJoinClassesIn);
            connect(list, &ClassListWidget::signalRequestGroupInfo, this,
                    &SelectClassView::slotRequestGroupInfo);
        }
    }
    // Without a socket manager the page still builds, but no list is ever filled.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalRecvCourseInfo, this,
                &SelectClassView::slotRecvClassInfo);
    connect(classCreateBtn, &QPushButton::clicked, this, &SelectClassView::slotClassCreateBtnClicked);
    connect(classCreateView, &ClassCreateView::signalCloseOut, this,
            &SelectClassView::slotClassCreateClosed);
    // After the tabs were added: building the page asks for nothing.
    connect(classContentTabWidget, &QTabWidget::currentChanged, this,
            &SelectClassView::slotClassContentTabChanged);
    connect(pushButton, &QPushButton::clicked, this, &SelectClassView::refreshList);
    // Started here, so refreshGuard is fed milliseconds since the page was built. The first
    // refresh passes because the guard has accepted nothing yet.
    refreshClock.start();
}

ClassListWidget *SelectClassView::classList(int index) const
{
    // Gives null for an index with no page, since widget returns null there, and for a page that
    // is not a ClassListWidget.
    return qobject_cast<ClassListWidget *>(classContentTabWidget->widget(index));
}

void SelectClassView::clearClassList()
{
    for (int i = 0; i < classContentTabWidget->count(); ++i)
        if (ClassListWidget *list = classList(i))
            list->clearItems();
}

void SelectClassView::reloadCurrentTab()
{
    LOG_ENTRY(Debug);
    slotClassContentTabChanged(classContentTabWidget->currentIndex());
}

void SelectClassView::slotClassContentTabChanged(int index)
{
    LOG_ENTRY(Debug) << "index:" << index;
    clearClassList();
    // Stays disabled until slotRecvClassInfo re-enables it on a reply, so tabs cannot be switched
    // while a request is out.
    classContentTabWidget->setEnabled(false);
    if (ClassListWidget *list = classList(index))
        list->requestFirstPage();
}

void SelectClassView::slotRequestGroupInfo(const QString &type, int page)
{
    LOG_ENTRY(Debug) << "type:" << type << "page:" << page;
    classContentTabWidget->setEnabled(false);
    // Remembered so refreshList can reload the tab whose type was requested last.
    lastRequestType = type;
    if (g_socketClientManager)
        g_socketClientManager->sendClassRequest(type, page);
}

void SelectClassView::slotRecvClassInfo(const QList<GroupInfo> &list, const QString &key)
{
    LOG_ENTRY(Debug) << "count:" << list.size() << "key:" << key;
    // The reply names no tab, so it is appended to every list; key is only logged.
    for (int i = 0; i < classContentTabWidget->count(); ++i)
        if (ClassListWidget *tab = classList(i))
            tab->appendGroupInfos(list);
    classContentTabWidget->setEnabled(true);
}

void SelectClassView::slotJoinClassesIn(const GroupInfo &info)
{
    LOG_ENTRY(Debug) << "id:" << info.id() << "tClass:" << info.tClass()
                     << "lessonType:" << info.lessonType();
    classContentTabWidget->setEnabled(false);
    g_classType = info.lessonType();
    g_classTitle = info.title();
    g_lessonTitle = info.title();
    g_classId = info.tClass();
    g_parentId = info.parentId();
    // A Group0 class is named from grade, class and title joined by spaces, and its group id is
    // the class id rather than the record id.
    if (g_classType != GlobalEnum::Group0) {
        g_className = info.title();
        g_groupId = info.id();
    } else {
        g_className = QStringLiteral("%1 %2 %3").arg(info.gradeName(), info.className(), info.title());
        g_groupId = info.tClass();
    }
    g_lectId = info.teacherId();
    g_lectName = info.teacherName();
    // The login never sets the two meeting values; anything else is the login's own choice.
    const bool meetingSelector = g_userType == GlobalEnum::MeetingLecturer
                                 || g_userType == GlobalEnum::MeetingMember;
    if (!meetingSelector)
        loginUserType = g_userType;
    // A meeting class makes the user lecturer when its teacher is the logged-in user, else member.
    // A later non-meeting class restores the saved type, or Teacher if none was ever saved.
    if (g_classType == GlobalEnum::Meeting5)
        g_userType = g_lectId == g_userId ? GlobalEnum::MeetingLecturer : GlobalEnum::MeetingMember;
    else if (meetingSelector)
        g_userType = loginUserType >= 0 ? loginUserType : int(GlobalEnum::Teacher);
    g_startCount = 0;
    emit signalRequestJoinClassesOut();
}

void SelectClassView::refreshList()
{
    LOG_ENTRY(Debug) << "lastRequestType:" << lastRequestType;
    // A refused refresh only shows the tip, raised above the tabs, and requests nothing.
    if (!refreshGuard.tryAccept(refreshClock.elapsed())) {
        tipWidget->raise();
        tipWidget->showTip(kRefreshTip, 2);
        return;
    }
    int index = -1;
    // The last match wins; the kTabs types are distinct, so at most one matches. An unknown type
    // leaves index at -1 and nothing is reloaded.
    for (int i = 0; i < int(sizeof(kTabs) / sizeof(kTabs[0])); ++i)
        if (lastRequestType == QLatin1String(kTabs[i].type))
            index = i;
    if (index >= 0)
        slotClassContentTabChanged(index);
}

void SelectClassView::slotClassCreateBtnClicked()
{
    LOG_ENTRY(Debug);
    classCreateTitle->show();
}

void SelectClassView::slotClassCreateClosed()
{
    LOG_ENTRY(Debug);
    // Then reloads the current tab from its first page, as slotClassContentTabChanged does.
    classCreateTitle->close();
    clearClassList();
    classContentTabWidget->setEnabled(false);
    if (ClassListWidget *list = classList(classContentTabWidget->currentIndex()))
        list->requestFirstPage();
}

void SelectClassView::hideEvent(QHideEvent *event)
{
    // The dialog is a separate window, so it is closed when the page hides.
    classCreateTitle->close();
    QWidget::hideEvent(event);
}

void SelectClassView::resizeEvent(QResizeEvent *event)
{
    const QSize size = event->size();
    // Example: at 850 x 560 the margins are 25 left and right, 20 on top, none below.
    selectClassLayout->setContentsMargins(size.width() / 34, size.height() / 28,
                                          size.width() / 34, 0);
    QWidget::resizeEvent(event);
}
