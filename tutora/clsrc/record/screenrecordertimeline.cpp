// The recorder's timeline: the loop that takes the newest picture for each slot of the declared
// rate and every whole sound frame, with the pause left out.
#include "record/screenrecorder.h"

#include "record/media.h"
#include "record/screenrecorderparts.h"

#include <QDebug>
#include <QReadLocker>
#include <QThread>

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

using namespace ScreenRecorderParts;

bool ScreenRecorder::fillSlots(AVFrame *picture, AVPacket *packet, int64_t &slot, int64_t beforeUs,
                               int64_t &previousPts)
{
    const int64_t due = beforeUs <= 0 ? -1 : (beforeUs - 1) / frameIntervalUs;
    if (due - slot > maxCatchUpSlots) {
        qWarning() << "the recording stalled for" << (due - slot) * frameIntervalUs / 1000
                   << "ms; its pictures resume after a gap";
        slot = due - maxCatchUpSlots;
    }
    while (slot <= due) {
        if (!encodePicture(picture, packet, slot, previousPts)) {
            QThread::msleep(2);
            return false;
        }
    }
    return true;
}

void ScreenRecorder::mainLoop()
{
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    bool first = true;
    bool inPause = false;
    int64_t nextSlot = 0;
    bool havePicture = false;
    // When the picture in the FIFO was grabbed, on the recording's clock with the pause left out.
    int64_t pictureAt = 0;
    int64_t previousVideoPts = 0;
    int64_t audioCount = 0;
    bool soundBegun = false;
    // The picture the timeline shows until a newer one is due, and the newest one taken.
    std::vector<uint8_t> pictureBuffer(pictureBytes);
    std::vector<uint8_t> incoming(pictureBytes);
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
            // The pictures reach the moment of the stop (or of the pause it came in).
            if (havePicture)
                fillSlots(picture, packet, nextSlot,
                          (g_recordPaused ? pauseStartedUs.load() : nowUs()) - loopStartTime - pausedTotal,
                          previousVideoPts);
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

        // Video: the newest whole picture from the capture thread, with when it was grabbed.
        bool taken = false;
        {
            QReadLocker locker(&media->videoFifoLock);
            if (media->videoFifo && av_fifo_can_read(media->videoFifo) >= size_t(pictureBytes)
                && av_fifo_read(media->videoFifo, incoming.data(), pictureBytes) >= 0) {
                taken = true;
                pictureAt = media->pictureTakenUs - loopStartTime - pausedTotal;
            }
        }
        // The file runs at the declared rate, each slot of the timeline showing the newest picture
        // grabbed by pictureLeadUs after the slot's time, so pictures keep to the sound, which is
        // placed by its capture time on the same clock. A slot keeps the picture before it when no newer one
        // has come within pictureWaitUs: a picture that comes late leaves no hole.
        if (taken) {
            if (!havePicture) {
                nextSlot = std::max<int64_t>(0, (pictureAt - pictureLeadUs + frameIntervalUs - 1) / frameIntervalUs);
                // The file's time begins with the first picture or the first sound, whichever is
                // first: what a crash may lose is counted from there.
                qInfo() << "the recording's pictures begin";
            } else if (!fillSlots(picture, packet, nextSlot, pictureAt - pictureLeadUs, previousVideoPts)) {
                taken = false;
            }
            if (taken) {
                pictureBuffer.swap(incoming);
                av_image_fill_arrays(picture->data, picture->linesize, pictureBuffer.data(), AV_PIX_FMT_YUV420P,
                                     videoWidth, videoHeight, 1);
                havePicture = true;
            }
        }
        if (havePicture)
            fillSlots(picture, packet, nextSlot, now - loopStartTime - pausedTotal - pictureWaitUs, previousVideoPts);
        // Every whole audio frame waiting: a pass slowed by pictures must not leave sound behind.
        while (audioStep(packet, audioCount)) {
            if (!soundBegun) {
                soundBegun = true;
                qInfo() << "the recording's sound begins";
            }
        }
        QThread::msleep(1);
    }

    flushEncoders(packet, previousVideoPts);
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
