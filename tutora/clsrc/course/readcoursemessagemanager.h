#pragma once

#include "message/ctrlmessage.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "message/videocoursemessage.h"
#include "utils/globalenum.h"

#include <QObject>
#include <QString>

// Turns every courseware message from the class server or the tablet into a signal for the
// view of its course file: an action on the file shown is applied at once, one on another file
// is stored for it. It opens a file the sender opened before it was here once its download
// ends, at the position the sender named (stored for it meanwhile), and counts the stored
// strokes of a late joiner's catch-up. GUI thread only.
class ReadCourseMessageManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadCourseMessageManager)
public:
    explicit ReadCourseMessageManager(QObject *parent = nullptr);
    ~ReadCourseMessageManager() override;

    QString getCurrentFileIdAll() const { return currentFileIdAll; }
    QString getOpenedFileIdAll() const { return openedFileIdAll; }

public slots:
    void readPPtCourseMessage(const PPtMessage &message, GlobalEnum::PPMFromType origin);
    void readVideoCourseMessage(const VideoCourseMessage &message, GlobalEnum::PPMFromType origin);
    void slotFileDownloadFinish(const QString &fileIdAll);
    // The course area showed a file by other means (its own tabs): later messages for that file
    // act on it at once.
    void slotFileShown(const QString &fileIdAll);
    // The course state was cleared: no file counts as shown or awaited any more.
    void slotClearState();

signals:
    void signalOpenDefaultView(GlobalEnum::PPMFromType origin);
    void signalOpenFile(QString fileIdAll, GlobalEnum::PPMFromType origin);
    void signalChangePicturePage(int page, GlobalEnum::PPMFromType origin);
    void signalChangePictureRate(int rate, GlobalEnum::PPMFromType origin);
    void signalSetPicturePage(QString fileIdAll, int page);
    void signalSetPictureRate(int rate);
    void signalChangeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin);
    void signalChangeHtmlRate(int rate, GlobalEnum::PPMFromType origin);
    void signalSetHtmlStep(QString fileIdAll, int page, int step);
    void signalSetHtmlRate(int rate);
    void signalPictureDrawGraph(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void signalHtmlDrawGraph(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void signalBoardDrawGraph(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void signalPictureDrawGraphAll(PPtMessage message);
    void signalHtmlDrawGraphAll(PPtMessage message);
    void signalBoardDrawGraphAll(PPtMessage message);
    void signalPictureScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void signalHtmlScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void signalVideoPause(bool isPause, GlobalEnum::PPMFromType origin);
    void signalVideoRealTime(int videoTime, GlobalEnum::PPMFromType origin);
    void signalSetVideoState(QString fileIdAll, int videoTime, bool isPause);
    void signalLateCountInc(CtrlMessage::LateCtrlType type);

private:
    // Course type of a file in the course-file table (0 when unknown) and whether it is here.
    static int courseTypeOf(const QString &fileIdAll, bool *isLocal = nullptr);
    void openFile(const PPtMessage &message, GlobalEnum::PPMFromType origin);
    // Asks the course area to open a local file; true when it shows that file afterwards (the
    // position named with the open then applies to it, never to the file shown instead).
    bool openLocal(const QString &fileIdAll, GlobalEnum::PPMFromType origin);
    void markCurrent(const QString &fileIdAll, GlobalEnum::PPMFromType origin);

    QString currentFileIdAll;
    QString openedFileIdAll;
    // The origin of the message that named currentFileIdAll: a late open keeps it.
    GlobalEnum::PPMFromType currentOrigin = GlobalEnum::FromServer;
};
