// The recorder's life: the start steps, the stop and pause requests, and the end of its routines.
#include "record/screenrecorder.h"

#include "media/capturereader.h"
#include "record/media.h"
#include "record/screenrecorderparts.h"
#include "record/sharertmpcontext.h"
#include "utils/logentry.h"

#include <QDateTime>
#include <QWriteLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/fifo.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

using namespace ScreenRecorderParts;

std::atomic<bool> g_recordPaused{false};
std::atomic<bool> g_shareActive{false};

const char *const ScreenRecorder::windowTitle = "Tutora.exe";

int64_t ScreenRecorderParts::nowUs()
{
    return av_gettime_relative();
}

ScreenRecorder::ScreenRecorder(Media *media, QObject *parent) : QObject(parent), media(media)
{
    LOG_ENTRY(Debug);
}

ScreenRecorder::~ScreenRecorder()
{
    LOG_ENTRY(Debug);
    if (media) {
        media->audioRun = false;
        media->videoRun = false;
        media->loopRun = false;
    }
    if (videoThread.joinable())
        videoThread.join();
    if (audioThread.joinable())
        audioThread.join();
}

void ScreenRecorder::setRecordFile(const QString &file)
{
    LOG_ENTRY(Debug) << "file:" << file;
    recordFile = file;
}

void ScreenRecorder::QuitRecord()
{
    LOG_ENTRY(Info) << "state:" << state.load();
    stopRequested = true;
    if (state == Starting) {
        media->audioRun = false;
        media->videoRun = false;
        media->loopRun = false;
        qInfo() << "record clicked busy";
    } else {
        quitRequested = true;
    }
}

// The pause is timed here, when the teacher presses it, not when the recording loop next looks:
// a loop that is behind (a loaded machine) would otherwise fill the time until it looked with
// the picture before the pause.
void ScreenRecorder::PauseRecord()
{
    LOG_ENTRY(Info);
    if (!g_recordPaused.exchange(true)) {
        pauseStartedUs = nowUs();
        ++pausesBegun;
    }
}

void ScreenRecorder::restoreRecord()
{
    LOG_ENTRY(Info);
    // Counted before the flag drops, so the loop that sees the pause gone also sees its length.
    if (g_recordPaused)
        pausedTotal += nowUs() - pauseStartedUs;
    g_recordPaused = false;
}

int ScreenRecorder::endStart(int code, const char *text)
{
    // A failed or stopped start releases what it opened and ends like a recording does, so the
    // manager frees this recorder and reuses the record only after signalRecordExit.
    if (code != 0) {
        qWarning() << text << "code:" << code;
        emit signalRecordFail(code);
    } else {
        qInfo() << "the start was stopped:" << text;
    }
    media->audioRun = false;
    media->videoRun = false;
    media->loopRun = false;
    g_recordPaused = false;
    finish();
    return -1;
}

int ScreenRecorder::recordFileOrRtmp()
{
    LOG_ENTRY(Info) << "start";
    state = Starting;
    quitRequested = false;
    alreadyExitThread = 0;
    ended = false;

    if (stopRequested)
        return endStart(0, "before the microphone");
    if (const int code = initAudioDevice())
        return stopRequested ? endStart(0, "while the microphone opened") : endStart(code, "open audio fail");
    if (stopRequested)
        return endStart(0, "after the microphone");
    if (const int code = InitGDIDevice(QRect(), false))
        return endStart(code, "open video fail");
    media->startTime = nowUs();
    if (stopRequested)
        return endStart(0, "after the window");
    if (const int code = recordFileOutput())
        return endStart(code, "open output file fail");
    qInfo() << "record initila ok";

    av_fifo_freep2(&media->videoFifo);
    media->videoFifo = av_fifo_alloc2(pictureBytes, 1, 0);
    if (media->audioRecordFifo)
        av_audio_fifo_free(media->audioRecordFifo);
    media->audioRecordFifo = av_audio_fifo_alloc(media->audioEncoder->sample_fmt,
                                                 media->audioEncoder->ch_layout.nb_channels, 1);
    if (!media->videoFifo || !media->audioRecordFifo)
        return endStart(30, "the fifos could not be allocated");

    media->audioRun = true;
    media->videoRun = true;
    media->loopRun = true;
    if (stopRequested)
        return endStart(0, "before the capture threads");
    // The origin of the recording's one clock: each picture and each sample is placed by when it
    // was captured, counted from here.
    loopStartTime = nowUs();
    videoThread = std::thread(&ScreenRecorder::thread_gdi_fifo, this);
    qInfo() << "print state2:" << QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    audioThread = std::thread(&ScreenRecorder::thread_audio_fifo, this);
    qInfo() << "audio flag:" << media->audioRun.load() << media->videoRun.load() << media->loopRun.load();

    recordPts = 0;
    state = Recording;
    emit signalRecordSuccess();
    mainLoop();
    return 0;
}

void ScreenRecorder::exitThread(int bit, const char *text, const char *lastText)
{
    bool last = false;
    {
        QMutexLocker locker(&media->exitMutex);
        alreadyExitThread |= bit;
        qInfo() << text << alreadyExitThread;
        if (alreadyExitThread == 7) {
            alreadyExitThread = 0;
            last = true;
            qInfo() << lastText;
        }
    }
    if (last) {
        state = Leaving;
        finish();
    }
}

void ScreenRecorder::finish()
{
    resetMediaCtx(media);
    state = Idle;
    ended = true;
    media->busy = false;
    emit signalRecordExit();
}

void ScreenRecorder::resetMediaCtx(Media *media)
{
    LOG_ENTRY(Debug) << "start";
    std::unique_ptr<ShareRtmpContext> share;
    {
        QWriteLocker locker(&media->outputLock);
        if (media->fileOutput) {
            // The trailer writes what the muxer still holds: the last packets are kept.
            if (media->fileOutput->pb) {
                const int trailer = av_write_trailer(media->fileOutput);
                if (trailer < 0)
                    qWarning() << "the av_write_trailer error! result:" << trailer;
            }
            if (!(media->fileOutput->oformat->flags & AVFMT_NOFILE))
                avio_closep(&media->fileOutput->pb);
            avformat_free_context(media->fileOutput);
            media->fileOutput = nullptr;
        }
        // The share belongs to this recording: it ends with it.
        share = std::move(media->shareOutput);
        g_shareActive = false;
        qDebug() << "step 1";
        // A share being opened reads the encoders under this lock.
        avcodec_free_context(&media->videoEncoder);
        avcodec_free_context(&media->audioEncoder);
    }
    if (share)
        share->close();
    sws_freeContext(media->videoScaler);
    media->videoScaler = nullptr;
    avcodec_free_context(&media->videoDecoder);
    swr_free(&media->audioConverter);
    qDebug() << "step 2";
    {
        QWriteLocker locker(&media->videoFifoLock);
        av_fifo_freep2(&media->videoFifo);
    }
    {
        QWriteLocker locker(&media->audioFifoLock);
        if (media->audioRecordFifo)
            av_audio_fifo_free(media->audioRecordFifo);
        media->audioRecordFifo = nullptr;
    }
    qDebug() << "audio resetDevice 1";
    // Never waits: a read still blocked in the device closes the input when it returns.
    if (media->audioReader)
        media->audioReader->release();
    media->audioReader.reset();
    qDebug() << "audio resetDevice 2";
    if (media->videoInput)
        avformat_close_input(&media->videoInput);
    qDebug() << "end";
}
