/*
 * Serializes a StreamMediaMessage with TSProtocolAnalysis and hands the text to the global socket
 * client manager's class-wide or personal forward; the result is that forward's own result.
 */
#include "media/streamcontrolsender.h"

#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

bool StreamControlSender::sendToClass(const StreamMediaMessage &message)
{
    LOG_ENTRY(Debug) << "smmType:" << message.getSmmType();
    QString text;
    // A missing socket client manager or a message that fails to serialize returns false before
    // anything is sent.
    if (!g_socketClientManager || !TSProtocolAnalysis::sendStreamMediaMessage(message, text))
        return false;
    return g_socketClientManager->sendServerForwardSchoolClass(text, QStringLiteral("0"));
}

bool StreamControlSender::sendToUser(const QString &userId, const StreamMediaMessage &message)
{
    LOG_ENTRY(Debug) << "userId:" << userId << "smmType:" << message.getSmmType();
    QString text;
    if (!g_socketClientManager || !TSProtocolAnalysis::sendStreamMediaMessage(message, text))
        return false;
    return g_socketClientManager->sendServerForwardPersonal(userId, text, QStringLiteral("0"));
}
