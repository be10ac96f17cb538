// The school-class board's classroom tools of the lecturer: the answer card with its result
// window and the roll call, each in a titled frame of its own.
#include "clsrctemp/schoolclassview.h"

#include "answercard.h"
#include "calltheroll.h"
#include "mainmenu/menuview.h"
#include "profession/boardtoolwindows.h"
#include "resultanalysis.h"
#include "socketclientmanager.h"
#include "userinfo/userinfomanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/titlebarwidget.h"
#include "window/titleview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Every tool frame built in this file gets these same flags, so the answer, result and roll-call
// frames share one frame style.
constexpr unsigned int kToolFrameFlags = 0x46;
// The roll call's starting size; the roll call may later ask for another through signalsReSetSize.
const QSize kCallRollSize(400, 300);

} // namespace

void SchoolClassView::answerInitial()
{
    LOG_ENTRY(Debug);
    // A set answerCard means the card, result window and their connections already exist;
    // connecting again would run each slot twice per signal.
    if (answerCard)
        return;
    // The content widgets have no parent; each is wrapped in its own TitleView, and
    // deleteWithBoard ties those frames to the board's lifetime.
    answerCard = new AnswerCard(nullptr);
    resultAnalysis = new ResultAnalysis(nullptr);
    // Pins the card to the size it had when it was built, so the frame around it cannot stretch
    // it.
    answerCard->setFixedSize(answerCard->size());
    answerTitle = new TitleView(answerCard, QStringLiteral("答题"), kToolFrameFlags, nullptr);
    resultTitle = new TitleView(resultAnalysis, QStringLiteral("答题结果"), kToolFrameFlags, nullptr);
    BoardToolWindows::deleteWithBoard(this, answerTitle);
    BoardToolWindows::deleteWithBoard(this, resultTitle);

    connect(answerCard, &AnswerCard::signalStartQustion, this, &SchoolClassView::signalStartQustion);
    connect(this, &SchoolClassView::singalsetOnlineSum, answerCard, &AnswerCard::setOnlineSum);
    connect(this, &SchoolClassView::signalUserLogout, answerCard, &AnswerCard::userLogout);
    // Without the socket manager the card receives no answer results.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalShowAnswerInfo, answerCard,
                &AnswerCard::onResulltInfo);
    // The card's hide request is routed through the menu, so the card itself or the menu can end
    // the question: the card frame hides and the result frame shows.
    if (menuView) {
        connect(menuView, &MenuView::signalAnswerButtonClicked, answerTitle, [this] { answerTitle->show(); });
        connect(answerCard, &AnswerCard::signalHideAnsercard, menuView, &MenuView::signalHideAnsercard);
        connect(menuView, &MenuView::signalHideAnsercard, answerTitle, [this] {
            answerTitle->hide();
            resultTitle->show();
        });
    }
    connect(answerCard, &AnswerCard::signalShowAnalysis, resultAnalysis, &ResultAnalysis::showAnalysis);
}

void SchoolClassView::callRollInitial()
{
    LOG_ENTRY(Debug);
    // Same build-once guard as answerInitial.
    if (callTheRoll)
        return;
    callTheRoll = new CallTheRoll(nullptr);
    callRollTitle = new TitleView(callTheRoll, QStringLiteral("课堂点名"), kToolFrameFlags, nullptr);
    callTheRoll->setFixedSize(kCallRollSize);
    BoardToolWindows::deleteWithBoard(this, callRollTitle);

    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalCallRollResponse, callTheRoll,
                &CallTheRoll::onStudentResponse);
        connect(g_socketClientManager, &SocketClientManager::signalClassCallRoll, callTheRoll,
                &CallTheRoll::slotClassCallRoll);
    }
    connect(&g_userInfoManager, &UserInfoManager::signalUserInfoOnline, callTheRoll,
            &CallTheRoll::onAddStudentList);
    if (menuView)
        connect(menuView, &MenuView::signalRollCallButtonClicked, callRollTitle,
                [this] { callRollTitle->show(); });
    connect(callTheRoll, &CallTheRoll::signalsReSetSize, this, &SchoolClassView::reSetCallTheRollSize);
    // slotShowTip is overloaded; qOverload picks the form that takes a duration.
    connect(callTheRoll, &CallTheRoll::showMessageTip, this, qOverload<QString, uint>(&SchoolClassView::slotShowTip));
}

void SchoolClassView::sendAnswerLateState(const QString &uid)
{
    if (answerCard)
        answerCard->sendLateState(uid);
}

void SchoolClassView::reSetCallTheRollSize(int width, int height)
{
    LOG_ENTRY(Debug) << width << height;
    // Before callRollInitial has run there is nothing to resize.
    if (!callTheRoll || !callRollTitle)
        return;
    callTheRoll->setFixedSize(width, height);
    // The frame is the content, its shadow band on every side and the title bar.
    const QMargins band = callRollTitle->form().titleViewLayout->contentsMargins();
    const int barHeight = callRollTitle->form().titleWidget->height();
    callRollTitle->setFixedSize(width + band.left() + band.right(),
                                height + band.top() + band.bottom() + barHeight);
    // The frame is centred over its parent if it has one; otherwise over the available area of its
    // screen, or of the primary screen.
    QRect over;
    if (QWidget *parent = callRollTitle->parentWidget()) {
        over = parent->frameGeometry();
    } else {
        QScreen *at = callRollTitle->screen() ? callRollTitle->screen() : QGuiApplication::primaryScreen();
        if (at)
            over = at->availableGeometry();
    }
    // Example: a 1920 by 1040 area at the origin and a 420 by 350 frame place the frame at (750,
    // 345). With no screen at all the rectangle stays invalid and the frame does not move.
    if (over.isValid())
        callRollTitle->move(over.x() + (over.width() - callRollTitle->width()) / 2,
                            over.y() + (over.height() - callRollTitle->height()) / 2);
}
