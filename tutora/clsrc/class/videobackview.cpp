/*
 * Lesson-review page: a stack whose first page holds a title bar with refresh and upload buttons
 * above three course-list tabs, and whose second page lists the videos of one chosen course.
 * Course requests go through courseFlight, so only one is in flight and its reply lands in the
 * list that asked; the tabs stay disabled until that reply. Opening a video requests its URLs
 * through videoFlight, hides the current top-level window and shows the player frame, which brings
 * that window back when it closes. Uploads live in a separate top-level frame whose progress and
 * failures drive the upload button.
 */
#include "class/videobackview.h"

#include "class/classinfowidget.h"
#include "class/classlistwidget.h"
#include "class/reviewrecords.h"
#include "class/reviewresources.h"
#include "class/transferrecordview.h"
#include "class/uploadbutton.h"
#include "class/videolistview.h"
#include "class/videoplayview.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"
#include "viewui/tipwidget.h"
#include "window/titleview.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {

struct CourseTab
{
    const char *title;
    const char *lessonType;
};

// The order matters: slotRefreshClicked maps lesson types -1 ("all"), 4 and 8 to tab indices 0, 1
// and 2.
const CourseTab kCourseTabs[] = {{"全部", "all"}, {"校内", "4"}, {"校外", "8"}};

constexpr unsigned int kUploadTitleFlags = 70;
constexpr unsigned int kPlayerTitleFlags = 64;

} // namespace

VideobackView::VideobackView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    reviewResourcesInitial();
    setupForm();
    initial();
}

VideobackView::~VideobackView()
{
    LOG_ENTRY(Debug);
    // The frames own their pages.
    transferWindow->deleteLater();
    playWindow->deleteLater();
    tip->deleteLater();
}

void VideobackView::setupForm()
{
    setObjectName(QStringLiteral("VideobackView"));
    resize(800, 600);
    setWindowTitle(QStringLiteral("Form"));
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    horizontalLayout->addWidget(stack);

    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setObjectName(QStringLiteral("verticalLayout"));
    pageLayout->setSpacing(30);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, -1, -1);
    titleLabel = new QLabel(QStringLiteral("课程回看"), page);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(QStringLiteral("QLabel{\n    font-size:26px;}"));
    pushButton = new QPushButton(page);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    QFont small = pushButton->font();
    small.setPointSize(9);
    pushButton->setFont(small);
    pushButton->setFocusPolicy(Qt::NoFocus);
    uploadBtn = new UploadButton(page);
    uploadBtn->setObjectName(QStringLiteral("uploadButton"));
    uploadBtn->setText(QStringLiteral("录屏上传"));
    titleLayout->addWidget(titleLabel);
    titleLayout->addWidget(pushButton);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    titleLayout->addWidget(uploadBtn);
    // Index 2 is the spacer after the label and refresh button; it takes the spare width and
    // pushes the upload button right.
    titleLayout->setStretch(2, 1);
    auto *tabLayout = new QVBoxLayout();
    tabLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    tabLayout->setContentsMargins(18, -1, -1, -1);
    tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setTabShape(QTabWidget::Triangular);
    tabs->setUsesScrollButtons(false);
    tabs->setDocumentMode(true);
    tabLayout->addWidget(tabs);
    pageLayout->addLayout(titleLayout);
    // Stretch 1 gives the tabs all height left under the title bar.
    pageLayout->addLayout(tabLayout, 1);
    stack->addWidget(page);

    auto *page2 = new QWidget();
    page2->setObjectName(QStringLiteral("page_2"));
    auto *page2Layout = new QVBoxLayout(page2);
    page2Layout->setObjectName(QStringLiteral("verticalLayout_4"));
    page2Layout->setSpacing(2);
    page2Layout->setContentsMargins(2, 2, 2, 2);
    seriesLayout = new QVBoxLayout();
    seriesLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    seriesLayout->setContentsMargins(15, -1, -1, -1);
    // Empty until initial adds the video list, so setupForm must run first.
    page2Layout->addLayout(seriesLayout);
    stack->addWidget(page2);
}

void VideobackView::initial()
{
    stack->setCurrentIndex(0);

    tip = new TipWidget(this);
    tip->setObjectName(QStringLiteral("reviewTipWidget"));
    tip->setStyleSheet(QStringLiteral("QWidget{background-color:#ff8214;}"));
    tip->setFixedSize(int(112 * g_scaleFactor), int(35 * g_scaleFactor));
    tip->hideCloseButton();
    // Centered from the size at this point; resizeEvent does not move it again.
    tip->move((width() - tip->width()) / 2, (height() - tip->height()) / 2);

    // A minute back, so the first refresh is never throttled.
    lastRefresh = QDateTime::currentDateTime().addSecs(-60);

    // No parent: the TitleView frame hosts it as a separate window.
    transferView = new TransferRecordView(nullptr);
    transferWindow = new TitleView(transferView, QStringLiteral("录屏上传"), kUploadTitleFlags, nullptr);
    transferWindow->setWindowFlags(Qt::WindowFlags(0x80B));

    listView = new VideoListView(this);
    seriesLayout->addWidget(listView);

    playView = new VideoPlayView(nullptr);
    playWindow = new TitleView(playView, QStringLiteral("课程回看"), kPlayerTitleFlags, nullptr);
    playWindow->setWindowFlags(Qt::WindowFlags(0x801));
    connect(playView, &VideoPlayView::signalClose, this, &VideobackView::slotShow);

    tabs->setDocumentMode(true);
    for (const CourseTab &tab : kCourseTabs) {
        // Created without parent; addTab reparents each list into the tab widget. Its lessonType
        // string is what slotRequestGroupInfo later receives.
        auto *list = new ClassListWidget(QString::fromUtf8(tab.lessonType), ClassInfoWidget::SeriesMode, nullptr);
        tabs->addTab(list, QString::fromUtf8(tab.title));
        connect(list, &ClassListWidget::signalEnterButtonClicked, this, &VideobackView::slotEnterClassButtonClicked);
        connect(list, &ClassListWidget::signalRequestGroupInfo, this, &VideobackView::slotRequestGroupInfo);
    }

    uploadBtn->setFixedSize(100, 35);
    tabs->setStyleSheet(QStringLiteral(
        "QTabBar{border-bottom:2px solid #dfe4e9;}QTabBar::tab{margin-left:10px;margin-right:10px;"
        "border-bottom:0px;font:16px 微软雅黑;color:#333333;width:80px;height:50px;}"
        "QTabBar::tab:selected{border-bottom:3px solid #0081ff;}QTabBar::tab:disabled{color:#333333;}"));
    titleLabel->setFixedSize(120, 30);
    pushButton->setFixedSize(27, 27);
    pushButton->setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/image/videoBack/refrash.png);}"
                                             "QPushButton:hover{border-image:url(:/image/videoBack/refrashhover.png);}"));
    pushButton->setToolTip(QStringLiteral("刷新"));
    pushButton->setFocusPolicy(Qt::NoFocus);

    connect(uploadBtn, &QPushButton::clicked, this, &VideobackView::slotUploadButtonClicked);
    connect(listView, &VideoListView::signalVideoOpenButtonClicked, this, &VideobackView::slotVideoOpenButtonClicked);
    connect(listView, &VideoListView::signalReturnButtonClicked, this, &VideobackView::slotReturnButtonClicked);
    // Connected after the tabs exist, so the current-tab change from the first addTab starts no
    // request.
    connect(tabs, &QTabWidget::currentChanged, this, &VideobackView::slotTabWidgetTabChanged);
    if (g_httpClientManager) {
        connect(g_httpClientManager, &HttpClientManager::signalReviewCourseProtocol, this,
                &VideobackView::slotReviewCourseProtocol);
        connect(g_httpClientManager, &HttpClientManager::signalGetVideoList, this, &VideobackView::slotVideoListReply);
    }
    connect(playWindow, &TitleView::signalRestoreOrMaxsize, playView, &VideoPlayView::slotRestoreOrMaxsize);
    connect(transferView, &TransferRecordView::signalTransferProgress, uploadBtn, &UploadButton::slotSetProgress);
    connect(transferView, &TransferRecordView::signalTransferFailed, uploadBtn, &UploadButton::slotSetFailed);
    connect(pushButton, &QPushButton::clicked, this, &VideobackView::slotRefreshClicked);
}

ClassListWidget *VideobackView::courseList(int index) const
{
    // Null for an index out of range or a page that is no course list.
    return qobject_cast<ClassListWidget *>(tabs->widget(index));
}

void VideobackView::setUploadActive(bool active)
{
    LOG_ENTRY(Debug) << "active:" << active;
    transferView->setAutoUpload(active);
}

void VideobackView::reloadCurrentTab()
{
    LOG_ENTRY(Debug);
    // A reload takes the tab-switch path: every list cleared, the current one asked for its first
    // page.
    slotTabWidgetTabChanged(tabs->currentIndex());
}

void VideobackView::slotUploadButtonClicked()
{
    transferWindow->show();
}

void VideobackView::slotEnterClassButtonClicked(GroupInfo course)
{
    LOG_ENTRY(Debug) << "id:" << course.id();
    listView->setGroupInfo(course);
    // The second page shows the chosen course's videos.
    listView->setLoaded(false);
    stack->setCurrentIndex(1);
}

void VideobackView::slotReturnButtonClicked()
{
    stack->setCurrentIndex(0);
}

void VideobackView::slotTabWidgetTabChanged(int index)
{
    LOG_ENTRY(Debug) << "index:" << index;
    // All lists are cleared, not only the new one, so switching back always reloads.
    for (int i = 0; i < tabs->count(); ++i)
        if (ClassListWidget *list = courseList(i))
            list->clearItems();
    // Kept disabled until slotReviewCourseProtocol re-enables them, so the user can't switch tabs
    // while a page is being requested.
    tabs->setEnabled(false);
    if (ClassListWidget *list = courseList(index))
        list->requestFirstPage();
}

void VideobackView::slotRequestGroupInfo(QString lessonType, int page)
{
    LOG_ENTRY(Debug) << "lessonType:" << lessonType << "page:" << page;
    // "all" is stored as -1, other types as their number ("8" gives 8); slotRefreshClicked reads
    // it to pick the tab to reload.
    g_reviewLessonType = lessonType == QLatin1String("all") ? -1 : lessonType.toInt();
    tabs->setEnabled(false);
    // When the slot runs from a list's signal, sender() is that list; otherwise the tab with the
    // same type is used. QPointer turns null if the list is deleted before its reply.
    QPointer<ClassListWidget> list = qobject_cast<ClassListWidget *>(sender());
    for (int i = 0; !list && i < tabs->count(); ++i)
        if (courseList(i) && courseList(i)->type() == lessonType)
            list = courseList(i);
    // One course request at a time: a newer one waits for the reply in flight, which is then
    // dropped, so a page lands only in the list that asked for it and never twice.
    courseFlight.request([this, list, lessonType, page] {
        // Set only when the request is actually sent, so it names the list whose reply comes next.
        requestedList = list;
        if (g_httpClientManager)
            g_httpClientManager->sendCourseReview(lessonType, page);
    });
}

void VideobackView::slotReviewCourseProtocol(QString json)
{
    if (!courseFlight.acceptReply()) {
        qInfo() << "stale course reply dropped";
        // Only re-enabled when no request is waiting, since a waiting one re-enables them when its
        // own reply comes.
        if (!courseFlight.busy())
            tabs->setEnabled(true);
        return;
    }
    RecordList records;
    if (!StringUtil::httpJsonToList(json, records)) {
        // A failed or timed-out request is no empty list: the list says it failed and the
        // refresh button starts it over. The courses already shown stay.
        qWarning() << "course list request failed";
        if (requestedList)
            requestedList->setLoadState(ClassListWidget::LoadFailed);
    } else if (requestedList) {
        QList<GroupInfo> courses;
        for (const auto &element : qAsConst(records))
            courses.append(ReviewRecords::course(element));
        requestedList->appendGroupInfos(courses);
    }
    // Cleared on both paths so no later reply lands in this list.
    requestedList = nullptr;
    tabs->setEnabled(true);
}

void VideobackView::slotRefreshClicked()
{
    const QDateTime current = QDateTime::currentDateTime();
    // Refreshes within three seconds of the last accepted one are refused: after one at t, a click
    // at t+3 is refused and one at t+4 goes through. lastRefresh moves only on success, so
    // repeated clicks don't extend the wait.
    if (lastRefresh.secsTo(current) <= 3) {
        tip->raise();
        tip->showTip(QStringLiteral(" 请勿频繁刷新!"), 2);
        return;
    }
    lastRefresh = current;
    LOG_ENTRY(Debug) << "g_reviewLessonType:" << g_reviewLessonType;
    switch (g_reviewLessonType) {
    case -1:
        slotTabWidgetTabChanged(0);
        break;
    case 4:
        slotTabWidgetTabChanged(1);
        break;
    case 8:
        slotTabWidgetTabChanged(2);
        break;
    // Any other lesson type reloads nothing.
    default:
        break;
    }
}

void VideobackView::slotVideoOpenButtonClicked(GroupInfo lesson)
{
    LOG_ENTRY(Debug) << "videoId:" << lesson.videoId();
    const QString videoId = lesson.videoId();
    // Captured by value, so the request still carries this id if sent later.
    videoFlight.request([videoId] {
        if (g_httpClientManager)
            g_httpClientManager->sendGetVideoUrl(videoId, g_userId, g_loginSignId);
    });
    // The current top-level window is remembered for slotShow; it is not hidden when it is the
    // player frame itself.
    hiddenWindow = window();
    if (hiddenWindow && hiddenWindow != playWindow)
        hiddenWindow->hide();
    playWindow->show();
}

void VideobackView::slotVideoListReply(const QString &json)
{
    // The list plays only for the lesson opened last and only while the player is shown.
    if (!videoFlight.acceptReply() || !playWindow->isVisible()) {
        qInfo() << "video list reply dropped";
        return;
    }
    playView->slotGetVideoLists(json);
}

void VideobackView::slotShow()
{
    LOG_ENTRY(Debug);
    // Runs when the player closes; returns without showing anything when no window was remembered.
    videoFlight.cancel();
    if (!hiddenWindow)
        return;
    // A TitleView is shown through show() called on its own type.
    if (auto *frame = qobject_cast<TitleView *>(hiddenWindow.data()))
        frame->show();
    else
        hiddenWindow->show();
}

void VideobackView::resizeEvent(QResizeEvent *event)
{
    const QSize size = event->size();
    // Margins follow the page size: 1000 × 600 gives 20 left, 12 top and 29 right.
    titleLayout->setContentsMargins(size.width() / 50, size.height() / 50, size.width() / 34, 0);
    QWidget::resizeEvent(event);
}

void VideobackView::hideEvent(QHideEvent *event)
{
    // The upload window closes whenever this page is hidden.
    transferWindow->close();
    QWidget::hideEvent(event);
}
