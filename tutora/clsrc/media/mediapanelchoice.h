#pragma once

// Which video panel a main board builds for the joined class, and the push media server it
// sets before building it.
class MediaPanelChoice final
{
public:
    MediaPanelChoice() = delete;

    enum Board { SchoolClassBoard = 0, TeacherClassBoard = 1 };
    enum Panel { NoPanel = 0, WebRtcPanel = 1, ClassPanel = 2, MeetingPanel = 3 };

    // For a board and class type: the panel, after copying the matching media server pair of
    // the login reply into the lesson's push pair. A type the board does not serve logs
    // "classType unknown error! classType:" and leaves the pair unchanged.
    static Panel choose(Board board, int classType);
};
