/*
 * Builds the course-file button and the transfer window, and wires both to a CourseFileManager
 * that has no parent. The manager's news leaves through the view's own signals, while the transfer
 * window reports its downloads to the manager. A removal request from the course area reaches the
 * manager through signalRemoveLocalFileIn. The view deletes the manager and the frame itself.
 */
#include "course/coursefileview.h"

#include "ui_coursefileview.h"

#include "course/coursefilemanager.h"
#include "transferfile/transferfileview.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"
#include "window/titleview.h"

#include <QIcon>
#include <QToolButton>

// Resource registration must happen outside any namespace.
static void courseFileResourcesInitial()
{
    // The static is initialised only on the first call, so later views do not register the
    // resources again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(coursefile);
        return true;
    }();
    Q_UNUSED(registered)
}

CourseFileView::CourseFileView(QWidget *parent) : QWidget(parent), ui(new Ui::CourseFileView)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // Registered before setupUi and the icon lookups that may name these resources.
    courseFileResourcesInitial();
    ui->setupUi(this);
    // initial must run first: viewInitial connects m_manager, which initial creates.
    initial();
    viewInitial();
}

CourseFileView::~CourseFileView()
{
    LOG_ENTRY(Debug);
    // Neither object has a parent, so nothing else deletes them. deleteLater defers the deletion
    // to the event loop.
    m_manager->deleteLater();
    m_frame->deleteLater(); // takes the transfer window with it
    delete ui;
}

QToolButton *CourseFileView::fileButton() const
{
    return ui->fileButton;
}

void CourseFileView::initial()
{
    // No parent: the destructor is what releases it.
    m_manager = new CourseFileManager(nullptr);
    connect(m_manager, &CourseFileManager::signalLateCountInc, this,
            &CourseFileView::signalLateCountInc);
    connect(m_manager, &CourseFileManager::signalFileDownloadFinish, this,
            &CourseFileView::signalFileDownloadFinish);
    connect(m_manager, &CourseFileManager::signalAddCourseFileOut, this,
            &CourseFileView::signalAddCourseFileOut);
    connect(m_manager, &CourseFileManager::signalRemoveLocalFileOut, this,
            &CourseFileView::signalRemoveLocalFileOut);
    connect(m_manager, &CourseFileManager::signalCourseFileProgress, this,
            &CourseFileView::signalCourseFileStatus);
    connect(this, &CourseFileView::signalRemoveLocalFileIn, m_manager,
            &CourseFileManager::slotRemoveLocalFile);

    QToolButton *button = ui->fileButton;
    // Without "border:none" the widget style draws its bevel from the transparent colour, which
    // paints the button black and hides its label.
    button->setStyleSheet(QStringLiteral("background-color:transparent;border:none;"));
    button->setIcon(QIcon(QStringLiteral(":/clsrc/image/centerview/add-1.png")));
    button->setIconSize(QSize(32, 32));
    button->setText(GlobalFunc::isCurrentClassType5() ? QStringLiteral("资料")
                                                      : QStringLiteral("课件"));
    button->setFixedSize(50, 70);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Listeners keep the manager and its wiring; only the button is hidden.
    if (!GlobalFunc::isCurrentUserLect())
        button->hide();
    connect(button, &QToolButton::clicked, this, &CourseFileView::openCourseList);
}

void CourseFileView::viewInitial()
{
    const QString title = GlobalFunc::isCurrentClassType5() ? QStringLiteral("资料上传")
                                                            : QStringLiteral("文件上传");
    m_transferView = new TransferFileView(nullptr);
    // The frame wraps the transfer window and, per the destructor, takes it with it on deletion.
    m_frame = new TitleView(m_transferView, title, 0x46);
    m_frame->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);

    connect(m_manager, &CourseFileManager::signalReadFileList, m_transferView,
            &TransferFileView::slotRecvFileList);
    connect(m_manager, &CourseFileManager::signalCourseFileResult, m_transferView,
            &TransferFileView::slotCourseFileResult);
    connect(m_manager, &CourseFileManager::signalGetFileResult, m_transferView,
            &TransferFileView::slotGetFileResult);
    connect(m_manager, &CourseFileManager::signalDeleteFileResult, m_transferView,
            &TransferFileView::slotDeleteFileResult);
    connect(m_transferView, &TransferFileView::signalGetFileStart, m_manager,
            &CourseFileManager::slotGetFileStart);
    connect(m_transferView, &TransferFileView::signalGetFileResult, m_manager,
            &CourseFileManager::slotGetFileResult);
    connect(m_transferView, &TransferFileView::signalGetFileProgress, this,
            &CourseFileView::signalCourseFileStatus);
}

void CourseFileView::openCourseList()
{
    m_frame->show();
}

void CourseFileView::slotUpdateFileStatus(const QString &fileIdAll)
{
    m_transferView->slotUpdateFileStatus(fileIdAll);
}
