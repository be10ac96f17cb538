#pragma once

#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QWidget>

namespace Ui {
class DrawCourseView;
}
class CourseToolOptionWidget;
class CourseToolView;
class DrawBoard;
class DrawCourseManager;
class QStackedLayout;

// The course area's blank drawing page: tool bar without page tools, the white board in a
// scroll area, the pen options panel and the manager, wired together.
class DrawCourseView : public QWidget
{
    Q_OBJECT
public:
    explicit DrawCourseView(QWidget *parent = nullptr);
    ~DrawCourseView() override;

    bool clearDrawState();

    CourseToolView *toolView() const { return toolBar; }
    DrawCourseManager *manager() const { return courseManager; }
    DrawBoard *drawBoard() const { return board; }

signals:
    void signalMaximizeButtonToggled(bool checked);
    void signalDrawDrawGraph(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void signalDrawDrawGraphAll(PPtMessage message);
    void signalSendBoardLate(QString uid, quint32 &count);
    void signalSendPPtMessageOut(PPtMessage message);

public slots:
    void slotCenterSpacerChange(QSize centre, QSize content);

private:
    Q_DISABLE_COPY(DrawCourseView)

    Ui::DrawCourseView *ui;
    CourseToolOptionWidget *optionPanel;
    CourseToolView *toolBar;
    DrawBoard *board;
    DrawCourseManager *courseManager;
    QStackedLayout *stack;
};
