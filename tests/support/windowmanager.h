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
        manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager.waitForStarted(10000))
            return false;
        // A wait for openbox to take charge, not a bound on it: when a whole run starts its
        // first screen tests at once on a loaded machine, it took past 10 s.
        QElapsedTimer waited;
        waited.start();
        while (!managing()) {
            if (waited.elapsed() > 60000 || manager.state() == QProcess::NotRunning)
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

    QProcess manager;
    QProcess compositor;
};
