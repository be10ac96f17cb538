#pragma once

// A window manager (openbox) on the test's X server, and a compositor when translucent windows
// are to show as a user sees them; started by the test, ended with this object.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

class WindowManager
{
public:
    // False when a program is missing or openbox does not take charge of the screen in time.
    bool start(bool withCompositor = false)
    {
        // A wait for openbox to take charge, not a bound on it: when a whole run starts its
        // first screen tests at once on a loaded machine, it took past 10 s. An openbox that
        // ends at once is started again: twice in loaded runs one could not open a display the
        // test itself had just opened.
        QElapsedTimer waited;
        waited.start();
        int starts = 0;
        while (!managing()) {
            if (manager.state() == QProcess::NotRunning) {
                if (starts > 0) {
                    qWarning().noquote() << "openbox ended before it took charge of the screen, code"
                                         << manager.exitCode() << ":" << manager.readAllStandardError().trimmed();
                }
                if (starts == maxStarts || waited.elapsed() > 60000)
                    return false;
                ++starts;
                manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
                if (!manager.waitForStarted(10000))
                    return false;
            }
            if (waited.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        if (!withCompositor)
            return true;
        // Without a compositor the clear parts of a translucent window show black.
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        return compositor.waitForStarted(10000);
    }

    ~WindowManager()
    {
        for (QProcess *p : {&compositor, &manager}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            p->waitForFinished(5000);
        }
    }

private:
    static bool managing()
    {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().contains("window id");
    }

    static constexpr int maxStarts = 5;
    QProcess manager;
    QProcess compositor;
};
