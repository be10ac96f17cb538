#pragma once

#include <QMetaType>

// The state of one push or pull engine, held by value and touched only on the engine's thread.
class StreamMediaStatus
{
public:
    // Push: 0 idle, 1 starting, 2 pushing.
    enum PushStreamStatus { PushIdle = 0, PushStarting = 1, PushPushing = 2 };
    // Pull: 0 idle, 1 an attempt is being set up, 2 the stream has played in this pull.
    enum PullStreamStatus { PullIdle = 0, PullStreamInit = 1, PullStreamExec = 2 };

    StreamMediaStatus();
    virtual ~StreamMediaStatus();

    PushStreamStatus getPushStreamStatus() const;
    void setPushStreamStatus(PushStreamStatus status);
    PullStreamStatus getPullStreamStatus() const;
    void setPullStreamStatus(PullStreamStatus status);

private:
    PushStreamStatus pushStreamStatus = PushIdle;
    PullStreamStatus pullStreamStatus = PullIdle;
};
