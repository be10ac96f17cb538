/*
 * Drives one ScreenRecorder at a time on a thread taken from ThreadFactory, and keeps recorders
 * that were stopped but have not exited yet in the retired list. StartRecord retires the current
 * recorder and either begins a new one or sets pendingStart. A pending start waits until no
 * recorder is retired and the shared Media is no longer busy; slotRecorderExit frees exited
 * recorders and runs that waiting start. recordingSerial ties the force-exit timer and each share
 * open to the recording they were started for. The live share is opened on its own std::thread and
 * installed into Media under outputLock back on the GUI thread.
 */
#include "record/recordscreenmanager.h"

#include "record/media.h"
#include "record/recorduploadrow.h"
#include "record/screenrecorder.h"
#include "record/sharertmpcontext.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/threadfactory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWriteLocker>

// Both timers are created without a parent and released by deleteLater in the destructor; media is
// owned by the manager.
RecordScreenManager::RecordScreenManager(QObject *parent)
    : QObject(parent), statusTimer(new QTimer), rForceExitTimer(new QTimer), media(new Media)
{
    LOG_ENTRY(Debug);
    statusTimer->setInterval(statusIntervalMs);
    connect(statusTimer, &QTimer::timeout, this, &RecordScreenManager::slotTimeOut);
    rForceExitTimer->setSingleShot(true);
    connect(rForceExitTimer, &QTimer::timeout, this, &RecordScreenManager::threadForceLeave);
}

RecordScreenManager::~RecordScreenManager()
{
    LOG_ENTRY(Debug) << "status:" << status;
    statusTimer->stop();
    rForceExitTimer->stop();
    // exitRecord asks the recorder to quit. cancelShareOpen then joins any share-opening thread
    // before the manager goes away.
    if (recorder)
        exitRecord();
    cancelShareOpen();
    // The record must outlive every routine that uses it; a routine that never ends keeps it.
    QElapsedTimer timer;
    timer.start();
    // Polls every 10 ms for at most 10000 ms. The GUI event loop does not run meanwhile, so queued
    // exit reports are not handled during the wait.
    while (media->busy && timer.elapsed() < 10000)
        QThread::msleep(10);
    const bool routinesEnded = !media->busy;
    // A recorder still current after exitRecord (one given time to exit) is added so it is freed
    // with the others.
    if (recorder)
        retired.append({recorder, recordThreadId, recorderFile});
    // Recorders are freed and media deleted only when busy cleared within the wait; otherwise both
    // are left to the routines still using them.
    for (const LetGo &letGo : qAsConst(retired)) {
        if (routinesEnded)
            freeRecorder(letGo);
    }
    if (routinesEnded) {
        delete media;
    } else {
        qWarning() << "the recording routines have not ended; their context is left to them";
    }
    statusTimer->deleteLater();
    rForceExitTimer->deleteLater();
}

void RecordScreenManager::setRecordFile(const QString &file)
{
    LOG_ENTRY(Debug) << "file:" << file;
    recordFile = file;
}

void RecordScreenManager::StartRecord()
{
    LOG_ENTRY(Info) << "status:" << status;
    status = Starting;
    rThreadLeaveFlag = false;
    // resetRecordEnv retires any recorder still current, so the new start never finds one.
    resetRecordEnv();
    resetRecordThread();
    // Example: a stop retires recorder A; a StartRecord 100 ms later finds retired not empty and
    // sets pendingStart. slotRecorderExit begins the new recorder once A has exited and
    // media->busy is false.
    if (!retired.isEmpty() || media->busy) {
        qInfo() << "the previous recording is still ending; the start waits for it";
        pendingStart = true;
        return;
    }
    beginRecorder();
}

void RecordScreenManager::beginRecorder()
{
    pendingStart = false;
    // Every recorder shares the single Media, which is why only one may use it at a time.
    recorder = new ScreenRecorder(media);
    // recorderFile keeps this recorder's file, since setRecordFile may change recordFile before
    // the recorder ends.
    recorderFile = recordFile;
    recorder->setRecordFile(recordFile);
    // UniqueConnection keeps the failure report from being connected twice.
    connect(recorder, &ScreenRecorder::signalRecordFail, this, &RecordScreenManager::OnGetError,
            Qt::UniqueConnection);
    connect(recorder, &ScreenRecorder::signalFileUpload, this, &RecordScreenManager::signalUploadUpdate);
    connect(recorder, &ScreenRecorder::signalGUIResponse, this, &RecordScreenManager::signalBtnResponse);
    connect(recorder, &ScreenRecorder::signalRecordSuccess, this, &RecordScreenManager::onSlotGetStatus);
    // Kept until the recorder is freed: its one exit is what frees it.
    connect(recorder, &ScreenRecorder::signalRecordExit, this, &RecordScreenManager::slotRecorderExit,
            Qt::QueuedConnection);

    ThreadFactory &factory = ThreadFactory::getInstance();
    // The id from bindThread is handed back to the factory in freeRecorder.
    recordThreadId = factory.bindThread();
    recordThread = factory.getThread(recordThreadId);
    recordThread->setObjectName(QStringLiteral("Record Thread"));
    recorder->moveToThread(recordThread);
    qDebug() << "rthread status 0:" << recordThread->isFinished() << recordThread->isRunning();
    // busy is set here on the GUI thread before the recorder is invoked; the recorder clears it
    // once its routines have ended.
    media->busy = true;
    // Raised once per recording, so a force-exit timer or share open started for an earlier
    // recording can tell it is stale.
    ++recordingSerial;
    // Once per recording, on the thread's running event loop.
    QMetaObject::invokeMethod(recorder, "recordFileOrRtmp", Qt::QueuedConnection);
    statusTimer->start();
    qDebug() << "rthread status 1:" << recordThread->isFinished() << recordThread->isRunning();
}

void RecordScreenManager::onSlotGetStatus()
{
    LOG_ENTRY(Info);
    // A report from a retired recorder is ignored; only the current recorder moves the status to
    // Recording.
    if (sender() != recorder)
        return;
    status = Recording;
    emit signalRecordSuccess();
}

void RecordScreenManager::slotTimeOut()
{
    // Reports 0 when no recorder is current; otherwise the value comes from getRecordPts.
    emit signalRecordTimer(recorder ? recorder->getRecordPts() : 0);
}

void RecordScreenManager::exitRecord()
{
    // The state is read before QuitRecord, so the branch below follows the recorder as it was.
    const int state = recorder ? recorder->getState() : -1;
    LOG_ENTRY(Info) << "recorder state:" << state << "pending start:" << pendingStart;
    if (recorder) {
        recorder->QuitRecord();
        // A recorder that was recording or leaving gets forceExitMs (2000 ms) to exit by itself
        // before threadForceLeave retires it. One that had not reached recording and has not ended
        // is retired at once.
        if (state == ScreenRecorder::Recording || state == ScreenRecorder::Leaving) {
            forceExitSerial = recordingSerial;
            rForceExitTimer->start(forceExitMs);
        }
        else if (!recorder->hasEnded())
            leave(false);
    } else if (pendingStart) {
        pendingStart = false;
        leave(false);
        dropEmptyFile(recordFile);
    }
    statusTimer->stop();
    const QFileInfo info(recorderFile);
    qInfo() << "record file name: " << recorderFile << "size:" << (info.exists() ? info.size() : -1);
    // A file of size 0 is judged once its recorder has ended: it may still be being written.
    g_recordError = false;
    // Status is Idle at once, even while a recorder still winds down in the background.
    status = Idle;
}

bool RecordScreenManager::waitRecordersEnded(int waitMs) const
{
    // The current recorder and each retired one must report hasEnded.
    const auto allEnded = [this] {
        if (recorder && !recorder->hasEnded())
            return false;
        for (const LetGo &letGo : retired) {
            if (!letGo.recorder->hasEnded())
                return false;
        }
        return true;
    };
    QElapsedTimer waited;
    waited.start();
    // Sleeps in 10 ms steps up to waitMs; with waitMs 0 nothing is slept and the result is just
    // the current state.
    while (!allEnded() && waited.elapsed() < waitMs)
        QThread::msleep(10);
    const bool ended = allEnded();
    qInfo() << "the recordings have ended:" << ended << "after" << waited.elapsed() << "ms";
    return ended;
}

void RecordScreenManager::dropEndedEmptyFiles() const
{
    if (recorder && recorder->hasEnded())
        dropEmptyFile(recorderFile);
    for (const LetGo &letGo : retired) {
        if (letGo.recorder->hasEnded())
            dropEmptyFile(letGo.file);
    }
}

void RecordScreenManager::OnGetError(int code)
{
    LOG_ENTRY(Warning) << "code:" << code;
    // A direct call without a sender is handled; a report from any recorder other than the current
    // one is ignored.
    if (sender() && sender() != recorder)
        return;
    if (statusTimer->isActive())
        statusTimer->stop();
    status = Idle;
    // The failing recorder is retired, not freed, since its routines may still run; its exit
    // report frees it.
    leave(false);
    g_recordError = true;
    emit signalRecordError(code);
}

void RecordScreenManager::onSlotThreadLeave()
{
    leave(false);
}

// Detaches the current recorder. Its reports other than the exit are cut, and it is freed at once
// if it has already exited or retired otherwise. The manager then returns to Idle and emits
// signalRecordFinished. rThreadLeaveFlag, set here, keeps a pending threadForceLeave from acting.
void RecordScreenManager::leave(bool recorderExited)
{
    LOG_ENTRY(Info) << "start:" << (recordThread ? recordThread->isFinished() : false)
                    << (recordThread ? recordThread->isRunning() : false)
                    << (recordThread ? recordThread->objectName() : QString())
                    << (recorder ? recorder->getState() : -1);
    rThreadLeaveFlag = true;
    if (rForceExitTimer->isActive()) {
        qInfo() << "rForceExitTimer is running,stop it";
        rForceExitTimer->stop();
    }
    status = Leaving;
    g_recordError = false;
    if (recorder) {
        // The exit connection stays, so a retired recorder's signalRecordExit still reaches
        // slotRecorderExit and frees it.
        disconnect(recorder, &ScreenRecorder::signalRecordFail, this, &RecordScreenManager::OnGetError);
        disconnect(recorder, &ScreenRecorder::signalFileUpload, this, &RecordScreenManager::signalUploadUpdate);
        disconnect(recorder, &ScreenRecorder::signalGUIResponse, this, &RecordScreenManager::signalBtnResponse);
        disconnect(recorder, &ScreenRecorder::signalRecordSuccess, this, &RecordScreenManager::onSlotGetStatus);
        qDebug() << "step 2:";
        const LetGo letGo{recorder, recordThreadId, recorderFile};
        if (recorderExited)
            freeRecorder(letGo);
        else
            retired.append(letGo);
    }
    recordThread = nullptr;
    recorder = nullptr;
    recordThreadId = 0;
    status = Idle;
    emit signalRecordFinished();
    qDebug() << "end";
}

void RecordScreenManager::slotRecorderExit()
{
    // sender is null on a direct call, which then does nothing.
    auto *exited = qobject_cast<ScreenRecorder *>(sender());
    LOG_ENTRY(Info) << "recorder:" << exited << "current:" << recorder;
    if (!exited)
        return;
    // Example: current recorder B exits, so leave(true) frees it at once. Retired recorder A
    // exits, so it is taken out of retired and freed. Any other pointer finds no match.
    if (exited == recorder) {
        leave(true);
    } else {
        for (int i = 0; i < retired.size(); ++i) {
            if (retired.at(i).recorder == exited) {
                freeRecorder(retired.takeAt(i));
                break;
            }
        }
    }
    // A waiting start runs only with no retired recorder, no current one and media not busy.
    if (pendingStart && retired.isEmpty() && !recorder && !media->busy)
        beginRecorder();
}

void RecordScreenManager::freeRecorder(const LetGo &letGo)
{
    LOG_ENTRY(Debug) << "file:" << letGo.file;
    // Every remaining connection, the exit report included, is cut before the delete is scheduled.
    disconnect(letGo.recorder, nullptr, this, nullptr);
    // deleteLater has the deletion run in the event loop of the thread the recorder was moved to.
    letGo.recorder->deleteLater();
    ThreadFactory &factory = ThreadFactory::getInstance();
    if (!factory.unbindThreadId(letGo.threadId))
        qWarning() << "removeReadThread error! recordId:" << letGo.threadId;
    // A file with content is kept; an absent or empty one also loses its upload row.
    dropEmptyFile(letGo.file);
}

void RecordScreenManager::dropEmptyFile(const QString &file)
{
    // An empty name means no file was set, so nothing is touched.
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // Example: a 1-byte file is kept; a 0-byte file is removed along with its upload row; a
    // missing file only loses its row, looked up by file name without the directory.
    if (info.exists() && info.size() > 0)
        return;
    qInfo() << "record file size is null !" << file;
    if (info.exists())
        QFile::remove(file);
    RecordUploadRow::remove(info.fileName());
}

void RecordScreenManager::resetRecordEnv()
{
    LOG_ENTRY(Debug);
    // Nothing to do without a current recorder; otherwise its reports are cut and it is retired,
    // keeping the exit connection.
    if (!recorder)
        return;
    disconnect(recorder, &ScreenRecorder::signalRecordFail, this, &RecordScreenManager::OnGetError);
    disconnect(recorder, &ScreenRecorder::signalFileUpload, this, &RecordScreenManager::signalUploadUpdate);
    disconnect(recorder, &ScreenRecorder::signalGUIResponse, this, &RecordScreenManager::signalBtnResponse);
    disconnect(recorder, &ScreenRecorder::signalRecordSuccess, this, &RecordScreenManager::onSlotGetStatus);
    letRecorderGo();
}

void RecordScreenManager::resetRecordThread()
{
    LOG_ENTRY(Debug);
    // The thread goes with its recorder (letRecorderGo): it is given back once the recorder
    // has been freed.
    recordThread = nullptr;
}

void RecordScreenManager::letRecorderGo()
{
    // The force-exit timer was started for this recording: it must not detach the next one.
    rForceExitTimer->stop();
    // QuitRecord asks it to stop; it is retired, not freed, so its exit report frees it.
    recorder->QuitRecord();
    retired.append({recorder, recordThreadId, recorderFile});
    recorder = nullptr;
    recordThread = nullptr;
    recordThreadId = 0;
}

void RecordScreenManager::threadForceLeave()
{
    LOG_ENTRY(Info) << "rThreadLeaveFlag:" << rThreadLeaveFlag << "serial:" << forceExitSerial << recordingSerial;
    // Acts only if no leave has happened since the timer started, a recorder is current and the
    // serial still matches, so a timer from an earlier recording does nothing.
    if (!rThreadLeaveFlag && recorder && forceExitSerial == recordingSerial)
        leave(false);
}

void RecordScreenManager::PauseRecord(bool pause)
{
    LOG_ENTRY(Info) << "pause:" << pause;
    if (!recorder)
        return;
    if (pause)
        recorder->PauseRecord();
    else
        recorder->restoreRecord();
}

void RecordScreenManager::onSloStartShare()
{
    LOG_ENTRY(Info) << "status:" << status;
    const QUrl address(g_shareRtmpUrl);
    // The address is checked before the status, so a bad address is refused even while recording.
    if (!ShareRtmpContext::isShareUrl(g_shareRtmpUrl)) {
        // The address is not logged whole: it may carry the stream's key.
        qWarning() << "the share address is not an rtmp address, refused! scheme:" << address.scheme();
        return;
    }
    if (status != Recording || !recorder) {
        qWarning() << "no recording runs, the share is refused";
        return;
    }
    // A share still opening is cancelled and its thread joined, so shareOpener never holds two
    // threads.
    cancelShareOpen();
    auto share = std::make_unique<ShareRtmpContext>();
    share->setRtmpUrl(g_shareRtmpUrl);
    {
        // The encoders are released under this lock when a recording ends.
        QWriteLocker locker(&media->outputLock);
        // Checked under the lock that guards the encoders' release, so they stay valid while
        // setAudioEncoder, setVideoEncoder and prepareStreams use them.
        if (!media->fileOutput || !media->audioEncoder || !media->videoEncoder) {
            qWarning() << "no recording runs, the share is refused";
            return;
        }
        share->setAudioEncoder(media->audioEncoder);
        share->setVideoEncoder(media->videoEncoder);
        if (!share->prepareStreams()) {
            qWarning() << "open share rtmp failed!";
            return;
        }
    }
    openingShare = std::move(share);
    // openId numbers this attempt, so shareOpened drops a result with an older number;
    // shareRecording ties the attempt to the current recording.
    const int openId = ++shareOpenId;
    shareRecording = recordingSerial;
    // The raw pointer stays valid for the thread, because openingShare is released only after the
    // thread has been joined.
    ShareRtmpContext *opening = openingShare.get();
    // Connecting can take long: never on the GUI thread, and bounded by the share's deadlines.
    shareOpener = std::thread([this, opening, openId] {
        const bool ok = opening->openAndWriteHeader();
        // The result goes back to the GUI thread by a queued call; the thread itself touches no
        // manager state.
        QMetaObject::invokeMethod(this, [this, openId, ok] { shareOpened(openId, ok); },
                                  Qt::QueuedConnection);
    });
}

void RecordScreenManager::shareOpened(int openId, bool ok)
{
    // Results from a cancelled or superseded open are ignored.
    if (openId != shareOpenId || !openingShare)
        return;
    // The thread has already posted its result, so the join only waits for its last step.
    if (shareOpener.joinable())
        shareOpener.join();
    std::unique_ptr<ShareRtmpContext> share = std::move(openingShare);
    if (!ok) {
        qWarning() << "open share rtmp failed!";
        return;
    }
    std::unique_ptr<ShareRtmpContext> replaced;
    {
        QWriteLocker locker(&media->outputLock);
        // Example: a share opened for serial 3 while the recording stopped and serial 4 began;
        // since 3 is not 4, the new share is closed instead of installed.
        if (shareRecording != recordingSerial || status != Recording || !media->fileOutput) {
            qWarning() << "the recording ended before its share opened";
            replaced = std::move(share);
        } else {
            replaced = std::move(media->shareOutput);
            media->shareOutput = std::move(share);
            g_shareActive = true;
            qInfo() << "open rtmp ok";
        }
    }
    // A share it replaces is finished and closed, not left open.
    if (replaced)
        replaced->close();
}

// requestStop lets the opener give up early. After the join, the id is advanced so the result the
// thread already queued is discarded in shareOpened.
void RecordScreenManager::cancelShareOpen()
{
    if (!shareOpener.joinable())
        return;
    if (openingShare)
        openingShare->requestStop();
    shareOpener.join();
    ++shareOpenId;
    openingShare.reset();
}
