/*
 * Both fakes turn each request into one line in their `calls` list, holding the request's name and
 * its arguments, with the origin enum and flags printed as integers; a test then compares that
 * list with the lines it expects. The open methods return `openResult`, so a test can make an open
 * fail. The view getters return the fake itself, so the area can place, maximize and reparent it
 * like a real view.
 */
#pragma once

// Stand-ins for the HTML5 and video course views that record what the course area asks of
// them, so the routing to those views is checked before the views themselves exist.
#include "course/htmlcourseviewinterface.h"
#include "course/videocourseviewinterface.h"

#include <QStringList>
#include <QWidget>

class FakeHtmlView : public QWidget, public HtmlCourseViewInterface
{
    Q_OBJECT
public:
    // Appended in the order the area calls; a test clears it to check only what follows.
    QStringList calls;
    // Returned by openHtmlFile; false makes the area see a failed HTML5 open.
    bool openResult = true;
    // Handed back through sendBoardLate's count out-parameter, whatever the user id.
    quint32 strokesToSend = 0;

    QWidget *htmlWidget() override { return this; }
    bool openHtmlFile(const QString &id, const QString &name, GlobalEnum::PPMFromType o) override
    {
        // For example, an open of "22_1", "deck.pptx" with origin 1 records "open 22_1 deck.pptx
        // 1".
        calls << QString("open %1 %2 %3").arg(id, name).arg(o);
        return openResult;
    }
    bool closeHtmlFile() override { calls << "close"; return true; }
    bool clearHtmlState() override { calls << "clear"; return true; }
    void setHtmlEnable(bool on) override { calls << QString("enable %1").arg(on); }
    void changeHtmlStep(int p, int s, GlobalEnum::PPMFromType o) override
    {
        calls << QString("step %1 %2 %3").arg(p).arg(s).arg(o);
    }
    void changeHtmlRate(int r, GlobalEnum::PPMFromType o) override
    {
        calls << QString("rate %1 %2").arg(r).arg(o);
    }
    void setHtmlStep(const QString &id, int p, int s) override
    {
        calls << QString("setStep %1 %2 %3").arg(id).arg(p).arg(s);
    }
    void setHtmlRate(int r) override { calls << QString("setRate %1").arg(r); }
    void htmlScrollAreaMove(int x, int y, GlobalEnum::PPMFromType o) override
    {
        calls << QString("scroll %1 %2 %3").arg(x).arg(y).arg(o);
    }
    void htmlDrawGraph(const DrawSignal &s, GlobalEnum::PPMFromType o) override
    {
        calls << QString("draw %1 %2").arg(s.getId()).arg(o);
    }
    void htmlDrawGraphAll(const PPtMessage &m) override
    {
        calls << QString("drawAll %1").arg(m.getPpmType());
    }
    void sendBoardLate(const QString &uid, quint32 &count) override
    {
        calls << QString("boardLate %1").arg(uid);
        count = strokesToSend;
    }
    void sendHtmlLate(const QString &uid) override { calls << QString("htmlLate %1").arg(uid); }

signals:
    // Declared so a test can emit them as the real view would and watch the area react.
    void signalMaximizeButtonToggled(bool checked);
    void signalSendPPtMessageOut(PPtMessage message);
};

class FakeVideoView : public QWidget, public VideoCourseViewInterface
{
    Q_OBJECT
public:
    QStringList calls;
    // Returned by openVideoFile; false makes the area see a failed video open.
    bool openResult = true;

    QWidget *videoWidget() override { return this; }
    bool openVideoFile(const QString &id, const QString &name, GlobalEnum::PPMFromType o) override
    {
        calls << QString("open %1 %2 %3").arg(id, name).arg(o);
        return openResult;
    }
    bool closeVideoFile() override { calls << "close"; return true; }
    bool clearVideoState() override { calls << "clear"; return true; }
    void setVideoEnable(bool on) override { calls << QString("enable %1").arg(on); }
    void pauseVideo(bool pause) override { calls << QString("pause %1").arg(pause); }
    void videoPause(bool p, GlobalEnum::PPMFromType o) override
    {
        calls << QString("videoPause %1 %2").arg(p).arg(o);
    }
    void videoRealTime(int t, GlobalEnum::PPMFromType o) override
    {
        calls << QString("videoTime %1 %2").arg(t).arg(o);
    }
    void setVideoState(const QString &id, int t, bool p) override
    {
        calls << QString("setVideo %1 %2 %3").arg(id).arg(t).arg(p);
    }
    void sendVideoLate(const QString &uid) override { calls << QString("videoLate %1").arg(uid); }

signals:
    // Emitted by a test to make the area take the fake out as a full-screen window and put it
    // back.
    void signalMaximizeButtonToggled(bool checked);
};
