#include "platform/endsignals.h"

#include "utils/logentry.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int endSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPair[2] = {-1, -1};
volatile std::sig_atomic_t endRequested = 0;
volatile std::sig_atomic_t endsAtOnce = 0;
// The end's bound runs (armed once, by the first request or an end of another cause).
volatile std::sig_atomic_t endBounded = 0;

// Async-signal-safe only: a flag, alarm, write and _exit.
void onEndSignal(int number)
{
    if (endRequested) {
        // A desktop session's end sends SIGTERM and SIGHUP at once, and a session manager may
        // repeat its SIGTERM: those are the same request, and the end under way goes on within
        // its bound. Ctrl-C pressed again in a terminal ends at once.
        if (number == SIGINT)
            _exit(128 + number);
        return;
    }
    if (endsAtOnce)
        _exit(0);
    endRequested = number;
    EndSignals::boundTheEnd();
    const char byte = char(number);
    const ssize_t written = write(signalPair[0], &byte, 1);
    (void)written;
}

// The orderly end took too long.
void onEndBound(int)
{
    _exit(128 + SIGALRM);
}

bool setHandler(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // Within one thread the end signals wait for each other's handler. The mask is the thread's
    // own, though: a second signal sent at once may go to another of the client's threads and
    // run there beside the first, both finding no request yet. Each then writes its byte, and
    // the second arrives in the event loop as a repeat, which the end ignores.
    sigemptyset(&action.sa_mask);
    for (const int blocked : endSignals)
        sigaddset(&action.sa_mask, blocked);
    action.sa_flags = SA_RESTART;
    return sigaction(number, &action, nullptr) == 0;
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    // No entry line: this is made before the log file is, where the line would only reach the
    // terminal ahead of --help's text.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0) {
        qWarning() << "the signal socket pair could not be made";
        return;
    }
    // The handler never blocks on a full pipe.
    fcntl(signalPair[0], F_SETFL, fcntl(signalPair[0], F_GETFL) | O_NONBLOCK);
    notifier = new QSocketNotifier(signalPair[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndSignals::readSignal);
    installed = setHandler(SIGALRM, onEndBound);
    for (const int number : endSignals)
        installed = setHandler(number, onEndSignal) && installed;
    if (!installed)
        qWarning() << "the end signals could not all be handled";
}

EndSignals::~EndSignals()
{
    // While an end is under way a further request stays the same request up to the process's
    // own end: the default handling would let a late SIGHUP kill the process with its own status.
    if (!endBounded) {
        for (const int number : endSignals)
            setHandler(number, SIG_DFL);
    }
    delete notifier;
    notifier = nullptr;
    // Kept open: a signal arriving now still finds the pair (its byte is simply never read).
}

int EndSignals::requestedSignal()
{
    return endRequested;
}

void EndSignals::setEndsAtOnce(bool atOnce)
{
    endsAtOnce = atOnce ? 1 : 0;
}

// Async-signal-safe: the end request's handler calls it too.
void EndSignals::boundTheEnd()
{
    if (endBounded)
        return;
    endBounded = 1;
    alarm(endBoundSeconds);
}

void EndSignals::readSignal()
{
    char byte = 0;
    if (read(signalPair[1], &byte, 1) != 1)
        return;
    qInfo() << "the client is asked to end by signal" << int(byte);
    emit signalEndRequestedOut(int(byte));
}
