#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include "renovo.h"
#include "updatelog.h"

int main(int argc, char **argv)
{
    setLogEnabled(false);
    const std::vector<std::string> arguments(argv, argv + argc);

    // Without any display the update still runs, with its window kept off screen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")
        && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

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
