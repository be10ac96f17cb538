#pragma once

#include "course/strokemerge.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>

class DrawBoard;
class FileGraphSetHash;
class GraphToIdHash;
class PageGraphSetList;
class QLabel;

// Drives a picture course file: one picture per page shown under the whiteboard, one
// whiteboard page per picture, zoom and scroll, and every change passed on by its origin to
// the class and the tablet.
class PictureCourseManager : public QObject
{
    Q_OBJECT
public:
    // Zoom rates in percent that are taken (0 means fit without zoom).
    static constexpr int maxRate = 400;

    PictureCourseManager(DrawBoard *board, QLabel *label, QObject *parent = nullptr);
    ~PictureCourseManager() override;

    bool openPictureFile(const QString &fileIdAll, GlobalEnum::PPMFromType origin);
    bool frontPicturePage(GlobalEnum::PPMFromType origin);
    bool nextPicturePage(GlobalEnum::PPMFromType origin);
    bool clearPictureState();
    bool closePictureFile();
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
    bool changePicturePage(int page, GlobalEnum::PPMFromType origin);
    bool changePictureRate(int rate, GlobalEnum::PPMFromType origin);
    void slotScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void slotDrawGraphIn(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void slotSendDrawMsgAll(QString uid, quint32 &count);
    void slotReadDrawMsgAll(PPtMessage message);
    void slotSendPictureLate(QString uid);
    void slotSetPicturePage(QString fileIdAll, int page);
    void slotSetPictureRate(int rate);
    void slotDrawGraphOut(DrawSignal signal);

private:
    Q_DISABLE_COPY(PictureCourseManager)

    DrawControl currentControl() const;
    void switchBoardTo(unsigned int newPage, bool recordLeft);
    // A page change: the board, the stored page, the message by origin, the picture.
    void turnTo(unsigned int newPage, GlobalEnum::PPMFromType origin);
    void showCurrentPicture();
    void routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin,
                       bool ownToTablet = false);
    static bool rateInRange(int rate);

    DrawBoard *board;
    StrokeMerge merge;
    double scale = 1.0;
    QLabel *pictureLabel;
    QImage pictureImage;
    QStringList *pictureFiles;
    PageGraphSetList *pageList = nullptr;
    FileGraphSetHash *fileRegistry;
    GraphToIdHash *graphRegistry;
    QString *fileIdAll;
    int rate = 100;
    QSize pictureSize{0, 0};
    QSize centreSize{0, 0};
    unsigned int page = 0;
    unsigned int pageCount = 0;
};
