// A small client stand-in for the crash-report test. Usage (in a working folder of its own):
//   crashhelper crash|crash-thread|crash-overflow|crash-abort|idle [user] [stall-limit=MS]
//       -host-crash-addr H -host-crash-port P
// It takes the client's command line and installs crash reporting as the client does; with
// "user" the login and class values are set first; then it crashes as asked.
// With "idle" it waits for the upload of earlier reports and prints "uploaded N kept M".
// "stall-limit=MS" shortens the network stall limit to MS milliseconds first.
#include "commandlinemanager.h"
#include "crashrptmanager.h"
#include "logfilemanager.h"
#include "platform/crashreportuploader.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void crashHere()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    std::abort();
}

// Deep enough to run off the end of any thread stack.
int recurse(volatile int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth < 0)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    QThread::currentThread()->setObjectName(QStringLiteral("Main Thread"));
    g_appName = QStringLiteral("Tutora");
    g_appVersion = QStringLiteral("2.1.0");
    g_logFilePath = QStringLiteral("./log/log_%1_%2.txt")
                        .arg(QDateTime::currentDateTime().toString("yyyy_MM_dd_hh_mm_ss"))
                        .arg(QCoreApplication::applicationPid());
    LogFileManager log;
    CommandLineManager::initial(app);
    qInfo() << "helper started in mode" << mode;

    if (args.contains(QStringLiteral("user"))) {
        g_userId = QStringLiteral("u1001");
        // A backslash, a line break and a character outside the basic plane survive the trip.
        g_userName = QStringLiteral("张老师 \\ 😀\n二");
        g_classId = QStringLiteral("C-77");
        g_className = QStringLiteral("三年级 二班 数学");
    }

    const QString stallLimit = args.filter(QRegularExpression(QStringLiteral("^stall-limit=\\d+$"))).value(0);
    if (!stallLimit.isEmpty() && !NetworkEngine::setStallLimitMs(stallLimit.section('=', 1).toInt()))
        return 5;

    CrashRptManager crashReporter;

    if (mode == QLatin1String("crash")) {
        crashHere();
    } else if (mode == QLatin1String("crash-overflow")) {
        return recurse(0);
    } else if (mode == QLatin1String("crash-abort")) {
        std::abort();
    } else if (mode == QLatin1String("crash-thread")) {
        QThread *worker = QThread::create([] { crashHere(); });
        worker->setObjectName(QStringLiteral("Push Video"));
        worker->start();
        worker->wait();
        return 1;
    } else if (mode == QLatin1String("idle")) {
        auto *uploader = app.findChild<CrashReportUploader *>();
        if (!uploader) {
            std::printf("no uploader\n");
            return 3;
        }
        QObject::connect(uploader, &CrashReportUploader::finished, &app,
                         [](int uploaded, int kept) {
                             std::printf("uploaded %d kept %d\n", uploaded, kept);
                             std::fflush(stdout);
                             QCoreApplication::exit(0);
                         });
        QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(4); });
        return app.exec();
    }
    return 2;
}
