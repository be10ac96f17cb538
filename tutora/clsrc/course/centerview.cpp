/*
 * Builds the course area: a default image plus picture, HTML5, video and drawing-board views
 * placed into their pages, and a scrolling strip of course-file tabs fed by a CourseFileView.
 * Course messages from the socket client and from this view's own signals pass through a
 * ReadCourseMessageManager, whose signals open files, show the default view or drive the views;
 * late-join control goes through a LateCtrlManager. The HTML5 and video views are held through
 * interfaces that the setters can replace, so most uses check them for null first.
 * currentCourseType decides which view is closed, paused or made full screen.
 */
#include "course/centerview.h"
#include "ui_centerview.h"

#include "container/coursefilehash.h"
#include "course/coursefilebutton.h"
#include "course/coursefilemanager.h"
#include "course/coursefileview.h"
#include "course/courseresources.h"
#include "course/coursesend.h"
#include "course/drawcourseview.h"
#include "course/htmlcourseview.h"
#include "course/latectrlmanager.h"
#include "course/picturecourseview.h"
#include "course/readcoursemessagemanager.h"
#include "course/videocourseview.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QScrollBar>

namespace {
// Style for the tab strip's horizontal scroll bar: 8 pixels high on a transparent track, with a
// rounded handle that darkens on hover and press and no arrow buttons.
const char *const kTabScrollStyle =
    "QScrollBar:horizontal{height:8px;background:rgba(0,0,0,0%);padding-top:0px;padding-bottom:0px;}"
    "QScrollBar::handle:horizontal{background:rgba(0,0,0,20%);border-radius:4px;}"
    "QScrollBar::handle:horizontal:hover{background:rgba(0,0,0,50%);}"
    "QScrollBar::handle:horizontal:pressed{background:rgba(0,0,0,40%);}"
    "QScrollBar::add-line:horizontal{background-color:transparent;width: 0px;}"
    "QScrollBar::sub-line:horizontal{background-color:transparent;width: 0px;}";

// Window, FramelessWindowHint and WindowStaysOnTopHint: a view shown full screen on its own.
constexpr Qt::WindowFlags kFullScreenFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
} // namespace

CenterView::CenterView(QWidget *parent)
    : QWidget(parent), ui(new Ui::CenterView), shownFileIdAll(g_defaultFileId)
{
    ui->setupUi(this);
    LOG_ENTRY(Info) << "parent:" << parent;
    courseResourcesInitial();
    g_isLect = GlobalFunc::isCurrentUserLect();
    // The steps run in this order because each later one connects to objects an earlier one made:
    // routing needs the picture and drawing views, and the late-join setup needs the message
    // router and the drawing view.
    viewInitial();
    stripInitial();
    // For class type 5 the stack starts on the conference page.
    if (GlobalFunc::isCurrentClassType5())
        ui->pageStackedWidget->setCurrentIndex(ConferencePage);
    routingInitial();
    lateInitial();
}

CenterView::~CenterView()
{
    LOG_ENTRY(Info);
    // The file view is a child of this widget and is deleted later by the event loop rather than
    // at once.
    fileView->deleteLater();
    delete readCourseManager;
    delete lateCtrlManager;
    delete defaultLabel;
    delete pictureCourseView;
    delete htmlCourseView;
    delete videoCourseView;
    // The drawing view is not deleted here; it was put in a layout of the form and goes with the
    // widget it was laid out in.
    delete ui;
}

void CenterView::viewInitial()
{
    defaultLabel = new QLabel;
    defaultLabel->setObjectName(QStringLiteral("defaultLabel"));
    // As a border image the picture stretches to fill the label's page.
    defaultLabel->setStyleSheet(
        QStringLiteral("border-image: url(:/clsrc/image/centerview/defaultview.png);"));
    ui->defaultPageVerticalLayout->addWidget(defaultLabel);

    pictureCourseView = new PictureCourseView;
    ui->picturePageVerticalLayout->addWidget(pictureCourseView);
    connect(pictureCourseView, &PictureCourseView::signalMaximizeButtonToggled, this,
            &CenterView::slotMaximizeButtonToggled);
    connect(pictureCourseView, &PictureCourseView::signalSendPPtMessageOut, this,
            &CenterView::signalSendPPtMessageOut);

    drawCourseView = new DrawCourseView;
    ui->painterPageLayout->addWidget(drawCourseView);
    connect(drawCourseView, &DrawCourseView::signalSendPPtMessageOut, this,
            &CenterView::signalSendPPtMessageOut);

    // Going through the setters wires the HTML5 and video views the same way as a view plugged in
    // later.
    setHtmlCourseView(new HtmlCourseView);
    setVideoCourseView(new VideoCourseView);
}

void CenterView::setHtmlCourseView(HtmlCourseViewInterface *view)
{
    LOG_ENTRY(Info);
    // A null view or the one already set changes nothing; otherwise the old view is deleted before
    // the new one's widget is added and connected.
    if (!view || view == htmlCourseView)
        return;
    delete htmlCourseView;
    htmlCourseView = view;
    QWidget *widget = view->htmlWidget();
    ui->htmlPageVerticalLayout->addWidget(widget);
    // String-based connections are used because the widget is reached only as a QWidget; a
    // signature mismatch shows up only as a run-time warning.
    connect(widget, SIGNAL(signalMaximizeButtonToggled(bool)), this,
            SLOT(slotMaximizeButtonToggled(bool)));
    connect(widget, SIGNAL(signalSendPPtMessageOut(PPtMessage)), this,
            SIGNAL(signalSendPPtMessageOut(PPtMessage)));
}

void CenterView::setVideoCourseView(VideoCourseViewInterface *view)
{
    LOG_ENTRY(Info);
    if (!view || view == videoCourseView)
        return;
    delete videoCourseView;
    videoCourseView = view;
    QWidget *widget = view->videoWidget();
    ui->videoPageVerticalLayout->addWidget(widget);
    // The video view only forwards its maximize toggle; it sends no PPt messages through this
    // view.
    connect(widget, SIGNAL(signalMaximizeButtonToggled(bool)), this,
            SLOT(slotMaximizeButtonToggled(bool)));
}

void CenterView::stripInitial()
{
    ui->courseFileWidget->installEventFilter(this);
    ui->selectCourseLayout->setAlignment(Qt::AlignLeft);
    // The tab strip is fixed at 140 pixels high and scrolls only sideways.
    ui->selectCourseScrollArea->setFixedHeight(140);
    ui->selectCourseScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->selectCourseScrollAreaWidgetContents->setStyleSheet(
        QStringLiteral("QWidget{background-color:transparent;}"));
    ui->selectCourseScrollArea->horizontalScrollBar()->setStyleSheet(
        QString::fromLatin1(kTabScrollStyle));
    for (QFrame *line : {ui->lineLeft, ui->lineRight}) {
        line->setLineWidth(0);
        line->setStyleSheet(QStringLiteral("QFrame{background-color:#dfe4e9;}"));
    }

    // The file view is parented to this and placed in the file layout; its add, remove, status and
    // download signals drive the tab strip.
    fileView = new CourseFileView(this);
    connect(fileView, &CourseFileView::signalLateCountInc, this, &CenterView::signalLateCountInc);
    connect(fileView, &CourseFileView::signalAddCourseFileOut, this, &CenterView::slotAddCourseFile);
    connect(fileView, &CourseFileView::signalRemoveLocalFileOut, this,
            &CenterView::slotRemoveCourseBtn);
    connect(fileView, &CourseFileView::signalCourseFileStatus, this,
            &CenterView::slotCourseFileStatus);
    // The tab turns clickable before the routing may open the file it names.
    connect(fileView, &CourseFileView::signalFileDownloadFinish, this,
            &CenterView::slotCourseFileLocal);
    connect(fileView, &CourseFileView::signalFileDownloadFinish, this,
            &CenterView::signalFileDownloadFinish);
    // A remove request reaching this view is passed on to the file view.
    connect(this, &CenterView::signalRemoveLocalFile, fileView,
            &CourseFileView::signalRemoveLocalFileIn);
    ui->selectFileLayout->addWidget(fileView);
}

void CenterView::routingInitial()
{
    readCourseManager = new ReadCourseMessageManager;
    ReadCourseMessageManager *r = readCourseManager;
    // Without a socket client only this view's own signals reach the router.
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::readPPtMessage, r,
                &ReadCourseMessageManager::readPPtCourseMessage);
        connect(g_socketClientManager, &SocketClientManager::readVideoCourseMessage, r,
                &ReadCourseMessageManager::readVideoCourseMessage);
    }
    connect(this, &CenterView::signalReadPPtCourseMessage, r,
            &ReadCourseMessageManager::readPPtCourseMessage);
    connect(this, &CenterView::signalFileDownloadFinish, r,
            &ReadCourseMessageManager::slotFileDownloadFinish);
    connect(r, &ReadCourseMessageManager::signalOpenDefaultView, this,
            &CenterView::slotOpenDefaultView);
    connect(r, &ReadCourseMessageManager::signalOpenFile, this, &CenterView::slotOpenFile);

    PictureCourseView *p = pictureCourseView;
    connect(r, &ReadCourseMessageManager::signalChangePicturePage, p,
            &PictureCourseView::signalChangePicturePage);
    connect(r, &ReadCourseMessageManager::signalChangePictureRate, p,
            &PictureCourseView::signalChangePictureRate);
    connect(r, &ReadCourseMessageManager::signalSetPicturePage, p,
            &PictureCourseView::signalSetPicturePage);
    connect(r, &ReadCourseMessageManager::signalSetPictureRate, p,
            &PictureCourseView::signalSetPictureRate);
    connect(r, &ReadCourseMessageManager::signalPictureDrawGraph, p,
            &PictureCourseView::signalPictureDrawGraph);
    connect(r, &ReadCourseMessageManager::signalPictureDrawGraphAll, p,
            &PictureCourseView::signalPictureDrawGraphAll);
    connect(r, &ReadCourseMessageManager::signalPictureScrollAreaMove, p,
            &PictureCourseView::signalPictureScrollAreaMove);

    // The HTML5 and video views are reached through their interfaces once plugged in.
    auto html = [this](const char *what) -> HtmlCourseViewInterface * {
        // The lambdas read htmlCourseView and videoCourseView at each message, so a view set later
        // by the setters receives messages, and a missing view drops the message with a warning.
        if (!htmlCourseView)
            qWarning().noquote() << "no html course view! dropped:" << what;
        return htmlCourseView;
    };
    auto video = [this](const char *what) -> VideoCourseViewInterface * {
        if (!videoCourseView)
            qWarning().noquote() << "no video course view! dropped:" << what;
        return videoCourseView;
    };
    // With this as context, these connections end when the center view is destroyed.
    connect(r, &ReadCourseMessageManager::signalChangeHtmlStep, this,
            [html](int page, int step, GlobalEnum::PPMFromType origin) {
                if (auto *v = html("changeHtmlStep"))
                    v->changeHtmlStep(page, step, origin);
            });
    connect(r, &ReadCourseMessageManager::signalChangeHtmlRate, this,
            [html](int rate, GlobalEnum::PPMFromType origin) {
                if (auto *v = html("changeHtmlRate"))
                    v->changeHtmlRate(rate, origin);
            });
    connect(r, &ReadCourseMessageManager::signalSetHtmlStep, this,
            [html](const QString &id, int page, int step) {
                if (auto *v = html("setHtmlStep"))
                    v->setHtmlStep(id, page, step);
            });
    connect(r, &ReadCourseMessageManager::signalSetHtmlRate, this, [html](int rate) {
        if (auto *v = html("setHtmlRate"))
            v->setHtmlRate(rate);
    });
    connect(r, &ReadCourseMessageManager::signalHtmlDrawGraph, this,
            [html](const DrawSignal &signal, GlobalEnum::PPMFromType origin) {
                if (auto *v = html("htmlDrawGraph"))
                    v->htmlDrawGraph(signal, origin);
            });
    connect(r, &ReadCourseMessageManager::signalHtmlDrawGraphAll, this,
            [html](const PPtMessage &message) {
                if (auto *v = html("htmlDrawGraphAll"))
                    v->htmlDrawGraphAll(message);
            });
    connect(r, &ReadCourseMessageManager::signalHtmlScrollAreaMove, this,
            [html](int x, int y, GlobalEnum::PPMFromType origin) {
                if (auto *v = html("htmlScrollAreaMove"))
                    v->htmlScrollAreaMove(x, y, origin);
            });
    connect(r, &ReadCourseMessageManager::signalVideoPause, this,
            [video](bool pause, GlobalEnum::PPMFromType origin) {
                if (auto *v = video("videoPause"))
                    v->videoPause(pause, origin);
            });
    connect(r, &ReadCourseMessageManager::signalVideoRealTime, this,
            [video](int time, GlobalEnum::PPMFromType origin) {
                if (auto *v = video("videoRealTime"))
                    v->videoRealTime(time, origin);
            });
    connect(r, &ReadCourseMessageManager::signalSetVideoState, this,
            [video](const QString &id, int time, bool pause) {
                if (auto *v = video("setVideoState"))
                    v->setVideoState(id, time, pause);
            });

    connect(r, &ReadCourseMessageManager::signalBoardDrawGraph, drawCourseView,
            &DrawCourseView::signalDrawDrawGraph);
    connect(r, &ReadCourseMessageManager::signalBoardDrawGraphAll, drawCourseView,
            &DrawCourseView::signalDrawDrawGraphAll);
}

void CenterView::lateInitial()
{
    // The late-join manager takes control messages and asks this view to resend file and drawing
    // state, while board replies go to the drawing view and status replies out of this view.
    lateCtrlManager = new LateCtrlManager;
    LateCtrlManager *l = lateCtrlManager;
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::readCtrlMessage, l,
                &LateCtrlManager::readCtrlMessage);
        connect(g_socketClientManager, &SocketClientManager::signalEndClass, this,
                &CenterView::slotEndClass);
    }
    connect(this, &CenterView::signalSendLateStart, l, &LateCtrlManager::slotLateMessageStart);
    // Late counts arrive both from the file view, through this view, and from the router.
    connect(this, &CenterView::signalLateCountInc, l, &LateCtrlManager::signalLateCountInc);
    connect(readCourseManager, &ReadCourseMessageManager::signalLateCountInc, l,
            &LateCtrlManager::signalLateCountInc);
    connect(l, &LateCtrlManager::signalSendFileLate, this, &CenterView::slotSendFileLate);
    connect(l, &LateCtrlManager::signalSendDrawLate, this, &CenterView::slotSendDrawLate);
    connect(l, &LateCtrlManager::signalSendBoardLate, drawCourseView,
            &DrawCourseView::signalSendBoardLate);
    connect(l, &LateCtrlManager::signalSendStatusLate, this, &CenterView::signalSendStatusLate);
    connect(l, &LateCtrlManager::signalChangeUIType, this, &CenterView::signalChangeUIType);
}

void CenterView::initialLater()
{
    LOG_ENTRY(Info);
    // Kept out of the constructor; checks the local course files through the file view's manager.
    fileView->manager()->verifyLocalFile();
}

GlobalEnum::PPMFromType CenterView::ownOrigin()
{
    // The origin given to view changes this view makes itself: from the own UI for a lecturer,
    // from the server for everyone else.
    return GlobalFunc::isCurrentUserLect() ? GlobalEnum::FromOwnUi : GlobalEnum::FromServer;
}

void CenterView::clearCourseState()
{
    LOG_ENTRY(Info);
    // Every view drops its state, the optional HTML5 and video views only when present.
    drawCourseView->clearDrawState();
    pictureCourseView->clearPictureState();
    if (htmlCourseView)
        htmlCourseView->clearHtmlState();
    if (videoCourseView)
        videoCourseView->clearVideoState();
    // No file counts as shown any more: routed messages for the old one are stored, not applied.
    readCourseManager->slotClearState();
}

void CenterView::saveCurrentPageState()
{
    // Closes the file of the kind now shown; types 3 and 4 both use the video view, and any other
    // type has nothing to close.
    switch (currentCourseType) {
    case PicturePage:
        pictureCourseView->closePictureFile();
        break;
    case HtmlPage:
        if (htmlCourseView)
            htmlCourseView->closeHtmlFile();
        break;
    case 3:
    case 4:
        if (videoCourseView)
            videoCourseView->closeVideoFile();
        break;
    default:
        break;
    }
}

void CenterView::resetToDefaultView()
{
    slotOpenDefaultView(ownOrigin());
}

void CenterView::pauseVideoCourse()
{
    // Only a video type with a video view present is paused.
    if ((currentCourseType == 3 || currentCourseType == 4) && videoCourseView)
        videoCourseView->pauseVideo(true);
}

void CenterView::addConferenceWidget(QWidget *w)
{
    ui->conferencePageLayout->addWidget(w);
}

void CenterView::setCourseEnable(bool on)
{
    LOG_ENTRY(Info) << "on:" << on;
    // Turning this off disables the tab strip and the controls of each view that is present.
    ui->selectCourseScrollAreaWidgetContents->setEnabled(on);
    pictureCourseView->setPictureEnable(on);
    if (htmlCourseView)
        htmlCourseView->setHtmlEnable(on);
    if (videoCourseView)
        videoCourseView->setVideoEnable(on);
}

void CenterView::slotLectOnline(UserInfo lecturer)
{
    LOG_ENTRY(Info) << "userId:" << lecturer.getUserId();
    // A participant other than the lecturer loses course control while a lecturer is online and
    // gets it back once the lecturer goes offline.
    if (!GlobalFunc::isCurrentUserLect())
        setCourseEnable(false);
}

void CenterView::slotLectOffline(UserInfo lecturer)
{
    LOG_ENTRY(Info) << "userId:" << lecturer.getUserId();
    // The default view is opened before the state is cleared, in the same order as at the end of a
    // class.
    slotOpenDefaultView(ownOrigin());
    clearCourseState();
    if (!GlobalFunc::isCurrentUserLect())
        setCourseEnable(true);
}

void CenterView::slotEndClass()
{
    LOG_ENTRY(Info);
    slotOpenDefaultView(ownOrigin());
    clearCourseState();
}

void CenterView::slotPageChange(int page)
{
    LOG_ENTRY(Info) << "page:" << page;
    // An index below CourseWarePage or above ConferencePage is ignored.
    if (page < CourseWarePage || page > ConferencePage)
        return;
    ui->pageStackedWidget->setCurrentIndex(page);
    // Leaving the course-ware page pauses the video course.
    if (page != CourseWarePage)
        pauseVideoCourse();
}

QWidget *CenterView::viewOfType(int courseType) const
{
    // Maps a course type to its view widget; a missing HTML5 or video view gives null.
    switch (courseType) {
    case PicturePage:
        return pictureCourseView;
    case HtmlPage:
        return htmlCourseView ? htmlCourseView->htmlWidget() : nullptr;
    case 3:
    case 4:
        return videoCourseView ? videoCourseView->videoWidget() : nullptr;
    default:
        return nullptr;
    }
}

QLayout *CenterView::pageLayoutOfType(int courseType) const
{
    switch (courseType) {
    case PicturePage:
        return ui->picturePageVerticalLayout;
    case HtmlPage:
        return ui->htmlPageVerticalLayout;
    case 3:
    case 4:
        return ui->videoPageVerticalLayout;
    default:
        return nullptr;
    }
}

void CenterView::slotMaximizeButtonToggled(bool on)
{
    LOG_ENTRY(Info) << "b:" << on << "currentCourseType:" << currentCourseType;
    // The type read now decides which view moves, so a toggle applies to whatever file is shown at
    // that moment.
    QWidget *view = viewOfType(currentCourseType);
    QLayout *layout = pageLayoutOfType(currentCourseType);
    // Without a view or page for the type, as for the default type or a missing interface view,
    // nothing happens.
    if (!view || !layout)
        return;
    if (on) {
        // Maximizing takes the view out of its page and makes it a frameless top-level window that
        // stays on top, shown full screen.
        layout->removeWidget(view);
        view->setWindowFlags(view->windowFlags() | kFullScreenFlags);
        view->showFullScreen();
    } else {
        // Restoring puts it back in the page's layout and clears the same flags; changing window
        // flags hides a widget, so it is shown again.
        layout->addWidget(view);
        view->setWindowFlags(view->windowFlags() & ~kFullScreenFlags);
        view->showNormal();
        view->show();
    }
}
