/*
 * Builds the picture course page and wires it together. The generated UI gets a tool bar, a
 * stacked layout in which the board and the picture label overlap, and a PictureCourseManager. The
 * manager receives the view's signals and reports page, rate, scroll and layout changes back to
 * the tool bar, the scroll area and the view. Arrow and combo actions call the manager directly
 * with FromOwnUi and refresh the page combo when it succeeds. The destructor deletes the manager
 * and each widget created here.
 */
#include "course/picturecourseview.h"
#include "ui_picturecourseview.h"

#include "course/coursecentring.h"
#include "course/coursetooloptionwidget.h"
#include "course/coursetoolview.h"
#include "course/picturecoursemanager.h"
#include "paint/drawboard.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QStackedLayout>
#include <cmath>

PictureCourseView::PictureCourseView(QWidget *parent)
    : QWidget(parent), ui(new Ui::PictureCourseView)
{
    LOG_ENTRY(Debug);
    ui->setupUi(this);
    // The options panel starts hidden; the tool bar's colour button shows it.
    optionPanel = new CourseToolOptionWidget(this);
    optionPanel->hide();
    toolBar = new CourseToolView;
    label = new QLabel;
    board = new DrawBoard;
    // The manager is given the board it draws on and the label that shows the picture. It has no
    // parent, so the destructor deletes it.
    courseManager = new PictureCourseManager(board, label);
    stack = new QStackedLayout(ui->scrollAreaWidgetContents);
    ui->courseToolLayout->addWidget(toolBar);
    stack->addWidget(board);
    stack->addWidget(label);
    // In StackAll mode every widget stays visible and only the current one is raised; board was
    // added first, so it stays current and sits over the picture.
    stack->setStackingMode(QStackedLayout::StackAll);

    toolBar->setMaximizeBtnHidden(true);
    // Only the lecturer gets the drawing tool buttons.
    if (!GlobalFunc::isCurrentUserLect())
        toolBar->setToolBtnHidden(true);

    ui->leftButton->setFixedSize(20, 48);
    ui->rightButton->setFixedSize(20, 48);
    ui->leftButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/clsrc/image/centerview/leftarrow-1.png);}"
        "QPushButton:pressed{border-image: url(:/clsrc/image/centerview/leftarrow-2.png);}"));
    ui->rightButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/clsrc/image/centerview/rightarrow-1.png);}"
        "QPushButton:pressed{border-image: url(:/clsrc/image/centerview/rightarrow-2.png);}"));
    connect(ui->leftButton, &QPushButton::clicked, this, &PictureCourseView::onLeftButtonClicked);
    connect(ui->rightButton, &QPushButton::clicked, this, &PictureCourseView::onRightButtonClicked);

    // Both directions are wired: UI events go to the manager, and the manager's results come back
    // to the scroll area, the tool bar and the view's own signals.
    PictureCourseManager *m = courseManager;
    connect(ui->courseCenterWidget, &CourseCenterWidget::signalCenterWidgetResize, m,
            &PictureCourseManager::slotCenterWidgetResize);
    connect(ui->courseCenterScrollArea, &CourseScrollArea::signalScrollAreaMove, m,
            &PictureCourseManager::slotScrollAreaMove);
    connect(m, &PictureCourseManager::signalScrollAreaMoveOut, ui->courseCenterScrollArea,
            &CourseScrollArea::setScrollArea);
    connect(m, &PictureCourseManager::signalCenterSpacerChange, this,
            &PictureCourseView::slotCenterSpacerChange);
    connect(m, &PictureCourseManager::signalSetPageCombox, toolBar, &CourseToolView::setPageCombox);
    connect(m, &PictureCourseManager::signalSetRateCombox, toolBar, &CourseToolView::setRateCombox);
    connect(m, &PictureCourseManager::signalSendPPtMessageOut, this,
            &PictureCourseView::signalSendPPtMessageOut);
    connect(toolBar, &CourseToolView::signalDrawButtonClicked, m,
            &PictureCourseManager::slotDrawButtonClicked);
    connect(toolBar, &CourseToolView::signalPageComboboxChanged, this,
            &PictureCourseView::onPageComboboxChanged);
    connect(toolBar, &CourseToolView::signalRationComboboxChanged, this,
            &PictureCourseView::onRationComboboxChanged);
    connect(toolBar, &CourseToolView::signalMaximizeButtonToggled, this,
            &PictureCourseView::signalMaximizeButtonToggled);
    connect(this, &PictureCourseView::signalChangePicturePage, m,
            &PictureCourseManager::changePicturePage);
    connect(this, &PictureCourseView::signalChangePictureRate, m,
            &PictureCourseManager::changePictureRate);
    connect(this, &PictureCourseView::signalSetPicturePage, m,
            &PictureCourseManager::slotSetPicturePage);
    connect(this, &PictureCourseView::signalSetPictureRate, m,
            &PictureCourseManager::slotSetPictureRate);
    connect(this, &PictureCourseView::signalPictureScrollAreaMove, m,
            &PictureCourseManager::slotScrollAreaMove);
    connect(this, &PictureCourseView::signalPictureDrawGraph, m,
            &PictureCourseManager::slotDrawGraphIn);
    connect(this, &PictureCourseView::signalPictureDrawGraphAll, m,
            &PictureCourseManager::slotReadDrawMsgAll);
    // A direct connection is required, because the slot fills count through the reference and the
    // emitter reads it as soon as emit returns.
    connect(this, &PictureCourseView::signalSendBoardLate, m,
            &PictureCourseManager::slotSendDrawMsgAll, Qt::DirectConnection);
    connect(this, &PictureCourseView::signalSendPictureLate, m,
            &PictureCourseManager::slotSendPictureLate);
    // The panel's signals are chained onto the manager's own signals, which pass pen colour and
    // width on.
    connect(optionPanel, &CourseToolOptionWidget::signalPenColorChange, m,
            &PictureCourseManager::signalPenColorChange);
    connect(optionPanel, &CourseToolOptionWidget::signalLineWidthChange, m,
            &PictureCourseManager::signalLineWidthChange);
    connect(toolBar, &CourseToolView::signalColorButtonClicked, optionPanel, &QWidget::show);
    connect(optionPanel, &CourseToolOptionWidget::signalPenColorChange, toolBar,
            &CourseToolView::slotPenColorChange);
    optionPanel->resetOptions();
}

PictureCourseView::~PictureCourseView()
{
    LOG_ENTRY(Debug);
    // The manager goes first, before the board and label it was given.
    delete courseManager;
    delete optionPanel;
    delete board;
    delete toolBar;
    delete label;
    delete stack;
    delete ui;
}

void PictureCourseView::refreshPageCombo()
{
    // The page combo is always set from the manager's current page and count, so it cannot drift
    // from the board.
    toolBar->setPageCombox(int(courseManager->getPageId()), int(courseManager->getPageCount()));
}

bool PictureCourseView::openPictureFile(const QString &fileIdAll, const QString &fileName,
                                        GlobalEnum::PPMFromType origin)
{
    if (!courseManager->openPictureFile(fileIdAll, origin))
        return false;
    toolBar->setCourseName(fileName);
    // A failed open returns before this, leaving the course name and page combo showing the
    // previous file.
    refreshPageCombo();
    return true;
}

bool PictureCourseView::closePictureFile()
{
    return courseManager->closePictureFile();
}

bool PictureCourseView::clearPictureState()
{
    return courseManager->clearPictureState();
}

void PictureCourseView::setPictureEnable(bool flag)
{
    ui->leftButton->setEnabled(flag);
    ui->rightButton->setEnabled(flag);
    toolBar->setToolBtnEnable(flag);
}

void PictureCourseView::onLeftButtonClicked()
{
    // The combo is refreshed only if a page was turned; on the first page nothing happens.
    if (courseManager->frontPicturePage(GlobalEnum::FromOwnUi))
        refreshPageCombo();
}

void PictureCourseView::onRightButtonClicked()
{
    if (courseManager->nextPicturePage(GlobalEnum::FromOwnUi))
        refreshPageCombo();
}

void PictureCourseView::onPageComboboxChanged(QString text, int page)
{
    LOG_ENTRY(Debug) << "text:" << text << "page:" << page;
    // A rejected page (out of range or no file) leaves the combo as it was.
    if (courseManager->changePicturePage(page, GlobalEnum::FromOwnUi))
        refreshPageCombo();
}

void PictureCourseView::onRationComboboxChanged(QString text, double rate)
{
    LOG_ENTRY(Debug) << "text:" << text << "rate:" << rate;
    // The zoom factor becomes hundredths, truncated: 1.5 becomes 150, 0.999 becomes 99.
    courseManager->changePictureRate(int(std::trunc(rate * 100)), GlobalEnum::FromOwnUi);
}

void PictureCourseView::slotCenterSpacerChange(QSize centre, QSize content)
{
    // Passes the tool bar height and both sizes to CourseCentring, which works on the center
    // layout and the options panel.
    CourseCentring::apply(ui->courseCenterLayout, optionPanel, toolBar->height(), centre, content);
}
