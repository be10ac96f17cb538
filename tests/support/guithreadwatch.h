#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

// The longest time the thread that makes it (the GUI thread) went without answering a precise
// 10 ms timer, from the watch's making until stop(). A thread held to the end never ticked,
// so the gap still open at the stop counts too.
class GuiThreadWatch
{
public:
    GuiThreadWatch()
    {
        pulse.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pulse, &QTimer::timeout, [this] { longest = qMax(longest, beat.restart()); });
        beat.start();
        pulse.start(10);
    }

    // Ends the watch and returns the longest gap in ms.
    qint64 stop()
    {
        pulse.stop();
        longest = qMax(longest, beat.elapsed());
        return longest;
    }

private:
    QTimer pulse;
    QElapsedTimer beat;
    qint64 longest = 0;
};
