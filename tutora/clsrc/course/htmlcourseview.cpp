/*
 * Builds the HTML5 course page and routes traffic between the tool bar, the step arrows, the
 * course area and the HtmlCourseManager. The constructor stacks the whiteboard, the web view and
 * the picture label in one StackAll layout and hands all three to the manager. The interface
 * entries only emit the view's signals, which the constructor connects to manager slots. The arrow
 * and combo handlers call the manager directly with FromOwnUi and refresh the page combo only when
 * the call succeeds. The destructor deletes every part the view created.
 */
#include "course/htmlcourseview.h"
#include "ui_htmlcourseview.h"

#include "course/coursecentring.h"
#include "course/coursetooloptionwidget.h"
#include "course/coursetoolview.h"
#include "course/htmlcoursemanager.h"
#include "paint/drawboard.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QStackedLayout>
#include <QWebView>
#include <cmath>

HtmlCourseView::HtmlCourseView(QWidget *parent) : QWidget(parent), ui(new Ui::HtmlCourseView)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    ui->setupUi(this);
    // The option panel is a child of this view and stays hidden until the tool bar's colour button
    // shows it.
    optionPanel = new CourseToolOptionWidget(this);
    optionPanel->hide();
    toolBar = new CourseToolView;
    web = new QWebView;
    board = new DrawBoard;
    label = new QLabel;
    // The manager is created without a parent, so the view's destructor is what ends its lifetime.
    courseManager = new HtmlCourseManager(board, web, label);
    stack = new QStackedLayout(ui->scrollAreaWidgetContents);
    ui->courseToolLayout->addWidget(toolBar);
    stack->addWidget(board);
    stack->addWidget(web);
    stack->addWidget(label);
    // StackAll keeps all three widgets visible and overlapping, so the current widget is only the
    // one on top. Making the board current and raising it keeps the whiteboard above the web page
    // and the picture.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setCurrentWidget(board);
    board->raise();

    toolBar->setMaximizeBtnHidden(true);
    // Only a lecturer keeps the tool buttons. For anyone else they are hidden, although the arrows
    // stay.
    if (!GlobalFunc::isCurrentUserLect())
        toolBar->setToolBtnHidden(true);

    CourseCentring::styleArrows(ui->leftButton, ui->rightButton);
    connect(ui->leftButton, &QPushButton::clicked, this, &HtmlCourseView::onLeftButtonClicked);
    connect(ui->rightButton, &QPushButton::clicked, this, &HtmlCourseView::onRightButtonClicked);

    // The local alias only shortens the connections below.
    HtmlCourseManager *m = courseManager;
    connect(ui->courseCenterWidget, &CourseCenterWidget::signalCenterWidgetResize, m,
            &HtmlCourseManager::slotCenterWidgetResize);
    connect(ui->courseCenterScrollArea, &CourseScrollArea::signalScrollAreaMove, m,
            &HtmlCourseManager::slotScrollAreaMove);
    connect(m, &HtmlCourseManager::signalScrollAreaMoveOut, ui->courseCenterScrollArea,
            &CourseScrollArea::setScrollArea);
    connect(toolBar, &CourseToolView::signalDrawButtonClicked, m,
            &HtmlCourseManager::slotDrawButtonClicked);
    connect(m, &HtmlCourseManager::signalCenterSpacerChange, this,
            &HtmlCourseView::slotCenterSpacerChange);
    connect(m, &HtmlCourseManager::signalSetPageCombox, toolBar, &CourseToolView::setPageCombox);
    connect(m, &HtmlCourseManager::signalSetRateCombox, toolBar, &CourseToolView::setRateCombox);
    connect(m, &HtmlCourseManager::signalSendPPtMessageOut, this,
            &HtmlCourseView::signalSendPPtMessageOut);
    connect(toolBar, &CourseToolView::signalPageComboboxChanged, this,
            &HtmlCourseView::onPageComboboxChanged);
    connect(toolBar, &CourseToolView::signalRationComboboxChanged, this,
            &HtmlCourseView::onRationComboboxChanged);
    connect(toolBar, &CourseToolView::signalMaximizeButtonToggled, this,
            &HtmlCourseView::signalMaximizeButtonToggled);
    connect(this, &HtmlCourseView::signalChangeHtmlStep, m, &HtmlCourseManager::changeHtmlStep);
    connect(this, &HtmlCourseView::signalChangeHtmlRate, m, &HtmlCourseManager::changeHtmlRate);
    connect(this, &HtmlCourseView::signalSetHtmlStep, m, &HtmlCourseManager::slotSetHtmlStep);
    connect(this, &HtmlCourseView::signalSetHtmlRate, m, &HtmlCourseManager::slotSetHtmlRate);
    connect(this, &HtmlCourseView::signalHtmlScrollAreaMove, m,
            &HtmlCourseManager::slotScrollAreaMove);
    connect(this, &HtmlCourseView::signalHtmlDrawGraph, m, &HtmlCourseManager::slotDrawGraphIn);
    connect(this, &HtmlCourseView::signalHtmlDrawGraphAll, m,
            &HtmlCourseManager::slotReadDrawMsgAll);
    // The slot writes count through a reference. A direct connection makes the emit return only
    // after the manager has filled it in, so the caller of sendBoardLate reads the real number.
    connect(this, &HtmlCourseView::signalSendBoardLate, m, &HtmlCourseManager::slotSendDrawMsgAll,
            Qt::DirectConnection);
    connect(this, &HtmlCourseView::signalSendHtmlLate, m, &HtmlCourseManager::slotSendHtmlLate);
    // These are signal-to-signal connections: pen colour and line width changes leave as the
    // manager's own signals.
    connect(optionPanel, &CourseToolOptionWidget::signalPenColorChange, m,
            &HtmlCourseManager::signalPenColorChange);
    connect(optionPanel, &CourseToolOptionWidget::signalLineWidthChange, m,
            &HtmlCourseManager::signalLineWidthChange);
    connect(toolBar, &CourseToolView::signalColorButtonClicked, optionPanel, &QWidget::show);
    // The same colour change also reaches the tool bar.
    connect(optionPanel, &CourseToolOptionWidget::signalPenColorChange, toolBar,
            &CourseToolView::slotPenColorChange);
    optionPanel->resetOptions();
}

HtmlCourseView::~HtmlCourseView()
{
    LOG_ENTRY(Debug);
    // The manager is deleted first, before the board, web view and label it was given.
    delete courseManager;
    delete optionPanel;
    delete board;
    delete toolBar;
    delete web;
    delete label;
    delete stack;
    delete ui;
}

void HtmlCourseView::refreshPageCombo()
{
    toolBar->setPageCombox(int(courseManager->getPageId()), int(courseManager->getPageCount()));
}

bool HtmlCourseView::openHtmlFile(const QString &fileIdAll, const QString &fileName,
                                  GlobalEnum::PPMFromType origin)
{
    // The course name and page combo change only after the manager opened the file. On failure the
    // view is left as it was and false is returned.
    if (!courseManager->openHtmlFile(fileIdAll, origin))
        return false;
    toolBar->setCourseName(fileName);
    refreshPageCombo();
    return true;
}

bool HtmlCourseView::closeHtmlFile()
{
    return courseManager->closeHtmlFile();
}

bool HtmlCourseView::clearHtmlState()
{
    return courseManager->clearHtmlState();
}

void HtmlCourseView::changeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin)
{
    // The routed entries only emit. The manager slot's bool result is dropped because the entry
    // returns void.
    emit signalChangeHtmlStep(page, step, origin);
}

void HtmlCourseView::changeHtmlRate(int rate, GlobalEnum::PPMFromType origin)
{
    emit signalChangeHtmlRate(rate, origin);
}

void HtmlCourseView::setHtmlStep(const QString &fileIdAll, int page, int step)
{
    emit signalSetHtmlStep(fileIdAll, page, step);
}

void HtmlCourseView::setHtmlRate(int rate)
{
    emit signalSetHtmlRate(rate);
}

void HtmlCourseView::htmlScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin)
{
    emit signalHtmlScrollAreaMove(x, y, origin);
}

void HtmlCourseView::htmlDrawGraph(const DrawSignal &signal, GlobalEnum::PPMFromType origin)
{
    emit signalHtmlDrawGraph(signal, origin);
}

void HtmlCourseView::htmlDrawGraphAll(const PPtMessage &message)
{
    emit signalHtmlDrawGraphAll(message);
}

void HtmlCourseView::sendBoardLate(const QString &uid, quint32 &count)
{
    // count travels by reference through the signal and is filled by the directly connected
    // manager slot.
    emit signalSendBoardLate(uid, count);
}

void HtmlCourseView::sendHtmlLate(const QString &uid)
{
    emit signalSendHtmlLate(uid);
}

void HtmlCourseView::setHtmlEnable(bool flag)
{
    // The arrows and the tool buttons are enabled or disabled together.
    ui->leftButton->setEnabled(flag);
    ui->rightButton->setEnabled(flag);
    toolBar->setToolBtnEnable(flag);
}

void HtmlCourseView::onLeftButtonClicked()
{
    // The combo is refreshed only when the manager reports that the step actually moved.
    if (courseManager->frontHtmlStep(GlobalEnum::FromOwnUi))
        refreshPageCombo();
}

void HtmlCourseView::onRightButtonClicked()
{
    if (courseManager->nextHtmlStep(GlobalEnum::FromOwnUi))
        refreshPageCombo();
}

void HtmlCourseView::onPageComboboxChanged(QString text, int page)
{
    LOG_ENTRY(Debug) << "text:" << text << "page:" << page;
    // A picked slide opens at its first step.
    if (courseManager->changeHtmlStep(page, 0, GlobalEnum::FromOwnUi))
        refreshPageCombo();
}

void HtmlCourseView::onRationComboboxChanged(QString text, double rate)
{
    LOG_ENTRY(Debug) << "text:" << text << "rate:" << rate;
    // The combo gives the zoom as a factor, and the manager gets it in hundredths, truncated. For
    // example, 1.25 becomes 125 and 0.5 becomes 50.
    courseManager->changeHtmlRate(int(std::trunc(rate * 100)), GlobalEnum::FromOwnUi);
}

void HtmlCourseView::slotCenterSpacerChange(QSize centre, QSize content)
{
    // Centring uses the centre area size, the content size and the tool bar height, and places the
    // option panel as well.
    CourseCentring::apply(ui->courseCenterLayout, optionPanel, toolBar->height(), centre, content);
}
