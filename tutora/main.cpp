#include "commandlinemanager.h"
#include "crashrptmanager.h"
#include "logfilemanager.h"
#include "media/audioplayer.h"
#include "networktimes/cnetwork.h"
#include "socketclientmanager.h"
#include "platform/capturesource.h"
#include "platform/displayloss.h"
#include "platform/echocanceller.h"
#include "platform/endsignals.h"
#include "platform/singleinstanceguard.h"
#include "paint/fontaliases.h"
#include "profession/orvaapplication.h"
#include "startup.h"
#include "utils/globalenum.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>
#include <QTranslator>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <signal.h>

namespace {

// Ends the process once everything of ours is closed, without the libraries' exit handlers.
// Qt's PulseAudio backend (the device check's sound test) disconnects from the sound server in
// its exit handler while its own loop thread still runs; now and then that aborts a clean end,
// which then reads as a crash.
[[noreturn]] void endProcess(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

// The write that met a closed pipe or socket returns EPIPE to its caller.
void onBrokenPipe(int) {}

void catchBrokenPipe()
{
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    // Top-level widget windows are plain raster X windows, never made through Qt's GLX
    // integration: that makes a window which may draw with OpenGL through the GL driver, which
    // crashes when the X server is gone while the window is made, before any event loop has
    // noticed the loss. No window of the client draws with OpenGL itself; the integration stays
    // available (loaded when first asked for) to the HTML5 course view's WebGL, which draws
    // offscreen. The environment is left as it is: the programs the client starts (the user's
    // browser) get only what the user set.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // A write to a peer that is gone fails with an error instead of ending the process. The X
    // connection may be written before the loss is read: the X server gone, that write would end
    // the client by SIGPIPE before Qt reports the broken connection and the client ends as a
    // loss. Caught rather than ignored: a caught signal is back to its default in a program the
    // client starts, an ignored one would stay ignored there.
    catchBrokenPipe();
    // 1. The application, with the single-instance guard beside it.
    //    The help and the version are answered before it: they need no display.
    answerHelpOrVersion(argc, argv);
    auto app = std::make_unique<QApplication>(argc, argv);
    auto instance = std::make_unique<SingleInstanceGuard>();
    // The desktop's end requests, read in the event loop. Until the window flow takes them over
    // (step 16), one ends the start: a box the start waits on is closed, and the start goes no
    // further.
    auto endSignals = std::make_unique<EndSignals>();
    std::unique_ptr<LogFileManager> log;
    const auto endStart = [&](int code) {
        log.reset();
        instance.reset();
        endSignals.reset();
        app.reset();
        endProcess(code);
    };
    const QMetaObject::Connection startEnds =
        QObject::connect(endSignals.get(), &EndSignals::signalEndRequestedOut, app.get(), [] { closeStartBox(); });
    // The window flow decides when the client ends, not the last window that closes.
    app->setQuitOnLastWindowClosed(false);
    Q_INIT_RESOURCE(tutora);
    Q_INIT_RESOURCE(translations);
    // Font aliases before any widget resolves a family, so every font lookup sees them.
    FontAliases::install();

    // 2. UI scale step.
    g_scaleFactor = screenScaleFactor();

    // 3. Clock against network time; warns and carries on.
    verifyNetworkTime(g_networkTime);
    if (EndSignals::requestedSignal())
        endStart(0);

    // 4.-6. Thread name, global values, application name and version.
    QThread::currentThread()->setObjectName(QStringLiteral("Main Thread"));
    initGlobalValues();
    QCoreApplication::setApplicationName(g_appName);
    QCoreApplication::setApplicationVersion(g_appVersion);

    // 7. The application-data folder becomes the working folder. Without it the client would
    //    write its database, log and settings wherever it was started: it ends instead.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!enterDataFolder(dataFolder))
        endStart(dataFolderFailed(dataFolder));

    // 8. From here on every log line goes to the file.
    log = std::make_unique<LogFileManager>();

    // 9.-10. Command line (help, version and bad options end the process here); meta types.
    CommandLineManager::initial(*app);
    registerMetaTypes();

    // 11. One instance per user.
    if (instance->isRunning()) {
        const QString refusal = QStringLiteral("您已运行晨帆学苑教师端，不能重复运行");
        qInfo() << "another instance is running:" << refusal;
        QMessageBox::information(nullptr, QStringLiteral("提示"), refusal, QMessageBox::Ok);
        endStart(0);
    }

    // 12. Crash reporting.
    auto crashReporter = std::make_unique<CrashRptManager>();

    // 13.-14. Window icon and translations (a missing file leaves its translator empty).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/image/icon")));
    QTranslator widgetsTranslator;
    widgetsTranslator.load(QStringLiteral(":/otherres/widgets.qm"));
    QCoreApplication::installTranslator(&widgetsTranslator);
    QTranslator qtTranslator;
    qtTranslator.load(QStringLiteral(":/otherres/qt_zh_CN.qm"));
    QCoreApplication::installTranslator(&qtTranslator);

    // Live sound: the echo canceller lives from here until after the audio output is closed;
    // capture substitutes (a machine without devices) come from the settings.
    EchoCanceller::create();
    CaptureSource::loadSubstitutes();

    // A request during the steps above ends the start before anything of the class is made.
    if (EndSignals::requestedSignal())
        endStart(0);

    // 15. The one class-server socket manager; it lives until the process ends.
    g_socketClientManager = new SocketClientManager(GlobalEnum::Teacher, nullptr);

    // 16. The application object runs its set-up steps and shows the login window. When a step
    //     failed the client tells the user and ends instead of waiting without a window.
    // 17. Event loop; then everything is destroyed in reverse order.
    auto application = std::make_unique<ORVAApplication>(nullptr);
    QObject::disconnect(startEnds);
    QObject::connect(endSignals.get(), &EndSignals::signalEndRequestedOut, application.get(),
                     &ORVAApplication::slotEndRequestedIn);
    // A lost display ends the client from inside the event loop, which cannot run again; the
    // application's objects are the GUI thread's, so only that thread runs their end.
    DisplayLoss::setEnd([owner = application.get()] {
        if (QThread::currentThread() == owner->thread())
            owner->endWithoutEventLoop();
        else
            qWarning() << "the display's loss was noticed off the GUI thread: the client ends as it is";
    });
    const int code = application->run() ? QApplication::exec() : startupFailed();
    DisplayLoss::setEnd(nullptr);
    application.reset();
    // The device's thread feeds the canceller: it stops before the canceller goes.
    AudioPlayer::instance().closeDevice();
    EchoCanceller::destroy();
    // The socket thread logs as its link closes: it is stopped before the log goes.
    delete g_socketClientManager;
    g_socketClientManager = nullptr;
    QCoreApplication::removeTranslator(&qtTranslator);
    QCoreApplication::removeTranslator(&widgetsTranslator);
    crashReporter.reset();
    log.reset();
    instance.reset();
    endSignals.reset();
    app.reset();
    endProcess(code);
}
