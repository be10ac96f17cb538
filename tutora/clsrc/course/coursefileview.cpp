#include "course/coursefileview.h"

#include "course/coursefilemanager.h"
#include "transferfile/transferfileview.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/titleview.h"

CourseFileView::CourseFileView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    initial();
    viewInitial();
}

CourseFileView::~CourseFileView()
{
    LOG_ENTRY(Debug);
    m_manager->deleteLater();
    m_frame->deleteLater(); // takes the transfer window with it
}

void CourseFileView::initial()
{
    m_manager = new CourseFileManager(nullptr);
    connect(m_manager, &CourseFileManager::signalCourseFileProgress, this,
            &CourseFileView::signalCourseFileStatus);
}

void CourseFileView::viewInitial()
{
    const QString title = g_classType == 5 ? QStringLiteral("资料上传") : QStringLiteral("文件上传");
    m_transferView = new TransferFileView(nullptr);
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
