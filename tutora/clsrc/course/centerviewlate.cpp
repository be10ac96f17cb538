// CenterView: its parts of the late joiner's catch-up.
#include "course/centerview.h"

#include "container/userinfohash.h"
#include "course/htmlcourseviewinterface.h"
#include "course/picturecourseview.h"
#include "course/videocourseviewinterface.h"
#include "dao/userfiledao.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

// On a lecturer's side this returns at once. Elsewhere the catch-up is asked for only while the
// user hash reports a state for the lecturer, so a joiner with no lecturer present starts nothing.
void CenterView::slotSendLateStart()
{
    LOG_ENTRY(Info);
    if (GlobalFunc::isCurrentUserLect()) {
        qWarning().noquote() << "CenterView::slotSendLateStart isLect:" << true;
        return;
    }
    if (g_userInfoHash.selectUserState(g_lectId))
        emit signalSendLateStart();
}

void CenterView::slotSendFileLate(QString pid, quint32 &count)
{
    // count is zeroed first, so a failed file-list read reports no files to wait for.
    count = 0;
    LOG_ENTRY(Info) << "pid:" << pid;
    QList<UserFile> files;
    if (!UserFileDao().selectUserFileList(g_userId, files, 1))
        return;
    // Each id must split at '_' into exactly two parts, and only ids whose second part is "1" are
    // requested for the joiner. For example, "ab12_1" sends a request for "ab12" with "1", while
    // "ab12_0" is passed over and a malformed id is logged and skipped.
    for (const UserFile &file : files) {
        const QStringList parts = file.fileIdAll().split(QLatin1Char('_'));
        if (parts.size() != 2) {
            qCritical().noquote() << "LateCtrlManager::sendFileLate the strList length error! pid:"
                                  << pid;
            continue;
        }
        // Only a request that left is counted: the joiner waits for exactly these files.
        if (parts.at(1) == QLatin1String("1") && g_socketClientManager
            && g_socketClientManager->sendTFile(parts.at(0), QStringLiteral("1"), pid))
            ++count;
    }
}

void CenterView::slotSendDrawLate(QString pid, quint32 &count)
{
    quint32 pictureCount = 0;
    // Each stage counts into its own variable, so a missing HTML5 view adds zero to the sum.
    emit pictureCourseView->signalSendBoardLate(pid, pictureCount);
    quint32 htmlCount = 0;
    if (htmlCourseView)
        htmlCourseView->sendBoardLate(pid, htmlCount);
    count = pictureCount + htmlCount;
}

void CenterView::sendLateState(const QString &uid)
{
    // Type 4 shares the video page with type 3, as in showFile. The default page and any other
    // type send no state.
    switch (currentCourseType) {
    case PicturePage:
        emit pictureCourseView->signalSendPictureLate(uid);
        break;
    case HtmlPage:
        if (htmlCourseView)
            htmlCourseView->sendHtmlLate(uid);
        break;
    case 3:
    case 4:
        if (videoCourseView)
            videoCourseView->sendVideoLate(uid);
        break;
    default:
        break;
    }
}
