/*
 * Binds one drawing board and its picture label to a course file's pages. It owns registries of
 * graph sets by file and by id plus the open file id, switches the board between per-page graph
 * sets, and scales the page image to the centre size. Local strokes and scrolls become messages
 * stamped with the current file, page, step and page count, and leave through
 * signalSendPPtMessageOut when CourseSend allows. Incoming strokes and catch-up messages pass
 * through CourseSend and CourseCatchUp into the registries. After clearBoardState the page list is
 * null until the next open.
 */
#include "course/courseboardmanager.h"

#include "container/filegraphsethash.h"
#include "container/graphtoidhash.h"
#include "container/pagegraphsetlist.h"
#include "course/coursecatchup.h"
#include "course/coursefit.h"
#include "course/coursesend.h"
#include "course/coursetools.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QPixmap>

// The board gets mouse tracking and the signal links. The lecturer starts with the irregular pen
// tool, and everyone else starts with no tool.
CourseBoardManager::CourseBoardManager(DrawBoard *board, QLabel *label, const char *kind,
                                       QObject *parent)
    : QObject(parent), board(board), pictureLabel(label), fileRegistry(new FileGraphSetHash),
      graphRegistry(new GraphToIdHash), fileIdAll(new QString), kindName(kind)
{
    board->setMouseTracking(true);
    connect(board, &DrawBoard::drawGraphOut, this, &CourseBoardManager::slotDrawGraphOut);
    connect(this, &CourseBoardManager::signalPenColorChange, board, &DrawBoard::onColorChange);
    connect(this, &CourseBoardManager::signalLineWidthChange, board,
            &DrawBoard::onLineWidthChange);
    if (GlobalFunc::isCurrentUserLect())
        board->onIrregPushButtonClicked();
    else
        board->onNonePushButtonClicked();
}

// The two registries and the file id allocated in the constructor are owned and freed here; the
// board and label are not deleted.
CourseBoardManager::~CourseBoardManager()
{
    delete fileRegistry;
    delete graphRegistry;
    delete fileIdAll;
}

// Every outgoing message is stamped with this snapshot, so the page, step and page count must be
// current before a send.
DrawControl CourseBoardManager::currentControl() const
{
    DrawControl control;
    control.setFileId(*fileIdAll);
    control.setPageId(page);
    control.setStepId(currentStep());
    control.setPageCount(pageCount);
    return control;
}

void CourseBoardManager::routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin,
                                       bool ownToTablet)
{
    // ownToTablet passes through to CourseSend, whose answer decides whether the message goes out
    // at all.
    if (CourseSend::routePosition(message, origin, ownToTablet))
        emit signalSendPPtMessageOut(message);
}

void CourseBoardManager::switchBoardTo(unsigned int newPage, bool recordLeft)
{
    // With recordLeft, the page being left has its shown set's id stored first, so coming back
    // finds the same strokes. The page number changes before the board takes the new set.
    if (recordLeft)
        keepShownDrawing();
    page = newPage;
    // The page's set is registered (and its id written to the page list) the moment it is
    // made, so that catch-up strokes for the page on screen land in the set the board shows.
    board->setGraphSet(graphRegistry->graphSetForPage(*pageList, newPage, pageCount));
}

void CourseBoardManager::keepShownDrawing()
{
    // With no file open there is no page list to write into.
    if (!isFileOpen())
        return;
    if (GraphSet *shown = board->graphSet())
        pageList->insertGraphSetId(page, shown->getId());
}

void CourseBoardManager::slotCenterWidgetResize(QSize centre)
{
    // Kept even with no page yet: the first open fits into the centre the view already has.
    centreSize = centre;
    // Without an image only the centre size is kept, and nothing is scaled.
    if (pictureImage.isNull()) {
        qDebug().noquote() << "pictureImage is null!";
        return;
    }
    if (!CourseFit::canFit(centre, slideSize))
        return; // nothing to fit yet: the scale stays as it is
    // content is the page's size inside the centre at the current rate. The label's pixmap,
    // contentScaled and the board all follow the resulting scale.
    const QSize content = CourseFit::content(centre, slideSize, rate, scale);
    pictureLabel->setPixmap(QPixmap::fromImage(
        pictureImage.scaled(content, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    contentScaled();
    // Always, even at an unchanged scale: a file of another page shape sets a new default size,
    // and only this rebuilds the board's images to the page shown.
    board->onRateChange(scale);
    emit signalCenterSpacerChange(centre, content);
}

void CourseBoardManager::slotDrawButtonClicked(QString name)
{
    if (!CourseTools::apply(board, name))
        qWarning().noquote() << "unknow objectName:" << name;
}

void CourseBoardManager::slotScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin)
{
    // A scroll with no file open is dropped with a warning.
    if (!isFileOpen()) {
        qWarning().noquote() << "no" << kindName << "file is open! x:" << x << "y:" << y;
        return;
    }
    PPtMessage message(PPtMessage::scrollAreaMove);
    message.setDrawControl(currentControl());
    QPoint view;
    // CourseSend may send the scroll itself through the lambda. Only when it returns true is the
    // local view moved to the point it computed.
    if (CourseSend::scroll(message, x, y, scale, origin, view,
                           [this](const PPtMessage &m) { emit signalSendPPtMessageOut(m); }))
        emit signalScrollAreaMoveOut(view.x(), view.y());
}

void CourseBoardManager::slotDrawGraphOut(DrawSignal signal)
{
    if (!isFileOpen())
        return;
    PPtMessage message(PPtMessage::online);
    message.setDrawControl(currentControl());
    // The message carries the current rate along with the file, page and step.
    message.setRate(rate);
    // A listener's strokes, text included, reach nobody.
    if (CourseSend::ownStroke(merge, signal, message))
        emit signalSendPPtMessageOut(message);
}

void CourseBoardManager::slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin)
{
    if (!isFileOpen()) {
        qWarning().noquote() << "no" << kindName << "file is open! dsId:" << signal.getId();
        return;
    }
    PPtMessage frame(PPtMessage::online);
    frame.setDrawControl(currentControl());
    frame.setRate(rate);
    // CourseSend applies the received stroke to the board and may pass it on through the lambda,
    // depending on its origin.
    CourseSend::receiveStroke(merge, signal, frame, origin, board,
                              [this](const PPtMessage &m) { emit signalSendPPtMessageOut(m); });
}

void CourseBoardManager::slotSendDrawMsgAll(QString uid, quint32 &count)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    // count is set to what CourseCatchUp reports for the whole id registry.
    count = CourseCatchUp::sendAllStrokes(uid, *graphRegistry);
}

void CourseBoardManager::slotReadDrawMsgAll(PPtMessage message)
{
    // With no file open, an empty file id and no graph set are passed, so catch-up strokes are
    // only filed in the registries.
    CourseCatchUp::fileStroke(message, *fileRegistry, *graphRegistry,
                              isFileOpen() ? *fileIdAll : QString(), page,
                              isFileOpen() ? board->graphSet() : nullptr, unfinishedStrokes);
}

void CourseBoardManager::sendFileLate(const QString &uid)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    if (!isFileOpen())
        return;
    // The joiner gets two messages: an open of the current page, then the same message turned into
    // a rateChange carrying the rate.
    PPtMessage message(PPtMessage::OpenFile);
    message.setDrawControl(currentControl());
    CourseSend::toPerson(uid, message);
    message.setPpmType(PPtMessage::rateChange);
    message.setRate(rate);
    CourseSend::toPerson(uid, message);
}

bool CourseBoardManager::storeRate(int newRate)
{
    // An out-of-range rate leaves the old one in place and returns false.
    if (!CourseFit::rateInRange(newRate)) {
        qWarning().noquote() << "the rate is out of range! rate:" << newRate;
        return false;
    }
    rate = newRate;
    return true;
}

void CourseBoardManager::clearBoardState()
{
    // Both registries and any unfinished strokes are emptied together, so no set id outlives its
    // file.
    fileRegistry->clearAll();
    graphRegistry->clearAll();
    unfinishedStrokes.clear();
    // The page lists are gone: nothing may reach them until the next open.
    pageList = nullptr;
    fileIdAll->clear();
    page = 0;
    pageCount = 0;
}
