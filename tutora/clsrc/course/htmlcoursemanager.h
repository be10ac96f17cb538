#pragma once

#include "course/strokemerge.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QVariant>

class DrawBoard;
class FileGraphSetHash;
class GraphToIdHash;
class Html5PageGuard;
class PageGraphSetList;
class QLabel;
class QTimer;
class QWebView;

// Drives an HTML5 course package: its page in a web view under the whiteboard, stepped slide
// by slide and animation step by animation step through the player script, zoomed and
// scrolled, one whiteboard page per slide, and every change passed on by its origin to the
// class and the tablet.
class HtmlCourseManager : public QObject
{
    Q_OBJECT
public:
    // How often the player script is asked whether it is ready.
    static constexpr int pollMs = 500;

    HtmlCourseManager(DrawBoard *board, QWebView *view, QLabel *label, QObject *parent = nullptr);
    ~HtmlCourseManager() override;

    bool openHtmlFile(const QString &fileIdAll, GlobalEnum::PPMFromType origin);
    bool nextHtmlStep(GlobalEnum::PPMFromType origin);
    bool frontHtmlStep(GlobalEnum::PPMFromType origin);
    bool clearHtmlState();
    bool closeHtmlFile();
    unsigned int getPageId() const { return page; }
    unsigned int getPageCount() const { return pageCount; }
    unsigned int getStepId() const { return step; }
    int getRate() const { return rate; }
    double getScale() const { return scale; }
    bool isReady() const { return ready; }
    bool isFileOpen() const { return pageList != nullptr; }

signals:
    void signalCenterSpacerChange(QSize centre, QSize content);
    void signalSendPPtMessageOut(PPtMessage message);
    void signalScrollAreaMoveOut(int x, int y);
    void signalSetPageCombox(int page, int count);
    void signalSetRateCombox(double rate);
    void signalPenColorChange(QString color);
    void signalLineWidthChange(int width);

public slots:
    void slotCenterWidgetResize(QSize centre);
    void slotDrawButtonClicked(QString name);
    bool changeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin);
    bool changeHtmlRate(int rate, GlobalEnum::PPMFromType origin);
    void slotScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void slotSendDrawMsgAll(QString uid, quint32 &count);
    void slotReadDrawMsgAll(PPtMessage message);
    void slotSendHtmlLate(QString uid);
    void slotSetHtmlStep(QString fileIdAll, int page, int step);
    void slotSetHtmlRate(int rate);
    void slotDrawGraphOut(DrawSignal signal);
    void slotHtmlMsTimeOut();

private:
    Q_DISABLE_COPY(HtmlCourseManager)

    DrawControl currentControl() const;
    void switchBoardTo(unsigned int newPage, bool recordLeft);
    void storePosition();
    void routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin);
    void sendStep(GlobalEnum::PPMFromType origin);
    QVariant runScript(const QString &expression);
    void jumpTo(unsigned int toStep, unsigned int toPage);

    DrawBoard *board;
    StrokeMerge merge;
    double scale = 1.0;
    QWebView *webView;
    QLabel *pictureLabel;
    QImage pictureImage;
    Html5PageGuard *guard;
    QString *htmlFile;
    QUrl loadedUrl;
    PageGraphSetList *pageList = nullptr;
    FileGraphSetHash *fileRegistry;
    GraphToIdHash *graphRegistry;
    QString *fileIdAll;
    int rate = 100;
    QSize htmlSize{0, 0};
    QSize centreSize{0, 0};
    unsigned int page = 0;
    unsigned int step = 0;
    unsigned int pageCount = 0;
    bool ready = false;
    QTimer *pollTimer;
};
