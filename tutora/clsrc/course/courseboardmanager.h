#pragma once

#include "course/strokemerge.h"
#include "message/drawcontrol.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

class DrawBoard;
class FileGraphSetHash;
class GraphToIdHash;
class PageGraphSetList;
class QLabel;

// What the picture and HTML5 course managers share: a course page shown as a picture under
// the whiteboard, one whiteboard page per course page, the file and graph registries, zoom
// fitting, scrolls, strokes and the stroke catch-up, each passed on by its origin to the class
// and the tablet.
class CourseBoardManager : public QObject
{
    Q_OBJECT
public:
    // kind names the file type in log lines ("picture", "HTML5").
    CourseBoardManager(DrawBoard *board, QLabel *label, const char *kind,
                       QObject *parent = nullptr);
    ~CourseBoardManager() override;

    unsigned int getPageId() const { return page; }
    unsigned int getPageCount() const { return pageCount; }
    int getRate() const { return rate; }
    double getScale() const { return scale; }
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
    void slotScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void slotSendDrawMsgAll(QString uid, quint32 &count);
    void slotReadDrawMsgAll(PPtMessage message);
    void slotDrawGraphOut(DrawSignal signal);

protected:
    // The step on the current page that messages carry (pictures have none).
    virtual unsigned int currentStep() const { return 0; }
    // The resize fitted the content at the new scale (the HTML5 page follows it).
    virtual void contentScaled() {}

    DrawControl currentControl() const;
    void switchBoardTo(unsigned int newPage, bool recordLeft);
    void routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin,
                       bool ownToTablet = false);
    // Catch-up of the file state: the open position, then the zoom, to one user.
    void sendFileLate(const QString &uid);
    // A zoom stored for the next fit; false when out of range.
    bool storeRate(int newRate);
    // The shown page keeps its drawing when the file is opened again.
    void keepShownDrawing();
    // Every file's position, page list and drawing forgotten.
    void clearBoardState();

    DrawBoard *board;
    StrokeMerge merge;
    double scale = 1.0;
    QLabel *pictureLabel;
    QImage pictureImage;
    PageGraphSetList *pageList = nullptr;
    FileGraphSetHash *fileRegistry;
    GraphToIdHash *graphRegistry;
    QString *fileIdAll;
    int rate = 100;
    QSize slideSize{0, 0};
    QSize centreSize{0, 0};
    unsigned int page = 0;
    unsigned int pageCount = 0;
    // Received strokes of this manager's pages whose last piece has not arrived yet.
    QSet<quint64> unfinishedStrokes;

private:
    Q_DISABLE_COPY(CourseBoardManager)

    const char *kindName;
};
