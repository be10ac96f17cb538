/*
 * Encodes courseware messages with TSProtocolAnalysis and forwards them through the global socket
 * manager. ownStroke and passOnReceived decide where a stroke goes: to the class, to the tablet or
 * nowhere.
 */
#include "course/coursesend.h"

#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"

#include <QtDebug>

namespace CourseSend {

bool encodes(const PPtMessage &message)
{
    QString packet;
    // The packet is discarded; only whether encoding succeeds is returned.
    return TSProtocolAnalysis::sendPPtMessage(message, packet);
}

bool toClass(const PPtMessage &message)
{
    QString packet;
    // Also false when no socket manager exists.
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

bool ownStroke(StrokeMerge &merge, const DrawSignal &signal, PPtMessage &message)
{
    if (signal.getShapeType() == DrawSignal::Text) {
        message.setDrawSignal(signal);
    } else {
        DrawSignal due;
        // False while the merge window still holds the stroke back.
        if (!merge.takeOutgoing(signal, due))
            return false;
        message.setDrawSignal(due);
    }
    // A listener gets false, yet message still holds the due stroke. The class send's own result
    // is ignored.
    if (!g_isLect || !encodes(message))
        return false;
    toClass(message);
    return true;
}

// FromOwnUi breaks out to the warning.
bool passOnReceived(const PPtMessage &message, GlobalEnum::PPMFromType origin)
{
    switch (origin) {
    case GlobalEnum::FromServer:
        return true;
    case GlobalEnum::FromPad:
        toClass(message);
        return false;
    case GlobalEnum::FromOwnUi:
        break;
    }
    qWarning().noquote() << "the stroke from the own user interface is not passed on! ppmType:"
                         << message.getPpmType();
    return false;
}

} // namespace CourseSend
