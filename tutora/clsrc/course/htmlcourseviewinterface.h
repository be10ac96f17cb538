#pragma once

#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QString>

class QWidget;

// What the course area asks of the HTML5 course view. The view implements it: each routed
// entry emits the view's signal of the same name with "signal" in front, and the view's own
// signalMaximizeButtonToggled(bool) and signalSendPPtMessageOut(PPtMessage) are relayed by
// the course area.
class HtmlCourseViewInterface
{
public:
    virtual ~HtmlCourseViewInterface() = default;

    virtual QWidget *htmlWidget() = 0;

    virtual bool openHtmlFile(const QString &fileIdAll, const QString &fileName,
                              GlobalEnum::PPMFromType origin) = 0;
    virtual bool closeHtmlFile() = 0;
    virtual bool clearHtmlState() = 0;
    virtual void setHtmlEnable(bool on) = 0;

    virtual void changeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin) = 0;
    virtual void changeHtmlRate(int rate, GlobalEnum::PPMFromType origin) = 0;
    virtual void setHtmlStep(const QString &fileIdAll, int page, int step) = 0;
    virtual void setHtmlRate(int rate) = 0;
    virtual void htmlScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin) = 0;
    virtual void htmlDrawGraph(const DrawSignal &signal, GlobalEnum::PPMFromType origin) = 0;
    virtual void htmlDrawGraphAll(const PPtMessage &message) = 0;
    // Catch-up: the stored strokes to one user (count: the messages sent) and the file state.
    virtual void sendBoardLate(const QString &uid, quint32 &count) = 0;
    virtual void sendHtmlLate(const QString &uid) = 0;
};
