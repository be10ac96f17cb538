/*
 * Declares the HTML5 course page as a QWidget that also implements HtmlCourseViewInterface. It has
 * one signal per routed entry and accessors for the parts it builds, all of which the view owns.
 */
#pragma once

#include "course/htmlcourseviewinterface.h"
#include "message/drawsignal.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QWidget>

namespace Ui {
class HtmlCourseView;
}
class CourseToolOptionWidget;
class CourseToolView;
class DrawBoard;
class HtmlCourseManager;
class QLabel;
class QStackedLayout;
class QWebView;

// The course area's page for HTML5 courseware: tool bar, step arrows, the package's page and its
// slide picture under the whiteboard in a scroll area, the pen options panel and the manager,
// wired together. Its signals are the entry points of the course area's message routing, which
// reaches them through the interface entries.
class HtmlCourseView : public QWidget, public HtmlCourseViewInterface
{
    Q_OBJECT
public:
    explicit HtmlCourseView(QWidget *parent = nullptr);
    ~HtmlCourseView() override;

    // The view itself is the widget the course area places.
    QWidget *htmlWidget() override { return this; }
    bool openHtmlFile(const QString &fileIdAll, const QString &fileName,
                      GlobalEnum::PPMFromType origin) override;
    bool closeHtmlFile() override;
    bool clearHtmlState() override;
    void setHtmlEnable(bool flag) override;

    void changeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin) override;
    void changeHtmlRate(int rate, GlobalEnum::PPMFromType origin) override;
    void setHtmlStep(const QString &fileIdAll, int page, int step) override;
    void setHtmlRate(int rate) override;
    void htmlScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin) override;
    void htmlDrawGraph(const DrawSignal &signal, GlobalEnum::PPMFromType origin) override;
    void htmlDrawGraphAll(const PPtMessage &message) override;
    void sendBoardLate(const QString &uid, quint32 &count) override;
    void sendHtmlLate(const QString &uid) override;

    // These accessors return raw pointers the view still owns. They stay valid only until the view
    // is destroyed.
    CourseToolView *toolView() const { return toolBar; }
    HtmlCourseManager *manager() const { return courseManager; }
    DrawBoard *drawBoard() const { return board; }
    QLabel *pictureLabel() const { return label; }
    QWebView *webView() const { return web; }

signals:
    void signalMaximizeButtonToggled(bool checked);
    void signalChangeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin);
    void signalChangeHtmlRate(int rate, GlobalEnum::PPMFromType origin);
    void signalSetHtmlStep(QString fileIdAll, int page, int step);
    void signalSetHtmlRate(int rate);
    void signalHtmlScrollAreaMove(int x, int y, GlobalEnum::PPMFromType origin);
    void signalHtmlDrawGraph(DrawSignal signal, GlobalEnum::PPMFromType origin);
    void signalHtmlDrawGraphAll(PPtMessage message);
    // count is a reference, so a receiver can only return a value through a direct connection.
    void signalSendBoardLate(QString uid, quint32 &count);
    void signalSendHtmlLate(QString uid);
    // The manager's outgoing messages are connected straight to this signal, which the course area
    // relays.
    void signalSendPPtMessageOut(PPtMessage message);

public slots:
    void onLeftButtonClicked();
    void onRightButtonClicked();
    void onPageComboboxChanged(QString text, int page);
    void onRationComboboxChanged(QString text, double rate);
    void slotCenterSpacerChange(QSize centre, QSize content);

private:
    Q_DISABLE_COPY(HtmlCourseView)

    void refreshPageCombo();

    // The designer form, created and deleted by this view.
    Ui::HtmlCourseView *ui;
    CourseToolOptionWidget *optionPanel;
    CourseToolView *toolBar;
    QWebView *web;
    DrawBoard *board;
    QLabel *label;
    HtmlCourseManager *courseManager;
    // The layout lives on the scroll area's contents widget and holds the board, the web view and
    // the label.
    QStackedLayout *stack;
};
