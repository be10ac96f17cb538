#pragma once

#include "utils/globalenum.h"

#include <QString>

class QWidget;

// What the course area asks of the video and audio course view. The view implements it: each
// routed entry emits the view's signal of the same name with "signal" in front, and the view's
// own signalMaximizeButtonToggled(bool) is relayed by the course area.
class VideoCourseViewInterface
{
public:
    virtual ~VideoCourseViewInterface() = default;

    virtual QWidget *videoWidget() = 0;

    virtual bool openVideoFile(const QString &fileIdAll, const QString &fileName,
                               GlobalEnum::PPMFromType origin) = 0;
    virtual bool closeVideoFile() = 0;
    virtual bool clearVideoState() = 0;
    virtual void setVideoEnable(bool on) = 0;
    virtual void pauseVideo(bool pause) = 0;

    virtual void videoPause(bool isPause, GlobalEnum::PPMFromType origin) = 0;
    virtual void videoRealTime(int videoTime, GlobalEnum::PPMFromType origin) = 0;
    virtual void setVideoState(const QString &fileIdAll, int videoTime, bool isPause) = 0;
    // Catch-up: the video state to one user.
    virtual void sendVideoLate(const QString &uid) = 0;
};
