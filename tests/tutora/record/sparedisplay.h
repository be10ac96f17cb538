#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <csignal>
#include <cstdlib>

#include <xcb/xcb.h>

// A second X server of the test's own, for a screen grab the test can wedge: an Xvfb on a
// display number it picks itself, showing one window of a plain colour under the title the
// recorder looks for. freeze() stops the server (SIGSTOP): a request to it, such as the grab's
// next read, then waits for its answer with no error and no end, while the test's own display
// goes on; thaw() lets it answer. The server takes every local client (no cookie), so a grab
// started with DISPLAY set to name() reaches it whatever XAUTHORITY says. It ends by itself once
// its last client has gone (the fixture's own window is one), so a test process that dies
// leaves no server behind.
class SpareDisplay
{
public:
    SpareDisplay(const QString &title, quint32 rgb)
    {
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-ac"), QStringLiteral("-terminate"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("640x360x24")});
        if (!server.waitForStarted(10000)) {
            problem = QStringLiteral("Xvfb did not start");
            return;
        }
        // The number comes once the server accepts connections.
        QElapsedTimer waited;
        waited.start();
        while (!server.canReadLine() && server.state() == QProcess::Running && waited.elapsed() < 30000)
            server.waitForReadyRead(200);
        const QByteArray number = server.readLine().trimmed();
        if (!QRegularExpression(QStringLiteral("^[0-9]+$")).match(QString::fromLatin1(number)).hasMatch()) {
            problem = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(server.readAllStandardError());
            return;
        }
        display = QStringLiteral(":") + QString::fromLatin1(number);
        showWindow(title, rgb);
    }

    ~SpareDisplay()
    {
        if (connection)
            xcb_disconnect(connection);
        if (server.state() == QProcess::NotRunning)
            return;
        thaw();
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    SpareDisplay(const SpareDisplay &) = delete;
    SpareDisplay &operator=(const SpareDisplay &) = delete;

    bool isValid() const { return problem.isEmpty() && !display.isEmpty(); }
    QString errorString() const { return problem; }
    // The DISPLAY value that reaches this server.
    QString name() const { return display; }

    void freeze() { ::kill(pid_t(server.processId()), SIGSTOP); }
    void thaw() { ::kill(pid_t(server.processId()), SIGCONT); }

    // A client's request lies unread at the frozen server: that client waits for its answer.
    bool requestWaiting() const
    {
        QProcess sockets;
        sockets.start(QStringLiteral("ss"), {QStringLiteral("-x"), QStringLiteral("-H")});
        if (!sockets.waitForFinished(10000))
            return false;
        // "u_str ESTAB Recv-Q Send-Q local-address inode peer-address inode"; the server's ends
        // of its connections carry its socket's name.
        const QString path = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
        for (const QByteArray &line : sockets.readAllStandardOutput().split('\n')) {
            const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() > 4 && fields.at(4).endsWith(path) && fields.at(2).toInt() > 0)
                return true;
        }
        return false;
    }

private:
    void showWindow(const QString &title, quint32 rgb)
    {
        connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            problem = QStringLiteral("the spare display cannot be reached");
            return;
        }
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        // On the 24-bit TrueColor screen a pixel value is the colour's 0xRRGGBB.
        const uint32_t background = rgb & 0xffffffu;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 640, 360, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        const QByteArray name = title.toUtf8();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(name.size()), name.constData());
        xcb_map_window(connection, window);
        // Shown once the server has answered a request sent after the map.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    QProcess server;
    QString display;
    QString problem;
    xcb_connection_t *connection = nullptr;
};
