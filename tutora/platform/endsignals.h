#pragma once

#include <QObject>

class QSocketNotifier;

// The desktop's requests to end the client (SIGTERM at a session's end or from a service
// manager, SIGINT, SIGHUP) reach the GUI thread as one signal, so the client ends as its own
// quit does. The handler only writes the signal's number into a socket pair (the safe way out
// of a signal handler); the event loop reads it. A further SIGTERM or SIGHUP during an end is
// the same request; a second SIGINT (Ctrl-C again) ends the process at once. The orderly end is
// bounded: past `endBoundSeconds` the process ends by itself.
class EndSignals : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EndSignals)

public:
    static constexpr unsigned int endBoundSeconds = 20;

    explicit EndSignals(QObject *parent = nullptr);
    // Gives the signals their default handling back, unless an end is under way.
    ~EndSignals() override;

    // False when the socket pair or a handler could not be set up (the signals then end the
    // client at once, as before).
    bool isInstalled() const { return installed; }
    // The number of the first request to end, 0 while none came; known as soon as the signal
    // arrived, before the event loop has read it (a start step that blocks looks here).
    static int requestedSignal();
    // While set, a request ends the process at once with code 0, from the handler itself: for
    // a step that blocks without an event loop and before anything is open that an end must
    // close (the start's network-time check).
    static void setEndsAtOnce(bool atOnce);
    // An end that does not come from a signal (the display was lost) is bounded as a signal's
    // end is; a signal during it is a first request, and never ends the process at once.
    static void boundTheEnd();

signals:
    // The first request to end, with the signal's number.
    void signalEndRequestedOut(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
    bool installed = false;
};
