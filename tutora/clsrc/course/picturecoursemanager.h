#pragma once

#include "course/courseboardmanager.h"

#include <QStringList>

// Drives a picture course file: one picture per page shown under the whiteboard, one
// whiteboard page per picture, zoom and scroll, and every change passed on by its origin to
// the class and the tablet.
class PictureCourseManager : public CourseBoardManager
{
    Q_OBJECT
public:
    PictureCourseManager(DrawBoard *board, QLabel *label, QObject *parent = nullptr);
    ~PictureCourseManager() override;

    bool openPictureFile(const QString &fileIdAll, GlobalEnum::PPMFromType origin);
    bool frontPicturePage(GlobalEnum::PPMFromType origin);
    bool nextPicturePage(GlobalEnum::PPMFromType origin);
    bool clearPictureState();
    bool closePictureFile();

public slots:
    bool changePicturePage(int page, GlobalEnum::PPMFromType origin);
    bool changePictureRate(int rate, GlobalEnum::PPMFromType origin);
    void slotSendPictureLate(QString uid);
    void slotSetPicturePage(QString fileIdAll, int page);
    void slotSetPictureRate(int rate);

private:
    Q_DISABLE_COPY(PictureCourseManager)

    // A page change: the board, the stored page, the message by origin, the picture.
    void turnTo(unsigned int newPage, GlobalEnum::PPMFromType origin);
    void showCurrentPicture();

    QStringList *pictureFiles;
};
