#pragma once

#include "course/strokemerge.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QObject>
#include <QSet>
#include <QSize>

class DrawBoard;
class GraphSet;
class QTimer;

// Drives the blank drawing page: one white page of fixed size, no file, pages or zoom; its
// strokes go to the class and the tablet by origin and to late joiners on request.
class DrawCourseManager : public QObject
{
    Q_OBJECT
public:
    static const QSize pageSize;

    explicit DrawCourseManager(DrawBoard *board, QObject *parent = nullptr);
    ~DrawCourseManager() override;

    bool clearDrawState();
    double getScale() const { return scale; }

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
    void slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void slotSendDrawMsgAll(QString uid, quint32 &count);
    void slotReadDrawMsgAll(PPtMessage message);
    void slotDrawGraphOut(DrawSignal signal);

private:
    Q_DISABLE_COPY(DrawCourseManager)

    void redraw();

    DrawBoard *board;
    GraphSet *drawing; // the page's strokes, owned here
    StrokeMerge merge;
    QSize centreSize{0, 0};
    double scale = 1.0;
    int rate = 100;
    QTimer *catchUpRedraw;
    // Catch-up strokes come whole; kept for the shared filing rule.
    QSet<quint64> unfinishedStrokes;
};
