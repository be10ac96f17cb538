/*
 * Holds one courseware action whose kind decides which members carry data. The position applies to
 * every known kind, the stroke to the four drawing kinds, the point to scroll moves and the rate
 * to zoom changes. Copying goes through setPPtMessage, which takes the kind first and then only
 * that kind's members. Equality compares the same subset.
 */
#include "message/pptmessage.h"

#include <QDebug>

PPtMessage::PPtMessage() = default;

PPtMessage::PPtMessage(int type)
    : ppmType(type)
{
}

PPtMessage::PPtMessage(const PPtMessage &other)
{
    // The copy starts from default members, so only the source kind's members get set; an unknown
    // kind copies nothing but the kind and logs a warning.
    setPPtMessage(other);
}

PPtMessage &PPtMessage::operator=(const PPtMessage &other)
{
    // Self-assignment is skipped because resetting first would wipe the source before it is read.
    if (this != &other) {
        // Start from a fresh record so that members the kind does not use hold no leftovers.
        drawControl = DrawControl();
        drawSignal = DrawSignal();
        point = QPoint(0, 0);
        rate = 0;
        setPPtMessage(other);
    }
    return *this;
}

PPtMessage::~PPtMessage() = default;

void PPtMessage::setPPtMessage(const PPtMessage &other)
{
    ppmType = other.ppmType;
    switch (ppmType) {
    case online:
    case allTrans:
    case boardOnline:
    case boardDraw:
        drawControl.copy(other.drawControl);
        drawSignal = other.drawSignal;
        break;
    case scrollAreaMove:
        point = other.point;
        drawControl.copy(other.drawControl);
        break;
    case rateChange:
        rate = other.rate;
        drawControl.copy(other.drawControl);
        break;
    case OpenFile:
    case PageChange:
    case filePageId:
    case boardIdChange:
        drawControl.copy(other.drawControl);
        break;
    default:
        qWarning().noquote() << "PPtMessage::setPPtMessage the pptType unknown error! " << ppmType;
        break;
    }
}

bool PPtMessage::pptOnlineToOffline()
{
    if (ppmType != online) {
        qWarning().noquote() << "Wanring: PPtMessage::pptOnlineToOffline" << ppmType;
        return false;
    }
    ppmType = allTrans;
    return true;
}

bool PPtMessage::operator==(const PPtMessage &other) const
{
    // The position is compared for every kind, unknown ones included; for kinds without extra
    // members the default branch counts them equal.
    if (ppmType != other.ppmType || !(drawControl == other.drawControl))
        return false;
    switch (ppmType) {
    case online:
    case allTrans:
    case boardOnline:
    case boardDraw:
        return drawSignal == other.drawSignal;
    case scrollAreaMove:
        return point == other.point;
    case rateChange:
        return rate == other.rate;
    default:
        return true;
    }
}
