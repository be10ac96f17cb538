/*
 * Declares the picture course page. The signals from signalChangePicturePage on have no emitter in
 * this class: the constructor connects each of them to the manager, so whoever emits them drives
 * it. The slots take the arrow, combo and spacer events.
 */
#pragma once

#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QWidget>

namespace Ui {
class PictureCourseView;
}
class CourseToolOptionWidget;
class CourseToolView;
class DrawBoard;
class PictureCourseManager;
class QLabel;
class QStackedLayout;

// The course area's page for picture courseware: tool bar, page arrows, the picture under the
// whiteboard in a scroll area, the pen options panel and the manager, wired together. Its
// signals are the entry points of the course area's message routing.
class PictureCourseView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureCourseView(QWidget *parent = nullptr);
    ~PictureCourseView() override;

    bool openPictureFile(const QString &fileIdAll, const QString &fileName,
                         GlobalEnum::PPMFromType origin);
    bool closePictureFile();
    bool clearPictureState();
    void setPictureEnable(bool flag);

    // These hand out the owned widgets and the manager; the view keeps ownership and deletes them
    // itself.
    CourseToolView *toolView() const { return toolBar; }
    PictureCourseManager *manager() const { return courseManager; }
    DrawBoard *drawBoard() const { return board; }
    QLabel *pictureLabel() const { return label; }

signals:
    void signalMaximizeButtonToggled(bool checked);
    // The Change signals act on the file shown and carry an origin for routing; the Set signals
    // below only store a page or rate.
    void signalChangePicturePage(int page, GlobalEnum::PPMFromType origin);
    void signalChangePictureRate(int rate, GlobalEnum::PPMFromType origin);
    void signalSetPicturePage(QString fileIdAll, int page);
    void signalSetPictureRate(int rate);
    void signalPictureScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void signalPictureDrawGraph(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void signalPictureDrawGraphAll(PPtMessage message);
    // count is a reference filled by the connected slot; the direct connection means it is set by
    // the time emit returns.
    void signalSendBoardLate(QString uid, quint32 &count);
    void signalSendPictureLate(QString uid);
    void signalSendPPtMessageOut(PPtMessage message);

public slots:
    void onLeftButtonClicked();
    void onRightButtonClicked();
    void onPageComboboxChanged(QString text, int page);
    void onRationComboboxChanged(QString text, double rate);
    void slotCenterSpacerChange(QSize centre, QSize content);

private:
    Q_DISABLE_COPY(PictureCourseView)

    void refreshPageCombo();

    // Every pointer member is created in the constructor and deleted in the destructor.
    Ui::PictureCourseView *ui;
    CourseToolOptionWidget *optionPanel;
    CourseToolView *toolBar;
    QLabel *label;
    DrawBoard *board;
    PictureCourseManager *courseManager;
    // Holds the board and the label one over the other in the scroll area's contents.
    QStackedLayout *stack;
};
