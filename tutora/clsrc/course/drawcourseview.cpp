/*
 * Builds the blank drawing page and wires its parts together. The tool bar and the board are
 * created without a parent and placed into layouts, the manager is given the board, and the view
 * relays its own signals to the manager and back out. Resizes of the centre widget go to the
 * manager, which answers with the centre and content sizes that CourseCentring lays out. The
 * options panel's pen colour and line width reach the board through the manager's signals, and the
 * colour also reaches the tool bar.
 */
#include "course/drawcourseview.h"
#include "ui_drawcourseview.h"

#include "course/coursecentring.h"
#include "course/coursetooloptionwidget.h"
#include "course/coursetoolview.h"
#include "course/drawcoursemanager.h"
#include "paint/drawboard.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"

#include <QStackedLayout>

DrawCourseView::DrawCourseView(QWidget *parent) : QWidget(parent), ui(new Ui::DrawCourseView)
{
    LOG_ENTRY(Debug);
    ui->setupUi(this);
    optionPanel = new CourseToolOptionWidget(this);
    optionPanel->hide();
    toolBar = new CourseToolView;
    board = new DrawBoard;
    courseManager = new DrawCourseManager(board);
    stack = new QStackedLayout(ui->scrollAreaWidgetContents);
    ui->courseToolLayout->addWidget(toolBar);
    stack->addWidget(board);
    // StackAll shows every widget of the stack at the same time, so widgets added later can lie
    // over the board.
    stack->setStackingMode(QStackedLayout::StackAll);

    // This page has no maximise or drawing buttons, and only a lecturer sees the tool buttons.
    toolBar->setMaximizeBtnHidden(true);
    toolBar->setDrawBtnHidden(true);
    if (!GlobalFunc::isCurrentUserLect())
        toolBar->setToolBtnHidden(true);

    DrawCourseManager *m = courseManager;
    connect(ui->courseCenterWidget, &CourseCenterWidget::signalCenterWidgetResize, m,
            &DrawCourseManager::slotCenterWidgetResize);
    connect(m, &DrawCourseManager::signalCenterSpacerChange, this,
            &DrawCourseView::slotCenterSpacerChange);
    connect(m, &DrawCourseManager::signalSendPPtMessageOut, this,
            &DrawCourseView::signalSendPPtMessageOut);
    connect(toolBar, &CourseToolView::signalDrawButtonClicked, m,
            &DrawCourseManager::slotDrawButtonClicked);
    connect(toolBar, &CourseToolView::signalMaximizeButtonToggled, this,
            &DrawCourseView::signalMaximizeButtonToggled);
    connect(this, &DrawCourseView::signalDrawDrawGraph, m, &DrawCourseManager::slotDrawGraphIn);
    connect(this, &DrawCourseView::signalDrawDrawGraphAll, m,
            &DrawCourseManager::slotReadDrawMsgAll);
    // A direct connection runs the slot inside the emit, so the caller reads count as soon as the
    // emit returns; a reference argument cannot be carried through a queued call.
    connect(this, &DrawCourseView::signalSendBoardLate, m, &DrawCourseManager::slotSendDrawMsgAll,
            Qt::DirectConnection);
    connect(optionPanel, &CourseToolOptionWidget::signalPenColorChange, m,
            &DrawCourseManager::signalPenColorChange);
    connect(optionPanel, &CourseToolOptionWidget::signalLineWidthChange, m,
            &DrawCourseManager::signalLineWidthChange);
    // The colour button only shows the panel; the choices made there travel through the
    // connections above.
    connect(toolBar, &CourseToolView::signalColorButtonClicked, optionPanel, &QWidget::show);
    connect(optionPanel, &CourseToolOptionWidget::signalPenColorChange, toolBar,
            &CourseToolView::slotPenColorChange);
    // Called after every connection is made, so anything it emits reaches the manager and the tool
    // bar.
    optionPanel->resetOptions();
}

DrawCourseView::~DrawCourseView()
{
    LOG_ENTRY(Debug);
    // The manager goes first, and its destructor deletes the GraphSet that the board still holds;
    // the board, tool bar, layout and ui follow.
    delete courseManager;
    delete optionPanel;
    delete board;
    delete toolBar;
    delete stack;
    delete ui;
}

bool DrawCourseView::clearDrawState()
{
    return courseManager->clearDrawState();
}

void DrawCourseView::slotCenterSpacerChange(QSize centre, QSize content)
{
    CourseCentring::apply(ui->courseCenterLayout, optionPanel, toolBar->height(), centre, content);
}
