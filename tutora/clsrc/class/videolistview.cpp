/*
 * Shows the lessons of one series course. On the first show or on a refresh it clears the tree and
 * asks the web API for page 1 through lessonFlight, and each reply that flight accepts is parsed
 * into lessons held in memory. Held lessons reach the tree in blocks of blockSize rows, driven by
 * the tree's reach-bottom signal, by resizes and by later pages, while the label under the tree
 * shows the paging state. The two export actions ask the API for a spreadsheet address; the reply
 * opens a save dialog and starts a download that is written to the chosen file. The bottom signal
 * is connected only while a first page is shown, so an empty or loading tree asks for nothing.
 */
#include "class/videolistview.h"

#include "class/reviewrecords.h"
#include "class/reviewresources.h"
#include "class/videotreemodel.h"
#include "class/videotreeview.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/httprequest.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"
#include "utils/weburl.h"
#include "viewui/tipwidget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Paging texts indexed by ShowEndType. The order must stay MoreData, Loading, NoMoreData,
// NetworkError, because setShowEndType looks them up by the enum value.
const char *const kPagingTexts[] = {"加载更多", "正在加载...", "没有更多了",
                                    "网络连接异常，加载数据失败！\n请检查您的网络连接后点击刷新重试！"};
// Dynamic property on each export download that holds the file path picked in the save dialog;
// slotSaveExport reads it back.
const char kExportTargetProperty[] = "exportTarget";

} // namespace

VideoListView::VideoListView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    reviewResourcesInitial();
    // The form is built first, because initial styles and connects the widgets that setupForm
    // creates.
    setupForm();
    initial();
}

VideoListView::~VideoListView()
{
    LOG_ENTRY(Debug);
}

void VideoListView::setupForm()
{
    setObjectName(QStringLiteral("VideoListView"));
    resize(710, 548);
    setWindowTitle(QStringLiteral("Form"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    auto *titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, -1, -1);
    returnBtn = new QPushButton(this);
    returnBtn->setObjectName(QStringLiteral("returnButton"));
    titleLabel = new QLabel(QStringLiteral("课程回看"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(QStringLiteral("QLabel{\n    font-size:27px;}"));
    refreshBtn = new QPushButton(this);
    refreshBtn->setObjectName(QStringLiteral("refreshButton"));
    QFont small = refreshBtn->font();
    small.setPointSize(9);
    refreshBtn->setFont(small);
    refreshBtn->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(returnBtn);
    titleLayout->addItem(new QSpacerItem(9, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    titleLayout->addWidget(titleLabel);
    titleLayout->addItem(new QSpacerItem(9, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    titleLayout->addWidget(refreshBtn);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *nameLayout = new QHBoxLayout();
    nameLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    nameLayout->setContentsMargins(0, 12, -1, 0);
    courseName = new QLabel(this);
    courseName->setObjectName(QStringLiteral("courseName"));
    courseName->setTextFormat(Qt::PlainText);
    courseName->setStyleSheet(QStringLiteral("QLabel{\n    font-size:20px;\n    color:#333333;\n}"));
    exportAllBtn = new QPushButton(this);
    exportAllBtn->setObjectName(QStringLiteral("exportAllBtn"));
    exportAllBtn->setMinimumSize(108, 24);
    exportAllBtn->setIcon(QIcon(QStringLiteral(":/clsrc/image/classmanagerview/export_2.png")));
    nameLayout->addWidget(courseName);
    nameLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    nameLayout->addWidget(exportAllBtn);
    nameLayout->addItem(new QSpacerItem(22, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    horizontalWidget = new QWidget(this);
    horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    // Only horizontalWidget draws the bottom border. The courseTime label's style turns its own
    // border off, so the line runs once under the whole row.
    horizontalWidget->setStyleSheet(QStringLiteral("QWidget{\nborder-bottom:1px solid rgb(221, 221, 221);}"));
    auto *timeLayout = new QHBoxLayout(horizontalWidget);
    timeLayout->setObjectName(QStringLiteral("horizontalLayout"));
    timeLayout->setSpacing(36);
    timeLayout->setContentsMargins(0, 0, -1, 18);
    courseTime = new QLabel(QStringLiteral("系列课时间："), horizontalWidget);
    courseTime->setObjectName(QStringLiteral("courseTime"));
    courseTime->setTextFormat(Qt::PlainText);
    courseTime->setStyleSheet(QStringLiteral(
        "\nQLabel{\n    font-size:15px;\n    color: rgb(102, 102, 102);\n    border-bottom:no;\n}\n\n"));
    timeLayout->addWidget(courseTime);

    auto *gapLayout = new QVBoxLayout();
    gapLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    gapLayout->setContentsMargins(-1, 30, -1, -1);

    auto *treeLayout = new QVBoxLayout();
    treeLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    tree = new VideoTreeView(this);
    tree->setObjectName(QStringLiteral("treeView"));
    tree->setFont(QFont(QStringLiteral("Agency FB"), 10));
    tree->setFrameShape(QFrame::NoFrame);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    tree->setAutoExpandDelay(0);
    waitLabel = new QLabel(this);
    waitLabel->setObjectName(QStringLiteral("label"));
    waitLabel->setAlignment(Qt::AlignCenter);
    tipLabel = new QLabel(this);
    tipLabel->setObjectName(QStringLiteral("tipLabel"));
    tipLabel->setAlignment(Qt::AlignCenter);
    // The wait animation and the paging text sit under the tree in the same column. Stretch 1
    // gives the tree the spare height.
    treeLayout->addWidget(tree, 1);
    treeLayout->addWidget(waitLabel);
    treeLayout->addWidget(tipLabel);
    treeLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    verticalLayout->addLayout(titleLayout);
    verticalLayout->addLayout(nameLayout);
    verticalLayout->addWidget(horizontalWidget);
    verticalLayout->addLayout(gapLayout);
    verticalLayout->addLayout(treeLayout, 1);
}

void VideoListView::initial()
{
    // Parented to the page, so it is freed with it. setShowEndType starts and stops it.
    waitMovie = new QMovie(QStringLiteral(":/image/videoBack/wait.gif"), QByteArray(), this);
    // Set at construction, so a refresh within three seconds of creating the page is refused as
    // well.
    lastRefresh = QDateTime::currentDateTime();

    tip = new TipWidget(this);
    tip->setObjectName(QStringLiteral("lessonTipWidget"));
    tip->setFixedSize(int(112 * g_scaleFactor), int(35 * g_scaleFactor));
    tip->hideCloseButton();
    tip->setStyleSheet(QStringLiteral("QWidget{background-color:#ff8214;}"));
    // Centred on the page's size at this moment, before any layout resize.
    tip->move((width() - tip->width()) / 2, (height() - tip->height()) / 2);

    // These replace the scroll settings made in setupForm: horizontal scrolling becomes per pixel
    // and the bar appears when needed.
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tipLabel->setEnabled(false);

    setStyleSheet(QStringLiteral("QTreeView::item{height:50px;}QTreeView{font-size:15px;}"));
    tree->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:8px;background:rgba(0,0,0,0%);padding-top:0px;padding-bottom:0px;}"
        "QScrollBar::handle:vertical{min-height:30px;max-height:100px;background:rgba(0,0,0,20%);"
        "border-radius:4px;}QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}"
        "QScrollBar::handle:vertical:pressed{background:rgba(0,0,0,40%);}"
        "QScrollBar::add-line:vertical{background-color:transparent}"
        "QScrollBar::sub-line:vertical{background-color:transparent}"));
    returnBtn->setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/image/videoBack/return.png);}"
                                            "QPushButton:hover{border-image:url(:/image/videoBack/returnhover.png);}"));
    refreshBtn->setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/image/videoBack/refrash.png);}"
                                             "QPushButton:hover{border-image:url(:/image/videoBack/refrashhover.png);}"));
    exportAllBtn->setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/image/videoBack/explort.png);}"
                                               "QPushButton:hover{border-image:url(:/image/videoBack/explorthover.png);}"));
    refreshBtn->setToolTip(QStringLiteral("刷新"));
    returnBtn->setToolTip(QStringLiteral("返回"));
    refreshBtn->setFixedSize(27, 27);
    returnBtn->setFixedSize(20, 20);
    exportAllBtn->setFixedSize(124, 36);

    // Without the global client the page still builds, but no lesson or export reply ever arrives.
    if (g_httpClientManager) {
        connect(g_httpClientManager, &HttpClientManager::signalReviewLessonProtocol, this,
                &VideoListView::slotReviewLessonProtocol);
        connect(g_httpClientManager, &HttpClientManager::signalExportTable, this, &VideoListView::slotExportTable);
    }
    // Clicks on lesson buttons in the tree are forwarded straight out as
    // signalVideoOpenButtonClicked.
    connect(tree, &VideoTreeView::signalButtonClicked, this, &VideoListView::signalVideoOpenButtonClicked);
    connect(tree, &VideoTreeView::signalExportChildTable, this, &VideoListView::slotExportInfoRequest);
    connect(exportAllBtn, &QPushButton::clicked, this, &VideoListView::slotExportAllDatas);
    connect(returnBtn, &QPushButton::clicked, this, &VideoListView::signalReturnButtonClicked);
    connect(refreshBtn, &QPushButton::clicked, this, &VideoListView::slotRefresh);
    // Cleared so that the first showEvent loads page 1. NoMoreData until then keeps the wait
    // animation stopped and hidden.
    loaded = false;
    setShowEndType(NoMoreData);
}

QString VideoListView::pagingText() const
{
    return tipLabel->text();
}

void VideoListView::setGroupInfo(const GroupInfo &value)
{
    LOG_ENTRY(Debug) << "id:" << value.id();
    // Only stores the series and its texts. A new series is fetched only when loaded is false at
    // the next show, or on a refresh.
    course = value;
    titleText = value.title();
    beginText = value.planBeginTime();
    endText = value.planEndTime();
}

void VideoListView::setLoaded(bool value)
{
    loaded = value;
}

void VideoListView::setShowEndType(int type)
{
    endType = type;
    // qBound keeps any other int inside the table: 7 reads as NetworkError's text and -1 as
    // MoreData's.
    tipLabel->setText(QString::fromUtf8(kPagingTexts[qBound(0, type, 3)]));
    // Only Loading shows the animated gif. Every other state stops it and hides its label.
    if (type == Loading) {
        waitLabel->setMovie(waitMovie);
        waitLabel->show();
        waitMovie->start();
    } else {
        waitMovie->stop();
        waitLabel->hide();
    }
}

void VideoListView::connectBottom(bool on)
{
    // Disconnecting an empty connection does nothing, so this can run before the first connect.
    // Dropping the old connection first keeps a repeated connectBottom(true) from calling
    // slotBottomChange twice per signal.
    disconnect(bottomConnection);
    if (on)
        bottomConnection = connect(tree, &VideoTreeView::signalReachBottom, this, &VideoListView::slotBottomChange);
}

void VideoListView::requestLessonList(int pageNumber)
{
    // The series and the count are taken now: a request that has to wait for an older reply
    // still asks for what was wanted when it was made.
    const GroupInfo series = course;
    // held goes out as the count of lessons already received, beside the page number.
    const int held = lessons.size();
    lessonFlight.request([series, held, pageNumber] {
        if (!g_httpClientManager)
            return;
        // The type, status and parent flag are sent as decimal strings, and the last argument is
        // always "0".
        g_httpClientManager->sendLessonList(series.id(), QString::number(series.lessonType()),
                                            QString::number(series.status()), QString::number(series.isParent()),
                                            pageNumber, held, QStringLiteral("0"));
    });
}

void VideoListView::startFirstPage()
{
    // Unhooked before the tree is emptied, so reaching the bottom of an empty tree asks for no
    // page. applyLessonPage hooks it up again when page 1 arrives.
    connectBottom(false);
    lessons.clear();
    tree->clearItems();
    tree->hide();
    // Paging starts over, and more pages are assumed until a short reply says otherwise.
    page = 1;
    moreOnServer = true;
    setShowEndType(Loading);
    requestLessonList(1);
}

void VideoListView::showEvent(QShowEvent *event)
{
    // Loads only while loaded is false. Showing the page again keeps the held lessons unless
    // setLoaded(false) was called in between.
    if (!loaded) {
        LOG_ENTRY(Debug) << "id:" << course.id();
        loaded = true;
        startFirstPage();
    }
    QWidget::showEvent(event);
}

void VideoListView::slotRefresh()
{
    const QDateTime current = QDateTime::currentDateTime();
    // A refresh within three seconds of the last accepted one is refused. With the last refresh at
    // 10:00:00, a click at 10:00:02 or 10:00:03 compares against 09:59:59 or 10:00:00 and is
    // refused. A click at 10:00:04 compares against 10:00:01 and goes ahead.
    if (lastRefresh >= current.addSecs(-3)) {
        tip->raise();
        tip->showTip(QStringLiteral(" 请勿频繁点击!"), 2);
        return;
    }
    LOG_ENTRY(Debug) << "id:" << course.id();
    // Only an accepted refresh moves the time, so refused clicks do not push the limit further
    // out.
    lastRefresh = current;
    startFirstPage();
}

void VideoListView::slotReviewLessonProtocol(QString json)
{
    // Only the answer to the latest request counts: a reply for a series left, or for a page
    // asked for before a refresh, is dropped.
    if (!lessonFlight.acceptReply()) {
        qInfo() << "stale lesson reply dropped";
        return;
    }
    RecordList list;
    // A reply that does not parse hides the tree and shows the network error text, on any page.
    // The held lessons stay in memory.
    if (!StringUtil::httpJsonToList(json, list)) {
        tree->hide();
        setShowEndType(NetworkError);
        return;
    }
    QList<GroupInfo> received;
    // Each record is turned into a lesson by ReviewRecords::lesson.
    for (const auto &element : qAsConst(list))
        received.append(ReviewRecords::lesson(element));
    // An empty page shows NoMoreData at once. applyLessonPage below may set the text again.
    if (received.isEmpty())
        setShowEndType(NoMoreData);
    // A page shorter than serverPageSize ends the paging: 20 lessons mean more may follow, while
    // 19 or fewer mean none will.
    if (received.size() < serverPageSize)
        moreOnServer = false;
    // The export fields come from the first record of the latest accepted page. A reply with no
    // records keeps the earlier values.
    if (!list.isEmpty() && !list.first().isEmpty()) {
        exportLessonType = list.first().value(QStringLiteral("lessonType")).toString();
        exportParentId = list.first().value(QStringLiteral("parentId")).toString();
    }
    applyLessonPage(received);
}

void VideoListView::applyLessonPage(const QList<GroupInfo> &received)
{
    LOG_ENTRY(Debug) << "page:" << page << "count:" << received.size();
    // Later pages are appended and then reveal one more block. Only page 1 rebuilds the tree.
    if (page != 1) {
        lessons += received;
        insertMoreData();
        return;
    }
    tree->clearItems();
    tree->show();
    // Bottom events begin only now, once page 1 is in the tree.
    connectBottom(true);
    courseName->setText(titleText);
    courseTime->setText(QStringLiteral("系列课时间：%1 至 %2").arg(beginText, endText));
    lessons = received;
    // Decides how many rows page 1 shows first. With 8 lessons, all 8 show. On a page lower than
    // 600 px, 20 lessons show 10. On a taller page, 15 lessons show all 15, and 20 show all 20.
    if (lessons.size() <= blockSize)
        addRows(lessons.size());
    else if (height() < tallPageHeight || lessons.size() < serverPageSize)
        addRows(height() < tallPageHeight ? blockSize : lessons.size());
    else
        addRows(serverPageSize);
}

// Puts the next count held lessons into the tree, after the rows already there.
void VideoListView::addRows(int count)
{
    // Starts after the rows the model already has, so calling it again never adds a lesson twice.
    const int shown = tree->treeModel()->rowCount();
    // end is capped at the lessons held: with 25 held and 20 shown, addRows(10) adds rows 20 to
    // 24.
    const int end = qMin(lessons.size(), shown + count);
    for (int i = shown; i < end; ++i)
        tree->addItem(lessons.at(i));
    // The paging text says MoreData while held rows remain hidden or the server may have more.
    // With 25 held, 25 shown and moreOnServer false, it says NoMoreData.
    setShowEndType(end < lessons.size() || moreOnServer ? MoreData : NoMoreData);
}

void VideoListView::insertMoreData()
{
    // The next block after the rows shown, never past the lessons held: a resize or a bottom
    // event with nothing more held adds nothing, so no block is skipped or shown twice.
    if (tree->treeModel()->rowCount() >= lessons.size()) {
        // With every held row shown, the paging text is refreshed. This is skipped while a page
        // loads or after a failed reply, whose texts must stay, and for an empty list.
        if (endType != Loading && endType != NetworkError && !lessons.isEmpty())
            setShowEndType(moreOnServer ? MoreData : NoMoreData);
        return;
    }
    addRows(blockSize);
}

void VideoListView::slotBottomChange()
{
    // Nothing is held before page 1 arrives or after an empty one, so there is nothing to reveal
    // or to follow.
    if (lessons.isEmpty())
        return;
    // Once the server has no more pages, reaching the bottom only reveals the next held block.
    if (!moreOnServer) {
        insertMoreData();
        return;
    }
    // While a page is on its way the bottom asks for nothing: the page index moves only with a
    // request, so no page is skipped.
    if (lessonFlight.busy())
        return;
    // With more on the server, a new page is asked for even if held rows are still hidden. For
    // example, with 20 held and 10 shown, page 2 brings 20 more, and insertMoreData then shows
    // rows 10 to 19.
    ++page;
    setShowEndType(Loading);
    requestLessonList(page);
}

void VideoListView::resizeEvent(QResizeEvent *event)
{
    // A larger page may have room for more held rows, so each resize reveals at most one more
    // block before the base handler runs.
    insertMoreData();
    QWidget::resizeEvent(event);
}

void VideoListView::slotExportInfoRequest(QString info, int kind)
{
    LOG_ENTRY(Debug) << "kind:" << kind;
    // info is tab-separated, and its last field becomes the end of the file name. split always
    // returns at least one field, so last() has an element.
    const QStringList parts = info.split(QLatin1Char('\t'));
    exportFileName = titleText + QLatin1Char('-') + parts.last();
    // Every kind renames the pending export, but only kind 1 asks the server for a table.
    if (kind != 1)
        return;
    exportFileName += QStringLiteral("-授课数据.xlsx");
    if (g_httpClientManager)
        g_httpClientManager->sendDataExportRequest(2, info);
}

void VideoListView::slotExportAllDatas()
{
    LOG_ENTRY(Debug);
    // Builds four tab-separated fields: lesson type, parent id, an empty field and the text null.
    // Type and parent id stay empty until an accepted lesson page has carried them.
    const QString info = exportLessonType + QLatin1Char('\t') + exportParentId + QStringLiteral("\t\tnull");
    exportFileName = titleText + QStringLiteral("-总点赞数表.xlsx");
    if (g_httpClientManager)
        g_httpClientManager->sendDataExportRequest(1, info);
}

void VideoListView::slotExportTable(QString json)
{
    // An empty reply is ignored without a message.
    if (json.isEmpty())
        return;
    const QJsonObject object = StringUtil::stringToJsonObject(json);
    // A reply that does not parse, or one with a non-zero loginStatu, counts as a failed export.
    if (object.isEmpty() || object.value(QStringLiteral("loginStatu")).toInt() != 0) {
        showFailureBox(QStringLiteral("表格导出出错!"), QMessageBox::Yes);
        return;
    }
    const QJsonArray body = object.value(QStringLiteral("requestBody")).toArray();
    // No body means no address to fetch, and the export ends silently.
    if (body.isEmpty())
        return;
    // The address is the result field of the first body element. WebUrl::webAddress yields an
    // invalid URL for anything that is not a web address.
    const QUrl address = WebUrl::webAddress(body.first().toObject().value(QStringLiteral("result")).toString());
    if (!address.isValid()) {
        // Only web addresses are fetched: any other address fails the export.
        qWarning() << "export address is not a web address";
        showFailureBox(QStringLiteral("文件导出错误！"), QMessageBox::Ok);
        return;
    }
    // The dialog always opens on the desktop with the pending file name. exportFolder is also the
    // fallback folder in slotSaveExport.
    exportFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString target = QFileDialog::getSaveFileName(
        this, QStringLiteral("SaveAs"), exportFolder + QLatin1Char('/') + exportFileName, tr("EXCEL(*.xlsx)"),
        nullptr, QFileDialog::Options(7));
    // Cancelling the dialog returns an empty path and drops the export.
    if (target.isEmpty())
        return;
    // The folder chosen in the dialog is where the table goes.
    auto *download = new HttpRequest(this);
    // Each download keeps its own target, so two exports in flight each write to the file chosen
    // for them.
    download->setProperty(kExportTargetProperty, target);
    connect(download, &HttpRequest::signalFinish, this, &VideoListView::slotSaveExport);
    // The request is named after the last path segment of the target. The reply carries that name
    // back as requestName.
    const QString name = target.section(QLatin1Char('/'), -1);
    download->get(name, address, 5000);
    qInfo() << "exportName start to down:" << name;
}

void VideoListView::slotSaveExport(QNetworkReply::NetworkError error, QString requestName, QByteArray body)
{
    qInfo() << "error:" << error << "requsetName:" << requestName;
    // Fallback path for when the slot is not called by an HttpRequest: the name joined to the
    // folder of the last export.
    QString target = exportFolder + QLatin1Char('/') + requestName;
    if (auto *download = qobject_cast<HttpRequest *>(sender())) {
        target = download->property(kExportTargetProperty).toString();
        // The request is finished with, so it is freed once control is back in the event loop.
        download->deleteLater();
    }
    if (error != QNetworkReply::NoError) {
        showFailureBox(QStringLiteral("文件导出错误！"), QMessageBox::Ok);
        return;
    }
    // Written beside the target under a temporary name and renamed when complete, so an
    // earlier file of that name stays until the new one is whole.
    QSaveFile file(target);
    // A failure to open, a short write or a failed commit discards the temporary file and is only
    // logged; no box is shown.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        qWarning() << "file open failed!" << target;
        file.cancelWriting();
    }
}

void VideoListView::showFailureBox(const QString &text, QMessageBox::StandardButton button)
{
    // An answer may come long after the export was asked for: the box belongs over the window
    // that asked, and once that window is closed (the teacher has gone on, say into a class)
    // it would stand over something else.
    if (!window()->isVisible()) {
        qWarning() << "failure not shown, the window that asked is closed:" << text;
        return;
    }
    // The box is modal and parented to this page.
    QMessageBox::warning(this, QStringLiteral("提示"), text, button);
}
