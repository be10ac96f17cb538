#include "platform/displayloss.h"

#include "logfilemanager.h"
#include "platform/endsignals.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QtDebug>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Never destroyed: the end runs while the process ends.
QMutex *const endLock = new QMutex;
std::function<void()> *const registeredEnd = new std::function<void()>;
std::atomic<bool> lost{false};
// The thread that runs the end, while it runs.
std::atomic<Qt::HANDLE> endingThread{nullptr};

[[noreturn]] void endProcess()
{
    LogFileManager::writeLastLine(Q_FUNC_INFO, QStringLiteral("the client ended: the display was lost"));
    std::fflush(nullptr);
    std::_Exit(DisplayLoss::exitCode);
}

// Runs first of what exit runs, before any thread_local or static object is destroyed: the end
// then logs as ever, outside the message handler that noticed the loss. Entered once; a second
// thread that gets here waits for the first one's end.
void endAtExit()
{
    static std::atomic<bool> entered{false};
    if (entered.exchange(true)) {
        for (;;)
            pause();
    }
    endingThread = QThread::currentThreadId();
    qInfo() << "the display was lost: the client ends as asked to end";
    // The same bound as a signal's end; a signal during this end finds it running.
    EndSignals::boundTheEnd();
    std::function<void()> end;
    {
        QMutexLocker locker(endLock);
        end = *registeredEnd;
    }
    if (end)
        end();
    endProcess();
}

// exit destroys the calling thread's thread_local objects (the database keeps its per-thread
// connection in such) before it runs any exit handler. Made now, on the thread that noticed the
// loss and is about to call exit, this object is that thread's newest thread_local, so its
// destructor runs first of them all: the end runs there, with every other one still alive. The
// exit handler stays as the way in when exit comes from another thread.
void endBeforeThreadObjectsGo()
{
    struct EndFirst
    {
        ~EndFirst() { endAtExit(); }
    };
    thread_local EndFirst endFirst;
    (void)endFirst;
}

} // namespace

namespace DisplayLoss {

bool isLossMessage(const QString &message)
{
    // The two texts of Qt's X11 layer: its event dispatcher's check and its Xlib I/O error
    // handler.
    static const QRegularExpression *const texts = new QRegularExpression(QStringLiteral(
        "^(The X11 connection broke \\(error \\d+\\)\\. Did the X11 server die\\?"
        "|The X11 connection broke: .* \\(code \\d+\\))$"));
    return texts->match(message).hasMatch();
}

void setEnd(std::function<void()> end)
{
    QMutexLocker locker(endLock);
    *registeredEnd = std::move(end);
}

void messageLogged(QtMsgType type, const QString &message)
{
    if (type != QtWarningMsg || !isLossMessage(message))
        return;
    if (!lost.exchange(true)) {
        // Qt calls exit(1) once this message is handled.
        if (std::atexit(endAtExit) != 0)
            endProcess();
        endBeforeThreadObjectsGo();
        return;
    }
    // Noticed again. On the thread running the end, something in it met the broken connection
    // and Qt would exit inside the exit handler: the end stops here. On another thread, the
    // first one's end is waited for; returning would exit under it.
    if (endingThread.load() == QThread::currentThreadId())
        endProcess();
    for (;;)
        pause();
}

} // namespace DisplayLoss
