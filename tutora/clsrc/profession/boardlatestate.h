#pragma once

#include <QString>

// The last step of a late joiner's catch-up on either board: the control message of kind 6
// with the own user id, sent to the joiner alone, tells it that everything has been sent.
class BoardLateState final
{
public:
    BoardLateState() = delete;

    static bool sendFinished(const QString &uid);
};
