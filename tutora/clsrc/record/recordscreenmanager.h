#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <thread>

class Media;
class QThread;
class QTimer;
class ScreenRecorder;
class ShareRtmpContext;

// Runs the screen recordings of the recording bar: one ScreenRecorder per recording on a
// "Record Thread", the recorded time every 500 ms, pause and resume, the stop (a recorder that
// does not end within 2000 ms is let go all the same), and the live share of the running
// recording to the address the class server announced. Lives on the GUI thread.
//
// A recorder that was let go (stopped while starting, failed, or forced) is freed only once its
// routines have ended (its signalRecordExit); until then the Media record is theirs and a new
// start waits for them.
class RecordScreenManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordScreenManager)

public:
    static constexpr int statusIntervalMs = 500;
    static constexpr int forceExitMs = 2000;

    enum Status { Idle = 0, Starting = 1, Recording = 2, Leaving = 3 };

    explicit RecordScreenManager(QObject *parent = nullptr);
    ~RecordScreenManager() override;

    int getStatus() const { return status; }
    const QString &getRecordFile() const { return recordFile; }
    // A start is waiting for the routines of an earlier recording.
    bool isStartWaiting() const { return pendingStart; }
    // Recorders let go whose routines still run.
    int leavingRecorders() const { return retired.size(); }
    // Waits here, without the event loop, until every recorder stopped has closed its file, at
    // most waitMs; true when all have. For an end that can no longer run the GUI thread's loop.
    bool waitRecordersEnded(int waitMs) const;
    // Drops the file of every recorder that has ended with nothing written, as its exit report
    // does in the event loop; for the same end, whose loop never delivers that report. A
    // recorder still running keeps its file: it may yet write.
    void dropEndedEmptyFiles() const;

public slots:
    void StartRecord();
    void exitRecord();
    void PauseRecord(bool pause);
    void slotTimeOut();
    void setRecordFile(const QString &file);
    void onSlotThreadLeave();
    void onSlotGetStatus();
    void resetRecordThread();
    void resetRecordEnv();
    void threadForceLeave();
    void onSloStartShare();
    void OnGetError(int code);

signals:
    void signalRecordTimer(qlonglong seconds);
    void signalUploadUpdate();
    void signalBtnResponse();
    void signalRecordError(int code);
    void signalRecordFinished();
    void signalRecordSuccess();

private slots:
    void slotRecorderExit();

private:
    struct LetGo
    {
        ScreenRecorder *recorder;
        unsigned int threadId;
        QString file;
    };

    void beginRecorder();
    // The current recorder stops being ours to drive; it is freed at its exit.
    void letRecorderGo();
    void leave(bool recorderExited);
    void freeRecorder(const LetGo &letGo);
    static void dropEmptyFile(const QString &file);
    void shareOpened(int openId, bool ok);
    void cancelShareOpen();

    int status = Idle;
    QString recordFile;
    ScreenRecorder *recorder = nullptr;
    QString recorderFile; // the file the current recorder writes
    QThread *recordThread = nullptr;
    unsigned int recordThreadId = 0;
    QTimer *statusTimer;
    QTimer *rForceExitTimer;
    bool rThreadLeaveFlag = false;
    Media *media;
    QList<LetGo> retired;
    bool pendingStart = false;
    int recordingSerial = 0;
    // The recording the force-exit timer was started for.
    int forceExitSerial = 0;

    // The share being opened off the GUI thread.
    std::unique_ptr<ShareRtmpContext> openingShare;
    std::thread shareOpener;
    int shareOpenId = 0;
    int shareRecording = -1;
};
