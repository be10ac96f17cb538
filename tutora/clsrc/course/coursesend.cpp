#include "course/coursesend.h"

#include "message/tsprotocolanalysis.h"
#include "paint/drawboard.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"

#include <QtDebug>
#include <cmath>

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

bool padToClass(const PPtMessage &message)
{
    if (!g_isLect) {
        qWarning().noquote() << "the tablet's action is not sent, not the lecturer! ppmType:"
                             << message.getPpmType();
        return false;
    }
    return toClass(message);
}

bool toPerson(const QString &userId, const PPtMessage &message)
{
    QString packet;
    if (!TSProtocolAnalysis::sendPPtMessage(message, packet) || !g_socketClientManager)
        return false;
    return g_socketClientManager->sendServerForwardPersonal(userId, packet, QStringLiteral("0"));
}

bool toClass(const VideoCourseMessage &message)
{
    QString packet;
    if (!TSProtocolAnalysis::sendVideoCourseMessage(message, packet) || !g_socketClientManager)
        return false;
    return g_socketClientManager->sendServerForwardSchoolClass(packet, QStringLiteral("0"));
}

bool toPerson(const QString &userId, const VideoCourseMessage &message)
{
    QString packet;
    if (!TSProtocolAnalysis::sendVideoCourseMessage(message, packet) || !g_socketClientManager)
        return false;
    return g_socketClientManager->sendServerForwardPersonal(userId, packet, QStringLiteral("0"));
}

bool ownStroke(StrokeMerge &merge, const DrawSignal &signal, PPtMessage &message)
{
    if (signal.getShapeType() == DrawSignal::Text) {
        message.setDrawSignal(signal);
    } else {
        DrawSignal due;
        if (!merge.takeOutgoing(signal, due))
            return false;
        message.setDrawSignal(due);
    }
    if (!g_isLect || !encodes(message))
        return false;
    toClass(message);
    return true;
}

bool routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin, bool ownToTablet)
{
    switch (origin) {
    case GlobalEnum::FromOwnUi:
        if (g_isLect)
            toClass(message);
        return g_isLect || ownToTablet;
    case GlobalEnum::FromServer:
        return true;
    case GlobalEnum::FromPad:
        padToClass(message);
        return false;
    }
    return false;
}

bool routeScroll(const PPtMessage &message, GlobalEnum::PPMFromType origin)
{
    switch (origin) {
    case GlobalEnum::FromOwnUi:
        if (!g_isLect || !encodes(message))
            return false;
        toClass(message);
        return true;
    case GlobalEnum::FromServer:
        return encodes(message);
    case GlobalEnum::FromPad:
        padToClass(message);
        return false;
    }
    return false;
}

bool passOnReceived(const PPtMessage &message, GlobalEnum::PPMFromType origin)
{
    switch (origin) {
    case GlobalEnum::FromServer:
        return true;
    case GlobalEnum::FromPad:
        padToClass(message);
        return false;
    case GlobalEnum::FromOwnUi:
        break;
    }
    qWarning().noquote() << "the stroke from the own user interface is not passed on! ppmType:"
                         << message.getPpmType();
    return false;
}

bool scroll(PPtMessage &message, int x, int y, double scale, GlobalEnum::PPMFromType origin,
            QPoint &viewPoint, const std::function<void(const PPtMessage &)> &tablet)
{
    const bool own = origin == GlobalEnum::FromOwnUi;
    message.setPoint(own ? QPoint(int(std::trunc(x / scale)), int(std::trunc(y / scale)))
                         : QPoint(x, y));
    if (routeScroll(message, origin))
        tablet(message);
    if (own)
        return false;
    viewPoint = QPoint(int(std::trunc(x * scale)), int(std::trunc(y * scale)));
    return true;
}

void receiveStroke(StrokeMerge &merge, const DrawSignal &signal, const PPtMessage &frame,
                   GlobalEnum::PPMFromType origin, DrawBoard *board,
                   const std::function<void(const PPtMessage &)> &tablet)
{
    const QList<DrawSignal> due = merge.takeIncoming(signal);
    for (const DrawSignal &each : due) {
        PPtMessage message(frame);
        message.setDrawSignal(each);
        if (passOnReceived(message, origin))
            tablet(message);
        board->drawGraphIn(each);
    }
}

} // namespace CourseSend
