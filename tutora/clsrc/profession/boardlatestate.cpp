/*
 * Sends a late joiner the state of each board part in a fixed order, then a closing control
 * message forwarded to that user alone.
 */
#include "profession/boardlatestate.h"

#include "answercard.h"
#include "chat/chatview.h"
#include "course/centerview.h"
#include "maintool/toolview.h"
#include "mainmenu/menuview.h"
#include "media/mediaviewinterface.h"
#include "message/ctrlmessage.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "view/praiseview.h"
#include "utils/globalvalues.h"

void BoardLateState::send(const QString &uid, const Parts &parts)
{
    // The joiner applies the lines in this order: page first, the closing line last.
    parts.center->sendLateState(uid);
    parts.menu->sendLateState(uid);
    // Only the answer card, media and praise parts are checked for null; centre, menu, tool and
    // chat are used directly, so Parts must carry them.
    if (parts.answer)
        parts.answer->sendLateState(uid);
    parts.tool->sendLateState(uid);
    if (parts.media)
        parts.media->sendLateState(uid);
    parts.chat->sendLateState(uid);
    if (parts.praise)
        parts.praise->sendLateState(uid);
    sendFinished(uid);
}

bool BoardLateState::sendFinished(const QString &uid)
{
    CtrlMessage message;
    message.setCmType(CtrlMessage::LateFinished);
    message.setUserId(g_userId);
    QString packet;
    // False when the message cannot be packed, when no socket manager exists, or when the forward
    // reports failure.
    if (!TSProtocolAnalysis::sendCtrlMessage(message, packet))
        return false;
    return g_socketClientManager
           && g_socketClientManager->sendServerForwardPersonal(uid, packet, QStringLiteral("0"));
}
