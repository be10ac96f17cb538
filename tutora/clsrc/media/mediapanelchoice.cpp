/*
 * Picks the video panel for a board and class type, and sets the lesson's push media server pair
 * to match the chosen panel.
 */
#include "media/mediapanelchoice.h"

#include "utils/globalvalues.h"

#include <QDebug>

MediaPanelChoice::Panel MediaPanelChoice::choose(Board board, int classType)
{
    // Example: the school-class board with type 6 gives ClassPanel and the media pair. A teacher
    // board with type 5 gives MeetingPanel. A teacher board with type 0 gives NoPanel and leaves
    // the pair as it was.
    if (board == SchoolClassBoard) {
        switch (classType) {
        case 0: case 1: case 2: case 3: case 4: case 8:
            g_lessonMediaHost = g_rtcHost;
            g_lessonMediaPort = g_rtcPort;
            return WebRtcPanel;
        case 6: case 7:
            g_lessonMediaHost = g_mediaHost;
            g_lessonMediaPort = g_mediaPort;
            return ClassPanel;
        default:
            break;
        }
    } else if (classType == 5) {
        g_lessonMediaHost = g_mediaHost;
        g_lessonMediaPort = g_mediaPort;
        return MeetingPanel;
    }
    qWarning() << "classType unknown error! classType:" << classType;
    return NoPanel;
}
