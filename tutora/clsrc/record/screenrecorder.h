#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

class Media;
struct AVFrame;
struct AVPacket;

// Pause of the running recording; false outside a recording.
extern std::atomic<bool> g_recordPaused;
// The live share of the running recording is open: every packet is also written to it.
extern std::atomic<bool> g_shareActive;

// Records the window titled "Tutora.exe" and the first microphone into one MPEG-TS file (H.264
// and AAC), and while a share is active sends the same packets to it. One recorder serves one
// recording over the manager's Media record: recordFileOrRtmp runs on the record thread for the
// whole recording and starts two capture threads of its own (window pictures and microphone
// into two FIFOs); it encodes, stamps and writes. Its files by job: screenrecorder.cpp (start,
// stop, pause, end), screenrecordercapture.cpp, screenrecordertimeline.cpp and
// screenrecorderoutput.cpp (encoding and writing).
class ScreenRecorder : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenRecorder)

public:
    // The title of the window that is recorded (the main board's).
    static const char *const windowTitle;
    static constexpr int videoWidth = 1280;
    static constexpr int videoHeight = 720;
    static constexpr int sampleRate = 32000;
    // Pictures a second the file declares and holds.
    static constexpr int frameRate = 10;
    // The failure a microphone that stops delivering during a recording ends it with: the code
    // of a microphone that does not open, so the bar shows the same text.
    static constexpr int microphoneGoneCode = 3;

    enum State { Idle = 0, Starting = 1, Recording = 2, Leaving = 3 };

    explicit ScreenRecorder(Media *media, QObject *parent = nullptr);
    // Waits for the capture threads (they end on their run flags).
    ~ScreenRecorder() override;

    void setRecordFile(const QString &file);
    // Stop request from any thread. During the start it ends the start after its current step.
    void QuitRecord();
    void PauseRecord();
    void restoreRecord();
    // Whole seconds of recorded audio.
    qlonglong getRecordPts() const { return recordPts.load(); }
    int getState() const { return state.load(); }
    // Every routine has ended and the record is released (signalRecordExit follows).
    bool hasEnded() const { return ended.load(); }

public slots:
    // The whole recording; -1 when a start step failed or the start was stopped, else 0. Always
    // ends with signalRecordExit.
    int recordFileOrRtmp();

signals:
    void signalFileUpload();
    // A start step failed, or the microphone went silent while recording (microphoneGoneCode).
    void signalRecordFail(int code);
    void signalGUIResponse();
    void signalRecordExit();
    void signalRecordSuccess();

private:
    int initAudioDevice();
    int InitGDIDevice(const QRect &area, const bool &useArea);
    int recordFileOutput();
    int endStart(int code, const char *text);
    void mainLoop();
    // Encodes the picture for timeline slot `slot` and writes what the encoder gives back;
    // false when the encoder refused it. Advances the slot when taken.
    bool encodePicture(AVFrame *picture, AVPacket *packet, int64_t &slot, int64_t &previousPts);
    // Encodes `picture` for every slot from `slot` whose time is before beforeUs (timeline
    // microseconds); false when the encoder refused one.
    bool fillSlots(AVFrame *picture, AVPacket *packet, int64_t &slot, int64_t beforeUs, int64_t &previousPts);
    // Encodes one whole audio frame from the FIFO; false when none was waiting. count: the
    // frames encoded so far.
    bool audioStep(AVPacket *packet, int64_t &count);
    // Writes the sound packets the encoder has ready, stamped with its own time from soundStart.
    void writeSound(AVPacket *packet);
    void flushEncoders(AVPacket *packet, int64_t &previousVideoPts);
    void writePacket(AVPacket *packet, bool audio);
    void closeShareIfCleared();
    void thread_gdi_fifo();
    void thread_audio_fifo();
    void microphoneGone();
    // Records that one routine ended; the last releases the record and signals the manager.
    void exitThread(int bit, const char *text, const char *lastText);
    void finish();
    static void resetMediaCtx(Media *media);

    QString recordFile;
    std::atomic<qint64> recordPts{0};
    std::atomic<bool> quitRequested{false};
    // A stop asked at any time, kept through the start steps.
    std::atomic<bool> stopRequested{false};
    int videoStreamIndex = -1;
    Media *media;
    std::atomic<int> state{Idle};
    std::atomic<bool> ended{false};
    int alreadyExitThread = 0;
    // The origin of the recording's clock (monotonic microseconds), set before the capture
    // threads start: pictures and sound are placed by their capture times from here.
    int64_t loopStartTime = 0;
    // Time paused since the recording began, and when the pause under way began (both set by
    // the pause and restore calls on the GUI thread, read by the loop).
    std::atomic<int64_t> pausedTotal{0};
    std::atomic<int64_t> pauseStartedUs{0};
    // Counts the pauses, so a picture whose taking a whole pause fell within is known.
    std::atomic<unsigned> pausesBegun{0};
    int fileWriteFailures = 0;
    // Packets of each stream given to the file's muxer in this recording.
    int64_t picturesWritten = 0;
    int64_t soundFramesWritten = 0;
    // Where the recording's first sample lies on its clock, in samples.
    int64_t soundStart = 0;
    int64_t lastFlush = 0;
    std::thread videoThread;
    std::thread audioThread;
};
