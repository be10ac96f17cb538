// Ends the process while a worker still blocks its thread after the thread was released: the
// factory keeps that thread, so the exit must be orderly (exit code 0, no abort).
#include "utils/threadfactory.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ThreadFactory &factory = ThreadFactory::getInstance();
    const unsigned int id = factory.bindThread();
    QThread *thread = factory.getThread(id);
    auto *worker = new QObject;
    worker->moveToThread(thread);
    static QSemaphore started;
    static QSemaphore never;
    QMetaObject::invokeMethod(worker, [] {
        started.release();
        never.acquire();
    });
    started.acquire();
    const bool released = factory.unbindThreadId(id);
    std::printf("released=%d running=%d\n", int(released), int(thread->isRunning()));
    std::fflush(stdout);
    return 0;
}
