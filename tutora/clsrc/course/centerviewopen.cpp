// CenterView: opening a course file in the view of its type, and the default page.
#include "course/centerview.h"
#include "ui_centerview.h"

#include "container/coursefilehash.h"
#include "course/coursefilebutton.h"
#include "course/coursesend.h"
#include "course/htmlcourseviewinterface.h"
#include "course/picturecourseview.h"
#include "course/readcoursemessagemanager.h"
#include "course/videocourseviewinterface.h"
#include "message/drawcontrol.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

bool CenterView::openInView(int courseType, const QString &fileIdAll, const QString &fileName,
                            GlobalEnum::PPMFromType origin)
{
    switch (courseType) {
    case PicturePage:
        return pictureCourseView->openPictureFile(fileIdAll, fileName, origin);
    case HtmlPage:
        if (htmlCourseView)
            return htmlCourseView->openHtmlFile(fileIdAll, fileName, origin);
        break;
    case 3:
    case 4:
        if (videoCourseView)
            return videoCourseView->openVideoFile(fileIdAll, fileName, origin);
        break;
    default:
        return false;
    }
    qWarning().noquote() << "no view for the courseType! courseType:" << courseType
                         << "fileIdAll:" << fileIdAll;
    return false;
}

void CenterView::showFile(int courseType, const QString &fileIdAll)
{
    ui->courseStackedWidget->setCurrentIndex(courseType == 4 ? int(VideoPage) : courseType);
    currentCourseType = courseType;
    shownFileIdAll = fileIdAll;
    // Later messages for this file act on it at once, however it was opened.
    readCourseManager->slotFileShown(fileIdAll);
}

void CenterView::checkTabOf(const QString &fileIdAll)
{
    for (CourseFileButton *tab : courseTabs())
        tab->setChecked(tab->getFileIdAll() == fileIdAll);
}

void CenterView::slotOpenFile(QString fileIdAll, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fileIdAll << "ppmft:" << int(origin);
    CourseFileButton *tab = tabOf(fileIdAll);
    if (!tab) {
        qWarning().noquote() << "no course tab for the file! fileIdAll:" << fileIdAll;
        checkTabOf(QString());
        // The routing must not take the file for shown: it is not.
        readCourseManager->slotFileShown(shownFileIdAll);
        return;
    }
    UserFile file;
    const int courseType = g_courseFileHash.selectCourseFile(fileIdAll, file) ? file.courseType() : 0;
    if (courseType < PicturePage || courseType > 4) {
        slotOpenDefaultView(origin);
        qWarning().noquote() << "CenterView::slotOpenFile unknow courseType:" << courseType
                             << "fileIdAll:" << fileIdAll;
        return;
    }
    const int previousType = currentCourseType;
    const QString previousId = shownFileIdAll;
    const QString previousName = shownFileName;
    saveCurrentPageState();
    if (openInView(courseType, fileIdAll, tab->getFileName(), origin)) {
        showFile(courseType, fileIdAll);
        shownFileName = tab->getFileName();
        checkTabOf(fileIdAll);
        return;
    }
    // The view could not open the file, and the file shown before was closed: show that one
    // again, or the default page, so that no closed view stays on screen.
    qWarning().noquote() << "the file could not be opened! fileIdAll:" << fileIdAll
                         << "reopen:" << previousId;
    if (previousType != 0
        && openInView(previousType, previousId, previousName, GlobalEnum::FromServer)) {
        showFile(previousType, previousId);
        checkTabOf(previousId);
        return;
    }
    currentCourseType = 0; // nothing open: the default page saves nothing
    slotOpenDefaultView(ownOrigin());
    readCourseManager->slotFileShown(g_defaultFileId);
}

void CenterView::slotOpenDefaultView(GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "ppmft:" << int(origin);
    saveCurrentPageState();
    ui->courseStackedWidget->setCurrentIndex(DefaultPage);
    currentCourseType = 0;
    shownFileIdAll = g_defaultFileId;
    shownFileName.clear();
    checkTabOf(QString());

    PPtMessage message(PPtMessage::OpenFile);
    DrawControl control;
    control.setFileId(g_defaultFileId);
    control.setPageId(0);
    control.setStepId(0);
    control.setPageCount(1);
    message.setDrawControl(control);
    // The own user interface's default page always reaches the tablet.
    if (CourseSend::routePosition(message, origin, true))
        emit signalSendPPtMessageOut(message);
}
