#pragma once

#include "message/ctrlmessage.h"
#include "message/pptmessage.h"
#include "userinfo/userinfo.h"
#include "utils/globalenum.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace Ui {
class CenterView;
}
class CourseFileButton;
class CourseFileView;
class DrawCourseView;
class HtmlCourseViewInterface;
class LateCtrlManager;
class PictureCourseView;
class QLabel;
class QLayout;
class ReadCourseMessageManager;
class VideoCourseViewInterface;

// The course area in the middle of both main boards: an outer stack of courseware, drawing
// board and meeting pages; on the courseware page an inner stack of the default picture and the
// picture, HTML5 and video views above the strip of course-file tabs. It opens a file in the
// view of its type, keeps the views in step with the class through the routing manager, and
// runs the late joiner's catch-up. GUI thread only.
class CenterView : public QWidget
{
    Q_OBJECT
public:
    // The inner pages, by course type.
    enum CoursePage { DefaultPage = 0, PicturePage = 1, HtmlPage = 2, VideoPage = 3 };
    // The outer pages, as the main menu names them.
    enum OuterPage { CourseWarePage = 0, PainterPage = 1, ConferencePage = 2 };

    explicit CenterView(QWidget *parent = nullptr);
    ~CenterView() override;

    // The HTML5 and video views: the area makes its own; another plugged in here takes the
    // place of the one before, which is deleted. The view is owned from now.
    void setHtmlCourseView(HtmlCourseViewInterface *view);
    void setVideoCourseView(VideoCourseViewInterface *view);

    void initialLater();
    void clearCourseState();
    void saveCurrentPageState();
    void resetToDefaultView();
    void pauseVideoCourse();
    void sendLateState(const QString &uid);
    void addConferenceWidget(QWidget *w);
    void setCourseEnable(bool on);

    int getCurrentCourseType() const { return currentCourseType; }
    QString getShownFileIdAll() const { return shownFileIdAll; }
    bool getDeleteFlag() const { return isDeleteFlag; }
    QList<CourseFileButton *> courseTabs() const;
    PictureCourseView *pictureView() const { return pictureCourseView; }
    DrawCourseView *drawView() const { return drawCourseView; }
    CourseFileView *courseFileView() const { return fileView; }
    ReadCourseMessageManager *readManager() const { return readCourseManager; }
    LateCtrlManager *lateManager() const { return lateCtrlManager; }

signals:
    void signalReadPPtCourseMessage(PPtMessage message, GlobalEnum::PPMFromType origin);
    void signalSendPPtMessageOut(PPtMessage message);
    void signalSendLateStart();
    void signalLateCountInc(CtrlMessage::LateCtrlType type);
    void signalSendStatusLate(QString uid);
    void signalFileDownloadFinish(QString fileIdAll);
    void signalRemoveLocalFile(QString fileIdAll);
    void signalChangeUIType(int type);

public slots:
    void slotSendLateStart();
    void slotLectOnline(UserInfo lecturer);
    void slotLectOffline(UserInfo lecturer);
    void slotEndClass();
    void slotOpenDefaultView(GlobalEnum::PPMFromType origin);
    void slotOpenFile(QString fileIdAll, GlobalEnum::PPMFromType origin);
    void slotAddCourseFile(const QString &fileIdAll, const QString &fileName);
    // A download's progress fills its tab; the tab is clickable only once its file is local.
    void slotCourseFileStatus(const QString &fileIdAll, int progress);
    // The file was downloaded (and unpacked): its tab becomes clickable.
    void slotCourseFileLocal(const QString &fileIdAll);
    void slotRemoveCourseBtn(const QString &fileIdAll);
    void slotRemoveCourseFile(const QString &fileIdAll);
    void slotPageChange(int page);
    void slotGetClassFile();
    void slotBtnLeftClicked(const QString &fileIdAll);
    void slotBtnRightClicked(const QString &fileIdAll);
    void slotMaximizeButtonToggled(bool on);
    void slotSendFileLate(QString pid, quint32 &count);
    void slotDeletePicHash(const QString &name);
    // The courseware stroke stage of a catch-up: picture strokes, then HTML5 strokes; count is
    // the sum of both.
    void slotSendDrawLate(QString pid, quint32 &count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY(CenterView)

    void viewInitial();
    void stripInitial();
    void routingInitial();
    void lateInitial();
    // Opens a file of a course type in its view; true when the view shows it.
    bool openInView(int courseType, const QString &fileIdAll, const QString &fileName,
                    GlobalEnum::PPMFromType origin);
    void showFile(int courseType, const QString &fileIdAll);
    void checkTabOf(const QString &fileIdAll);
    CourseFileButton *tabOf(const QString &fileIdAll) const;
    // The origin of the own user's action: the lecturer's side acts as itself, others follow.
    static GlobalEnum::PPMFromType ownOrigin();
    QWidget *viewOfType(int courseType) const;
    QLayout *pageLayoutOfType(int courseType) const;

    Ui::CenterView *ui;
    QLabel *defaultLabel;
    CourseFileView *fileView = nullptr;
    PictureCourseView *pictureCourseView;
    HtmlCourseViewInterface *htmlCourseView = nullptr;
    VideoCourseViewInterface *videoCourseView = nullptr;
    DrawCourseView *drawCourseView;
    ReadCourseMessageManager *readCourseManager = nullptr;
    LateCtrlManager *lateCtrlManager = nullptr;
    int currentCourseType = 0;
    // The file the inner page shows ("AAAA_A" on the default page) and its tab's name.
    QString shownFileIdAll;
    QString shownFileName;
    bool isDeleteFlag = false;
    bool stripPressed = false;
};
