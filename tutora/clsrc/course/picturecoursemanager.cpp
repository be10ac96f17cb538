#include "course/picturecoursemanager.h"

#include "container/filegraphsethash.h"
#include "container/graphtoidhash.h"
#include "container/pagegraphsetlist.h"
#include "course/coursecatchup.h"
#include "course/coursepagelimit.h"
#include "course/coursefit.h"
#include "course/coursesend.h"
#include "course/coursetools.h"
#include "course/picturefiles.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QPixmap>

PictureCourseManager::PictureCourseManager(DrawBoard *board, QLabel *label, QObject *parent)
    : QObject(parent), board(board), pictureLabel(label), pictureFiles(new QStringList),
      fileRegistry(new FileGraphSetHash), graphRegistry(new GraphToIdHash),
      fileIdAll(new QString)
{
    LOG_ENTRY(Debug);
    board->setMouseTracking(true);
    connect(board, &DrawBoard::drawGraphOut, this, &PictureCourseManager::slotDrawGraphOut);
    connect(this, &PictureCourseManager::signalPenColorChange, board, &DrawBoard::onColorChange);
    connect(this, &PictureCourseManager::signalLineWidthChange, board,
            &DrawBoard::onLineWidthChange);
    if (GlobalFunc::isCurrentUserLect())
        board->onIrregPushButtonClicked();
    else
        board->onNonePushButtonClicked();
}

PictureCourseManager::~PictureCourseManager()
{
    LOG_ENTRY(Debug);
    delete pictureFiles;
    delete fileRegistry;
    delete graphRegistry;
    delete fileIdAll;
}

DrawControl PictureCourseManager::currentControl() const
{
    DrawControl control;
    control.setFileId(*fileIdAll);
    control.setPageId(page);
    control.setStepId(0);
    control.setPageCount(pageCount);
    return control;
}

void PictureCourseManager::routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin,
                                         bool ownToTablet)
{
    if (CourseSend::routePosition(message, origin, ownToTablet))
        emit signalSendPPtMessageOut(message);
}

void PictureCourseManager::switchBoardTo(unsigned int newPage, bool recordLeft)
{
    if (recordLeft) {
        if (GraphSet *shown = board->graphSet())
            pageList->insertGraphSetId(page, shown->getId());
    }
    page = newPage;
    // The page's set is registered (and its id written to the page list) the moment it is
    // made, so that catch-up strokes for the page on screen land in the set the board shows.
    board->setGraphSet(graphRegistry->graphSetForPage(*pageList, newPage, pageCount));
}

void PictureCourseManager::turnTo(unsigned int newPage, GlobalEnum::PPMFromType origin)
{
    switchBoardTo(newPage, true);
    fileRegistry->insertPageId(*fileIdAll, page);
    PPtMessage message(PPtMessage::PageChange);
    message.setDrawControl(currentControl());
    routePosition(message, origin);
    showCurrentPicture();
}

void PictureCourseManager::showCurrentPicture()
{
    if (page < unsigned(pictureFiles->size()))
        PictureFiles::loadPicture(pictureFiles->at(int(page)), pictureImage);
    slotCenterWidgetResize(centreSize);
}

bool PictureCourseManager::openPictureFile(const QString &fia, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fia << "origin:" << origin;
    const QStringList files = PictureFiles::pictureFileList(PictureFiles::folderOf(fia));
    if (files.isEmpty()) {
        qWarning().noquote() << "pictureFileList = 0!";
        return false;
    }
    const QSize size = PictureFiles::pictureSize(files.first());
    if (size.width() == 0 && size.height() == 0) {
        qWarning().noquote() << "pictureSize = 0!";
        return false;
    }
    if (unsigned(files.size()) > CoursePageLimit::mostPages) {
        qWarning().noquote() << "the picture file has too many pages! count:" << files.size();
        return false;
    }
    // Only a file that can be shown replaces the current one.
    *pictureFiles = files;
    *fileIdAll = fia;
    pageCount = unsigned(files.size());
    pictureSize = size;
    board->setDefaultSize(pictureSize);
    pageList = fileRegistry->getPageGraphSetList(pageCount, fia);
    unsigned int stored = fileRegistry->selectPageId(fia);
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
    if (g_isLect && origin == GlobalEnum::FromOwnUi) {
        message.setRate(rate);
        message.setPpmType(PPtMessage::rateChange);
        CourseSend::toClass(message);
        emit signalSendPPtMessageOut(message);
    }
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
    if (newPage < 0 || unsigned(newPage) >= pageCount) {
        qWarning().noquote() << "PictureCourseManager::changePicturePage pageId:" << newPage
                             << "pageCount:" << pageCount;
        return false;
    }
    turnTo(unsigned(newPage), origin);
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
    if (!CourseFit::rateInRange(newRate)) {
        qWarning().noquote() << "the rate is out of range! rate:" << newRate;
        return false;
    }
    rate = newRate;
    PPtMessage message(PPtMessage::rateChange);
    message.setDrawControl(currentControl());
    message.setRate(rate);
    routePosition(message, origin);
    if (origin == GlobalEnum::FromServer)
        emit signalSetRateCombox(rate / 100.0);
    slotCenterWidgetResize(centreSize);
    return true;
}

void PictureCourseManager::slotCenterWidgetResize(QSize centre)
{
    // Kept even with no picture yet: the first open fits into the centre the view already has.
    centreSize = centre;
    if (pictureImage.isNull()) {
        qWarning().noquote() << "pictureImage is null!";
        return;
    }
    if (!CourseFit::canFit(centre, pictureSize))
        return; // nothing to fit yet: the scale stays as it is
    const QSize content = CourseFit::content(centre, pictureSize, rate, scale);
    pictureLabel->setPixmap(QPixmap::fromImage(
        pictureImage.scaled(content, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // The page switch has drawn the strokes already; only a new scale needs another drawing.
    if (board->getRate() != scale)
        board->onRateChange(scale);
    emit signalCenterSpacerChange(centre, content);
}

void PictureCourseManager::slotDrawButtonClicked(QString name)
{
    if (!CourseTools::apply(board, name))
        qWarning().noquote() << "unknow objectName:" << name;
}

void PictureCourseManager::slotScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin)
{
    if (!isFileOpen()) {
        qWarning().noquote() << "no picture file is open! x:" << x << "y:" << y;
        return;
    }
    PPtMessage message(PPtMessage::scrollAreaMove);
    message.setDrawControl(currentControl());
    QPoint view;
    if (CourseSend::scroll(message, x, y, scale, origin, view,
                           [this](const PPtMessage &m) { emit signalSendPPtMessageOut(m); }))
        emit signalScrollAreaMoveOut(view.x(), view.y());
}

void PictureCourseManager::slotDrawGraphOut(DrawSignal signal)
{
    if (!isFileOpen())
        return;
    PPtMessage message(PPtMessage::online);
    message.setDrawControl(currentControl());
    message.setRate(rate);
    // A listener's strokes, text included, reach nobody.
    if (CourseSend::ownStroke(merge, signal, message))
        emit signalSendPPtMessageOut(message);
}

void PictureCourseManager::slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin)
{
    if (!isFileOpen()) {
        qWarning().noquote() << "no picture file is open! dsId:" << signal.getId();
        return;
    }
    PPtMessage frame(PPtMessage::online);
    frame.setDrawControl(currentControl());
    frame.setRate(rate);
    CourseSend::receiveStroke(merge, signal, frame, origin, board,
                              [this](const PPtMessage &m) { emit signalSendPPtMessageOut(m); });
}

void PictureCourseManager::slotSendDrawMsgAll(QString uid, quint32 &count)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    count = CourseCatchUp::sendAllStrokes(uid, *graphRegistry);
}

void PictureCourseManager::slotReadDrawMsgAll(PPtMessage message)
{
    CourseCatchUp::fileStroke(message, *fileRegistry, *graphRegistry,
                              isFileOpen() ? *fileIdAll : QString(), page,
                              isFileOpen() ? board->graphSet() : nullptr);
}

void PictureCourseManager::slotSendPictureLate(QString uid)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    if (!isFileOpen())
        return;
    PPtMessage message(PPtMessage::OpenFile);
    message.setDrawControl(currentControl());
    CourseSend::toPerson(uid, message);
    message.setPpmType(PPtMessage::rateChange);
    message.setRate(rate);
    CourseSend::toPerson(uid, message);
}

void PictureCourseManager::slotSetPicturePage(QString fia, int newPage)
{
    if (newPage < 0 || unsigned(newPage) >= CoursePageLimit::mostPages) {
        qWarning().noquote() << "the stored page is out of range! page:" << newPage;
        return;
    }
    fileRegistry->insertPageId(fia, unsigned(newPage));
}

void PictureCourseManager::slotSetPictureRate(int newRate)
{
    if (!CourseFit::rateInRange(newRate)) {
        qWarning().noquote() << "the rate is out of range! rate:" << newRate;
        return;
    }
    rate = newRate;
}

bool PictureCourseManager::closePictureFile()
{
    if (isFileOpen()) {
        if (GraphSet *shown = board->graphSet())
            pageList->insertGraphSetId(page, shown->getId());
    }
    return true;
}

bool PictureCourseManager::clearPictureState()
{
    LOG_ENTRY(Info);
    fileRegistry->clearAll();
    graphRegistry->clearAll();
    // The page lists are gone: nothing may reach them until the next open.
    pageList = nullptr;
    fileIdAll->clear();
    pictureFiles->clear();
    page = 0;
    pageCount = 0;
    return true;
}
