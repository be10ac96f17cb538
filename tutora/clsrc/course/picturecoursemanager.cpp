#include "course/picturecoursemanager.h"

#include "container/filegraphsethash.h"
#include "container/graphtoidhash.h"
#include "container/pagegraphsetlist.h"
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
#include <cmath>

namespace {
// More pages than any course file has: a page count from a peer above it is refused rather
// than allocated.
constexpr quint32 kMostPages = 100000;
} // namespace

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

bool PictureCourseManager::rateInRange(int value)
{
    return value >= 0 && value <= maxRate;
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
    switch (origin) {
    case GlobalEnum::FromOwnUi:
        if (g_isLect)
            CourseSend::toClass(message);
        if (g_isLect || ownToTablet)
            emit signalSendPPtMessageOut(message);
        break;
    case GlobalEnum::FromServer:
        emit signalSendPPtMessageOut(message);
        break;
    case GlobalEnum::FromPad:
        CourseSend::toClass(message);
        break;
    }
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
    if (unsigned(files.size()) > kMostPages) {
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
    if (!rateInRange(newRate)) {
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
    if (centre.width() <= 0 || centre.height() <= 0 || pictureSize.isEmpty())
        return; // nothing to fit yet: the scale stays as it is
    const qint64 byWidth = qint64(centre.width()) * pictureSize.height();
    const qint64 byHeight = qint64(centre.height()) * pictureSize.width();
    const double f = byWidth > byHeight ? double(centre.height()) / pictureSize.height()
                                        : double(centre.width()) / pictureSize.width();
    QSize content;
    if (rate == 0) {
        content = pictureSize * f;
        scale = f;
    } else {
        content = ((pictureSize * f) * rate) / 100.0;
        scale = rate * f / 100.0;
    }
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
    switch (origin) {
    case GlobalEnum::FromOwnUi:
        message.setPoint(QPoint(int(std::trunc(x / scale)), int(std::trunc(y / scale))));
        if (g_isLect && CourseSend::encodes(message)) {
            CourseSend::toClass(message);
            emit signalSendPPtMessageOut(message);
        }
        return;
    case GlobalEnum::FromServer:
        message.setPoint(QPoint(x, y));
        if (CourseSend::encodes(message))
            emit signalSendPPtMessageOut(message);
        break;
    case GlobalEnum::FromPad:
        message.setPoint(QPoint(x, y));
        CourseSend::toClass(message);
        break;
    }
    emit signalScrollAreaMoveOut(int(std::trunc(x * scale)), int(std::trunc(y * scale)));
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
    const QList<DrawSignal> due = merge.takeIncoming(signal);
    for (const DrawSignal &each : due) {
        PPtMessage message(PPtMessage::online);
        message.setDrawControl(currentControl());
        message.setDrawSignal(each);
        message.setRate(rate);
        if (CourseSend::passOnReceived(message, origin))
            emit signalSendPPtMessageOut(message);
        board->drawGraphIn(each);
    }
}

void PictureCourseManager::slotSendDrawMsgAll(QString uid, quint32 &count)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    count = 0;
    const QHash<unsigned int, GraphSet *> sets = graphRegistry->getGraphSetHash();
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        DrawControl control;
        control.setFileId(graphRegistry->selectUIntToFileIdAll(it.key()));
        control.setPageId(graphRegistry->selectPageId(it.key()));
        control.setStepId(0);
        control.setPageCount(graphRegistry->selectPPtFileCount(it.key()));
        GraphSet *set = it.value();
        set->lock();
        for (PointSet *stroke : set->pointSets()) {
            PPtMessage message(PPtMessage::allTrans);
            message.setDrawControl(control);
            message.setDrawSignal(DrawSignal(*stroke));
            if (CourseSend::encodes(message)) {
                CourseSend::toPerson(uid, message);
                ++count;
            }
        }
        set->unlock();
    }
}

void PictureCourseManager::slotReadDrawMsgAll(PPtMessage message)
{
    if (message.getPpmType() != PPtMessage::allTrans)
        return;
    const DrawControl control = message.getDrawControl();
    const QString fia = control.getFileId();
    const quint32 strokePage = control.getPageId();
    const quint32 count = control.getPageCount();
    if (count == 0 || count > kMostPages || strokePage >= count) {
        qWarning().noquote() << "the catch-up page is out of range! page:" << strokePage
                             << "pageCount:" << count;
        return;
    }
    GraphSet *set = nullptr;
    if (isFileOpen() && fia == *fileIdAll && strokePage == page) {
        set = board->graphSet();
    } else {
        PageGraphSetList *pages = fileRegistry->getPageGraphSetList(count, fia);
        set = graphRegistry->graphSetForPage(*pages, strokePage, count);
    }
    if (!set)
        return;
    set->addPointSet(new PointSet(message.getDrawSignal()));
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
    if (newPage < 0 || unsigned(newPage) >= kMostPages) {
        qWarning().noquote() << "the stored page is out of range! page:" << newPage;
        return;
    }
    fileRegistry->insertPageId(fia, unsigned(newPage));
}

void PictureCourseManager::slotSetPictureRate(int newRate)
{
    if (!rateInRange(newRate)) {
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
