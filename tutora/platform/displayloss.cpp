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

// Runs first of the exit handlers (the last registered), before any static object is destroyed:
// the end then logs as ever, outside the message handler that noticed the loss.
void endAtExit()
{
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
