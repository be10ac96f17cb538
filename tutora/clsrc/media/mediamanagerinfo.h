#pragma once

#include <QMetaType>

// What the WebRTC class stream manager reports to its panel. A report writes the fields it
// names and leaves the others as they were.
struct MediaManagerInfo
{
    // 0 class started, 1 class start refused or the push failed (also a running class push that
    // the library ended by itself: the class was then ended), 2 the own push ended,
    // 4 a monitor failure arrived (see reason).
    int type = 0;
    // Set to 0 with a refused class start.
    int code = 0;
    // Monitoring results: 0 failed, 3 busy, 4 given up for the stage, 5 on stage, 6 no permission.
    int reason = 0;
};

Q_DECLARE_METATYPE(MediaManagerInfo)
