/*
 * Builds the board's free-standing tool windows: the praise toast, and an IntegralView and a
 * device check, each inside a titled frame. Each is created without a Qt parent and deleted when
 * the board is destroyed. Signal connections wire each one to the user list, the global user
 * manager or the socket manager; the user list and socket manager are connected only when present.
 */
#include "profession/boardtoolwindows.h"

#include "media/mediaviewinterface.h"
#include "socketclientmanager.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfoview.h"
#include "utils/globalvalues.h"
#include "view/praiseview.h"
#include "viewui/devicesetmini.h"
#include "viewui/integralview.h"
#include "window/titleview.h"

#include <QObject>

void BoardToolWindows::deleteWithBoard(QObject *board, QObject *window)
{
    // Bound to the window: one deleted before the board is not deleted twice.
    QObject::connect(board, &QObject::destroyed, window, [window] { delete window; });
}

PraiseView *BoardToolWindows::buildPraise(QObject *board, UserInfoView *users)
{
    auto *praise = new PraiseView(nullptr);
    deleteWithBoard(board, praise);
    if (users)
        QObject::connect(praise, &PraiseView::signalPraiseBtnChanged, users,
                         &UserInfoView::slotPraiseButtonChanged);
    return praise;
}

TitleView *BoardToolWindows::buildIntegral(QObject *board, IntegralView *&view)
{
    // view is an out parameter, set first so the caller gets the view even though only the frame
    // is returned.
    view = new IntegralView(nullptr);
    auto *frame = new TitleView(view, QStringLiteral("积分"), kToolFrameFlags, nullptr);
    deleteWithBoard(board, frame);
    // The view's show-out signal opens the frame; qOverload picks the show() that takes no
    // arguments.
    QObject::connect(view, &IntegralView::signalShowOut, frame, qOverload<>(&TitleView::show));
    return frame;
}

TitleView *BoardToolWindows::buildDeviceCheck(QObject *board, MediaViewInterface *media,
                                              UserInfoView *users, DeviceSetMini *&check)
{
    // Without a media panel the device check gets no push stream.
    check = new DeviceSetMini(media ? media->getPushStreamInterface() : nullptr, nullptr);
    auto *frame = new TitleView(check, QStringLiteral("设备检测"), kToolFrameFlags, nullptr);
    deleteWithBoard(board, frame);
    // The lecturer-id signal from the global user manager is always connected; the links to the
    // user list and socket manager are made only when those exist.
    QObject::connect(&g_userInfoManager, &UserInfoManager::signalLectIdFirst, check,
                     &DeviceSetMini::slotLectIdFirst);
    if (users)
        QObject::connect(check, &DeviceSetMini::signalCameraButtonEnable, users,
                         &UserInfoView::slotCameraButtonEnable);
    if (g_socketClientManager)
        QObject::connect(g_socketClientManager, &SocketClientManager::readDeviceMessage, check,
                         &DeviceSetMini::slotReadDeviceMsg);
    return frame;
}
