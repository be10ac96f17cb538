#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Losing the X server ends the client as an end request does, never by a crash.
//
// When the connection to the X server breaks, Qt's X11 layer warns ("The X11 connection broke
// ...") and calls exit(1) right after, on the thread that noticed (the GUI thread). exit would
// run the process's exit handlers while the class link's, the recorder's and the push's threads
// still run and log. So the log handler hands every message here: the warning arranges for the
// end to run first of all that exit runs, before any thread_local or static object is destroyed
// (exit destroys the calling thread's thread_local objects even before its exit handlers). It
// runs the client's end synchronously (the GUI thread's event loop cannot run again: each of its
// passes finds the broken connection and exits), writes the log's last line and ends the
// process without the other exit handlers, with `exitCode`.
namespace DisplayLoss {

constexpr int exitCode = 1;

// Whether a message is Qt's warning that the connection to the X server broke.
bool isLossMessage(const QString &message);

// The client's end without the GUI thread's event loop, run on the thread that noticed the
// loss; none clears it.
void setEnd(std::function<void()> end);

// Called by the log handler after each message, outside its lock.
void messageLogged(QtMsgType type, const QString &message);

} // namespace DisplayLoss
