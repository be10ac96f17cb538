#include "profession/boardlatestate.h"

#include "message/ctrlmessage.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"

bool BoardLateState::sendFinished(const QString &uid)
{
    CtrlMessage message;
    message.setCmType(CtrlMessage::LateFinished);
    message.setUserId(g_userId);
    QString packet;
    if (!TSProtocolAnalysis::sendCtrlMessage(message, packet))
        return false;
    return g_socketClientManager
           && g_socketClientManager->sendServerForwardPersonal(uid, packet, QStringLiteral("0"));
}
