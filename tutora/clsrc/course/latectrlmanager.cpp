/*
 * Runs the late joiner's catch-up as control messages forwarded through the server to one person.
 * The joiner sends LateRequest and starts a single-shot timer. The lecturer answers with
 * LateAccepted, emits a signal to send one stage's items, then sends LateStageSent with how many
 * went out. The joiner counts items arriving through signalLateCountInc, and once the count
 * reaches the announced sum it sends LateStageReceived. That makes the lecturer move on from
 * course files to page strokes, then board strokes, and finally the status. Progress restarts the
 * running timer; if the timer fires, the joiner stops counting and asks again once.
 */
#include "course/latectrlmanager.h"

#include "container/userinfohash.h"
#include "course/latepersonhash.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QTimer>

LateCtrlManager::LateCtrlManager(QObject *parent) : QObject(parent), timeout(new QTimer(this))
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // Only a lecturer gets a person table. Elsewhere personHash stays null, which is why the
    // lecturer-side messages check it.
    if (GlobalFunc::isCurrentUserLect())
        personHash = new LatePersonHash;
    // A single-shot timer: one whole period without progress ends the catch-up.
    timeout->setSingleShot(true);
    timeout->setInterval(timeoutMs);
    connect(timeout, &QTimer::timeout, this, &LateCtrlManager::onTimeout);
}

LateCtrlManager::~LateCtrlManager()
{
    LOG_ENTRY(Info);
    delete personHash;
}

void LateCtrlManager::setTimeoutMs(int ms)
{
    // The value is kept at 1 ms or more, so 0 or -5 becomes 1. It also bounds the lecturer's check
    // for repeated requests.
    timeoutMs = qMax(1, ms);
    timeout->setInterval(timeoutMs);
}

QString LateCtrlManager::ownId()
{
    // Type-5 users sign with the account id, all others with the user id.
    return GlobalFunc::isCurrentUserType5() ? g_accountId : g_userId;
}

CtrlMessage LateCtrlManager::message(CtrlMessage::CtrlMessageType type) const
{
    CtrlMessage out;
    out.setCmType(type);
    out.setUserId(ownId());
    return out;
}

CtrlMessage LateCtrlManager::stageMessage(CtrlMessage::CtrlMessageType type,
                                          CtrlMessage::LateCtrlType lct, quint32 count) const
{
    CtrlMessage out = message(type);
    out.setLateCtrlType(lct);
    out.setLateCountSum(count);
    return out;
}

bool LateCtrlManager::sendCtrlMessageToPerson(const QString &pid, const CtrlMessage &msg)
{
    QString text;
    // If the message cannot be turned into text, nothing is sent and false is returned.
    if (!TSProtocolAnalysis::sendCtrlMessage(msg, text))
        return false;
    qDebug().noquote() << "msg:" << text << "pid:" << pid;
    // False is also returned when no socket client manager exists.
    return g_socketClientManager
           && g_socketClientManager->sendServerForwardPersonal(pid, text, QStringLiteral("0"));
}

// ---- joiner side ----------------------------------------------------------------------------

void LateCtrlManager::slotLateMessageStart()
{
    if (GlobalFunc::isCurrentUserLect()) {
        qWarning().noquote() << "late start lect!";
        return;
    }
    // One catch-up at a time: a second start while one runs would count every item twice.
    if (requested) {
        qWarning().noquote() << "late start while a catch-up runs! stage:" << stage;
        return;
    }
    // A start from outside restores the single automatic retry.
    retried = false;
    sendRequest();
}

void LateCtrlManager::sendRequest()
{
    qInfo().noquote() << "latectrl begin::1";
    // requested is set before sending, so a second start is refused even if the send fails.
    requested = true;
    sendCtrlMessageToPerson(g_lectId, message(CtrlMessage::LateRequest));
    // Later restarts happen only while this timer is active, so a timed-out catch-up is not
    // revived by stray items.
    timeout->start();
}

void LateCtrlManager::startCounting()
{
    lateCount = 0;
    // -1 means no stage has been announced yet, so completeStageIfDone waits even if items arrive
    // first.
    lateCountSum = -1;
    stage = 0;
    counting = true;
    // UniqueConnection stops a repeated acceptance from connecting the slot twice, which would
    // count every item twice.
    connect(this, &LateCtrlManager::signalLateCountInc, this, &LateCtrlManager::slotLateCountInc,
            Qt::UniqueConnection);
}

void LateCtrlManager::stopCounting()
{
    counting = false;
    // After this, emitted counts are ignored until the next acceptance.
    disconnect(this, &LateCtrlManager::signalLateCountInc, this,
               &LateCtrlManager::slotLateCountInc);
}

void LateCtrlManager::slotLateCountInc(CtrlMessage::LateCtrlType type)
{
    ++lateCount;
    qDebug().noquote() << "lateCount:" << lateCount << "lateCountSum:" << lateCountSum
                       << "cmlct:" << int(type);
    if (timeout->isActive())
        timeout->start();
    completeStageIfDone();
}

void LateCtrlManager::completeStageIfDone()
{
    // For example, with 3 announced, a count of 2 returns here, and the third item sends
    // LateStageReceived with the stage and 3. An announced 0 completes the stage as soon as it
    // arrives.
    if (lateCountSum < 0 || lateCount < lateCountSum)
        return;
    sendCtrlMessageToPerson(g_lectId,
                            stageMessage(CtrlMessage::LateStageReceived,
                                         CtrlMessage::LateCtrlType(stage), quint32(lateCountSum)));
    // Reset so the next stage counts from zero and waits for its own announcement.
    lateCount = 0;
    lateCountSum = -1;
}

void LateCtrlManager::onTimeout()
{
    qWarning().noquote() << "late catch-up timed out! stage:" << stage << "lateCount:" << lateCount
                         << "lateCountSum:" << lateCountSum << "retried:" << retried;
    // Counting stops and requested is cleared before the retry, so sendRequest starts a clean
    // request. The stage reported is the last one announced.
    stopCounting();
    requested = false;
    emit signalLateTimeout(stage);
    // Only one automatic retry per start; a second time-out only emits the signal.
    if (!retried) {
        retried = true;
        sendRequest();
    }
}

// ---- lecturer side --------------------------------------------------------------------------

void LateCtrlManager::answerRequest(const QString &pid)
{
    // Requests from users missing from the user table are dropped.
    if (!g_userInfoHash.selectUserState(pid)) {
        qWarning().noquote() << "late request from a user not present! pid:" << pid;
        return;
    }
    if (personHash->containsPerson(pid)) {
        // A joiner whose catch-up runs asked again: sending everything twice would spoil its
        // counts. After the time-out the request starts a fresh catch-up.
        if (personHash->personAgeMs(pid) < timeoutMs) {
            qWarning().noquote() << "late request while its catch-up runs! pid:" << pid;
            return;
        }
        personHash->deletePersonState(pid);
    }
    qInfo().noquote() << "latectrl begin::2";
    // LateAccepted goes first so the joiner is counting before any item arrives. The count filled
    // in by the send signal is announced after that.
    sendCtrlMessageToPerson(pid, message(CtrlMessage::LateAccepted));
    quint32 count = 0;
    emit signalSendFileLate(pid, count);
    sendCtrlMessageToPerson(pid, stageMessage(CtrlMessage::LateStageSent,
                                              CtrlMessage::LateCourseFile, count));
    personHash->setPersonState(pid, CtrlMessage::LateCourseFile);
}

void LateCtrlManager::stageReceived(const QString &pid, const CtrlMessage &received)
{
    quint32 count = 0;
    // Each confirmed stage triggers the next one. After board strokes the person's state is
    // removed and the status is sent without being counted.
    switch (received.getLateCtrlType()) {
    case CtrlMessage::LateCourseFile:
        emit signalSendDrawLate(pid, count);
        sendCtrlMessageToPerson(pid, stageMessage(CtrlMessage::LateStageSent,
                                                  CtrlMessage::LatePageDraw, count));
        personHash->setPersonState(pid, CtrlMessage::LatePageDraw);
        break;
    case CtrlMessage::LatePageDraw:
        emit signalSendBoardLate(pid, count);
        sendCtrlMessageToPerson(pid, stageMessage(CtrlMessage::LateStageSent,
                                                  CtrlMessage::LateBoardDraw, count));
        personHash->setPersonState(pid, CtrlMessage::LateBoardDraw);
        break;
    case CtrlMessage::LateBoardDraw:
        qInfo().noquote() << "latectrl end::1 ";
        personHash->deletePersonState(pid);
        emit signalSendStatusLate(pid);
        break;
    default:
        qWarning().noquote() << "unknow lctType:" << int(received.getLateCtrlType());
        break;
    }
}

// ---- both sides -----------------------------------------------------------------------------

void LateCtrlManager::readCtrlMessage(const CtrlMessage &msg)
{
    // The sender's id, which is where lecturer-side replies go.
    const QString pid = msg.getUserId();
    switch (msg.getCmType()) {
    case CtrlMessage::LateStageSent:
        // If the items already reached the announced sum, the stage completes right here.
        lateCountSum = int(msg.getLateCountSum());
        stage = int(msg.getLateCtrlType());
        if (timeout->isActive())
            timeout->start();
        completeStageIfDone();
        break;
    case CtrlMessage::LateStageReceived:
        if (personHash)
            stageReceived(pid, msg);
        break;
    case CtrlMessage::UICtrl:
        // Only UI types 0 to 3 are passed on; others are logged.
        if (msg.getUiCtrlType() >= 0 && msg.getUiCtrlType() <= 3)
            emit signalChangeUIType(msg.getUiCtrlType());
        else
            qWarning().noquote() << "unknow UICtrlType:" << msg.getUiCtrlType();
        break;
    case CtrlMessage::UICtrlNoAction:
        break;
    case CtrlMessage::LateRequest:
        if (personHash)
            answerRequest(pid);
        break;
    case CtrlMessage::LateAccepted:
        qInfo().noquote() << "latectrl begin::3 ";
        // Counts are reset at acceptance, so items from an earlier catch-up do not carry over.
        startCounting();
        if (timeout->isActive())
            timeout->start();
        break;
    case CtrlMessage::LateFinished:
        qInfo().noquote() << "latectrl end::2 ";
        // The catch-up ends: counting, the timer and the request flag are cleared, and the sender
        // gets an acknowledgement.
        stopCounting();
        timeout->stop();
        requested = false;
        sendCtrlMessageToPerson(pid, message(CtrlMessage::LateFinishAck));
        break;
    case CtrlMessage::LateFinishAck:
        qInfo().noquote() << "latectrl end::3 ";
        break;
    default:
        qWarning().noquote() << "unknow ctType:" << msg.getCmType();
        break;
    }
}
