// The recorder's timeline: the loop that takes the newest picture for each slot of the declared
// rate and every whole sound frame, with the pause left out.
#include "record/screenrecorder.h"

#include "record/media.h"
#include "record/screenrecorderparts.h"

#include <QDebug>
#include <QReadLocker>
#include <QThread>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

using namespace ScreenRecorderParts;

void ScreenRecorder::mainLoop()
{
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    bool first = true;
    bool inPause = false;
    int64_t videoOrigin = -1;
    int64_t nextSlot = 0;
    bool havePicture = false;
    int64_t previousVideoPts = 0;
    int64_t audioCount = 0;
    bool soundBegun = false;
    std::vector<uint8_t> pictureBuffer(pictureBytes);
    av_image_fill_arrays(picture->data, picture->linesize, pictureBuffer.data(), AV_PIX_FMT_YUV420P, videoWidth,
                         videoHeight, 1);
    picture->width = videoWidth;
    picture->height = videoHeight;
    picture->format = AV_PIX_FMT_YUV420P;
    pausedTotal = 0;
    picturesWritten = 0;
    soundFramesWritten = 0;
    lastFlush = nowUs();

    while (media->loopRun) {
        if (first) {
            first = false;
            emit signalGUIResponse();
        }
        if (stopRequested || (media->audioRun && quitRequested)) {
            media->audioRun = false;
            media->videoRun = false;
            QThread::msleep(100);
            media->loopRun = false;
            break;
        }
        closeShareIfCleared();
        if (g_recordPaused) {
            if (!inPause) {
                inPause = true;
                // The pass that saw the pause may still have encoded what was taken before it.
                qInfo() << "the recording is paused at" << recordPts.load() << "s";
            }
            QThread::msleep(10);
            continue;
        }
        inPause = false;
        const int64_t now = nowUs();

        // Video: the newest whole picture from the capture thread.
        {
            QReadLocker locker(&media->videoFifoLock);
            if (media->videoFifo && av_fifo_can_read(media->videoFifo) >= size_t(pictureBytes)
                && av_fifo_read(media->videoFifo, pictureBuffer.data(), pictureBytes) >= 0) {
                havePicture = true;
            }
        }
        // The file runs at the declared rate from the first picture on: each slot of the
        // timeline gets the newest picture, and a picture that comes late leaves the one before
        // it standing in the slots it missed rather than a hole (as a viewer would see it).
        if (havePicture) {
            if (videoOrigin < 0) {
                videoOrigin = now - pausedTotal;
                // The file's time begins with the first picture or the first sound, whichever is
                // first: what a crash may lose is counted from there.
                qInfo() << "the recording's pictures begin";
            }
            int64_t due = (now - videoOrigin - pausedTotal) / frameIntervalUs;
            if (due - nextSlot > maxCatchUpSlots) {
                qWarning() << "the recording stalled for" << (due - nextSlot) * frameIntervalUs / 1000
                           << "ms; its pictures resume after a gap";
                nextSlot = due - maxCatchUpSlots;
            }
            while (nextSlot <= due) {
                if (!encodePicture(picture, packet, nextSlot, previousVideoPts)) {
                    QThread::msleep(2);
                    break;
                }
            }
        }
        // Every whole audio frame waiting: a pass slowed by pictures must not leave sound behind.
        while (audioStep(packet, audioCount)) {
            if (!soundBegun) {
                soundBegun = true;
                qInfo() << "the recording's sound begins";
            }
        }
        QThread::msleep(1);
    }

    flushEncoders(packet, audioCount, previousVideoPts);
    // A recording stopped before its first picture or sound was taken holds nothing.
    qInfo() << "the recording holds" << picturesWritten << "pictures and" << soundFramesWritten << "sound frames";
    recordPts = 0;
    g_recordPaused = false;
    media->audioRun = false;
    av_frame_free(&picture);
    av_packet_free(&packet);
    exitThread(4, "RecordFile exit,alreadyExitThread:", "last exit thread:RecordFile");
    emit signalFileUpload();
    emit signalGUIResponse();
    qInfo() << "record_file thread exit end";
}
