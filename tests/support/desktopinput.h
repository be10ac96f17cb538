#pragma once

// The screen of a test's X server (xvfb-run) as a user meets it: windows found by title through
// xdotool, keys and clicks, and screenshots of the whole screen with small pixel searches.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

class QProcess;

namespace DesktopInput {

// Waits until the started process has ended, true when it did within timeoutMs. The caller's
// event loop runs meanwhile: the loopback peers a test keeps in its own thread go on answering
// while a screenshot or a click is under way, as a real server would (a class server silent
// for half a minute of screenshots on a loaded machine makes the client give the link up).
bool finishes(QProcess &p, int timeoutMs);

// Runs a command; its standard output, empty on failure or after timeoutMs.
QString run(const QString &program, const QStringList &args, int timeoutMs = 15000);
// The first line of xdotool's output.
QString xdotool(const QStringList &args, int timeoutMs = 15000);
bool xdotoolOk(const QStringList &args);
// A visible window with exactly this title; waits up to timeoutMs. The bound is generous: a
// client started a moment before may take long to show its first window on a busy machine or
// under a sanitizer, and only a failing test waits it out.
QString findWindow(const QString &title, int timeoutMs = 60000);
bool isVisibleWindow(const QString &title);
QRect geometryOf(const QString &window);
// Activates the window, then runs each action ("type" or "key" and its arguments) in turn.
bool keys(const QString &window, const QList<QStringList> &actions);
// The whole screen (import -window root).
QImage screenshot();
// Moves the pointer there and clicks the left button.
bool clickAt(const QPoint &at);
// The bounding box of the top-most run of pixels of one colour inside area, at most rowsDeep
// rows below its first row.
QRect firstBoxOfColour(const QImage &shot, const QRect &area, QRgb colour, int rowsDeep);
// The top-most row inside area with at least minimumLength pixels of one colour; its first and
// last pixel of that colour span the box.
QRect firstLineOfColour(const QImage &shot, const QRect &area, QRgb colour, int minimumLength);

} // namespace DesktopInput
