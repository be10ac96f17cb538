#pragma once

#include <QString>

// One meeting participant's pull state, shared by the meeting pull manager and its rotation
// and manual engines (GUI thread only, no lock).
//
// pullFromType: 0 nobody, 1 the rotation, 2 the manual main picture, 3 the manual sub picture.
// pullStreamState: 0 no pull, 1 ordered, 2 the pool reported a successful start.
// pullShowState: 0 not shown, 1 shown (or waiting for its first frame), 2 being replaced (still
// shown until the taker's first frame).
class PullUserInfo
{
public:
    explicit PullUserInfo(const QString &uid);
    virtual ~PullUserInfo();

    const QString &getUid() const { return uid; }
    const QString &getSwapToUserId() const { return swapToUserId; }
    void setSwapToUserId(const QString &value) { swapToUserId = value; }
    const QString &getSwapFromUserId() const { return swapFromUserId; }
    void setSwapFromUserId(const QString &value) { swapFromUserId = value; }
    const QString &getPushStreamId() const { return pushStreamId; }
    void setPushStreamId(const QString &value) { pushStreamId = value; }
    int getPullFromType() const { return pullFromType; }
    void setPullFromType(int value) { pullFromType = value; }
    int getPullStreamState() const { return pullStreamState; }
    void setPullStreamState(int value) { pullStreamState = value; }
    int getPullShowState() const { return pullShowState; }
    void setPullShowState(int value) { pullShowState = value; }
    bool getPlayAudio() const { return playAudio; }
    void setPlayAudio(bool value) { playAudio = value; }

    // Nothing ordered, running or on screen.
    bool isIdle() const { return pullStreamState == 0 && pullShowState == 0; }
    // Back to idle: no pull, no picture, no pending hand-over, no sound.
    void resetPull();

private:
    Q_DISABLE_COPY(PullUserInfo)

    QString uid;
    QString swapToUserId;
    QString swapFromUserId;
    QString pushStreamId;
    int pullFromType = 0;
    int pullStreamState = 0;
    int pullShowState = 0;
    bool playAudio = false;
};
