/*
 * Keeps the strokes of the blank drawing page and fits that fixed page into the centre area. The
 * board draws into a GraphSet owned here; its own strokes go through the StrokeMerge and
 * CourseSend before they leave, and received strokes are taken from the merge, passed on by origin
 * and drawn. For a late joiner, slotSendDrawMsgAll sends every stored stroke and counts what left,
 * while on the joiner's side slotReadDrawMsgAll files each stroke and batches the repaint through
 * a zero-interval single-shot timer. A resize of the centre area sets the board's scale and
 * reports the content size back.
 */
#include "course/drawcoursemanager.h"

#include "course/coursecatchup.h"
#include "course/coursesend.h"
#include "course/coursetools.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QTimer>

// The page in unscaled pixels; every fit in slotCenterWidgetResize is measured against it.
const QSize DrawCourseManager::pageSize{937, 704};

DrawCourseManager::DrawCourseManager(DrawBoard *board, QObject *parent)
    : QObject(parent), board(board), drawing(new GraphSet), catchUpRedraw(new QTimer(this))
{
    LOG_ENTRY(Debug);
    board->setMouseTracking(true);
    board->setBackgroundColor(Qt::white);
    board->setGraphSet(drawing);
    // Catch-up strokes arrive in a burst: the page is redrawn once the burst has been taken.
    catchUpRedraw->setSingleShot(true);
    catchUpRedraw->setInterval(0);
    connect(catchUpRedraw, &QTimer::timeout, this, &DrawCourseManager::redraw);
    connect(board, &DrawBoard::drawGraphOut, this, &DrawCourseManager::slotDrawGraphOut);
    connect(this, &DrawCourseManager::signalPenColorChange, board, &DrawBoard::onColorChange);
    connect(this, &DrawCourseManager::signalLineWidthChange, board, &DrawBoard::onLineWidthChange);
    // The user's role picks the starting tool: a lecturer starts with onIrregPushButtonClicked,
    // anyone else with onNonePushButtonClicked.
    if (GlobalFunc::isCurrentUserLect())
        board->onIrregPushButtonClicked();
    else
        board->onNonePushButtonClicked();
}

DrawCourseManager::~DrawCourseManager()
{
    LOG_ENTRY(Debug);
    delete drawing; // the board notices (GraphSet::findLive) and shows nothing
}

void DrawCourseManager::redraw()
{
    // Hands the board its own set again, which is used here as the way to repaint from the stored
    // strokes.
    board->setGraphSet(board->graphSet());
}

bool DrawCourseManager::clearDrawState()
{
    LOG_ENTRY(Info);
    // With no set, only the unfinished list is emptied; the result is true in every case.
    if (GraphSet *set = board->graphSet())
        set->clearPointSets();
    unfinishedStrokes.clear();
    redraw();
    return true;
}

void DrawCourseManager::slotCenterWidgetResize(QSize centre)
{
    // Stored before the check, so a later caller sees the latest size even when it was empty.
    centreSize = centre;
    if (centre.width() <= 0 || centre.height() <= 0)
        return; // nothing to fit yet: the scale stays as it is
    // Compares the two aspect ratios by cross-multiplying, with 64-bit products so large sizes
    // cannot overflow. Example: a 1874x704 centre gives 704*1874 = 1319296 against 937*704 =
    // 659648, so the height limits the fit and f = 704/704 = 1.0.
    const bool byWidth = qint64(pageSize.height()) * centre.width()
                         <= qint64(pageSize.width()) * centre.height();
    const double f = byWidth ? double(centre.width()) / pageSize.width()
                             : double(centre.height()) / pageSize.height();
    // Rate is a percentage. At rate 100 and f = 1.0, the content is 937x704 and the scale is 1.0.
    const QSize content = ((pageSize * f) * rate) / 100.0;
    scale = rate * f / 100.0;
    board->onRateChange(scale);
    emit signalCenterSpacerChange(centre, content);
}

void DrawCourseManager::slotDrawButtonClicked(QString name)
{
    if (!CourseTools::apply(board, name))
        qWarning().noquote() << "DrawCourseManager::slotDrawButtonClicked unknow objectName:" << name;
}

void DrawCourseManager::slotDrawGraphOut(DrawSignal signal)
{
    PPtMessage message(PPtMessage::boardOnline);
    // A listener's strokes, text included, reach nobody.
    if (CourseSend::ownStroke(merge, signal, message))
        emit signalSendPPtMessageOut(message);
}

void DrawCourseManager::slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin)
{
    // The merge can give back no signal, one or several; each one is passed on according to its
    // origin before it is drawn here.
    for (const DrawSignal &each : merge.takeIncoming(signal)) {
        PPtMessage message(PPtMessage::boardOnline);
        message.setDrawSignal(each);
        if (CourseSend::passOnReceived(message, origin))
            emit signalSendPPtMessageOut(message);
        board->drawGraphIn(each);
    }
}

void DrawCourseManager::slotSendDrawMsgAll(QString uid, quint32 &count)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    // Zeroed first, so the early return below reports that nothing was sent.
    count = 0;
    GraphSet *set = board->graphSet();
    if (!set)
        return;
    // The set stays locked for the whole walk, so the strokes cannot change while they are sent.
    set->lock();
    for (PointSet *stroke : set->pointSets()) {
        PPtMessage message(PPtMessage::boardDraw);
        message.setDrawSignal(DrawSignal(*stroke));
        // Only a message that left is counted: the joiner waits for exactly that many.
        if (CourseSend::toPerson(uid, message))
            ++count;
    }
    set->unlock();
}

void DrawCourseManager::slotReadDrawMsgAll(PPtMessage message)
{
    if (message.getPpmType() != PPtMessage::boardDraw)
        return;
    GraphSet *set = board->graphSet();
    if (!set)
        return;
    CourseCatchUp::addStroke(*set, message.getDrawSignal(), unfinishedStrokes);
    // Every stroke restarts the timer, so a burst ends in a single redraw once control returns to
    // the event loop.
    catchUpRedraw->start();
}
