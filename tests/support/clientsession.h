#pragma once
// The real Tutora as a test meets it: started in a private home against the loopback class
// server and web API, logged in by keys typed into its login window, a lesson joined by a
// pointer click on the enter button of its card, and its log read back.
#include "classserverpeer.h"
#include "desktopinput.h"
#include "lessonjoin.h"
#include "testenv.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <memory>

namespace ClientSession {

// The client's application-data folder under a test home.
inline QString dataFolder(const QString &home)
{
    return home + QStringLiteral("/.local/share/Tutora");
}

// How many lines of the client's log contain the text.
inline int logLines(const QString &home, const QString &text)
{
    int n = 0;
    for (const QString &line : TestEnv::readLogs(dataFolder(home)).split(QStringLiteral("\r\n")))
        if (line.contains(text))
            ++n;
    return n;
}

// Starts the client past its first run (no device check first), with extra config.ini values,
// extra command-line arguments and environment variables of its own.
inline std::unique_ptr<QProcess> start(const QString &home, quint16 classServerPort, quint16 webPort,
                                       const QMap<QString, QString> &settings = {},
                                       const QStringList &arguments = {},
                                       const QMap<QString, QString> &environment = {})
{
    QDir().mkpath(dataFolder(home));
    {
        QSettings config(dataFolder(home) + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
        for (auto it = settings.begin(); it != settings.end(); ++it)
            config.setValue(it.key(), it.value());
    }
    auto tutora = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    tutora->setProcessEnvironment(env);
    tutora->setWorkingDirectory(home);
    tutora->start(TestEnv::programPath("TUTORA_BIN"),
                  QStringList{"--host-socket-addr", "127.0.0.1", "--host-socket-port", QString::number(classServerPort),
                              "--host-http-addr", "127.0.0.1", "--host-http-port", QString::number(webPort)}
                      + arguments);
    if (!tutora->waitForStarted(10000))
        return nullptr;
    return tutora;
}

// Types the demo account into the login window and waits for the class list.
inline bool login(ClassServerPeer &peer, const QString &home)
{
    using namespace DesktopInput;
    const QString window = findWindow(QStringLiteral("用户登录"));
    if (window.isEmpty()
        || !keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"}, {"key", "Return"}}))
        return false;
    if (!peer.waitForType(0, 1, 10000) || findWindow(QStringLiteral("我的课程")).isEmpty()
        || !peer.waitForType(21, 1, 10000))
        return false;
    return QTest::qWaitFor([&] { return logLines(home, QStringLiteral("slotRecvClassInfo")) > 0; }, 10000);
}

// Clicks the enter button of the first lesson card, found on the screen by its orange outline,
// and checks that the join line names that lesson.
inline bool joinFirstLesson(ClassServerPeer &peer)
{
    const QString manager = DesktopInput::findWindow(QStringLiteral("我的课程"));
    if (manager.isEmpty())
        return false;
    QString why;
    if (!LessonJoin::enterRow(peer, manager, 0, &why)) {
        qWarning().noquote() << why;
        return false;
    }
    return true;
}

// The board's frame once the window manager has maximised it on the 1280 × 800 screen.
inline QString maximisedBoard()
{
    using namespace DesktopInput;
    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    if (board.isEmpty())
        return board;
    if (!QTest::qWaitFor([&] { return geometryOf(board).size() == QSize(1280, 800); }, 5000))
        qWarning() << "the board frame is not maximised:" << geometryOf(board);
    return board;
}

} // namespace ClientSession
