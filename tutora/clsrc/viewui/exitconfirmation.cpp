/*
 * Wires a leave-class question to a board frame. The board frame's custom close shows a tool
 * window that holds the question; either button closes that window, and with CloseBoard the
 * confirm button also closes the board frame. The question and its frame are created without
 * parents, so this object deletes them.
 */
#include "viewui/exitconfirmation.h"

#include "viewui/logoutview.h"
#include "window/titleview.h"

#include <QPointer>

namespace {

constexpr unsigned int kQuestionFlags = 0x46;
const QSize kQuestionSize(220, 120);

} // namespace

ExitConfirmation::ExitConfirmation(TitleView *boardFrame, const QString &text, QObject *parent,
                                   Answer answer)
    : QObject(parent)
{
    // Type 0 leaves both the confirm and the cancel button visible.
    view = new LogoutView(0, nullptr);
    view->setText(text);
    view->setFixedSize(kQuestionSize);
    questionFrame = new TitleView(view, QStringLiteral("晨帆学苑"), kQuestionFlags, nullptr);
    questionFrame->setWindowFlag(Qt::Tool, true);
    connect(view, &LogoutView::signalClose, questionFrame, &QWidget::close);
    connect(view, &LogoutView::signalLogout, questionFrame, &QWidget::close);
    if (answer == CloseBoard) {
        QPointer<TitleView> board(boardFrame);
        connect(view, &LogoutView::signalLogout, boardFrame, [board] {
            if (board)
                board->close();
        });
    }
    // Each custom close shows the same question window again; it is built only once, here.
    connect(boardFrame, &TitleView::signalCustomClose, questionFrame,
            [this] { questionFrame->show(); });
}

ExitConfirmation::~ExitConfirmation()
{
    // Content first, then its frame: no deferred deletion is left for after the event loop.
    delete view;
    delete questionFrame;
}
