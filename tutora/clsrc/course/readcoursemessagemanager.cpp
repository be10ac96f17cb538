/*
 * Routes courseware messages by the file they name. courseTypeOf looks the file up in the
 * course-file table, and openedFileIdAll, the file shown, decides between applying an action with
 * a Change signal and storing it with a Set signal. currentFileIdAll and currentOrigin remember
 * the last file a sender opened, so slotFileDownloadFinish can open it later under that origin.
 * openLocal needs the course area to be able to change openedFileIdAll, as slotFileShown does,
 * while signalOpenFile is still being emitted.
 */
#include "course/readcoursemessagemanager.h"

#include "container/coursefilehash.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

namespace {
// The values are compared with UserFile::courseType(); 0 also stands for a file missing from the
// table.
enum CourseType { Unknown = 0, Picture = 1, Html = 2, Video = 3, Audio = 4 };
} // namespace

ReadCourseMessageManager::ReadCourseMessageManager(QObject *parent)
    : QObject(parent), currentFileIdAll(g_defaultFileId), openedFileIdAll(g_defaultFileId)
{
    LOG_ENTRY(Info) << "parent:" << parent;
}

ReadCourseMessageManager::~ReadCourseMessageManager()
{
    LOG_ENTRY(Info);
}

int ReadCourseMessageManager::courseTypeOf(const QString &fileIdAll, bool *isLocal)
{
    UserFile file;
    const bool known = g_courseFileHash.selectCourseFile(fileIdAll, file);
    // An unknown file is never local; callers passing null get only the type.
    if (isLocal)
        *isLocal = known && file.isLocal();
    return known ? file.courseType() : Unknown;
}

void ReadCourseMessageManager::markCurrent(const QString &fileIdAll,
                                           GlobalEnum::PPMFromType origin)
{
    currentFileIdAll = fileIdAll;
    currentOrigin = origin;
}

bool ReadCourseMessageManager::openLocal(const QString &fileIdAll, GlobalEnum::PPMFromType origin)
{
    // The id is taken before the signal goes out, so the course area can still correct it (a
    // direct call: both live on the GUI thread): a view that cannot open the file reopens the
    // one shown before, or the default page.
    openedFileIdAll = fileIdAll;
    emit signalOpenFile(fileIdAll, origin);
    // Still equal means no other file was shown during the emit, so the open took effect.
    if (openedFileIdAll == fileIdAll)
        return true;
    qWarning().noquote() << "the file did not open, its position is dropped! fileIdAll:"
                         << fileIdAll << "shown:" << openedFileIdAll;
    return false;
}

void ReadCourseMessageManager::openFile(const PPtMessage &message, GlobalEnum::PPMFromType origin)
{
    const DrawControl &control = message.getDrawControl();
    const QString id = control.getFileId();
    // The default id opens the default view; it is still marked current, and
    // slotFileDownloadFinish ignores it.
    if (id == g_defaultFileId) {
        emit signalOpenDefaultView(origin);
    } else {
        bool local = false;
        const int type = courseTypeOf(id, &local);
        // A local picture or HTML file is moved to the named position only if it really opened. A
        // local video, audio or unknown-type file matches no branch here but is still marked
        // current.
        if (local && type == Picture) {
            if (openLocal(id, origin))
                emit signalChangePicturePage(int(control.getPageId()), origin);
        } else if (local && type == Html) {
            if (openLocal(id, origin))
                emit signalChangeHtmlStep(int(control.getPageId()), int(control.getStepId()),
                                          origin);
        } else if (type == Picture) {
            // Not here yet: the view keeps the position named, so the open at the end of the
            // download lands where the sender is, not on the first page.
            emit signalSetPicturePage(id, int(control.getPageId()));
        } else if (type == Html) {
            emit signalSetHtmlStep(id, int(control.getPageId()), int(control.getStepId()));
        }
    }
    // Every OpenFile is marked, so a download that finishes later is compared with the latest open
    // only.
    markCurrent(id, origin);
}

void ReadCourseMessageManager::readPPtCourseMessage(const PPtMessage &message,
                                                    GlobalEnum::PPMFromType origin)
{
    const DrawControl &control = message.getDrawControl();
    const QString id = control.getFileId();
    // For page, stroke, scroll and rate messages, this decides between acting now and storing.
    const bool shown = id == openedFileIdAll;
    const int page = int(control.getPageId());
    const int step = int(control.getStepId());
    switch (message.getPpmType()) {
    case PPtMessage::OpenFile:
        openFile(message, origin);
        break;
    case PPtMessage::PageChange:
        switch (courseTypeOf(id)) {
        case Picture:
            if (shown)
                emit signalChangePicturePage(page, origin);
            else
                emit signalSetPicturePage(id, page);
            break;
        case Html:
            if (shown)
                emit signalChangeHtmlStep(page, step, origin);
            else
                emit signalSetHtmlStep(id, page, step);
            break;
        default:
            break;
        }
        break;
    // Only picture and HTML files take strokes; a stroke for any other type is dropped.
    case PPtMessage::online: {
        const int type = courseTypeOf(id);
        if (type != Picture && type != Html)
            break;
        if (shown) {
            if (type == Picture)
                emit signalPictureDrawGraph(message.getDrawSignal(), origin);
            else
                emit signalHtmlDrawGraph(message.getDrawSignal(), origin);
            break;
        }
        // A live stroke for a file not shown is kept like a stored one.
        PPtMessage stored(message);
        // Converted so that the not-shown file's view stores the stroke with its recorded strokes
        // instead of drawing it live.
        stored.pptOnlineToOffline();
        if (type == Picture)
            emit signalPictureDrawGraphAll(stored);
        else
            emit signalHtmlDrawGraphAll(stored);
        break;
    }
    case PPtMessage::allTrans:
        switch (courseTypeOf(id)) {
        case Picture:
            emit signalPictureDrawGraphAll(message);
            break;
        case Html:
            emit signalHtmlDrawGraphAll(message);
            break;
        default:
            break;
        }
        // Counted after every allTrans, even one for an unknown type, so the catch-up count still
        // advances.
        emit signalLateCountInc(CtrlMessage::LatePageDraw);
        break;
    // These two types are accepted and ignored, so they avoid the unknown-type warning.
    case PPtMessage::filePageId:
    case PPtMessage::boardIdChange:
        break;
    // Board messages go to the board whatever file is shown.
    case PPtMessage::boardOnline:
        emit signalBoardDrawGraph(message.getDrawSignal(), origin);
        break;
    case PPtMessage::boardDraw:
        emit signalBoardDrawGraphAll(message);
        emit signalLateCountInc(CtrlMessage::LateBoardDraw);
        break;
    case PPtMessage::scrollAreaMove:
        // Scroll positions are never stored for a file that is not shown; they are dropped with a
        // warning.
        if (!shown) {
            qWarning().noquote() << "file not open! fileIdAll:" << id
                                 << "currentFileIdAll" << currentFileIdAll;
            break;
        }
        switch (courseTypeOf(id)) {
        case Picture:
            emit signalPictureScrollAreaMove(message.getPoint().x(), message.getPoint().y(), origin);
            break;
        case Html:
            emit signalHtmlScrollAreaMove(message.getPoint().x(), message.getPoint().y(), origin);
            break;
        default:
            break;
        }
        break;
    case PPtMessage::rateChange:
        switch (courseTypeOf(id)) {
        case Picture:
            if (shown)
                emit signalChangePictureRate(message.getRate(), origin);
            else
                emit signalSetPictureRate(message.getRate());
            break;
        case Html:
            if (shown)
                emit signalChangeHtmlRate(message.getRate(), origin);
            else
                emit signalSetHtmlRate(message.getRate());
            break;
        default:
            break;
        }
        break;
    default:
        qWarning().noquote() << "unknow ppmType:" << message.getPpmType();
        break;
    }
}

void ReadCourseMessageManager::readVideoCourseMessage(const VideoCourseMessage &message,
                                                      GlobalEnum::PPMFromType origin)
{
    const QString id = message.getFileIdAll();
    switch (message.getVcmType()) {
    case VideoCourseMessage::FullState: {
        bool local = false;
        const int type = courseTypeOf(id, &local);
        // A local file of any type is opened, and the play state follows only if it opened. A
        // remote video or audio file keeps its state until it arrives.
        if (local) {
            if (openLocal(id, origin)) {
                emit signalVideoPause(message.getIsPause(), origin);
                emit signalVideoRealTime(message.getVideoTime(), origin);
            }
        } else if (type == Video || type == Audio) {
            // As for a page: the late open starts where the sender was, not at the start.
            emit signalSetVideoState(id, message.getVideoTime(), message.getIsPause());
        }
        markCurrent(id, origin);
        break;
    }
    case VideoCourseMessage::Change:
        // The shown file takes the state at once; for any other file the state is stored, whatever
        // its type.
        if (id == openedFileIdAll) {
            emit signalVideoPause(message.getIsPause(), origin);
            emit signalVideoRealTime(message.getVideoTime(), origin);
        } else {
            emit signalSetVideoState(id, message.getVideoTime(), message.getIsPause());
        }
        break;
    default:
        break;
    }
}

void ReadCourseMessageManager::slotFileDownloadFinish(const QString &fileIdAll)
{
    LOG_ENTRY(Debug) << "fileIdAll:" << fileIdAll;
    // Only the file last named by an open, not already shown and not the default id, is opened. A
    // download that a later open replaced is ignored.
    if (fileIdAll == openedFileIdAll || fileIdAll != currentFileIdAll || fileIdAll == g_defaultFileId)
        return;
    // The sender opened this file before it was here: open it now, as that sender asked.
    openedFileIdAll = fileIdAll;
    emit signalOpenFile(fileIdAll, currentOrigin);
}

void ReadCourseMessageManager::slotFileShown(const QString &fileIdAll)
{
    openedFileIdAll = fileIdAll;
}

void ReadCourseMessageManager::slotClearState()
{
    LOG_ENTRY(Info);
    currentFileIdAll = g_defaultFileId;
    openedFileIdAll = g_defaultFileId;
    // The origin is reset too, so a later download finish cannot reuse the origin of an open made
    // before the clear.
    currentOrigin = GlobalEnum::FromServer;
}
