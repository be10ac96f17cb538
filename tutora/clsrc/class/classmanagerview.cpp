/*
 * The main class manager window: a left column of five checkable tab buttons beside a stack of
 * five pages, whose contents are created in initial(). setupForm must run before initial, and
 * initial connects the buttons only after the first one is checked, so building the window
 * triggers no page reload. Each toggled button reaches slotTabButtonClicked, which picks the page
 * by sender. The review page reloads at most once per 31 seconds of the replaceable clock. The
 * device page is forced until a test finishes when the setting is not "1".
 */
#include "class/classmanagerview.h"

#include "class/bindtipview.h"
#include "class/classmanagerresources.h"
#include "class/devicesetview.h"
#include "class/selectclassview.h"
#include "class/videobackview.h"
#include "homework/homeworkwidget.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Static text for one tab: the button's object name and text, its two border pictures, and the
// object names of its page and page layout.
struct TabSpec
{
    const char *name;
    const char *text;
    const char *normalPicture;
    const char *checkedPicture;
    const char *pageName;
    const char *layoutName;
};

// The pages in stack order: live classes, device check, review, personal centre, homework.
const TabSpec pageSpecs[] = {
    {"classButton", "直播课程", ":/clsrc/image/classmanagerview/kc_01.png",
     ":/clsrc/image/classmanagerview/kc_02.png", "classPage", "classLayout"},
    {"deviceButton", "设备检测", ":/clsrc/image/classmanagerview/sb_01.png",
     ":/clsrc/image/classmanagerview/sb_02.png", "devicePage", "deviceLayout"},
    {"playButton", "课程回看", ":/clsrc/image/classmanagerview/hk_01.png",
     ":/clsrc/image/classmanagerview/hk_02.png", "playPage", "playLayout"},
    {"personButton", "个人中心", ":/clsrc/image/person/person.png", ":/clsrc/image/person/personclick.png",
     "personPage", "personLayout"},
    {"homeworkButton", "学生作业", ":/clsrc/image/homework/homework.png",
     ":/clsrc/image/homework/homeworkClick.png", "homeworkPage", "homeworkLayout"},
};

// Column order of the buttons (indices into pageSpecs); a stretch sits after the third.
const int columnOrder[] = {0, 2, 4, 3, 1};

} // namespace

// The clock defaults to the system time; setClock can replace it, and the review reload check
// reads only this clock.
ClassManagerView::ClassManagerView(QWidget *parent)
    : QWidget(parent), settings(&SettingConfig::getSetting()), now([] { return QDateTime::currentDateTime(); })
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    classManagerResourcesInitial();
    setupForm();
    initial();
}

ClassManagerView::~ClassManagerView()
{
    LOG_ENTRY(Debug);
    // The five pages sit in the page layouts, so they go with the window.
}

void ClassManagerView::setupForm()
{
    setObjectName(QStringLiteral("ClassManagerView"));
    resize(800, 600);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("classManagerLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    leftWidget = new QWidget(this);
    leftWidget->setObjectName(QStringLiteral("leftWidget"));
    leftWidget->setAttribute(Qt::WA_StyledBackground);
    QString leftStyle = QStringLiteral("QPushButton{\n    font:14px;}\nQWidget#leftWidget{\n"
                                       "    background-color:#ebeff8;\n    border-right:2px solid #dfe4e9;}");
    // One pair of rules per button, keyed by object name: classButton, for example, shows
    // kc_01.png and switches to kc_02.png when checked.
    for (const TabSpec &spec : pageSpecs)
        leftStyle += QStringLiteral("QPushButton#%1{border-image:url(%2);}QPushButton#%1:checked{border-image:url(%3);}")
                         .arg(QLatin1String(spec.name), QLatin1String(spec.normalPicture),
                              QLatin1String(spec.checkedPicture));
    leftWidget->setStyleSheet(leftStyle);
    auto *leftLayout = new QVBoxLayout(leftWidget);
    leftLayout->setObjectName(QStringLiteral("leftLayout"));
    leftLayout->setSpacing(10);
    leftLayout->setContentsMargins(0, 25, 0, 0);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setStyleSheet(QStringLiteral("QWidget{\nbackground-color:#f8f8fd;}"));
    layout->addWidget(leftWidget);
    layout->addWidget(stackedWidget);

    QPushButton *buttons[5] = {};
    for (int i = 0; i < 5; ++i) {
        const TabSpec &spec = pageSpecs[i];
        auto *button = new QPushButton(QString::fromUtf8(spec.text), leftWidget);
        button->setObjectName(QLatin1String(spec.name));
        button->setCheckable(true);
        // Auto-exclusive buttons sharing leftWidget uncheck one another, so the button losing the
        // check emits toggled(false).
        button->setAutoExclusive(true);
        buttons[i] = button;
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(spec.pageName));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setObjectName(QLatin1String(spec.layoutName));
        // Only the first three pages drop their layout margins; the personal centre and homework
        // pages keep the default ones.
        if (i < 3) {
            pageLayout->setSpacing(0);
            pageLayout->setContentsMargins(0, 0, 0, 0);
        }
        stackedWidget->addWidget(page);
    }
    for (int n = 0; n < 5; ++n) {
        // Top to bottom the buttons run class, review, homework, then the stretch, then personal
        // centre and device check at the bottom.
        leftLayout->addWidget(buttons[columnOrder[n]]);
        if (n == 2)
            leftLayout->addStretch();
    }
    classButton = buttons[0];
    deviceButton = buttons[1];
    playButton = buttons[2];
    personButton = buttons[3];
    homeworkButton = buttons[4];
    // This button is checked before initial() connects toggled, so the default selection runs no
    // slot.
    classButton->setChecked(true);
    stackedWidget->setCurrentIndex(0);
}

void ClassManagerView::initial()
{
    LOG_ENTRY(Debug);
    // Starting 60 seconds back lets the first review click reload, since 60 is at least 31.
    lastReviewReload = now().addSecs(-60);

    // The views are created without a parent; adding them to a page layout below reparents them to
    // that page.
    selectView = new SelectClassView(nullptr);
    deviceView = new DeviceSetView(nullptr);
    playView = new VideobackView(nullptr);
    personView = new BindTipView(nullptr);
    // The homework page fetches itself when its tab is first shown.
    homeworkView = new HomeworkWidget(nullptr);
    // This order must match the stack indices that slotTabButtonClicked uses.
    QWidget *const pageContents[] = {selectView, deviceView, playView, personView, homeworkView};
    for (int i = 0; i < 5; ++i)
        stackedWidget->widget(i)->layout()->addWidget(pageContents[i]);

    for (QPushButton *button : {classButton, playButton, homeworkButton, personButton, deviceButton}) {
        button->setFixedHeight(40);
        connect(button, &QPushButton::toggled, this, &ClassManagerView::slotTabButtonClicked);
    }
    leftWidget->setFixedWidth(180);

    setStyleSheet(QStringLiteral("font-family:微软雅黑;"));
    setMinimumSize(1100, 600);

    connect(selectView, &SelectClassView::signalRequestJoinClassesOut, this,
            &ClassManagerView::signalRequestJoinClassesOut);
    connect(deviceView, &DeviceSetView::signalTestFinish, this, &ClassManagerView::slotTestFinished);

    // Any value other than "1", a missing one included, forces the device page. The toggle now
    // reaches the slot and shows page 1, and the disabled left column keeps the teacher there
    // until slotTestFinished.
    if (settings->getValue(QStringLiteral("DeviceSet/initial")) != QLatin1String("1")) {
        deviceButton->setChecked(true);
        leftWidget->setEnabled(false);
    }
}

void ClassManagerView::slotTestFinished()
{
    LOG_ENTRY(Debug);
    leftWidget->setEnabled(true);
    // Checking the class button runs slotTabButtonClicked, which reloads the class tab and shows
    // page 0.
    classButton->setChecked(true);
}

void ClassManagerView::slotTabButtonClicked(bool checked)
{
    // The button losing the check also emits toggled; ignoring false keeps each switch to a single
    // run.
    if (!checked)
        return;
    const QObject *from = sender();
    if (from == classButton) {
        selectView->reloadCurrentTab();
        stackedWidget->setCurrentIndex(0);
    } else if (from == deviceButton) {
        stackedWidget->setCurrentIndex(1);
    } else if (from == playButton) {
        // The review tab reloads only when updateTable allows; otherwise the page keeps what it
        // already shows.
        if (updateTable(1))
            playView->reloadCurrentTab();
        stackedWidget->setCurrentIndex(2);
    } else if (from == personButton) {
        personView->resetInfo();
        stackedWidget->setCurrentIndex(3);
    } else if (from == homeworkButton) {
        stackedWidget->setCurrentIndex(4);
    }
}

bool ClassManagerView::updateTable(int table)
{
    // table is only logged; the decision rests on the clock alone.
    LOG_ENTRY(Debug) << "table:" << table;
    const QDateTime current = now();
    const qint64 passed = lastReviewReload.secsTo(current);
    // Fewer than 31 seconds since the last reload refuses. With a mark at 12:00:00, 12:00:30 gives
    // 30 and no reload, while 12:00:31 reloads and becomes the new mark. A clock set back gives a
    // negative span, which also refuses.
    if (passed < 31)
        return false;
    lastReviewReload = current;
    return true;
}

void ClassManagerView::setClock(std::function<QDateTime()> clock)
{
    now = std::move(clock);
    // Resetting the mark against the new clock lets the next review click reload.
    lastReviewReload = now().addSecs(-60);
}

void ClassManagerView::clearClassList()
{
    LOG_ENTRY(Debug);
    // The whole window stays disabled until reloadClassList enables it again.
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
    // Listeners hear of the close before the review page stops uploading; showEvent turns
    // uploading back on.
    emit signalCloseEventOut();
    playView->setUploadActive(false);
    QWidget::closeEvent(event);
}

void ClassManagerView::showEvent(QShowEvent *event)
{
    playView->setUploadActive(true);
    QWidget::showEvent(event);
}
