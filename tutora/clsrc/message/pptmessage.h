#pragma once

#include "message/drawcontrol.h"
#include "message/drawsignal.h"

#include <QMetaType>
#include <QPoint>

// One courseware action: a position and, by kind, a stroke, a scroll point or a zoom rate.
// The unit exchanged with the class server and with the tablet.
class PPtMessage
{
public:
    enum PPtMessageType {
        OpenFile = 0,
        PageChange = 1,
        online = 2,
        allTrans = 3,
        filePageId = 4,
        boardIdChange = 5,
        boardOnline = 6,
        boardDraw = 7,
        scrollAreaMove = 8,
        rateChange = 9
    };
    static constexpr int PPtMessageTypeMax = rateChange;

    PPtMessage();
    explicit PPtMessage(int ppmType);
    PPtMessage(const PPtMessage &other);
    PPtMessage &operator=(const PPtMessage &other);
    virtual ~PPtMessage();

    // Copies the kind, then only the members that kind uses.
    void setPPtMessage(const PPtMessage &other);

    // A live stroke (kind 2) becomes a complete stroke (kind 3); any other kind is refused.
    bool pptOnlineToOffline();

    int getPpmType() const { return ppmType; }
    void setPpmType(int value) { ppmType = value; }
    const DrawControl &getDrawControl() const { return drawControl; }
    void setDrawControl(const DrawControl &value) { drawControl.copy(value); }
    const DrawSignal &getDrawSignal() const { return drawSignal; }
    DrawSignal &getDrawSignal() { return drawSignal; }
    void setDrawSignal(const DrawSignal &value) { drawSignal = value; }
    QPoint getPoint() const { return point; }
    void setPoint(const QPoint &value) { point = value; }
    int getRate() const { return rate; }
    void setRate(int value) { rate = value; }

    // Equal kinds and equal members of that kind.
    bool operator==(const PPtMessage &other) const;

private:
    int ppmType = OpenFile;
    DrawControl drawControl;
    DrawSignal drawSignal;
    QPoint point{0, 0};
    int rate = 0;
};

Q_DECLARE_METATYPE(PPtMessage)
