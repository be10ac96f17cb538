#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include "platform/displaycheck.h"
#include "platform/ownenvironment.h"
#include "renovo.h"
#include "updatelog.h"

int main(int argc, char **argv)
{
    setLogEnabled(false);
    const std::vector<std::string> arguments(argv, argv + argc);

    // Without a usable display the update still runs, with its window kept off screen; the
    // client started at the end gets the platform setting the updater was given.
    if (!ZQ::displayUsable())
        ZQ::setOwnVariable("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    int exitCode = Renovo::ExitDone;
    {
        Renovo renovo;
        renovo.applyArguments(arguments);
        // The flow runs on its own thread; this one runs the window's event loop.
        std::thread flow([&] {
            exitCode = renovo.run();
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        flow.join();
    }
    return exitCode;
}
