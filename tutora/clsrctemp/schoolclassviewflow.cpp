// The school-class board while the lesson runs: on- and offline, the enrolled students, late
// joiners, raised hands, the frame lock while recording, and leaving.
#include "clsrctemp/schoolclassview.h"

#include "container/userinfohash.h"
#include "chat/chatview.h"
#include "course/centerview.h"
#include "maintool/toolview.h"
#include "mainmenu/menuview.h"
#include "media/mediaviewinterface.h"
#include "profession/boardframelock.h"
#include "profession/boardlatestate.h"
#include "record/recordscreenmanager.h"
#include "record/recordui.h"
#include "socketclientmanager.h"
#include "userinfo/coursestudents.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/logentry.h"
#include "viewui/tiplabel.h"
#include "window/titleview.h"

void SchoolClassView::clientOnline()
{
    LOG_ENTRY(Info);
    // The states are cleared before the requests go out, so the replies fill fresh states.
    g_userInfoHash.clearUserStates();
    if (g_socketClientManager) {
        g_socketClientManager->sendUserRequest();
        g_socketClientManager->sendFileList();
    }
    centerView->resetToDefaultView();
    centerView->clearCourseState();
    menuView->resetMenuState();
    // Undoes the disabling done by clientOffline.
    setEnabled(true);
    // The enrolled students are fetched again over HTTP; the reply is stored by slotSaveUserList.
    slotRequestUserList();
}

void SchoolClassView::clientOffline()
{
    LOG_ENTRY(Info);
    // Individual mutes end with the link: the students' pictures show them unmuted again.
    for (const QString &uid : qAsConst(g_noTalkUserList)) {
        // The entry is changed on a copy and written back with insertUserInfo, and its picture is
        // rebuilt to match; users no longer in the hash are skipped.
        UserInfo info;
        if (!g_userInfoHash.selectUserInfo(uid, info))
            continue;
        info.setMuted(false);
        info.createHeadPixmap();
        g_userInfoHash.insertUserInfo(info);
    }
    // The mute list is cleared only after the loop above has read it.
    g_courseStudents.clear();
    g_noTalkUserList.clear();
    g_teacherInfoList.clear();
    g_userInfoHash.clearUserStates();
    if (mediaView) {
        mediaView->stopPushStreamLect();
        mediaView->stopAllPullStream();
    }
    userInfoView->slotResetUserInfoView();
    centerView->setCourseEnable(true);
    centerView->pauseVideoCourse();
    // The board stays disabled until clientOnline enables it again.
    setEnabled(false);
}

void SchoolClassView::slotRequestUserList()
{
    // Without the HTTP manager nothing is requested and the stored list stays as it is.
    if (!g_httpClientManager)
        return;
    g_httpClientManager->sendRequestUserList(g_userId, QString::number(g_parentId),
                                             QString::number(g_classType));
}

void SchoolClassView::slotSaveUserList(QString json)
{
    CourseStudents::storeReply(json);
}

void SchoolClassView::slotClassBeginOrEnd(bool begun)
{
    LOG_ENTRY(Info) << "begun:" << begun;
    // The class panel's lesson start and end drive the recording; the WebRTC panel asks the
    // recording bar itself.
    if (g_autoRecord && (g_classType == 6 || g_classType == 7))
        emit recordUI->signalRecordStartOrEndIn(begun);
    // Forwarded on every call, whether or not a recording was started.
    emit signalClassBeginOrEnd(begun);
}

// ---- frame lock -----------------------------------------------------------------------------

void SchoolClassView::slotRecordStateChange(bool on)
{
    LOG_ENTRY(Info) << "recording:" << on;
    // applyFrameLock reads both recording and screenLocked, so each slot stores its own flag
    // before the lock is computed again.
    recording = on;
    applyFrameLock();
}

void SchoolClassView::slotLockStateChange(bool locked)
{
    screenLocked = locked;
    applyFrameLock();
}

void SchoolClassView::slotTitleMainViewEnable()
{
    // Recomputes the lock from the stored flags without changing them.
    applyFrameLock();
}

void SchoolClassView::applyFrameLock()
{
    BoardFrameLock::apply(titleView, recording, screenLocked);
}

// ---- late joiner and chat marker ----------------------------------------------------------

void SchoolClassView::sendLateState(QString uid)
{
    LOG_ENTRY(Info) << "uid:" << uid;
    BoardLateState::send(uid, {centerView, menuView, answerCard, toolView, mediaView, chatView, praiseView});
}

void SchoolClassView::slotUserChatTip(QString target, bool show)
{
    // Only messages to the class itself toggle the chat tab marker; any other target is ignored.
    if (target == g_classId)
        chatTip->setTipVisible(show);
}

// ---- hand-up --------------------------------------------------------------------------------

void SchoolClassView::slotUserInfoHandUpChange(QString uid, bool up)
{
    UserInfo info;
    // A raise needs the user's info, while a lower needs only the uid; a lower for an unknown uid
    // is ignored.
    const bool known = g_userInfoHash.selectUserInfo(uid, info);
    if (up) {
        if (!known)
            qDebug() << "该用户已下线" << uid;
        else
            handUpList.raise(info);
    } else if (known) {
        handUpList.lower(uid);
    }
    // While the list window is open its closing reports the count.
    if (!handUpListShown)
        emit signalShowHandUpNum(handUpList.count());
}

void SchoolClassView::slotHandControlButtonClicked(int x, int y)
{
    LOG_ENTRY(Debug) << "hands:" << handUpList.count();
    // With no raised hands no list is shown, and the lock signal is sent instead.
    if (handUpList.isEmpty()) {
        emit signalHandControlLock();
        return;
    }
    // Set before the list goes out, so the count updates from slotUserInfoHandUpChange wait until
    // slotHandUpListClosed.
    handUpListShown = true;
    emit signalShowHandUpListView(handUpList.list());
    // The list is placed 50 pixels right of and below the click: a click at (200, 100) puts it at
    // (250, 150).
    handUpTitle->move(x + 50, y + 50);
}

void SchoolClassView::slotHandUpListClosed()
{
    handUpListShown = false;
    emit signalShowHandUpNum(handUpList.count());
}

// ---- leaving --------------------------------------------------------------------------------

bool SchoolClassView::stopRecordingBeforeClose()
{
    if (!recordUI->checkRecordingOnExit())
        return false;
    // The bar reports the end of this recording by signalRecordEnd, which closes the board.
    recordUI->OnStartStopRecord(false);
    if (mediaView)
        mediaView->stopPushStreamLect();
    // The course page is saved so that it can be kept after the board closes.
    centerView->saveCurrentPageState();
    return true;
}

void SchoolClassView::endMediaWithoutEventLoop(int waitMs)
{
    LOG_ENTRY(Info) << "recording:" << recording;
    // The stop is requested whatever the recording flag says.
    recordUI->OnStartStopRecord(false);
    if (mediaView) {
        mediaView->stopPushStreamLect();
        mediaView->stopAllPullStream();
    }
    RecordScreenManager *recordings = recordUI->recordManager();
    // With no event loop, signalRecordEnd cannot arrive, so this waits at most waitMs and then
    // removes the files that ended empty.
    recordings->waitRecordersEnded(waitMs);
    recordings->dropEndedEmptyFiles();
}

void SchoolClassView::slotLogoutClose()
{
    LOG_ENTRY(Info) << "recording:" << recording;
    // Every known user's praise count goes back to zero before leaving.
    for (const QString &uid : g_userInfoHash.selectUserIdList()) {
        UserInfo info;
        if (!g_userInfoHash.selectUserInfo(uid, info))
            continue;
        info.setPraiseCount(0);
        g_userInfoHash.insertUserInfo(info);
    }
    // When a recording has to end first, the close comes later through slotRecordEnd.
    if (!stopRecordingBeforeClose())
        emit signalClose();
}

void SchoolClassView::slotNoticeConfirmed()
{
    LOG_ENTRY(Info) << "recording:" << recording;
    // A running recording is ended and closed properly before the board goes.
    if (!stopRecordingBeforeClose())
        emit signalClose();
}

void SchoolClassView::slotRecordEnd()
{
    LOG_ENTRY(Info);
    emit signalClose();
}

void SchoolClassView::slotForceClassEnd()
{
    qDebug() << "assistanceTeacher force class End!";
    // A forced end leaves by the same path as a logout, including the praise reset.
    slotLogoutClose();
}
