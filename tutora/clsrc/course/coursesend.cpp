#include "course/coursesend.h"

#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"

namespace CourseSend {

bool encodes(const PPtMessage &message)
{
    QString packet;
    return TSProtocolAnalysis::sendPPtMessage(message, packet);
}

bool toClass(const PPtMessage &message)
{
    QString packet;
    if (!TSProtocolAnalysis::sendPPtMessage(message, packet) || !g_socketClientManager)
        return false;
    return g_socketClientManager->sendServerForwardSchoolClass(packet, QStringLiteral("0"));
}

bool toPerson(const QString &userId, const PPtMessage &message)
{
    QString packet;
    if (!TSProtocolAnalysis::sendPPtMessage(message, packet) || !g_socketClientManager)
        return false;
    return g_socketClientManager->sendServerForwardPersonal(userId, packet, QStringLiteral("0"));
}

} // namespace CourseSend
