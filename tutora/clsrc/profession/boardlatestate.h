#pragma once

#include <QString>

class AnswerCard;
class CenterView;
class ChatView;
class MediaViewInterface;
class MenuView;
class PraiseView;
class ToolView;

// A late joiner's catch-up on either board, after the courseware: every part of the board sends
// its own state to the joiner, then the control message of kind 6 with the own user id tells it
// that everything has been sent.
class BoardLateState final
{
public:
    // The board's parts that hold state a joiner needs; a missing video panel, answer card or
    // praise toast (the meeting board has neither of the two) is left out.
    struct Parts
    {
        CenterView *center = nullptr;
        MenuView *menu = nullptr;
        AnswerCard *answer = nullptr;
        ToolView *tool = nullptr;
        MediaViewInterface *media = nullptr;
        ChatView *chat = nullptr;
        PraiseView *praise = nullptr;
    };

    BoardLateState() = delete;

    static void send(const QString &uid, const Parts &parts);
    static bool sendFinished(const QString &uid);
};
