#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

// Holds the calling thread for ms without answering an event, as a GUI thread busy with other
// work does, then lets it answer its events once: returns how many signals the spy took in that
// one turn (what was queued for the thread while it was busy).
inline int signalsAfterBusyThread(QSignalSpy &spy, int ms)
{
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < ms)
        QThread::usleep(500);
    const int before = spy.count();
    QCoreApplication::processEvents();
    return spy.count() - before;
}
