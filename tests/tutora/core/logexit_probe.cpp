// Ends the process by exit() while other threads go on logging, as Qt's X11 layer does when its
// display is lost: the exit handlers run under the loggers. The log must neither crash nor tear
// a line. (The loggers use the printf form of the message log: a QDebug stream meets Qt's own
// destroyed codecs before any handler runs, which no handler can help.) Each line spans pages of
// the file: a thread the process's end kills inside its write would leave the line torn at a
// page, so a torn line shows in most runs when the log lets threads write on through exit.
// Arguments: the log file's path and the exit code.
#include "logfilemanager.h"
#include "utils/globalvalues.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

#include <atomic>
#include <cstdlib>
#include <thread>

int main(int argc, char *argv[])
{
    auto *app = new QCoreApplication(argc, argv);
    g_logFilePath = app->arguments().value(1);
    const int code = app->arguments().value(2).toInt();
    // Never destroyed: the process ends with the log installed, as it does from the event loop.
    new LogFileManager;
    static std::atomic<int> logged{0};
    static const QByteArray *const padding = new QByteArray(12000, 'x');
    for (int i = 0; i < 4; ++i) {
        std::thread([i] {
            for (int n = 0;; ++n) {
                // The printf form: a QDebug stream would itself meet Qt's destroyed codecs.
                qInfo("thread %d line %d 中文 %s", i, n, padding->constData());
                ++logged;
            }
        }).detach();
    }
    while (logged.load() < 400)
        QThread::yieldCurrentThread();
    qWarning() << "the process ends by exit";
    std::exit(code);
}
