#pragma once

// Real pointer input on the X server of a test (xvfb-run), through xdotool.
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace PointerInput {

// Runs xdotool while this thread's event loop keeps the windows answering; a run that is not
// done within timeoutMs is ended and fails.
inline bool xdotool(const QStringList &args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (p.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Moves the pointer to a point of the screen and clicks the left button there.
inline bool clickAt(const QPoint &global, int timeoutMs = 10000)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")}, timeoutMs);
}

} // namespace PointerInput
