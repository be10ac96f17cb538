// A second meeting client for the tests: logs in to the class-server peer named on the command
// line as a listener, builds the meeting panel as the board does, starts its push once set up,
// and prints a line with what its panel shows whenever that changes:
//   state main=<uid> mainFrame=<0|1> sub=<uid> subFrame=<0|1> pushShow=<0|1> class=<n> pss=<n>
//   tip <text>
// It ends when its standard input closes.
#include "socketclientmanager.h"
#include "media/mediapanelchoice.h"
#include "media/mediaview3.h"
#include "media/videoview3.h"
#include "platform/capturesource.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

bool hasFrame(const QImage &image)
{
    // A participant's picture is a plain colour; the waiting picture is not.
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2).saturation() > 200;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    CaptureSource::setSubstitutes(QStringLiteral("color=c=orange:size=320x240:rate=10,realtime"),
                                  QStringLiteral("sine=frequency=300:sample_rate=44100,arealtime"));
    g_userType = 3;
    g_classType = 5;
    g_classId = QStringLiteral("M1");
    g_lectId = QStringLiteral("u1");
    g_boardShown = true;
    SocketClientManager manager(GlobalEnum::Teacher);
    g_socketClientManager = &manager;
    MediaView3 *panel = nullptr;
    QObject::connect(&manager, &SocketClientManager::signalConnectResult, &app, [&](uint result) {
        if (result != 0 || panel) {
            say(QStringLiteral("login %1").arg(result));
            return;
        }
        MediaPanelChoice::choose(MediaPanelChoice::TeacherClassBoard, 5);
        panel = new MediaView3(nullptr);
        QObject::connect(panel, &MediaView3::messageBoxTipOut, &app,
                         [](QString text, uint) { say(QStringLiteral("tip ") + text); });
        panel->show();
        panel->initialLater();
        say(QStringLiteral("ready ") + g_userId);
    });
    manager.setServerAddress(QStringLiteral("127.0.0.1"), quint16(args.at(1).toUInt()));
    manager.connectServerAndLogin(QStringLiteral("listener"), QStringLiteral("secret-pw"));

    QString last;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        if (!panel)
            return;
        const VideoView3 *view = panel->mainView();
        const QString state = QStringLiteral("state main=%1 mainFrame=%2 sub=%3 subFrame=%4 pushShow=%5 class=%6 pss=%7")
                                  .arg(view->mainUserId()).arg(hasFrame(view->mainImage()))
                                  .arg(view->subUserId()).arg(hasFrame(view->subImage()))
                                  .arg(panel->isPushShow()).arg(panel->getClassState())
                                  .arg(panel->getPushStreamState());
        if (state != last)
            say(state);
        last = state;
    });
    report.start(100);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            if (panel)
                panel->stopPushStreamListener();
            QTimer::singleShot(1500, &app, [&] {
                delete panel;
                panel = nullptr;
                app.quit();
            });
        }
    });
    return app.exec();
}
