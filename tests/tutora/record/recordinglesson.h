#pragma once

// The real Tutora in a WebRTC lesson that records: started against the loopback class server
// and web API with the test SDK library, logged in, the lesson joined, the class started by a
// click on the panel's start button, and the recording reported started. Needs a window
// manager on the display and a sound server with a microphone.
#include "../boards/webrtclesson.h"
#include "clientsession.h"
#include "classserverpeer.h"
#include "desktopinput.h"
#include "httppeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>

namespace RecordingLesson {

// The recordings in the client's media folder.
inline QStringList recordings(const QString &home)
{
    QStringList out;
    const QDir media(ClientSession::dataFolder(home) + QStringLiteral("/media"));
    for (const QString &name : media.entryList({QStringLiteral("*.ts")}, QDir::Files))
        out << media.filePath(name);
    return out;
}

// The files the client's upload rows name (its database read by the sqlite3 tool); the null
// list when the tool fails.
inline QStringList uploadRows(const QString &home)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), ClientSession::dataFolder(home) + QStringLiteral("/REderavData2"),
                                             QStringLiteral("SELECT fileName FROM TransferFile")});
    if (!sqlite.waitForFinished(20000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0)
        return {QStringLiteral("(sqlite3 failed: %1)").arg(QString::fromUtf8(sqlite.readAllStandardError()))};
    QStringList rows;
    for (const QString &row : QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << row.trimmed();
    return rows;
}

// The class server serving the lesson's list, listening, and the web API answering the course's
// user list; false when the class server cannot listen.
inline bool startPeers(std::unique_ptr<ClassServerPeer> &peer, std::unique_ptr<HttpPeer> &web)
{
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    peer->setReply(21, WebRtcLesson::lessonList);
    web = std::make_unique<HttpPeer>();
    web->setReply("/mobile/httpGetCourseUserList",
                  HttpPeer::Reply::json(R"({"requestStatus":"success","requestBody":[]})"));
    return peer->listen();
}

// Starts the client into *tutora, joins the lesson and clicks the panel's start button, which
// starts the class and its recording. The client's own command-line arguments and environment
// come on top of the usual ones. False when a step did not come.
inline bool clickStart(std::unique_ptr<QProcess> &tutora, ClassServerPeer &peer, const HttpPeer &web,
                       const QString &home, const QStringList &arguments = {},
                       const QMap<QString, QString> &environment = {})
{
    using namespace DesktopInput;
    const auto missed = [](const char *step) {
        qWarning() << "the lesson's start missed:" << step;
        return false;
    };
    tutora = ClientSession::start(home, peer.port(), web.port(),
                                  {{QStringLiteral("WebRtc/library"), QStringLiteral(TEST_RTC_SDK_PATH)}},
                                  arguments, environment);
    if (!tutora)
        return missed("the client's start");
    if (!ClientSession::login(peer, home))
        return missed("the login");
    if (!ClientSession::joinFirstLesson(peer))
        return missed("the join");
    const QString board = ClientSession::maximisedBoard();
    if (board.isEmpty() || !peer.waitForType(3, 1, 10000)
        || !QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("g_boardShown: true")) > 0; },
                            10000))
        return missed("the board");
    peer.sendLine(WebRtcLesson::presence());
    QTest::qWait(1500);
    const QRect frame = geometryOf(board);
    WebRtcLesson::pointerTo(QPoint(frame.left() + 600, frame.top() + 700));
    QRect button;
    if (!QTest::qWaitFor([&] { return (button = WebRtcLesson::startButton(screenshot(), frame)).width() >= 30; }, 10000))
        return missed("the start button");
    return clickAt(button.center()) || missed("the click");
}

// As clickStart, then waits for the recording; `recording` runs from the recorder's start
// report.
inline bool start(std::unique_ptr<QProcess> &tutora, ClassServerPeer &peer, const HttpPeer &web,
                  const QString &home, QElapsedTimer &recording, const QStringList &arguments = {},
                  const QMap<QString, QString> &environment = {})
{
    if (!clickStart(tutora, peer, web, home, arguments, environment))
        return false;
    // The recorder reports its start once its file is open and its capture runs.
    if (!QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("onSlotGetStatus")) > 0; },
                         30000)) {
        qWarning() << "the lesson's start missed: the recorder's start";
        return false;
    }
    recording.start();
    return recordings(home).size() == 1;
}

} // namespace RecordingLesson
