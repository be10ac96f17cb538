#pragma once

// Real pointer input on the X server of a test (xvfb-run), through xdotool.
#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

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

// Where the pointer is now on the screen, or (-1, -1) when xdotool cannot tell.
inline QPoint pointerPosition()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return QPoint(-1, -1);
    QPoint at(-1, -1);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Moves the pointer to a point of the screen and clicks the left button there. xdotool's --sync
// waits for the pointer to move, which never happens when it is already on that point.
inline bool clickAt(const QPoint &global, int timeoutMs = 10000)
{
    // A position xdotool could not tell (a loaded machine) gets no --sync: were the pointer
    // already there, --sync would wait for a move that never comes.
    QStringList args{QStringLiteral("mousemove")};
    const QPoint now = pointerPosition();
    if (now != QPoint(-1, -1) && now != global)
        args << QStringLiteral("--sync");
    args << QString::number(global.x()) << QString::number(global.y()) << QStringLiteral("click")
         << QStringLiteral("1");
    return xdotool(args, timeoutMs);
}

// Clicks the widget with the real pointer once the click can only land on it. A window that has
// just been shown or activated may not yet have its final place in the toolkit (the window
// manager's placement reaches it afterwards, later still on a loaded machine), so a point
// computed at once can lie beside the widget. This moves the pointer onto the widget and waits
// until the toolkit has the widget under the pointer, with no popup taking the pointer and the
// widget still where it was, and only then clicks.
inline bool clickWhenUnderPointer(QWidget *w, int timeoutMs = 30000)
{
    const auto centreOf = [w] { return w->mapToGlobal(w->rect().center()); };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        // Through a point beside it, so the pointer always moves onto the widget: a pointer
        // already resting there (left by an earlier click on a window since closed) sends no
        // motion, and the toolkit may never learn what lies under it.
        const QPoint at = centreOf();
        const QPoint beside = at + QPoint(at.x() > 0 ? -1 : 1, 0);
        // No --sync: whether the move arrived is what the wait below checks.
        for (const QPoint &to : {beside, at}) {
            if (!xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}))
                return false;
        }
        auto ready = [&] {
            return w->underMouse() && !QApplication::activePopupWidget() && centreOf() == at;
        };
        QElapsedTimer entered;
        entered.start();
        while (!ready() && entered.elapsed() < 2000)
            QTest::qWait(20);
        if (ready())
            return xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    return false;
}

} // namespace PointerInput
