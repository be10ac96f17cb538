#pragma once

#include <QMetaType>
#include <QString>

// A control message of the late-joiner catch-up and of the lecturer's page selection.
class CtrlMessage
{
public:
    // Catch-up stage; the lecturer runs them in the order course files, page drawings, board.
    enum LateCtrlType : int { LateCourseFile = 0, LatePageDraw = 1, LateBoardDraw = 3 };

    // Kinds 0-7; see the late-joiner manager for who sends which.
    enum CtrlMessageType : int {
        LateStageSent = 0,
        LateStageReceived = 1,
        UICtrl = 2,
        UICtrlNoAction = 3,
        LateRequest = 4,
        LateAccepted = 5,
        LateFinished = 6,
        LateFinishAck = 7
    };

    CtrlMessage();
    virtual ~CtrlMessage();

    QString getUserId() const { return userId; }
    void setUserId(const QString &value) { userId = value; }
    quint32 getCmType() const { return cmType; }
    void setCmType(quint32 value) { cmType = value; }
    LateCtrlType getLateCtrlType() const { return lateCtrlType; }
    void setLateCtrlType(LateCtrlType value) { lateCtrlType = value; }
    quint32 getLateCountSum() const { return lateCountSum; }
    void setLateCountSum(quint32 value) { lateCountSum = value; }
    int getUiCtrlType() const { return uiCtrlType; }
    void setUiCtrlType(int value) { uiCtrlType = value; }

    bool operator==(const CtrlMessage &other) const;

private:
    QString userId;
    quint32 cmType = 0;
    LateCtrlType lateCtrlType = LateCourseFile;
    quint32 lateCountSum = 0;
    int uiCtrlType = 0;
};

Q_DECLARE_METATYPE(CtrlMessage)
