/*
 * Runs a picture course file on top of CourseBoardManager. openPictureFile lists and checks the
 * folder's pictures, adopts them, restores the stored page and announces the open. Page changes
 * then go through turnTo and rate changes through storeRate, updating the board, the registry's
 * stored page and a message routed by origin. The current page's picture is decoded into
 * pictureImage and laid out through slotCenterWidgetResize, and pictureFiles holds the ordered
 * picture paths.
 */
#include "course/picturecoursemanager.h"

#include "container/filegraphsethash.h"
#include "course/coursepagelimit.h"
#include "course/coursesend.h"
#include "course/picturefiles.h"
#include "paint/drawboard.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

PictureCourseManager::PictureCourseManager(DrawBoard *board, QLabel *label, QObject *parent)
    : CourseBoardManager(board, label, "picture", parent), pictureFiles(new QStringList)
{
    LOG_ENTRY(Debug);
}

PictureCourseManager::~PictureCourseManager()
{
    LOG_ENTRY(Debug);
    delete pictureFiles;
}

void PictureCourseManager::turnTo(unsigned int newPage, GlobalEnum::PPMFromType origin)
{
    // Everything below reads page and currentControl(), so the board switch has to come first.
    switchBoardTo(newPage, true);
    fileRegistry->insertPageId(*fileIdAll, page);
    PPtMessage message(PPtMessage::PageChange);
    message.setDrawControl(currentControl());
    routePosition(message, origin);
    showCurrentPicture();
}

void PictureCourseManager::showCurrentPicture()
{
    // Guards the list index: after a clear, or on a page beyond the list, nothing is loaded and
    // only the layout is redone.
    if (page < unsigned(pictureFiles->size()))
        PictureFiles::loadPicture(pictureFiles->at(int(page)), pictureImage);
    slotCenterWidgetResize(centreSize);
}

bool PictureCourseManager::openPictureFile(const QString &fia, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fia << "origin:" << origin;
    // Paths come back ordered by the number in their names, so slide_10 follows slide_2.
    const QStringList files = PictureFiles::pictureFileList(PictureFiles::folderOf(fia));
    if (files.isEmpty()) {
        qWarning().noquote() << "pictureFileList = 0!";
        return false;
    }
    // Only the first picture is measured, and its size becomes the board's default size for every
    // page.
    const QSize size = PictureFiles::pictureSize(files.first());
    if (size.width() == 0 && size.height() == 0) {
        qWarning().noquote() << "pictureSize = 0!";
        return false;
    }
    // All three checks run before any member changes, so a failure returns false with the previous
    // file still in place.
    if (unsigned(files.size()) > CoursePageLimit::mostPages) {
        qWarning().noquote() << "the picture file has too many pages! count:" << files.size();
        return false;
    }
    // Only a file that can be shown replaces the current one.
    *pictureFiles = files;
    *fileIdAll = fia;
    pageCount = unsigned(files.size());
    slideSize = size;
    board->setDefaultSize(slideSize);
    pageList = fileRegistry->getPageGraphSetList(pageCount, fia);
    unsigned int stored = fileRegistry->selectPageId(fia);
    // slotSetPicturePage bounds a stored page only by CoursePageLimit::mostPages, so it can exceed
    // this file's count; with 5 pictures, a stored 7 opens page 0.
    if (stored >= pageCount) {
        qWarning().noquote() << "the stored page is beyond the file! page:" << stored
                             << "pageCount:" << pageCount;
        stored = 0;
    }
    switchBoardTo(stored, false);

    PPtMessage message(PPtMessage::OpenFile);
    message.setDrawControl(currentControl());
    // Unlike other changes, a listener's own open still reaches the tablet.
    routePosition(message, origin, true);
    // Only the lecturer's own open also sends the current rate, to the class and out of the view,
    // right after the open.
    if (g_isLect && origin == GlobalEnum::FromOwnUi) {
        message.setRate(rate);
        message.setPpmType(PPtMessage::rateChange);
        CourseSend::toClass(message);
        emit signalSendPPtMessageOut(message);
    }
    // Cleared first, so a first picture that fails to decode shows blank instead of the previous
    // file's picture.
    pictureImage = QImage();
    showCurrentPicture();
    return true;
}

bool PictureCourseManager::changePicturePage(int newPage, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "page:" << newPage << "origin:" << origin;
    if (!isFileOpen()) {
        qWarning().noquote() << "no picture file is open! page:" << newPage;
        return false;
    }
    // With 5 pages, both 5 and -1 are rejected before anything moves.
    if (newPage < 0 || unsigned(newPage) >= pageCount) {
        qWarning().noquote() << "PictureCourseManager::changePicturePage pageId:" << newPage
                             << "pageCount:" << pageCount;
        return false;
    }
    turnTo(unsigned(newPage), origin);
    // Only a change from the server moves the page combo here; for its own UI the view refreshes
    // the combo after a true return.
    if (origin == GlobalEnum::FromServer)
        emit signalSetPageCombox(int(page), int(pageCount));
    return true;
}

bool PictureCourseManager::frontPicturePage(GlobalEnum::PPMFromType origin)
{
    if (!isFileOpen() || page == 0) {
        qDebug().noquote() << Q_FUNC_INFO << "no page before! page:" << page;
        return false;
    }
    turnTo(page - 1, origin);
    return true;
}

bool PictureCourseManager::nextPicturePage(GlobalEnum::PPMFromType origin)
{
    // This also stops on the last page: with page 4 of 5, 4 + 1 >= 5.
    if (!isFileOpen() || page + 1 >= pageCount) {
        qDebug().noquote() << Q_FUNC_INFO << "no page after! page:" << page
                           << "pageCount:" << pageCount;
        return false;
    }
    turnTo(page + 1, origin);
    return true;
}

bool PictureCourseManager::changePictureRate(int newRate, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "rate:" << newRate << "origin:" << origin;
    if (!isFileOpen()) {
        qWarning().noquote() << "no picture file is open! rate:" << newRate;
        return false;
    }
    // storeRate decides whether the value is accepted; a rejected rate sends nothing and redoes no
    // layout.
    if (!storeRate(newRate))
        return false;
    PPtMessage message(PPtMessage::rateChange);
    message.setDrawControl(currentControl());
    message.setRate(rate);
    routePosition(message, origin);
    // rate is kept in hundredths, so 150 shows as 1.5 in the combo; as with pages, only a server
    // change moves it.
    if (origin == GlobalEnum::FromServer)
        emit signalSetRateCombox(rate / 100.0);
    // Lays the picture out again at the new zoom.
    slotCenterWidgetResize(centreSize);
    return true;
}

void PictureCourseManager::slotSendPictureLate(QString uid)
{
    sendFileLate(uid);
}

void PictureCourseManager::slotSetPicturePage(QString fia, int newPage)
{
    // Bounded only by the page limit, because the file's page count is unknown until it opens;
    // openPictureFile checks the value against pageCount then.
    if (newPage < 0 || unsigned(newPage) >= CoursePageLimit::mostPages) {
        qWarning().noquote() << "the stored page is out of range! page:" << newPage;
        return;
    }
    fileRegistry->insertPageId(fia, unsigned(newPage));
}

void PictureCourseManager::slotSetPictureRate(int newRate)
{
    // Only stores the rate, with no routing and no relayout, for a file that is not shown yet.
    storeRate(newRate);
}

bool PictureCourseManager::closePictureFile()
{
    keepShownDrawing();
    return true;
}

bool PictureCourseManager::clearPictureState()
{
    LOG_ENTRY(Info);
    // Also empties the picture list, so showCurrentPicture loads nothing until the next open.
    clearBoardState();
    pictureFiles->clear();
    return true;
}
